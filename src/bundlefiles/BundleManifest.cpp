/*
 * Builds and checks the text manifest of a bundle folder. Make lists the folder and turns each
 * object, except the manifest and its signature, into an Item through Describe. It writes one line
 * per object, then the module archive's catalogue as entry lines. Verify parses the text into a
 * map from path to Item, plus the entry lines in order. It then walks the folder and erases each
 * matched path, so whatever stays in the map is missing; last, it compares the archive's entry
 * lines. The note lambda decides whether a failure stops the walk.
 */
#include "bundlefiles/BundleManifest.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "archive/CZPackedFile.h"
#include "bundlefiles/BundleFileReader.h"
#include "platform/BeneathFiles.h"

namespace zvbundle {

namespace {

using zv_platform::BeneathEntry;

constexpr char kHeader[] = "zorvane-manifest 1";

// Any execute bit for owner, group or others gives 0755, and none gives 0644: 0700 becomes 0755,
// 0600 becomes 0644.
unsigned NormalMode(unsigned mode) {
    return (mode & 0111) != 0 ? 0755 : 0644;
}

// Writes octal with no leading zero, as the manifest stores it: 0755 gives "755".
std::string Octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%o", mode);
    return text;
}

// Both are left out of the listing, since the manifest cannot state its own digest and the
// signature covers the manifest's text.
bool IsManifestItself(const std::string& path) {
    return path == kManifestPath || path == kSignaturePath;
}

// One object as the manifest states it (the line's fields).
struct Item {
    std::string type;  // folder, file, link
    std::string digest;
    std::string size;
    std::string mode;
    std::string target;
};

BundleResult Malformed(const std::string& why) {
    return BundleResult::Fail(BundleStatus::kMalformed, kManifestPath,
                              std::string("the manifest ") + kManifestPath + " " + why);
}

// Splits off the first n space-separated fields; the rest is the path.
bool SplitFields(const std::string& line, std::size_t n, std::vector<std::string>* fields,
                 std::string* rest) {
    // Every field must be non-empty, so a double space or a line that ends before the nth field
    // fails. The path takes all that follows, spaces included: "file d 3 644 a b" gives the path
    // "a b".
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t space = line.find(' ', at);
        if (space == std::string::npos || space == at) {
            return false;
        }
        fields->push_back(line.substr(at, space - at));
        at = space + 1;
    }
    *rest = line.substr(at);
    return !rest->empty();
}

struct Parsed {
    std::map<std::string, Item> objects;
    std::vector<std::string> entries;  // "entry ..." lines, in order
};

BundleResult Parse(const std::string& text, Parsed* parsed) {
    std::istringstream in(text);
    std::string line;
    // The header must be exactly the first line; a trailing carriage return makes it differ.
    if (!std::getline(in, line) || line != kHeader) {
        return Malformed("does not start with \"" + std::string(kHeader) + "\"");
    }
    const std::map<std::string, std::size_t> fieldCounts = {
        {"folder", 1}, {"file", 4}, {"link", 2}, {"entry", 3}};
    while (std::getline(in, line)) {
        // The keyword is the text before the first space. A bare "folder" with no path then fails
        // in SplitFields, and an empty line matches no keyword.
        const std::size_t space = line.find(' ');
        const auto count = fieldCounts.find(line.substr(0, space));
        std::vector<std::string> fields;
        std::string path;
        if (count == fieldCounts.end() || !SplitFields(line, count->second, &fields, &path)) {
            return Malformed("has a line that cannot be read: " + line.substr(0, 80));
        }
        // Entry lines are kept whole and in order, so that they can be compared line by line with
        // what ArchiveEntries produces.
        if (fields[0] == "entry") {
            parsed->entries.push_back(line);
            continue;
        }
        Item item;
        item.type = fields[0];
        if (item.type == "file") {
            item.digest = fields[1];
            item.size = fields[2];
            item.mode = fields[3];
        } else if (item.type == "link") {
            item.target = fields[1];
        }
        // A path listed twice, even with two different types, makes the manifest malformed.
        if (!parsed->objects.emplace(path, item).second) {
            return Malformed("lists " + path + " twice");
        }
    }
    return BundleResult();
}

