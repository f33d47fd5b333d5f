// References: resolving paths, writing them back, name lookups, identity.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/internal.h"

using namespace zv_platform_detail;

namespace {

// realpath() as a status; ENOTDIR on the way counts as "not there".
OSErr RealPath(const std::string& path, std::string* out) {
    // realpath needs a buffer of PATH_MAX bytes.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        int error = errno;
        // ENOTDIR means a component on the way is not a folder, so the object cannot exist there.
        return error == ENOTDIR ? kErrNotFound : StatusFromErrno(error);
    }
    *out = resolved;
    return kNoErr;
}

// The canonical absolute path of the object at path. The last component is
// not followed unless the path ends in "/" (then it must be a folder).
OSErr CanonicalPath(const char* path, std::string* out) {
    std::string text = path;
    // A lone "/" does not count as a trailing slash.
    bool trailingSlash = text.size() > 1 && text.back() == '/';
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    std::string last = LastComponent(text);
    // For these cases the whole path is resolved, the last component included: "a/b/" follows b
    // even when b is a link.
    if (trailingSlash || text == "/" || last == "." || last == "..") {
        OSErr err = RealPath(text + (trailingSlash ? "/" : ""), out);
        if (err != kNoErr) {
            return err;
        }
    } else {
        std::size_t slash = text.rfind('/');
        // "docs/link" resolves "docs/" and then joins "link" without following it; a bare "link"
        // is looked up in ".".
        std::string folder = slash == std::string::npos ? "." : text.substr(0, slash + 1);
        std::string resolvedFolder;
        OSErr err = RealPath(folder, &resolvedFolder);
        if (err != kNoErr) {
            return err;
        }
        err = JoinChild(resolvedFolder.c_str(), last, out);
        if (err != kNoErr) {
            return err;
        }
        struct stat st;
        // lstat confirms the last component exists without following it when it is a link.
        if (lstat(out->c_str(), &st) != 0) {
            int error = errno;
            return error == ENOTDIR ? kErrNotFound : StatusFromErrno(error);
        }
    }
    // A path that exists but canonicalizes to more than kPathMaxLen is refused.
    return out->size() > kPathMaxLen ? kErrBadName : kNoErr;
}

}  // namespace

OSErr FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) {
    ZV_FAULT_POINT(FSPathMakeRef);
    if (path == nullptr || ref == nullptr) {
        return kErrParam;
    }
    std::size_t length = std::strlen(path);
    if (length == 0 || length > kPathMaxLen) {
        return kErrBadName;
    }
    std::string canonical;
    OSErr err = CanonicalPath(path, &canonical);
    if (err != kNoErr) {
        return err;
    }
    struct stat st;
    // lstat does not follow links, so a link to a folder reports isDirectory false.
    if (lstat(canonical.c_str(), &st) != 0) {
        return StatusFromErrno(errno);
    }
    err = SetRefPath(ref, canonical);
    if (err == kNoErr && isDirectory != nullptr) {
        *isDirectory = S_ISDIR(st.st_mode);
    }
    return err;
}

OSErr FSPathFollowLinks(const char* path, char* resolved, std::uint32_t maxPathSize) {
    if (path == nullptr || resolved == nullptr || path[0] == '\0') {
        return kErrParam;
    }
    std::string current = path;
    // Each pass either succeeds with realpath or finds the last component missing; a dangling link
    // is replaced by its target and tried again.
    for (int hops = 0;; ++hops) {
        std::string canonical;
        if (RealPath(current, &canonical) == kNoErr) {
            current = canonical;
            break;  // the object exists: realpath followed every link
        }
        // Missing, or a link whose target is missing: its folder must exist.
        std::string folderPart;
        OSErr err = CanonicalPath(current.c_str(), &folderPart);
        // kErrNotFound here means the last name itself is absent, so the answer is its resolved
        // folder joined with that name.
        if (err == kErrNotFound) {
            std::string text = current;
            while (text.size() > 1 && text.back() == '/') {
                text.pop_back();
            }
            const std::size_t slash = text.rfind('/');
            std::string folder;
            err = RealPath(slash == std::string::npos ? "." : text.substr(0, slash + 1), &folder);
            if (err != kNoErr) {
                return err;
            }
            err = JoinChild(folder.c_str(), LastComponent(text), &current);
            if (err != kNoErr) {
                return err;
            }
            break;  // a file that open() would create
        }
        if (err != kNoErr) {
            return err;
        }
        // Gives up after 40 dangling-link hops, which catches link cycles.
        if (hops == 40) {
            return kErrAccessDenied;
        }
        char target[PATH_MAX];
        // One byte is left free for the terminator, since readlink does not write one.
        const ssize_t n = readlink(folderPart.c_str(), target, sizeof target - 1);
        if (n < 0) {
            return errno == ELOOP ? kErrAccessDenied : StatusFromErrno(errno);
        }
        target[n] = '\0';
        if (target[0] == '/') {
            current = target;
        } else {
            // A relative target counts from the link's folder: link /a/b/l with target "x/y" gives
            // /a/b/x/y.
            current = folderPart.substr(0, folderPart.rfind('/') + 1) + target;
        }
    }
    // Uses >= because the terminator is copied as well.
    if (current.size() >= maxPathSize) {
        return kErrParam;
    }
    std::memcpy(resolved, current.c_str(), current.size() + 1);
    return kNoErr;
}

