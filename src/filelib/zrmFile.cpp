// Native file operations over the platform file layer.
#include "filelib/zrmFile.h"

#include <cstring>
#include <new>
#include <string>

#include "filelib/CUniChar.h"
#include "filelib/zrPath.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/names.h"
#include "platform/places.h"

namespace {

// Copies move through one buffer of this many bytes, so each read in CopyChunks handles at most
// 65536 bytes.
constexpr std::int64_t kCopyChunk = 65536;
// Each write is rounded up to a multiple of this. 65536 is already a multiple, so only the last
// chunk grows, and it never grows past the 65536-byte buffer.
constexpr std::int64_t kWriteBlock = 512;
constexpr std::uint16_t kNoCacheFromStart = kFSFromStart | kFSNoCacheMask;  // 33
constexpr OSType kLegacyFileType = 0x34414E59;                              // '4ANY'
constexpr OSType kLegacyCreator = 0x46494C45;                               // 'FILE'

// The path of a reference, within a 1024-byte buffer.
bool PathOf(const FSRef* ref, char* path) {
    // Fails for a null reference or any error from the conversion. path must be a buffer of
    // kPathBufSize bytes.
    return ref != nullptr && FSRefMakePath(ref, path, kPathMaxLen) == kNoErr;
}

// True when name, taken literally, names one object inside a folder.
bool IsChildName(const char* name) {
    // Rejects null, the empty string, anything holding "/", and the names "." and "..". A name
    // that passes can only refer to an entry directly inside the folder it is joined to.
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Looks name up literally inside parent (no leading characters dropped).
bool LookUpLiteral(const FSRef* parent, const char* name, FSRef* out) {
    char folder[kPathBufSize];
    if (name == nullptr || !PathOf(parent, folder)) {
        return false;
    }
    // Joined with std::string rather than zrCatPath, so no leading "." or "/" of name is dropped.
    // The joined length is checked against kPathMaxLen afterwards.
    std::string joined = folder;
    if (joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    FSRef found;
    if (joined.size() > kPathMaxLen || FSPathMakeRef(joined.c_str(), &found, nullptr) != kNoErr) {
        return false;
    }
    if (out != nullptr) {
        *out = found;
    }
    return true;
}

// Legacy volume-rooted path to a POSIX path (see zrmFile.h); false when it
// cannot be mapped.
bool LegacyToPosix(const char* legacy, std::string* posix) {
    if (legacy == nullptr) {
        return false;
    }
    std::size_t length = std::strlen(legacy);
    // Empty texts and texts over 255 bytes are not mapped.
    if (length == 0 || length > 255) {
        return false;
    }
    std::string text(legacy, length);
    // A text that starts with ":", or holds no ":" at all, is relative. Otherwise its first part
    // is a volume, and the result starts with "/". Examples: "Disk:a:b" gives "/Disk/a/b"; ":a::b"
    // starts at byte 1, reads "a", then the second colon of "::" adds "..", giving "a/../b";
    // "file" gives "file".
    bool relative = text[0] == ':' || text.find(':') == std::string::npos;
    std::size_t pos = text[0] == ':' ? 1 : 0;
    std::string out = relative ? "" : "/";
    bool any = false;
    auto add = [&](const std::string& part) {
        out += any ? "/" : "";
        out += part;
        any = true;
    };
    while (pos < text.size()) {
        if (text[pos] == ':') {  // a colon that follows a colon goes up one folder
            add("..");
            ++pos;
            continue;
        }
        std::size_t colon = text.find(':', pos);
        std::string part =
            text.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        // A part spelled "." or ".." would act as a POSIX folder step, so the whole path is
        // refused.
        if (part == "." || part == "..") {
            return false;
        }
        // A "/" inside a legacy name is an ordinary character. It becomes ":" so it is not read as
        // a separator.
        for (char& c : part) {
            c = c == '/' ? ':' : c;
        }
        add(part);
        pos = colon == std::string::npos ? text.size() : colon + 1;  // eats one separator
    }
    // Only colons, for example ":" alone, leave out empty; the result then names the current
    // folder.
    if (!any) {
        out = ".";
    }
    if (out.size() > kPathMaxLen) {
        return false;
    }
    *posix = out;
    return true;
}

// The folder and the last name of a legacy full path, for creating it.
bool LegacyParentAndName(const char* legacy, FSRef* parent, std::string* name) {
    std::string posix;
    if (!LegacyToPosix(legacy, &posix)) {
        return false;
    }
    char folder[kPathBufSize];
    char last[kPathBufSize];
    // For a relative path with no "/", zrSplitPath leaves folder empty. It is then resolved as
    // ".".
    zrSplitPath(posix.c_str(), folder, last);
    // Fails when the POSIX path ends in "/" or its last part is "..", as a trailing "::" produces.
    if (!IsChildName(last)) {
        return false;
    }
    *name = last;
    return FSPathMakeRef(folder[0] != '\0' ? folder : ".", parent, nullptr) == kNoErr;
}

// UTF-16 of a name held by a CUniChar; false when it cannot be converted.
bool ToUniChar(const char* name, CUniChar* out) {
    // m_pChars is cleared before converting, so it holds no earlier pointer when conversion fails.
    out->m_pChars = nullptr;
    out->m_nLength = UTF8ToUniChar(name, &out->m_pChars);
    // An empty name converts to zero units and counts as failure.
    return out->m_nLength > 0;
}

bool CreateDirIn(FSRef* newRef, const FSRef* parent, const char* name) {
    CUniChar uni;
    if (!ToUniChar(name, &uni)) {
        return false;
    }
    return FSCreateDirectoryUnicode(parent, static_cast<UniCharCount>(uni.m_nLength), uni.m_pChars,
                                    0, nullptr, newRef, nullptr, nullptr) == kNoErr;
}

bool CreateFileIn(FSRef* newRef, const FSRef* parent, const char* name, FSCatalogInfoBitmap which,
                  const FSCatalogInfo* info) {
    CUniChar uni;
    if (!ToUniChar(name, &uni)) {
        return false;
    }
    return FSCreateFileUnicode(parent, static_cast<UniCharCount>(uni.m_nLength), uni.m_pChars,
                               which, info, newRef, nullptr) == kNoErr;
}

// The first fork of a file: its data fork. Folders have no data here.
bool FirstFork(const FSRef* file, HFSUniStr255* name, std::int64_t* size) {
    // Folders are refused before any fork is looked at.
    if (file == nullptr || zrmIsDirectory(file)) {
        return false;
    }
    // A zero-initialised iterator starts at the first fork, and only that one fork is read.
    ForkIterator iterator{};
    return FSIterateForks(file, &iterator, name, size, nullptr) == kNoErr;
}

// Copies size bytes between two open forks in chunks; the last write is
// rounded up to a whole number of 512-byte blocks.
bool CopyChunks(FSIORefNum source, FSIORefNum destination, std::int64_t size,
                unsigned char* buffer) {
    for (std::int64_t offset = 0; offset < size; offset += kCopyChunk) {
        // Example: size 70000 gives a 65536-byte chunk at offset 0 and a 4464-byte chunk at 65536.
        // The second is written as (4464 + 511) / 512 * 512 = 4608 bytes, so 144 extra bytes come
        // from whatever is left in the buffer.
        std::int64_t chunk = size - offset < kCopyChunk ? size - offset : kCopyChunk;
        std::int64_t written = (chunk + kWriteBlock - 1) / kWriteBlock * kWriteBlock;
        // Both calls use the same offset from the start of their fork and bypass the cache. The
        // first failure stops the copy.
        if (FSReadFork(source, kNoCacheFromStart, offset, static_cast<std::uint32_t>(chunk), buffer,
                       nullptr) != kNoErr ||
            FSWriteFork(destination, kNoCacheFromStart, offset, static_cast<std::uint32_t>(written),
                        buffer, nullptr) != kNoErr) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool zrmFullPath2FSRef(FSRef* out, const char* legacyPath) {
    std::string posix;
    FSRef found;
    // out is written only when both the mapping and the lookup succeed.
    if (out == nullptr || !LegacyToPosix(legacyPath, &posix) ||
        FSPathMakeRef(posix.c_str(), &found, nullptr) != kNoErr) {
        return false;
    }
    *out = found;
    return true;
}

bool zrmPath2HFS255(const char* name, HFSUniStr255* out) {
    return name != nullptr && out != nullptr && HFSUniStr255FromUtf8(name, out) == kNoErr;
}

// Returns the number of UTF-16 units and stores a new[] array of those units plus a terminating 0
// in *array. Returns 0 for null arguments, a rejected length or a failed allocation.
int UTF8ToUniChar(const char* text, unsigned short** array) {
    if (text == nullptr || array == nullptr) {
        return 0;
    }
    std::size_t bytes = std::strlen(text);
    long units = Utf8ToUtf16Length(text, bytes);
    // The cap keeps units + 1 within int, so both the array size and the returned count fit.
    if (units < 0 || units > 0x7FFFFFFE) {
        return 0;
    }
    auto* chars = new (std::nothrow) unsigned short[static_cast<std::size_t>(units) + 1];
    if (chars == nullptr) {
        return 0;
    }
    Utf8ToUtf16(text, bytes, chars, static_cast<std::size_t>(units));
    chars[units] = 0;
    *array = chars;
    return static_cast<int>(units);
}

// Only a null bundleIdentifier is accepted. Any other value returns false without a lookup.
bool zrmGetApplicationPath(FSRef* out, const char* bundleIdentifier) {
    return out != nullptr && bundleIdentifier == nullptr &&
           BundleGetApplicationFolder(out) == kNoErr;
}

bool zrmGetDotAppPath(FSRef* out, const char* bundleIdentifier) {
    // Same rule on bundleIdentifier as zrmGetApplicationPath.
    return out != nullptr && bundleIdentifier == nullptr && BundleGetMainBundle(out) == kNoErr;
}

bool zrmGetResourcesPath(FSRef* out, const char* bundleIdentifier) {
    return out != nullptr && bundleIdentifier == nullptr && BundleGetResourcesFolder(out) == kNoErr;
}

bool zrmGetParentDirRef(FSRef* parent, const FSRef* object) {
    // No catalog fields are requested; only the last argument, the parent reference, is filled.
    return parent != nullptr && object != nullptr &&
           FSGetCatalogInfo(object, kCatInfoNone, nullptr, nullptr, nullptr, parent) == kNoErr;
}

// Tries path under the application folder first, then path as given. zrMakePath drops one leading
// "." and then one "/", so both "/x" and "./x" are first tried as "x" inside the application
// folder.
bool zrmGetFileRef(FSRef* out, const char* path) {
    FSRef application;
    char folder[kPathBufSize];
    if (out == nullptr || path == nullptr || !zrmGetApplicationPath(&application, nullptr) ||
        !PathOf(&application, folder)) {
        return false;
    }
    char joined[kPathBufSize];
    zrMakePath(joined, folder, path, nullptr);
    FSRef found;
    // An empty joined means zrMakePath overflowed, and the fallback is taken.
    if (joined[0] != '\0' && FSPathMakeRef(joined, &found, nullptr) == kNoErr) {
        *out = found;
        return true;
    }
    // An empty path is refused rather than resolved on its own.
    if (path[0] == '\0' || FSPathMakeRef(path, &found, nullptr) != kNoErr) {
        return false;
    }
    *out = found;
    return true;
}

// Unlike LookUpLiteral, this joins with zrCatPath, so leading "./" and "/" vanish and a single
// leading "." is dropped: ".hidden" is looked up as "hidden".
bool zrmCheckExisting(const FSRef* parent, const char* name, FSRef* out) {
    char folder[kPathBufSize];
    if (name == nullptr || !PathOf(parent, folder)) {
        return false;
    }
    char joined[kPathBufSize];
    zrCatPath(joined, folder, name);
    FSRef found;
    if (joined[0] == '\0' || FSPathMakeRef(joined, &found, nullptr) != kNoErr) {
        return false;
    }
    if (out != nullptr) {
        *out = found;
    }
    return true;
}

bool zrmIsDirectory(const FSRef* ref) {
    FSCatalogInfo info{};
    // False for a null reference, a failed lookup or an object that is not a folder.
    return ref != nullptr &&
           FSGetCatalogInfo(ref, kCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == kNoErr &&
           (info.nodeFlags & kNodeIsDirectory) != 0;
}

bool zrmCreateDir(FSRef* newRef, const FSRef* parent, const char* name) {
    FSRef existing;
    // With a parent, name is one literal entry inside it; without one, name is a legacy full path.
    bool found = parent != nullptr ? LookUpLiteral(parent, name, &existing)
                                   : zrmFullPath2FSRef(&existing, name);
    // An existing folder counts as success and is returned in newRef. An existing object that is
    // not a folder makes the call fail.
    if (found) {
        if (!zrmIsDirectory(&existing)) {
            return false;
        }
        if (newRef != nullptr) {
            *newRef = existing;
        }
        return true;
    }
    if (parent != nullptr) {
        return CreateDirIn(newRef, parent, name);
    }
    FSRef folder;
    std::string last;
    return LegacyParentAndName(name, &folder, &last) && CreateDirIn(newRef, &folder, last.c_str());
}

bool zrmCreateFile(FSRef* newRef, const FSRef* parent, const char* name) {
    FSRef folder;
    std::string last;
    FSCatalogInfoBitmap which = kCatInfoNone;
    FSCatalogInfo info{};
    if (parent != nullptr) {
        if (!IsChildName(name)) {
            return false;
        }
        folder = *parent;
        last = name;
    } else {
        if (!LegacyParentAndName(name, &folder, &last)) {
            return false;
        }
        // Only files created from a legacy path get the legacy type and creator. With a parent,
        // info is passed with no fields selected.
        which = kCatInfoFinderInfo;
        info.finderInfo.fileType = kLegacyFileType;
        info.finderInfo.fileCreator = kLegacyCreator;
    }
    FSRef existing;
    if (LookUpLiteral(&folder, last.c_str(), &existing)) {
        zrmRemoveFile(&existing);  // a folder with contents stays; creating then fails
    }
    return CreateFileIn(newRef, &folder, last.c_str(), which, &info);
}

bool zrmRemoveFile(const FSRef* parent, const char* name) {
    FSRef application{};
    // A null parent means the application folder; the result of that lookup is not checked here.
    if (parent == nullptr) {
        zrmGetApplicationPath(&application, nullptr);
        parent = &application;
    }
    FSRef object;
    // Only a literal child name is looked up. The object found is deleted through the reference
    // overload.
    return IsChildName(name) && LookUpLiteral(parent, name, &object) && zrmRemoveFile(&object);
}

bool zrmRemoveFile(const FSRef* object) {
    return object != nullptr && FSDeleteObject(object) == kNoErr;
}

bool zrmMoveFile(const FSRef* object, const FSRef* destination, FSRef* newRef) {
    return object != nullptr && destination != nullptr &&
           FSMoveObject(object, destination, newRef) == kNoErr;
}

bool zrmMoveFile(const FSRef* parent, const char* name, const FSRef* destination, FSRef* newRef) {
    FSRef object;
    // Resolves a literal child of parent, then moves it with the reference overload.
    return IsChildName(name) && LookUpLiteral(parent, name, &object) &&
           zrmMoveFile(&object, destination, newRef);
}

bool zrmRenameFile(const FSRef* object, const char* name, FSRef* newRef) {
    CUniChar uni;
    // The new name is converted to UTF-16 first, so a null or empty name fails before any rename.
    if (object == nullptr || !ToUniChar(name, &uni)) {
        return false;
    }
    return FSRenameUnicode(object, static_cast<UniCharCount>(uni.m_nLength), uni.m_pChars,
                           kTextEncodingUnknown, newRef) == kNoErr;
}

bool zrmCopyFile(const FSRef* sourceParent, const char* name, const FSRef* destinationParent,
                 FSRef* newRef) {
    FSRef source;
    if (!IsChildName(name) || !LookUpLiteral(sourceParent, name, &source)) {
        return false;
    }
    FSRef existing;
    // An entry with the same name in the destination is removed first, unless it is the source
    // itself.
    if (LookUpLiteral(destinationParent, name, &existing)) {
        if (FSCompareFSRefs(&existing, &source) == kNoErr) {
            return false;  // copying a file onto itself would delete it
        }
        zrmRemoveFile(&existing);
    }
    FSRef created;
    // With a parent, zrmCreateFile makes an empty file with no type fields. The reference overload
    // then copies the data fork into it.
    if (!zrmCreateFile(&created, destinationParent, name) || !zrmCopyFile(&source, &created)) {
        return false;
    }
    if (newRef != nullptr) {
        *newRef = created;
    }
    return true;
}

bool zrmCopyFile(const FSRef* source, const FSRef* destination) {
    HFSUniStr255 forkName{};
    std::int64_t size = 0;
    // Copies only the first fork, under the same fork name, into a destination that is not a
    // folder. The fork is created before the size check, so a zero-length source still leaves it
    // in place.
    if (destination == nullptr || zrmIsDirectory(destination) ||
        !FirstFork(source, &forkName, &size) ||
        FSCreateFork(destination, forkName.length, forkName.unicode) != kNoErr) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    FSIORefNum to = 0;
    FSIORefNum from = 0;
    // The destination is opened first. If the source then fails to open, the destination fork is
    // closed before returning.
    if (FSOpenFork(destination, forkName.length, forkName.unicode, kFSWritePerm, &to) != kNoErr) {
        return false;
    }
    if (FSOpenFork(source, forkName.length, forkName.unicode, kFSReadPerm, &from) != kNoErr) {
        FSCloseFork(to);
        return false;
    }
    // Space for the whole size is reserved first. If that fails, the buffer and the copy are
    // skipped, but the resize and both closes below still run.
    bool ok = FSAllocateFork(to, kFSAllocNoRoundUp, kFSFromStart, 0,
                             static_cast<std::uint64_t>(size), nullptr) == kNoErr;
    auto* buffer = static_cast<unsigned char*>(ok ? NewPtr(kCopyChunk) : nullptr);
    ok = ok && buffer != nullptr && CopyChunks(from, to, size, buffer);
    // Cuts off the rounding of the last write; a copy whose length is then
    // still wrong is not a copy.
    bool sized = FSSetForkSize(to, kFSFromStart, size) == kNoErr;
    DisposePtr(buffer);
    FSCloseFork(to);
    FSCloseFork(from);
    return ok && sized;
}

bool zrmFollowLinks(FSRef* ref) {
    char path[kPathBufSize];
    char target[kPathBufSize];
    FSRef found;
    // ref is replaced only when the path, the link resolution and the lookup all succeed.
    if (!PathOf(ref, path) || FSPathFollowLinks(path, target, sizeof target) != kNoErr ||
        FSPathMakeRef(target, &found, nullptr) != kNoErr) {
        return false;
    }
    *ref = found;
    return true;
}

bool zrmOpenFile(short* fork, const FSRef* file, signed char permission) {
    HFSUniStr255 name{};
    std::int64_t size = 0;
    FSIORefNum number = 0;
    FSRef target;
    if (fork == nullptr || file == nullptr) {
        return false;
    }
    // Links are followed on a copy, so the caller's file is left as given.
    target = *file;
    if (!zrmFollowLinks(&target) || !FirstFork(&target, &name, &size) ||
        FSOpenFork(&target, name.length, name.unicode, permission, &number) != kNoErr) {
        return false;
    }
    *fork = number;
    return true;
}

bool zrmCloseFile(short* fork) {
    // A null pointer fails; otherwise the fork number it holds is closed.
    return fork != nullptr && FSCloseFork(*fork) == kNoErr;
}

bool zrmReadFile(short fork, int offset, unsigned char* buffer, int count) {
    // Negative offsets or counts are refused before the values are cast to unsigned. Offsets count
    // from the start of the fork.
    return offset >= 0 && count >= 0 &&
           FSReadFork(fork, kNoCacheFromStart, offset, static_cast<std::uint32_t>(count), buffer,
                      nullptr) == kNoErr;
}

bool zrmWriteFile(short fork, int offset, const unsigned char* buffer, int count) {
    return offset >= 0 && count >= 0 &&
           FSWriteFork(fork, kNoCacheFromStart, offset, static_cast<std::uint32_t>(count), buffer,
                       nullptr) == kNoErr;
}

std::uint64_t zrmGetFileSize(const FSRef* file) {
    std::int64_t size = 0;
    // A folder, a failed lookup or a negative size all give 0, so 0 alone does not mean an empty
    // file.
    if (!FirstFork(file, nullptr, &size) || size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(size);
}

bool zrmSetFileSize(short fork, int size) {
    // Negative sizes are refused. The size is measured from the start of the fork.
    return size >= 0 && FSSetForkSize(fork, kFSFromStart, size) == kNoErr;
}
