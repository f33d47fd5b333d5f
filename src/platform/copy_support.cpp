// Kernel copies between data forks, unnamed files, hard links and access
// control lists (copy_support.h).
#include "platform/copy_support.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/EntryPoint.h"
#include "platform/finder_info.h"
#include "platform/internal.h"

using namespace zv_platform_detail;

namespace {

// The extended attributes where Linux keeps a POSIX access list and a folder's default list.
constexpr const char kAccessListAttr[] = "system.posix_acl_access";
constexpr const char kDefaultListAttr[] = "system.posix_acl_default";

// Errors of copy_file_range that mean "not between these two": the caller
// copies through its buffer instead.
bool KernelRefuses(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF || error == ETXTBSY || error == EPERM;
}

// The path under /proc that names an open descriptor.
std::string DescriptorPath(int fd) {
    // Opening this path reaches the open file itself, even one that has no name.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// The path of name inside parentRef, checked as an object name.
OSErr ChildPath(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                std::string* path) {
    // name must be given even for a zero length, which NameToUtf8 refuses anyway.
    if (parentRef == nullptr || name == nullptr || parentRef->path[0] != '/') {
        return kErrParam;
    }
    std::string utf8;
    OSErr err = NameToUtf8(name, nameLength, &utf8);
    if (err == kNoErr) {
        err = JoinChild(parentRef->path, utf8, path);
    }
    return err;
}

// The status of a failed link(): a taken name is kErrNameTaken.
OSErr LinkStatus(int error) {
    return error == EEXIST ? kErrNameTaken : StatusFromErrno(error);
}

// Reads one whole attribute of the object at place into value; false when it
// has none (or its file system keeps none), with *status 0, or a failure.
bool ReadWholeAttr(const ObjectAt& at, const char* attr, std::vector<unsigned char>* value,
                   OSErr* status) {
    *status = kNoErr;
    for (;;) {
        // A first call with no buffer returns the size needed.
        const ssize_t needed = GetAttrAt(at, attr, nullptr, 0);
        if (needed < 0) {
            // No such attribute, or a file system without attributes, is not an error.
            if (errno != ENODATA && errno != ENOTSUP) {
                *status = StatusFromErrno(errno);
            }
            return false;
        }
        value->resize(static_cast<std::size_t>(needed));
        const ssize_t got = GetAttrAt(at, attr, value->data(), value->size());
        if (got >= 0) {
            value->resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {  // ERANGE: it grew in between; ask again
            *status = errno == ENODATA ? kNoErr : StatusFromErrno(errno);
            return false;
        }
    }
}

}  // namespace

// Copies from offset in one data fork to the same offset in the other with copy_file_range. That
// call advances in and out itself and leaves both file positions alone.
OSErr FSCopyForkPiece(FSIORefNum sourceFork, FSIORefNum destFork, std::int64_t offset,
                      std::uint64_t requestCount, std::uint64_t* actualCount) {
    ZV_FAULT_POINT(FSCopyForkPiece);
    ZV_FAULT_POINT(FSReadFork);
    ZV_FAULT_POINT(FSWriteFork);
    if (actualCount == nullptr || offset < 0) {
        return kErrParam;
    }
    *actualCount = 0;
    bool sourceReads = false;
    bool sourceWrites = false;
    bool destReads = false;
    bool destWrites = false;
    const SharedFd source = DataForkFile(sourceFork, &sourceReads, &sourceWrites);
    const SharedFd dest = DataForkFile(destFork, &destReads, &destWrites);
    // Either fork without a data fork file gives kErrUnimplemented, as a kernel refusal does.
    if (!source || !dest) {
        return kErrUnimplemented;
    }
    if (!sourceReads) {
        return kErrAccessDenied;
    }
    if (!destWrites) {
        return kErrWritePermission;
    }
    loff_t in = offset;
    loff_t out = offset;
    std::uint64_t copied = 0;
    while (copied < requestCount) {
        const ssize_t n =
            copy_file_range(source->fd, &in, dest->fd, &out, requestCount - copied, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A refusal before any byte moved lets the caller fall back to its buffer. After that,
            // the error is returned, with *actualCount giving the bytes already copied.
            if (copied == 0 && KernelRefuses(errno)) {
                return kErrUnimplemented;
            }
            *actualCount = copied;
            return StatusFromErrno(errno);
        }
        if (n == 0) {
            break;  // the source ends here
        }
        copied += static_cast<std::uint64_t>(n);
    }
    *actualCount = copied;
    // A short source gives kErrEOF: asking for 100 bytes at offset 0 of a 60-byte file copies 60
    // and returns kErrEOF.
    return copied < requestCount ? kErrEOF : kNoErr;
}

OSErr FSFindForkData(FSIORefNum fork, std::int64_t offset, std::int64_t* dataStart,
                     std::int64_t* dataEnd) {
    ZV_FAULT_POINT(FSFindForkData);
    if (dataStart == nullptr || dataEnd == nullptr || offset < 0) {
        return kErrParam;
    }
    bool reads = false;
    bool writes = false;
    const SharedFd file = DataForkFile(fork, &reads, &writes);
    if (!file) {
        return kErrUnimplemented;
    }
    // SEEK_DATA finds the first data at or after offset, and SEEK_HOLE from there finds where it
    // ends; the file's end counts as a hole. With data to 4096, a hole to 8192 and data to 12288,
    // offset 5000 gives 8192 to 12288.
    const off_t start = lseek(file->fd, offset, SEEK_DATA);
    if (start < 0) {
        // ENXIO means there is no data at or after offset.
        if (errno == ENXIO) {
            return kErrEOF;
        }
        if (errno != EINVAL && errno != EOPNOTSUPP) {
            return StatusFromErrno(errno);
        }
        struct stat st;  // no hole reporting: all of it is data
        if (fstat(file->fd, &st) != 0) {
            return StatusFromErrno(errno);
        }
        // An offset at or past the end is EOF; otherwise the range runs to the file's end.
        if (offset >= st.st_size) {
            return kErrEOF;
        }
        *dataStart = offset;
        *dataEnd = st.st_size;
        return kNoErr;
    }
    const off_t end = lseek(file->fd, start, SEEK_HOLE);
    if (end < 0) {
        return StatusFromErrno(errno);
    }
    *dataStart = start;
    *dataEnd = end;
    return kNoErr;
}

// Makes a file with no name in the parent folder, readable and writable by its owner only.
// FSLinkUnnamedFile gives it a name later; until then it lasts only while its descriptor is open.
OSErr FSCreateUnnamedFile(const FSRef* parentRef, FSIORefNum* dataFork) {
    ZV_ENTRY_POINT(FSCreateUnnamedFile, Entry::kChanges);
    if (parentRef == nullptr || dataFork == nullptr || parentRef->path[0] != '/') {
        return kErrParam;
    }
    const ObjectAt at = PlaceOf(parentRef->path);
    const int fd = openat(at.dirFd, at.name, O_TMPFILE | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Older kernels and some file systems cannot make unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return kErrUnimplemented;
        }
        return errno == ENOENT ? kErrNotFound : StatusFromErrno(errno);
    }
    // On success the fork record owns the descriptor.
    const FSIORefNum number = AddDataFork(std::make_shared<OwnedFd>(fd));
    if (number == 0) {
        return kErrTooManyOpen;  // the descriptor went with the fork record
    }
    *dataFork = number;
    return kNoErr;
}

// A named fork is kept as an extended attribute named by AttrNameForFork. Each write replaces its
// whole value, creating the attribute if needed.
OSErr FSWriteUnnamedFork(FSIORefNum dataFork, UniCharCount forkNameLength, const UniChar* forkName,
                         const void* bytes, std::uint32_t size) {
    ZV_FAULT_POINT(FSWriteFork);
    if (bytes == nullptr && size > 0) {
        return kErrParam;
    }
    bool reads = false;
    bool writes = false;
    const SharedFd file = DataForkFile(dataFork, &reads, &writes);
    // No such fork is a bad reference, and a fork opened without write access gets
    // kErrWritePermission.
    if (!file || !writes) {
        return file ? kErrWritePermission : kErrBadForkRef;
    }
    std::string attr;
    OSErr err = AttrNameForFork(forkNameLength, forkName, &attr);
    if (err != kNoErr) {
        return err;
    }
    if (fsetxattr(file->fd, attr.c_str(), bytes, size, 0) != 0) {
        return StatusFromErrno(errno);
    }
    return kNoErr;
}

// Sets info on a file that has no name, reaching it through its /proc path and its own descriptor.
OSErr FSSetUnnamedFileInfo(FSIORefNum dataFork, FSCatalogInfoBitmap whichInfo,
                           const FSCatalogInfo* catalogInfo) {
    ZV_FAULT_POINT(FSSetCatalogInfo);
    if (catalogInfo == nullptr) {
        return kErrParam;
    }
    bool reads = false;
    bool writes = false;
    const SharedFd file = DataForkFile(dataFork, &reads, &writes);
    if (!file) {
        return kErrBadForkRef;
    }
    ObjectStat object;
    if (StatObjectFd(file->fd, &object) != 0) {
        return StatusFromErrno(errno);
    }
    const std::string path = DescriptorPath(file->fd);
    ObjectAt at{AT_FDCWD, path.c_str(), path.c_str()};
    at.fileFd = file->fd;
    OSErr err = kNoErr;
    if (whichInfo & (kCatInfoFinderInfo | kCatInfoFinderXInfo)) {
        // Stored whole, as on the object it was read from.
        StoredFinder none;
        // Marking the old record absent means nothing is merged from it.
        none.record = StoredFinder::kAbsent;
        bool isLink = false;
        const FinderInfo fi =
            (whichInfo & kCatInfoFinderInfo) ? catalogInfo->finderInfo : FinderInfo{};
        const ExtendedFinderInfo xi =
            (whichInfo & kCatInfoFinderXInfo) ? catalogInfo->extFinderInfo : ExtendedFinderInfo{};
        err = ApplyFinder(at, object.st, &isLink, none, fi, xi);
    }
    KnownFinder stored;
    bool storedKnown = false;
    if (err == kNoErr) {
        // Finder info is already written and node flags are masked out, so no lock is set on the
        // unnamed file. What is stored back is not used.
        err = ApplyCatalogInfoToNewFile(
            file->fd, at, &object,
            whichInfo & kCatInfoSettableInfo &
                ~(kCatInfoNodeFlags | kCatInfoFinderInfo | kCatInfoFinderXInfo),
            *catalogInfo, &stored, &storedKnown);
    }
    return err;
}

OSErr FSLinkUnnamedFile(FSIORefNum dataFork, const FSRef* parentRef, UniCharCount nameLength,
                        const UniChar* name, FSRef* newRef) {
    ZV_ENTRY_POINT(FSLinkUnnamedFile, Entry::kChanges);
    bool reads = false;
    bool writes = false;
    const SharedFd file = DataForkFile(dataFork, &reads, &writes);
    if (!file) {
        return kErrBadForkRef;
    }
    std::string path;
    OSErr err = ChildPath(parentRef, nameLength, name, &path);
    if (err != kNoErr) {
        return err;
    }
    const ObjectAt at = PlaceOf(path.c_str());
    // Linking the /proc path with AT_SYMLINK_FOLLOW names the open file itself, not the link under
    // /proc.
    int rc =
        linkat(AT_FDCWD, DescriptorPath(file->fd).c_str(), at.dirFd, at.name, AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
        // No /proc: linking the descriptor itself needs the right to search
        // any folder, which a copy as root has.
        rc = linkat(file->fd, "", at.dirFd, at.name, AT_EMPTY_PATH);
    }
    // An existing name gives kErrNameTaken; linkat never replaces it.
    if (rc != 0) {
        return LinkStatus(errno);
    }
    // newRef is filled only on success.
    if (newRef != nullptr) {
        SetRefPath(newRef, path);
    }
    return kNoErr;
}

OSErr FSMakeHardLink(const FSRef* existing, const FSRef* parentRef, UniCharCount nameLength,
                     const UniChar* name, FSRef* newRef) {
    ZV_ENTRY_POINT(FSMakeHardLink, Entry::kChanges);
    if (existing == nullptr || existing->path[0] != '/') {
        return kErrParam;
    }
    std::string path;
    OSErr err = ChildPath(parentRef, nameLength, name, &path);
    if (err != kNoErr) {
        return err;
    }
    const ObjectAt at = PlaceOf(path.c_str());
    // Without AT_SYMLINK_FOLLOW, a symlink at existing is linked itself rather than its target.
    if (linkat(AT_FDCWD, existing->path, at.dirFd, at.name, 0) != 0) {
        return LinkStatus(errno);
    }
    if (newRef != nullptr) {
        SetRefPath(newRef, path);
    }
    return kNoErr;
}

// Copies the raw access list from source, and for folders the default list too. The destination is
// the open data fork when destDataFork is nonzero, otherwise destRef.
OSErr FSCopyAccessLists(const FSRef* source, bool isFolder, const FSRef* destRef,
                        FSIORefNum destDataFork) {
    ZV_FAULT_POINT(FSCopyAccessLists);
    if (source == nullptr || source->path[0] != '/' ||
        (destDataFork == 0 && (destRef == nullptr || destRef->path[0] != '/'))) {
        return kErrParam;
    }
    SharedFd destFile;
    if (destDataFork != 0) {
        bool reads = false;
        bool writes = false;
        destFile = DataForkFile(destDataFork, &reads, &writes);
        if (!destFile) {
            return kErrBadForkRef;
        }
    }
    const ObjectAt from = PlaceOf(source->path);
    std::vector<unsigned char> value;
    const char* const lists[] = {kAccessListAttr, kDefaultListAttr};
    for (const char* attr : lists) {
        // lists keeps the access list first, so breaking here still copies it.
        if (attr == kDefaultListAttr && !isFolder) {
            break;  // only folders have a default list
        }
        OSErr err = kNoErr;
        if (!ReadWholeAttr(from, attr, &value, &err)) {
            if (err != kNoErr) {
                return err;
            }
            // A list the source lacks is skipped, leaving the destination's own list as it is.
            continue;
        }
        int rc;
        if (destFile) {
            rc = fsetxattr(destFile->fd, attr, value.data(), value.size(), 0);
        } else {
            rc = SetAttrAt(PlaceOf(destRef->path), attr, value.data(), value.size(), 0);
        }
        if (rc != 0) {
            return StatusFromErrno(errno);
        }
    }
    return kNoErr;
}