OSErr FSRefMakePath(const FSRef* ref, char* path, std::uint32_t maxPathSize) {
    ZV_FAULT_POINT(FSRefMakePath);
    if (ref == nullptr || path == nullptr) {
        return kErrParam;
    }
    // The stored path must end inside the array and be absolute.
    const void* end = std::memchr(ref->path, '\0', sizeof ref->path);
    if (end == nullptr || ref->path[0] != '/') {
        return kErrParam;
    }
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - ref->path);
    if (length + 1 > maxPathSize) {
        // A buffer that is too small is still given an empty string whenever it has room for one
        // byte.
        if (maxPathSize > 0) {
            path[0] = '\0';
        }
        return kErrParam;
    }
    std::memcpy(path, ref->path, length + 1);
    return kNoErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding /*textEncodingHint*/, FSRef* newRef) {
    ZV_FAULT_POINT(FSMakeFSRefUnicode);
    if (parentRef == nullptr || newRef == nullptr) {
        return kErrParam;
    }
    struct stat st;
    OSErr err = StatRef(parentRef, &st);
    if (err != kNoErr) {
        return err;
    }
    // Only a folder can have a named child.
    if (!S_ISDIR(st.st_mode)) {
        return kErrNotAFolder;
    }
    std::string utf8;
    std::string child;
    // The name is turned into UTF-8 and joined to the parent's path before the lookup.
    err = NameToUtf8(name, nameLength, &utf8);
    if (err == kNoErr) {
        err = JoinChild(parentRef->path, utf8, &child);
    }
    if (err != kNoErr) {
        return err;
    }
    const ObjectAt at = PlaceOf(child.c_str());
    // The child must exist; with AT_SYMLINK_NOFOLLOW a link child yields a ref to the link, not to
    // its target.
    if (fstatat(at.dirFd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return StatusFromErrno(errno);
    }
    return SetRefPath(newRef, child);
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
    ZV_FAULT_POINT(FSCompareFSRefs);
    if (ref1 == nullptr || ref2 == nullptr) {
        return kErrParam;
    }
    struct stat a;
    struct stat b;
    OSErr err = StatRef(ref1, &a);
    if (err == kNoErr) {
        err = StatRef(ref2, &b);
    }
    if (err != kNoErr) {
        return err;
    }
    // Identity is device plus inode, so two hard-linked paths compare equal; different devices are
    // reported before inodes are compared.
    if (a.st_dev != b.st_dev) {
        return kErrDifferentVolumes;
    }
    return a.st_ino == b.st_ino ? kNoErr : kErrDifferentObjects;
}

OSErr FSpMakeFSRef(const FSSpec* fsSpec, FSRef* ref) {
    ZV_FAULT_POINT(FSpMakeFSRef);
    if (fsSpec == nullptr || ref == nullptr) {
        return kErrParam;
    }
    struct stat st;
    // The spec's object must still exist before its ref is copied out.
    OSErr err = StatRef(&fsSpec->ref, &st);
    if (err != kNoErr) {
        return err;
    }
    *ref = fsSpec->ref;
    return kNoErr;
}
