/*
 * Reads or hashes one file of a bundle folder, opened through OpenBeneath; its EXDEV and ELOOP
 * errors are reported as a link leading out of the bundle. Open maps open errors to bundle
 * statuses and checks the regular-file flag and the size against the cap of the file's kind, which
 * CapOf gives and KindOfName picks from the name. ReadPiece reads up to 256 KiB at a time and
 * fails once the running total passes the cap. Read gathers the pieces into a string, and Digest
 * feeds them to SHA-256 without keeping them.
 */
#include "bundlefiles/BundleFileReader.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/BeneathFiles.h"

namespace zvbundle {

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::size_t kPiece = 256 * 1024;

// Folds only the ASCII capitals of text to lower case, so "PHOTO.PNG" ends with ".png"; end is not
// folded and must be given in lower case.
bool EndsWith(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    if (text.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[text.size() - n + i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != end[i]) {
            return false;
        }
    }
    return true;
}

// Whole MiB from 1 MiB up and whole KiB below, rounded down: 64 KiB gives "64 KiB", 2048 MiB gives
// "2048 MiB".
std::string CapText(std::uint64_t cap) {
    return cap >= kMiB ? std::to_string(cap / kMiB) + " MiB" : std::to_string(cap / kKiB) + " KiB";
}

// Closes the descriptor on every way out.
struct OpenFile {
    // The destructor hands this to CloseFile on every way out, including when Open's type or size
    // check fails after the open succeeded.
    int fd = -1;
    ~OpenFile() { zv_platform::CloseFile(fd); }
};

// Opens the file and checks its type and size against the cap.
BundleResult Open(const std::string& folder, const std::string& relative, std::uint64_t cap,
                  OpenFile* file, zv_platform::BeneathFileFacts* facts) {
    int error = 0;
    file->fd = zv_platform::OpenBeneath(folder, relative, facts, &error);
    if (file->fd < 0) {
        // A missing component and a non-folder in the path both count as missing, which
        // CheckBundle treats as an absent signature rather than a broken one.
        if (error == ENOENT || error == ENOTDIR) {
            return BundleResult::Fail(BundleStatus::kMissing, relative, relative + " is missing");
        }
        if (error == EXDEV || error == ELOOP) {
            return BundleResult::Fail(BundleStatus::kLinkOut, relative,
                                      relative + " is a link that leads out of the bundle");
        }
        return BundleResult::Fail(BundleStatus::kUnreadable, relative,
                                  relative + " cannot be opened: " + std::strerror(error));
    }
    if (!facts->regular) {
        return BundleResult::Fail(BundleStatus::kNotRegular, relative,
                                  relative + " is not a regular file");
    }
    // This checks the size seen at open; ReadPiece checks again against the bytes actually read.
    if (facts->size > cap) {
        return BundleResult::Fail(BundleStatus::kTooLarge, relative,
                                  relative + " is larger than " + CapText(cap) +
                                      ", the most a file of its kind may hold");
    }
    return BundleResult();
}

// Reads the next piece; a file that grows past its cap while read fails.
BundleResult ReadPiece(int fd, const std::string& relative, std::uint64_t cap, std::uint64_t done,
                       unsigned char* buffer, long* got) {
    *got = zv_platform::ReadSome(fd, buffer, kPiece);
    if (*got < 0) {
        return BundleResult::Fail(BundleStatus::kUnreadable, relative,
                                  relative + " cannot be read: " + std::strerror(errno));
    }
    // done counts the bytes already taken. With a 64 KiB cap and 60 KiB read, an 8 KiB piece makes
    // 68 KiB and fails, even though the file was under the cap when it was opened.
    if (done + static_cast<std::uint64_t>(*got) > cap) {
        return BundleResult::Fail(BundleStatus::kTooLarge, relative,
                                  relative + " grew past " + CapText(cap) + " while it was read");
    }
    return BundleResult();
}

}  // namespace

// Caps are in bytes. kOther falls out of the switch into the 64 MiB default, and so does any value
// outside the enumerators.
std::uint64_t CapOf(FileKind kind) {
    switch (kind) {
        case FileKind::kProgram:
            return 256 * kMiB;
        case FileKind::kArchive:
            return 2048 * kMiB;
        case FileKind::kStringTable:
            return 8 * kMiB;
        case FileKind::kInterface:
            return 2 * kMiB;
        case FileKind::kPicture:
            return 64 * kMiB;
        case FileKind::kDocument:
            return 16 * kMiB;
        case FileKind::kRequirements:
        case FileKind::kSmallText:
            return 64 * kKiB;
        case FileKind::kManifest:
            return 16 * kMiB;
        case FileKind::kOther:
            break;
    }
    return 64 * kMiB;
}