// The item the manifest would state for an object of the bundle.
BundleResult Describe(const BundleFileReader& reader, const BeneathEntry& entry, Item* item) {
    switch (entry.type) {
        case BeneathEntry::Type::Folder:
            item->type = "folder";
            return BundleResult();
        case BeneathEntry::Type::Link:
            item->type = "link";
            // The target's bytes are stored as hex, so a target holding spaces or line breaks
            // still fits one field.
            item->target = HexOf(reinterpret_cast<const unsigned char*>(entry.linkTarget.data()),
                                 entry.linkTarget.size());
            return BundleResult();
        case BeneathEntry::Type::File: {
            FileDigest digest;
            // The fields are set even when Digest fails; CheckObject returns that failure before
            // it compares any field.
            const BundleResult result = reader.Digest(entry.path, KindOfName(entry.path), &digest);
            item->type = "file";
            item->digest = HexOf(digest.sha256.data(), digest.sha256.size());
            item->size = std::to_string(digest.size);
            item->mode = Octal(NormalMode(digest.mode));
            return result;
        }
        case BeneathEntry::Type::Other:
            break;
    }
    return BundleResult::Fail(BundleStatus::kNotRegular, entry.path,
                              entry.path + " is not a regular file");
}

std::string LineOf(const std::string& path, const Item& item) {
    if (item.type == "folder") {
        return "folder " + path;
    }
    if (item.type == "link") {
        return "link " + item.target + " " + path;
    }
    return "file " + item.digest + " " + item.size + " " + item.mode + " " + path;
}

// The "entry" lines of the module archive's catalogue.
BundleResult ArchiveEntries(const std::string& bundleFolder, std::vector<std::string>* lines) {
    zorvane::CZPackedFile archive;
    const std::string path = bundleFolder + "/" + kModuleArchivePath;
    if (!archive.Open(path.c_str())) {
        // Not an archive: its SHA-256 line covers it all the same, and the
        // installer's own check of the archive reports it.
        return BundleResult();
    }
    // Ids with no stored digest get no entry line at all.
    for (unsigned long id = 0; id < archive.GetFileImageNum(); ++id) {
        unsigned char digest[16];
        if (!archive.GetFileDigestById(id, digest)) {
            continue;
        }
        std::string name =
            std::string(archive.GetFileOutputPath(id)) + archive.GetFileImageNameById(id);
        if (name.find('\n') != std::string::npos) {
            return BundleResult::Fail(BundleStatus::kMalformed, kModuleArchivePath,
                                      "a name in the module archive holds a line break");
        }
        lines->push_back("entry " + HexOf(digest, sizeof digest) + " " +
                         std::to_string(archive.GetFileImageSizeById(id)) + " " + name);
    }
    return BundleResult();
}

BundleResult ListBundle(const std::string& bundleFolder, std::vector<BeneathEntry>* entries) {
    const int error = zv_platform::ListBeneath(bundleFolder, entries);
    if (error != 0) {
        return BundleResult::Fail(BundleStatus::kUnreadable, bundleFolder,
                                  "the bundle folder " + bundleFolder + " cannot be listed");
    }
    return BundleResult();
}

// Only a regular file at Resources/saver.bin counts; a folder or link of that name skips the
// catalogue.
bool HasModuleArchive(const std::vector<BeneathEntry>& entries) {
    for (const BeneathEntry& entry : entries) {
        if (entry.path == kModuleArchivePath && entry.type == BeneathEntry::Type::File) {
            return true;
        }
    }
    return false;
}

BundleResult CheckObject(const BundleFileReader& reader, const BeneathEntry& entry,
                         const Item& wanted) {
    Item found;
    const BundleResult described = Describe(reader, entry, &found);
    if (!described.Ok()) {
        return described;
    }
    const auto changed = [&entry](const std::string& what) {
        return BundleResult::Fail(BundleStatus::kChanged, entry.path,
                                  entry.path + " " + what + " since the bundle was made");
    };
    // Fields are compared in the order type, size, digest, mode, target, and the first difference
    // chooses the message: a file changed in both size and contents is reported as changed in
    // size.
    if (found.type != wanted.type) {
        return changed("is a " + found.type + " where a " + wanted.type + " was");
    }
    if (found.size != wanted.size) {
        return changed("has changed its size");
    }
    if (found.digest != wanted.digest) {
        return changed("has changed its contents");
    }
    if (found.mode != wanted.mode) {
        return changed("has changed its permissions");
    }
    if (found.target != wanted.target) {
        return changed("leads elsewhere");
    }
    return BundleResult();
}

}  // namespace

