// Permissions: reading the caller's access, setting mode and owner.
#include "platform/permissions.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv_platform_detail {

namespace {

bool MayAccess(const ObjectPlace& place, int mode) {
    return faccessat(place.dirFd, place.name, mode, AT_EACCESS) == 0;
}

// File systems on which the kernel itself decides access by the mode (and
// access lists), with no server or daemon to ask.
bool IsLocalKind(__fsword_t type) {
    constexpr __fsword_t kExt = 0xEF53;
    constexpr __fsword_t kXfs = 0x58465342;
    constexpr __fsword_t kBtrfs = 0x9123683E;
    constexpr __fsword_t kTmpfs = 0x01021994;
    constexpr __fsword_t kF2fs = static_cast<__fsword_t>(0xF2F52010);
    return type == kExt || type == kXfs || type == kBtrfs || type == kTmpfs || type == kF2fs;
}

void LookAtFolderMount(int dirFd, FolderMount* mount) {
    mount->looked = true;
    struct statfs fs;
    struct statx sx;
    if (fstatfs(dirFd, &fs) != 0 || statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 ||
        (sx.stx_mask & STATX_MNT_ID) == 0) {
        return;
    }
    mount->ownerBitsDecide = IsLocalKind(fs.f_type);
    mount->readOnly = (fs.f_flags & ST_RDONLY) != 0;
    mount->noExec = (fs.f_flags & ST_NOEXEC) != 0;
    mount->mountId = sx.stx_mnt_id;
}

// True when the owner bits of the mode already show that the caller has the
// wanted rights (R_OK, W_OK and X_OK are the bits' own values). For the owner
// the kernel checks just those bits (an access list keeps the owner's entry
// there); beyond them a read-only mount or an immutable object refuses
// writing, and a mount without execution refuses running a file. So this
// answers only for the owner of an object with a known lock, on the local
// file system of the open folder; false means the kernel has to be asked.
bool OwnerBitsGrant(const ObjectPlace& place, const ObjectStat& object, int wanted) {
    const struct stat& st = object.st;
    if (place.mount == nullptr || st.st_uid != place.euid || !object.lockKnown || object.locked) {
        return false;
    }
    if (!place.mount->looked) {
        LookAtFolderMount(place.dirFd, place.mount);
    }
    const FolderMount& mount = *place.mount;
    if (!mount.ownerBitsDecide || mount.mountId == 0 || object.mountId != mount.mountId ||
        ((wanted & W_OK) && mount.readOnly) ||
        ((wanted & X_OK) && mount.noExec && !S_ISDIR(st.st_mode))) {
        return false;
    }
    const int ownerBits = static_cast<int>((st.st_mode >> 6) & 7);
    return (ownerBits & wanted) == wanted;
}

// chmod that never follows a link, even one put in place after the lstat
// that found a file or folder here: the kernel's fchmodat2 where it has one,
// else the library's emulation over /proc. Without either the object is
// changed by its path.
int ChmodNoFollow(const ObjectAt& at, mode_t mode) {
    if (at.fileFd >= 0) {
        return fchmod(at.fileFd, mode);
    }
    constexpr long kSysFchmodat2 = 452;  // the same number on every architecture
    if (syscall(kSysFchmodat2, at.dirFd, at.name, mode, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    if (errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP) {
        return -1;
    }
    if (errno == ENOSYS && fchmodat(at.dirFd, at.name, mode, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != ENOTSUP) {
        return -1;
    }
    struct stat st;
    if (fstatat(at.dirFd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return -1;
    }
    if (S_ISLNK(st.st_mode)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return fchmodat(at.dirFd, at.name, mode, 0);
}

// lchown of the object at the place (through its descriptor when it has one).
int ChownNoFollow(const ObjectAt& at, uid_t user, gid_t group) {
    if (at.fileFd >= 0) {
        return fchown(at.fileFd, user, group);
    }
    return fchownat(at.dirFd, at.name, user, group, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// The rights that are probably granted are asked for in one check (or read
// off the mode); only when that fails is each of them asked for alone.
// Execution is asked for with them only when some execute bit is set (or for
// a folder).
std::uint8_t UserAccessBits(const ObjectPlace& place, const ObjectStat& object) {
    const struct stat& st = object.st;
    std::uint8_t bits = st.st_uid == place.euid ? 0 : kUserAccessNotOwner;
    if (S_ISLNK(st.st_mode)) {
        return bits;
    }
    const bool likelyExec = S_ISDIR(st.st_mode) || (st.st_mode & 0111) != 0;
    const int likely = R_OK | W_OK | (likelyExec ? X_OK : 0);
    const bool allLikely = OwnerBitsGrant(place, object, likely) || MayAccess(place, likely);
    if (!allLikely && !MayAccess(place, R_OK)) {
        bits |= kUserAccessNoRead;
    }
    if (!allLikely && !MayAccess(place, W_OK)) {
        bits |= kUserAccessNoWrite;
    }
    // A regular file with no execute bit at all is executable by no one (the
    // administrator included, and an access list cannot grant it past the
    // mask that the group bits show): no need to ask.
    const bool noOneExecutes = S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;
    if (!(allLikely && likelyExec) && (noOneExecutes || !MayAccess(place, X_OK))) {
        bits |= kUserAccessNoSearch;
    }
    return bits;
}

// st is the object's lstat from before; a chmod leaves its owner alone, and
// a mode the object already has is not set again.
OSErr ApplyPermissions(const ObjectAt& at, bool isLink, const struct stat& st,
                       const FSPermissionInfo& perm) {
    if (!isLink && (st.st_mode & 07777) != (perm.mode & 07777) &&
        ChmodNoFollow(at, perm.mode & 07777) != 0) {
        return StatusFromErrno(errno);
    }
    if (st.st_uid == perm.userID && st.st_gid == perm.groupID) {
        return kNoErr;
    }
    if (ChownNoFollow(at, perm.userID, perm.groupID) != 0) {
        // Try the group alone (we may belong to it), then give up quietly.
        if (errno != EPERM ||
            (st.st_gid != perm.groupID &&
             ChownNoFollow(at, static_cast<uid_t>(-1), perm.groupID) != 0 && errno != EPERM)) {
            return StatusFromErrno(errno);
        }
    }
    // chown clears set-id bits; put the mode back when it still matters.
    if (!isLink && (perm.mode & 06000) && ChmodNoFollow(at, perm.mode & 07777) != 0) {
        return StatusFromErrno(errno);
    }
    return kNoErr;
}

}  // namespace zv_platform_detail