FileKind KindOfName(const std::string& path) {
    // Only the last component decides, so "Resources/installer" is a program and a folder named
    // "x.png" does not make its files pictures.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Whole names are matched exactly and case-sensitively; only the endings below go through the
    // case-folding EndsWith.
    if (name == "installer") {
        return FileKind::kProgram;
    }
    if (name == "requirements.txt") {
        return FileKind::kRequirements;
    }
    if (name == "manifest.txt") {
        return FileKind::kManifest;
    }
    if (EndsWith(name, ".sig") || EndsWith(name, ".pub") || EndsWith(name, ".key")) {
        return FileKind::kSmallText;
    }
    const std::pair<const char*, FileKind> endings[] = {
        {".bin", FileKind::kArchive},  {".qm", FileKind::kStringTable},
        {".ui", FileKind::kInterface}, {".png", FileKind::kPicture},
        {".tif", FileKind::kPicture},  {".tiff", FileKind::kPicture},
        {".jpg", FileKind::kPicture},  {".jpeg", FileKind::kPicture},
        {".rtf", FileKind::kDocument},
    };
    for (const auto& [ending, kind] : endings) {
        if (EndsWith(name, ending)) {
            return kind;
        }
    }
    return FileKind::kOther;
}

BundleResult BundleFileReader::Read(const std::string& relative, std::string* bytes) const {
    return Read(relative, KindOfName(relative), bytes);
}

BundleResult BundleFileReader::Read(const std::string& relative, FileKind kind,
                                    std::string* bytes) const {
    // Cleared first so that a failure at any step, Open included, leaves *bytes empty.
    bytes->clear();
    const std::uint64_t cap = CapOf(kind);
    OpenFile file;
    zv_platform::BeneathFileFacts facts;
    BundleResult result = Open(m_folder, relative, cap, &file, &facts);
    // reserve and append may throw bad_alloc on a large file; the throw becomes kNoMemory instead
    // of leaving the function.
    try {
        std::vector<unsigned char> buffer(kPiece);
        if (result.Ok()) {
            // Reserves the size seen at open, so a file that keeps that size is appended without
            // any regrowth.
            bytes->reserve(static_cast<std::size_t>(facts.size));
        }
        // Starts at 1 so that the loop runs at all; a read of 0 bytes means end of file and stops
        // it.
        long got = 1;
        while (result.Ok() && got > 0) {
            result = ReadPiece(file.fd, relative, cap, bytes->size(), buffer.data(), &got);
            if (result.Ok() && got > 0) {
                bytes->append(reinterpret_cast<const char*>(buffer.data()),
                              static_cast<std::size_t>(got));
            }
        }
    } catch (const std::bad_alloc&) {
        result = BundleResult::Fail(BundleStatus::kNoMemory, relative,
                                    relative + " is too large to be held in memory");
    }
    // Drops the partial content left by a failed piece or by bad_alloc.
    if (!result.Ok()) {
        bytes->clear();
    }
    return result;
}

BundleResult BundleFileReader::Digest(const std::string& relative, FileKind kind,
                                      FileDigest* digest) const {
    const std::uint64_t cap = CapOf(kind);
    OpenFile file;
    zv_platform::BeneathFileFacts facts;
    BundleResult result = Open(m_folder, relative, cap, &file, &facts);
    if (!result.Ok()) {
        return result;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return BundleResult::Fail(BundleStatus::kNoMemory, relative,
                                  "the digest of " + relative + " cannot be computed");
    }
    std::vector<unsigned char> buffer(kPiece);
    std::uint64_t done = 0;
    long got = 1;
    // The last read of 0 bytes still reaches DigestUpdate with a length of 0, and then it ends the
    // loop.
    while (got > 0) {
        result = ReadPiece(file.fd, relative, cap, done, buffer.data(), &got);
        if (!result.Ok()) {
            return result;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest->sha256.data(), &length);
    digest->size = done;
    // The mode is the one Open reported, not yet normalised; the manifest code reduces it to 755
    // or 644.
    digest->mode = facts.mode;
    return BundleResult();
}

// Uses a temporary reader over folder and applies the 64 KiB kSmallText cap whatever the name.
BundleResult ReadSmallFile(const std::string& folder, const std::string& name, std::string* bytes) {
    return BundleFileReader(folder).Read(name, FileKind::kSmallText, bytes);
}

// Writes lower-case hex, two digits per byte with the high nibble first: {0x0a, 0xff} gives
// "0aff".
std::string HexOf(const unsigned char* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace zvbundle