BundleResult BundleManifest::Make(const std::string& bundleFolder, std::string* text) {
    std::vector<BeneathEntry> entries;
    BundleResult result = ListBundle(bundleFolder, &entries);
    const BundleFileReader reader(bundleFolder);
    std::string out = std::string(kHeader) + "\n";
    for (const BeneathEntry& entry : entries) {
        // Make stops before the next object once one has failed; *text is set only when the
        // listing, every object and the catalogue all succeed.
        if (!result.Ok()) {
            break;
        }
        if (IsManifestItself(entry.path)) {
            continue;
        }
        // A line break in a path would split its line in two, so it fails at once.
        if (entry.path.find('\n') != std::string::npos) {
            return BundleResult::Fail(BundleStatus::kMalformed, entry.path,
                                      "a file name in the bundle holds a line break");
        }
        Item item;
        result = Describe(reader, entry, &item);
        out += LineOf(entry.path, item) + "\n";
    }
    std::vector<std::string> lines;
    if (result.Ok() && HasModuleArchive(entries)) {
        result = ArchiveEntries(bundleFolder, &lines);
    }
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    if (result.Ok()) {
        *text = out;
    }
    return result;
}

BundleResult BundleManifest::Verify(const std::string& bundleFolder, const std::string& text,
                                    std::vector<BundleResult>* all) {
    std::vector<BundleResult> local;
    // Failures go to the caller's vector when one is given, otherwise to a local one; either way
    // the vector starts empty.
    std::vector<BundleResult>& failures = all != nullptr ? *all : local;
    failures.clear();
    // Every difference is noted; without `all` the first one ends the check.
    const auto note = [&](BundleResult result) {
        if (!result.Ok()) {
            failures.push_back(std::move(result));
        }
        // Tells whether to go on: always when all is given, and otherwise only while nothing has
        // failed.
        return all != nullptr || failures.empty();
    };
    Parsed parsed;
    std::vector<BeneathEntry> entries;
    // A manifest that cannot be parsed, or a folder that cannot be listed, ends the check at once
    // even with all, since nothing is left to compare.
    if (!note(Parse(text, &parsed)) || !failures.empty() ||
        !note(ListBundle(bundleFolder, &entries)) || !failures.empty()) {
        return failures.front();
    }
    const BundleFileReader reader(bundleFolder);
    bool going = true;
    for (std::size_t i = 0; going && i < entries.size(); ++i) {
        const BeneathEntry& entry = entries[i];
        if (IsManifestItself(entry.path)) {
            continue;
        }
        const auto wanted = parsed.objects.find(entry.path);
        if (wanted == parsed.objects.end()) {
            going = note(
                BundleResult::Fail(BundleStatus::kExtra, entry.path,
                                   entry.path + " was not part of the bundle when it was made"));
            continue;
        }
        going = note(CheckObject(reader, entry, wanted->second));
        // The path is erased after its check, so that after the walk the map holds only listed
        // paths that were not found.
        parsed.objects.erase(wanted);
    }
    for (const auto& [path, item] : parsed.objects) {
        // A link is only another name of a listed file; the single file's
        // payload leaves links out.
        if (going && item.type != "link") {
            going = note(BundleResult::Fail(BundleStatus::kMissing, path, path + " is missing"));
        }
    }
    std::vector<std::string> lines;
    if (going && HasModuleArchive(entries)) {
        const BundleResult read = ArchiveEntries(bundleFolder, &lines);
        // An archive that reads but whose entry lines differ, in content or in order, gives
        // kChanged; a failure of ArchiveEntries itself is noted as it is.
        going = note(read.Ok() && lines != parsed.entries
                         ? BundleResult::Fail(BundleStatus::kChanged, kModuleArchivePath,
                                              std::string(kModuleArchivePath) +
                                                  " does not hold the entries the manifest lists")
                         : read);
    }
    return failures.empty() ? BundleResult() : failures.front();
}

}  // namespace zvbundle
