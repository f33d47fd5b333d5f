/*
 * Locates the module this bundle carries and any installed copy of it. BundleModuleFolder opens
 * Resources/saver.bin, takes the folder name from entry 0 through ModuleFolderName and, on
 * request, reads the version from the archived Info.plist. InstalledPath joins that name onto the
 * folder FindDestinationFolder picks, and KindAt and InstalledVersion examine what lies there.
 * Paths pass through fixed buffers of kPathBufSize bytes, and the lookups report failure by false
 * or an empty string.
 */
#include "installer/engine/MyModuleLocation.h"

#include <sys/stat.h>

#include <cerrno>

#include <QXmlStreamReader>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "archive/CZPackedFile.h"
#include "filelib/zrPath.h"
#include "filelib/zrmFile.h"
#include "installer/engine/MyAllUsersInstall.h"
#include "installer/engine/MyBuildSettings.h"
#include "platform/files.h"
#include "platform/places.h"

namespace {

// Largest Info.plist read: ReadSmallFile cuts a longer file at this size, and BundleModuleFolder
// skips a larger archived one.
constexpr std::size_t kPlistLimit = 1024 * 1024;

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (!in) {
        return text;
    }
    // Sized to the limit first and cut back to what gcount reports, so a short file leaves no
    // trailing zero bytes; a missing file gives an empty text.
    text.resize(kPlistLimit);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The entry of archive that is "<moduleFolder>/Contents/Info.plist", or -1.
long InfoPlistEntry(const zorvane::CZPackedFile& archive, const char* moduleFolder) {
    const std::string wanted = std::string(moduleFolder) + "/Contents";
    for (unsigned long i = 0; i < archive.GetFileImageNum(); ++i) {
        const char* name = archive.GetFileImageNameById(i);
        const char* folder = archive.GetFileOutputPath(i);
        if (name == nullptr || folder == nullptr || std::strcmp(name, "Info.plist") != 0) {
            continue;
        }
        // Leading "." and "/" characters are stripped and trailing slashes dropped, so an output
        // path of "./Foo.saver/Contents/" compares equal to "Foo.saver/Contents".
        while (*folder == '.' || *folder == '/') {
            ++folder;
        }
        std::string path = folder;
        while (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        if (path == wanted) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

}  // namespace

bool MyModuleLocation::ModuleFolderName(const zorvane::CZPackedFile& archive, char* name) {
    std::memset(name, 0, kModuleNameSize);
    if (archive.GetFileImageNum() == 0) {
        return false;
    }
    const char* outputPath = archive.GetFileOutputPath(0);
    const char* fileName = archive.GetFileImageNameById(0);
    char entryPath[kPathBufSize];
    if (outputPath == nullptr || fileName == nullptr ||
        !zorvane::MakePackEntryPath(entryPath, outputPath, fileName)) {
        return false;
    }
    // The first component of the path the entry is unpacked to; an entry
    // right in the archive's top folder names no module folder.
    const char* slash = std::strchr(entryPath, '/');
    if (slash == nullptr) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(slash - entryPath);
    // strncmp over the component's own length refuses both "." and "..", while "..x" passes
    // because it differs at its third character.
    if (length == 0 || length >= kModuleNameSize || std::strncmp(entryPath, "..", length) == 0) {
        return false;
    }
    std::memcpy(name, entryPath, length);
    return true;
}

bool MyModuleLocation::JoinName(char* dst, const char* folder, const char* name) {
    // snprintf returns the length it needed, so kPathBufSize or more means the text was cut; dst
    // is then emptied rather than left holding a truncated path.
    const int length = std::snprintf(dst, kPathBufSize, "%s/%s", folder, name);
    if (length < 0 || static_cast<std::size_t>(length) >= kPathBufSize) {
        dst[0] = '\0';
        return false;
    }
    return true;
}

bool MyModuleLocation::FindDestinationFolder(bool allUsers, char* destinationFolder) {
    return FindDestinationFolder(allUsers, destinationFolder,
                                 MyBuildSettings::Current().allUsersLibrary);
}

bool MyModuleLocation::FindDestinationFolder(bool allUsers, char* destinationFolder,
                                             const std::string& fixed) {
    char library[kPathBufSize];
    if (allUsers) {
        // The all-users Library must be an absolute path that fits with its terminator; an empty
        // or relative setting fails instead of resolving against the current folder.
        if (fixed.empty() || fixed[0] != '/' || fixed.size() >= sizeof(library)) {
            return false;
        }
        std::memcpy(library, fixed.c_str(), fixed.size() + 1);
    } else if (FSFindFolderPath(kUserDomain, kLibraryFolderType, library, sizeof(library)) !=
               kNoErr) {
        return false;
    }
    zrCatPath(destinationFolder, library, MyAllUsersInstall::kSaversFolderName);
    return destinationFolder[0] != '\0';
}

bool MyModuleLocation::FindResourcesFolder(char* resources) {
    FSRef ref;
    return zrmGetResourcesPath(&ref, nullptr) &&
           FSRefMakePath(&ref, resources, kPathBufSize) == kNoErr;
}

std::string MyModuleLocation::BundleModuleFolder(std::string* version) {
    if (version != nullptr) {
        version->clear();
    }
    char resources[kPathBufSize];
    if (!FindResourcesFolder(resources)) {
        return std::string();
    }
    char archivePath[kPathBufSize];
    zrMakePath(archivePath, resources, "saver", "bin");
    auto archive = std::make_unique<zorvane::CZPackedFile>();
    char name[kModuleNameSize];
    if (!archive->Open(archivePath) || !ModuleFolderName(*archive, name)) {
        return std::string();
    }
    // The archive is searched for the module's Info.plist only when a version is asked for; an
    // entry over kPlistLimit is skipped, leaving the version empty while the name is still
    // returned.
    const long plist = version != nullptr ? InfoPlistEntry(*archive, name) : -1;
    if (plist >= 0) {
        const unsigned long size = archive->GetFileImageSizeById(static_cast<unsigned long>(plist));
        if (size <= kPlistLimit) {
            std::vector<unsigned char> bytes(size + 1);
            if (archive->GetFileImageById(static_cast<unsigned long>(plist), bytes.data())) {
                // The image is read into a buffer one byte longer than the entry and cut back to
                // its size before parsing; a failed read leaves the version empty.
                bytes.resize(size);
                *version = VersionOfPlist(std::string(bytes.begin(), bytes.end()));
            }
        }
    }
    return name;
}

std::string MyModuleLocation::InstalledPath(bool allUsers, const std::string& moduleFolder) {
    char folder[kPathBufSize];
    if (moduleFolder.empty() || !FindDestinationFolder(allUsers, folder)) {
        return std::string();
    }
    char path[kPathBufSize];
    // A name too long to join leaves path empty, so the result is then "" like any other unknown.
    MyModuleLocation::JoinName(path, folder, moduleFolder.c_str());
    return path;
}

MyModuleLocation::Kind MyModuleLocation::KindAt(const std::string& path) {
    struct stat info {};
    // lstat does not follow a link, so a link to a real module is still reported as Link; any
    // error other than ENOENT, such as EACCES, is Unreadable.
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? Kind::Missing : Kind::Unreadable;
    }
    if (S_ISLNK(info.st_mode)) {
        return Kind::Link;
    }
    if (!S_ISDIR(info.st_mode)) {
        return Kind::NotAFolder;
    }
    struct stat contents {};
    struct stat plist {};
    const std::string contentsPath = path + "/Contents";
    // Contents and Info.plist are examined with lstat too, so a linked Contents folder or
    // Info.plist makes the folder NotAModule.
    const bool layout =
        ::lstat(contentsPath.c_str(), &contents) == 0 && S_ISDIR(contents.st_mode) &&
        ::lstat((contentsPath + "/Info.plist").c_str(), &plist) == 0 && S_ISREG(plist.st_mode);
    return layout ? Kind::Module : Kind::NotAModule;
}

const char* MyModuleLocation::KindName(Kind kind) {
    switch (kind) {
        case Kind::Missing:
            return "nothing is installed there";
        case Kind::Module:
            return "an installed module";
        case Kind::Link:
            return "a symbolic link, not a module folder";
        case Kind::NotAFolder:
            return "not a folder";
        case Kind::NotAModule:
            return "a folder without a module's Contents/Info.plist";
        case Kind::Unreadable:
            return "cannot be examined";
    }
    return "";
}

std::string MyModuleLocation::VersionOfPlist(const std::string& plist) {
    QXmlStreamReader xml(QByteArray::fromStdString(plist));
    std::string found[3];
    const char* const keys[3] = {"Version", "CFBundleShortVersionString", "CFBundleVersion"};
    QString lastKey;
    int depth = 0;  // of <dict> elements; only the top dictionary counts
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The closing </dict> lowers the depth before the start-element filter, so keys of the top
        // dictionary count again after a nested one ends.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("dict")) {
            --depth;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("dict")) {
            ++depth;
            // Entering a dictionary forgets the pending key, so a key whose value is a nested dict
            // pairs with nothing.
            lastKey.clear();
        } else if (depth == 1 && xml.name() == QLatin1String("key")) {
            lastKey = xml.readElementText();
        } else if (depth == 1 && xml.name() == QLatin1String("string")) {
            const QString value = xml.readElementText().trimmed();
            for (int i = 0; i < 3; ++i) {
                // Each slot keeps its first non-empty value; a second "Version" string does not
                // replace the first, and an empty value leaves the slot open.
                if (lastKey == QLatin1String(keys[i]) && found[i].empty()) {
                    found[i] = value.toStdString();
                }
            }
            lastKey.clear();
        } else {
            // A non-string value such as <integer> or <array> consumes the key, so strings inside
            // an array never pair with it.
            lastKey.clear();
        }
    }
    // Priority follows keys: with CFBundleShortVersionString "1.2" and CFBundleVersion "42" but no
    // Version, the result is "1.2". Malformed XML ends the loop early with the values found so
    // far.
    for (const std::string& value : found) {
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

std::string MyModuleLocation::InstalledVersion(const std::string& path) {
    // Only a real module folder is read, so a link or a folder lacking Contents/Info.plist yields
    // an empty version.
    if (KindAt(path) != Kind::Module) {
        return std::string();
    }
    return VersionOfPlist(ReadSmallFile(path + "/Contents/Info.plist"));
}
