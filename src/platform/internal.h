// Private helpers shared by the platform sources. Not part of the interface.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fault_injection.h"
#include "platform/types.h"

namespace zv_platform_detail {

// Maps the errno of a failed system call to a status.
OSErr StatusFromErrno(int error);

// Fails the calling platform function at once when a fault is injected. The
// prologue of calls that only read; calls that change objects or see forks
// start with ZV_ENTRY_POINT (EntryPoint.h) instead, which runs this first.
#define ZV_FAULT_POINT(op)                                      \
    do {                                                        \
        OSErr zvFault_ = FaultInjection::Check(PlatformOp::op); \
        if (zvFault_ != kNoErr)                                 \
            return zvFault_;                                    \
    } while (0)

// Our own extended attributes: never listed as forks. Their names hold a
// byte that UTF-8 never uses (0xC0), so that no fork name, which is always
// UTF-8, can be spelled like them; every attribute of a user, "user.zorvane."
// ones included, stays a fork. The names used before (kLegacy*) are still
// read where ours are absent, and are forks like any other attribute.
constexpr const char kOwnAttrPrefix[] = "user.zorvane\xC0.";
constexpr const char kFinderInfoAttr[] = "user.zorvane\xC0.finderinfo";
constexpr const char kBusyMarkAttr[] = "user.zorvane\xC0.busy";
constexpr const char kLegacyFinderInfoAttr[] = "user.zorvane.finderinfo";
constexpr const char kLegacyBusyMarkAttr[] = "user.zorvane.busy";
constexpr const char kUserAttrPrefix[] = "user.";

// Copies an absolute path into ref; kErrBadName when it does not fit.
OSErr SetRefPath(FSRef* ref, const std::string& path);

// Where this thread's calls reach the object at an absolute path: through a
// kept folder that holds it (KeptFolder.h: its descriptor and the object's
// name), or by walking the path (AT_FDCWD and the path itself). name points
// into path; path serves for messages and as the fallback where the kernel
// lacks a call relative to a folder. fileFd, when not -1, is a descriptor of
// the regular file itself that the caller holds open: the attribute, mode,
// owner and time calls then go through it.
struct ObjectAt {
    int dirFd;
    const char* name;
    const char* path;
    int fileFd = -1;
};

// The place of the object at path (absolute, as a reference holds it).
ObjectAt PlaceOf(const char* path);

// An open descriptor, closed when its last holder lets go of it (an open fork
// and CreatedFileSlot may share one).
struct OwnedFd {
    explicit OwnedFd(int descriptor) : fd(descriptor) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    const int fd;
};
using SharedFd = std::shared_ptr<OwnedFd>;

// Extended attribute calls on the object at a place, never following a link
// at its name: as lgetxattr, llistxattr, lsetxattr and lremovexattr (the
// same results and errno), through the file's descriptor when the place has
// one, else relative to the kept folder where there is one.
ssize_t GetAttrAt(const ObjectAt& at, const char* attr, void* value, std::size_t size);
ssize_t ListAttrsAt(const ObjectAt& at, char* list, std::size_t size);
int SetAttrAt(const ObjectAt& at, const char* attr, const void* value, std::size_t size, int flags);
int RemoveAttrAt(const ObjectAt& at, const char* attr);

// lstat of the reference's object; a status (kErrNotFound when gone).
OSErr StatRef(const FSRef* ref, struct stat* st);

// What one statx of an object tells: its lstat, its lock (the immutable
// flag) and, when asked for, its birth time.
struct ObjectStat {
    struct stat st;
    bool locked;
    bool lockKnown;         // the file system reports the immutable flag
    std::uint64_t mountId;  // 0 when the kernel does not tell
    bool hasBirth;
    struct timespec birth;
};

// statx of path relative to dirFd (AT_FDCWD for an absolute path), never
// following a link: 0, or -1 with errno set.
int StatObjectAt(int dirFd, const char* path, bool wantBirth, ObjectStat* out);

// statx of an open descriptor: 0, or -1 with errno set.
int StatObjectFd(int fd, ObjectStat* out);

// StatObjectAt of the reference's object; a status as StatRef gives.
OSErr StatRefObject(const FSRef* ref, bool wantBirth, ObjectStat* out);

// An object named by its absolute path and, for calls that can use it,
// relative to an open folder (dirFd AT_FDCWD and name the path when no
// folder is open). Lookups relative to the folder skip walking the path.
// What decides access to the children of an open folder, found out once per
// batch when first needed: whether the owner's rights can be read off the
// mode there (a local file system of a known kind) and the mount's flags.
struct FolderMount {
    bool looked = false;
    bool ownerBitsDecide = false;
    bool readOnly = false;
    bool noExec = false;
    std::uint64_t mountId = 0;
};

// euid is the caller's effective user, asked for once per batch of objects;
// mount is the open folder's (none when no folder is open).
struct ObjectPlace {
    const char* path;
    int dirFd;
    const char* name;
    uid_t euid;
    FolderMount* mount;
};

// Converts an object name to UTF-8 and checks it: kErrBadName for empty, ".",
// "..", "/" or NUL inside, unpaired surrogates or more than 255 bytes.
OSErr NameToUtf8(const UniChar* name, UniCharCount length, std::string* out);

// parent + "/" + name; kErrBadName when longer than kPathMaxLen.
OSErr JoinChild(const char* parent, const std::string& name, std::string* out);

// The path of the object called name in the folder that holds path; a
// status as NameToUtf8 and JoinChild give.
OSErr SiblingPath(const std::string& path, const UniChar* name, UniCharCount length,
                  std::string* out);

// The folder part of an absolute path ("/" for "/x" and for "/").
std::string ParentPath(const std::string& path);

// The last component of an absolute path (empty for "/").
std::string LastComponent(const std::string& path);

// Our inode-derived node number; volume roots are 2, their parent 1.
std::uint32_t NodeIdFromInode(ino_t inode);

// Volume number of a device; 0 when the table is full.
FSVolumeRefNum VolumeForDevice(dev_t device, const std::string& anyPath);

// The folder recorded for a volume number; false when unknown.
bool VolumeRootPath(FSVolumeRefNum volume, std::string* root);

// Our Finder record of an object as known without reading it: present (and
// then its 32 bytes) or absent.
struct KnownFinder {
    bool present = false;
    unsigned char blob[32] = {};
};

// Applies the settable catalogue fields to the object at the place (shared by
// FSSetCatalogInfo and the create calls).
OSErr ApplyCatalogInfo(const ObjectAt& at, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo& info);

// As ApplyCatalogInfo for an object whose statx the caller already has. When
// the object is replaced (a file that becomes a link), object is read again.
// A regular file's Finder record is read unless known is given.
OSErr ApplyCatalogInfoTo(const ObjectAt& at, ObjectStat* object, FSCatalogInfoBitmap whichInfo,
                         const FSCatalogInfo& info, const KnownFinder* known = nullptr);

// ApplyCatalogInfoTo for a regular file that the caller has just created and
// holds open as fd: it carries no Finder information, lock or attributes yet,
// so nothing is read back and the writes go through the descriptor. stored
// tells the Finder record the file is left with, when it is still a regular
// file (not one turned into a link); stored->present is false otherwise.
OSErr ApplyCatalogInfoToNewFile(int fd, const ObjectAt& at, ObjectStat* object,
                                FSCatalogInfoBitmap whichInfo, const FSCatalogInfo& info,
                                KnownFinder* stored, bool* storedKnown);

// Reads catalogue fields of the object at place (whose statx is object; it
// holds the birth time when the creation date is asked for).
OSErr ReadCatalogInfo(const ObjectPlace& place, const ObjectStat& object,
                      FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info);

// Fills an FSSpec for the object at path.
void FillSpec(const std::string& path, const struct stat& st, FSSpec* fsSpec);

// True when the object at the place carries the immutable flag.
bool IsImmutable(const ObjectAt& at);

// The file of an open data fork of a regular file and what the fork may do
// (the fork's position is left alone); null for any other fork.
SharedFd DataForkFile(FSIORefNum forkRefNum, bool* canRead, bool* canWrite);

// Hands out a fork number, for reading and writing, for the data of the
// regular file open as file; 0 when every number is taken.
FSIORefNum AddDataFork(SharedFd file);

// The extended attribute that stands for a fork name; kErrBadName for a name
// that cannot be one.
OSErr AttrNameForFork(UniCharCount length, const UniChar* name, std::string* attr);

}  // namespace zv_platform_detail
