// Flushing and replacing renames over POSIX: fsync and rename(2).
#include "platform/durable.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/EntryPoint.h"
#include "platform/internal.h"

using namespace zv_platform_detail;

// Opens the object again and fsyncs that descriptor. The object is looked up first so that its
// kind picks the open flags, and so that a symbolic link is refused with kErrParam before open,
// where O_NOFOLLOW would fail on it.
OSErr FSFlushObject(const FSRef* ref) {
    ZV_FAULT_POINT(FSFlushObject);
    if (ref == nullptr) {
        return kErrParam;
    }
    struct stat st;
    OSErr err = StatRef(ref, &st);
    if (err != kNoErr) {
        return err;
    }
    if (S_ISLNK(st.st_mode)) {
        return kErrParam;
    }
    // fsync through any descriptor of the inode writes all of its dirty data,
    // also what other descriptors wrote.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
    const int fd = open(ref->path, flags);
    if (fd < 0) {
        return StatusFromErrno(errno);
    }
    int error = 0;
    if (fsync(fd) != 0) {
        error = errno;
    }
    // An fsync failure is answered even when close fails too; a close error counts only after a
    // successful fsync.
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? kNoErr : StatusFromErrno(error);
}

// rename(2) replaces an existing file or link at the target in one step. The folder check before
// it keeps a folder of that name in place, answering kErrNameTaken.
OSErr FSRenameOverUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                          FSRef* newRef) {
    ZV_ENTRY_POINT(FSRenameOverUnicode, Entry::kChanges);
    if (ref == nullptr || name == nullptr) {
        return kErrParam;
    }
    struct stat st;
    OSErr err = StatRef(ref, &st);
    if (err != kNoErr) {
        return err;
    }
    if (S_ISDIR(st.st_mode)) {
        return kErrNotAFile;
    }
    const std::string from = ref->path;
    std::string to;
    err = SiblingPath(from, name, nameLength, &to);
    if (err != kNoErr) {
        return err;
    }
    struct stat existing;
    // lstat, so a link to a folder at the target counts as a link and is replaced.
    if (lstat(to.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return kErrNameTaken;
    }
    // The same path answers 0 without a rename, and newRef then receives the unchanged path.
    if (to != from && std::rename(from.c_str(), to.c_str()) != 0) {
        return StatusFromErrno(errno);
    }
    if (newRef != nullptr) {
        SetRefPath(newRef, to);
    }
    return kNoErr;
}
