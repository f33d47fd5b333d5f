// Catalogue information: FSGetCatalogInfo / FSSetCatalogInfo and the reading
// and applying of an object's flags, dates and lock they rest on.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/CreatedFileSlot.h"
#include "platform/EntryPoint.h"
#include "platform/ExactTimes.h"
#include "platform/busy_mark.h"
#include "platform/dates.h"
#include "platform/files.h"
#include "platform/finder_info.h"
#include "platform/internal.h"
#include "platform/names.h"
#include "platform/permissions.h"

namespace zv_platform_detail {

namespace {

// True for "/" and for a folder whose parent sits on another device or cannot be looked at. For
// example, with a file system mounted at /mnt/usb, /mnt has a different st_dev, so /mnt/usb counts
// as a volume root.
bool IsVolumeRoot(const std::string& path, const struct stat& st) {
    if (path == "/") {
        return true;
    }
    struct stat parent;
    return lstat(ParentPath(path).c_str(), &parent) != 0 || parent.st_dev != st.st_dev;
}

// Volume roots get node ID 2. NodeIdFromInode moves every folded value from 0 to 2 into the high
// range, so no other object can share that ID.
std::uint32_t NodeId(const std::string& path, const struct stat& st) {
    return IsVolumeRoot(path, st) ? 2 : NodeIdFromInode(st.st_ino);
}

// The node ID of the folder that holds the object at path (whose lstat is
// st): 1 for a volume root, or when that folder cannot be looked at. The
// folder is looked at once, for both questions.
std::uint32_t ParentNodeId(const std::string& path, const struct stat& st) {
    if (path == "/") {
        return 1;
    }
    const std::string parentPath = ParentPath(path);
    struct stat parent;
    // A parent on another device means path is itself a volume root, and a volume root reports its
    // parent as 1.
    if (lstat(parentPath.c_str(), &parent) != 0 || parent.st_dev != st.st_dev) {
        return 1;
    }
    // The parent may itself be a mount point, in which case its ID comes out as 2.
    return NodeId(parentPath, parent);
}

// Counts every entry except "." and "..", hidden names included. A folder that cannot be opened
// counts as empty rather than failing the call.
std::uint32_t CountEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::uint32_t count = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

// The exact time beside a date that reads as all zero (present false when
// the date holds the time).
ExactTime ExactTimeBeside(const UTCDateTime& date, const struct timespec& time) {
    ExactTime exact{};
    // Only an all-zero date keeps the raw time beside it. If ExactTimes::ToTimespec yields no time
    // for that zero date when the record is written back, TimeToWrite falls back to this one.
    if (date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0) {
        exact.present = true;
        exact.seconds = static_cast<std::int64_t>(time.tv_sec);
        exact.nanoseconds = static_cast<std::int32_t>(time.tv_nsec);
    }
    return exact;
}

// The time to write for a date with its exact time beside it; false when
// there is nothing to write.
bool TimeToWrite(const UTCDateTime& date, const ExactTime& exact, struct timespec* time) {
    // A date that ExactTimes::ToTimespec can turn into a time wins. The exact time is only the
    // fallback, and only when one was recorded.
    if (ExactTimes::ToTimespec(date, time)) {
        return true;
    }
    if (!exact.present) {
        return false;
    }
    time->tv_sec = static_cast<time_t>(exact.seconds);
    time->tv_nsec = exact.nanoseconds;
    return true;
}

// Fills only the groups whose bits are set in which; fields of other groups keep whatever the
// caller left in info.
void ReadDatesAndFlags(const ObjectAt& at, const ObjectStat& object, FSCatalogInfoBitmap which,
                       FSCatalogInfo* info) {
    const struct stat& st = object.st;
    if (which & kCatInfoNodeFlags) {
        info->nodeFlags = S_ISDIR(st.st_mode) ? kNodeIsDirectory : 0;
        // object.locked comes from the statx immutable attribute, so the lock flag mirrors that
        // inode flag.
        if (object.locked) {
            info->nodeFlags |= kNodeLocked;
        }
        // Link count, device and inode are carried with the node flags, not under bits of their
        // own.
        info->linkCount = static_cast<std::uint32_t>(st.st_nlink);
        info->fileDevice = static_cast<std::uint64_t>(st.st_dev);
        info->fileID = static_cast<std::uint64_t>(st.st_ino);
    }
    if (which & kCatInfoCreateDate) {
        // Cleared first, so an object with neither a busy mark nor a birth time reads as the zero
        // date.
        info->createDate = UTCDateTime{};
        // A busy mark outranks the birth time, and a birth time is only there when StatRefObject
        // was asked for it.
        if (!ReadBusyMark(at, &info->createDate) && object.hasBirth) {
            info->createDate = UTCDateTimeFromTimespec(object.birth);
        }
    }
    if (which & kCatInfoContentMod) {
        info->contentModDate = UTCDateTimeFromTimespec(st.st_mtim);
        info->exactContentMod = ExactTimeBeside(info->contentModDate, st.st_mtim);
        ExactTimes::Remember(st.st_mtim);
    }
    if (which & kCatInfoAttrMod) {
        // The attribute date comes from ctime and, unlike the content and access dates, keeps no
        // exact time.
        info->attributeModDate = UTCDateTimeFromTimespec(st.st_ctim);
    }
    if (which & kCatInfoAccessDate) {
        info->accessDate = UTCDateTimeFromTimespec(st.st_atim);
        info->exactAccess = ExactTimeBeside(info->accessDate, st.st_atim);
        ExactTimes::Remember(st.st_atim);
    }
    if (which & kCatInfoBackupDate) {
        // No backup date is kept, so it always reads as zero.
        info->backupDate = UTCDateTime{};
    }
}

}  // namespace

// Always returns kNoErr. Lookups that cannot be made fall back to defaults instead, such as 0
// entries or parent ID 1.
OSErr ReadCatalogInfo(const ObjectPlace& place, const ObjectStat& object, FSCatalogInfoBitmap which,
                      FSCatalogInfo* info) {
    const std::string path = place.path;
    const ObjectAt at{place.dirFd, place.name, place.path};
    const struct stat& st = object.st;
    if (which & kCatInfoTextEncoding) {
        // Every object reports UTF-8 as its text encoding hint.
        info->textEncodingHint = kTextEncodingUTF8;
    }
    ReadDatesAndFlags(at, object, which, info);
    if (which & kCatInfoVolume) {
        info->volume = VolumeForDevice(st.st_dev, path);
    }
    if (which & kCatInfoParentDirID) {
        info->parentDirID = ParentNodeId(path, st);
    }
    if (which & kCatInfoNodeID) {
        info->nodeID = NodeId(path, st);
    }
    // UserAccessBits is worked out once when either bit asks for it.
    if (which & (kCatInfoPermissions | kCatInfoUserPrivs)) {
        std::uint8_t access = UserAccessBits(place, object);
        if (which & kCatInfoPermissions) {
            info->permissions = FSPermissionInfo{};
            info->permissions.userID = st.st_uid;
            info->permissions.groupID = st.st_gid;
            info->permissions.userAccess = access;
            // The full st_mode, file type bits included, fits in the 16-bit field.
            info->permissions.mode = static_cast<std::uint16_t>(st.st_mode & 0xFFFF);
        }
        if (which & kCatInfoUserPrivs) {
            info->userPrivileges = access;
        }
    }
    // The stored Finder record is read once for both halves.
    if (which & (kCatInfoFinderInfo | kCatInfoFinderXInfo)) {
        StoredFinder stored;
        ReadFinder(at, S_ISLNK(st.st_mode), &stored);
        if (which & kCatInfoFinderInfo) {
            info->finderInfo = stored.fi;
        }
        if (which & kCatInfoFinderXInfo) {
            info->extFinderInfo = stored.xi;
        }
    }
    if (which & kCatInfoValence) {
        // Files and links report zero entries; only folders are counted.
        info->valence = S_ISDIR(st.st_mode) ? CountEntries(path) : 0;
    }
    if (which & kCatInfoDataSizes) {
        // Only regular files and symlinks have data. For a symlink, lstat's st_size is the length
        // of its target path.
        bool hasData = !S_ISDIR(st.st_mode) && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
        info->dataLogicalSize = hasData ? static_cast<std::uint64_t>(st.st_size) : 0;
        // Physical size is st_blocks in 512-byte units: 3 blocks give 1536, which can be below the
        // logical size for a sparse file.
        info->dataPhysicalSize = hasData ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
    }
    if (which & kCatInfoRsrcSizes) {
        // No resource forks are kept, so both sizes are always zero.
        info->rsrcLogicalSize = 0;
        info->rsrcPhysicalSize = 0;
    }
    if (which & kCatInfoSharingFlags) {
        info->sharingFlags = 0;
    }
    return kNoErr;
}

// Builds a zeroed FSSpec whose name is a length-prefixed byte string cut to 63 bytes. A 70-byte
// name gives a length byte of 63 followed by its first 63 bytes.
void FillSpec(const std::string& path, const struct stat& st, FSSpec* fsSpec) {
    std::memset(fsSpec, 0, sizeof *fsSpec);
    fsSpec->vRefNum = VolumeForDevice(st.st_dev, path);
    fsSpec->parID = ParentNodeId(path, st);
    std::string name = LastComponent(path);
    std::size_t length = name.size() > 63 ? 63 : name.size();
    fsSpec->name[0] = static_cast<unsigned char>(length);
    std::memcpy(fsSpec->name + 1, name.data(), length);
    SetRefPath(&fsSpec->ref, path);
}

namespace {

// Sets or clears the immutable inode flag. Only regular files and folders
// carry it.
OSErr SetImmutable(const ObjectAt& at, bool locked) {
    // Reuses the caller's open descriptor when there is one. Otherwise it opens the name without
    // following a symlink, and O_NONBLOCK keeps the open from waiting on a FIFO or device.
    int fd = at.fileFd >= 0
                 ? at.fileFd
                 : openat(at.dirFd, at.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return StatusFromErrno(errno);
    }
    int flags = 0;
    OSErr err = kNoErr;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        // ENOTTY, from a file system without inode flags, is passed on as EOPNOTSUPP.
        err = StatusFromErrno(errno == ENOTTY ? EOPNOTSUPP : errno);
    } else {
        int wanted = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The set is skipped when the flag is already as wanted, so a no-op never needs the
        // privilege FS_IOC_SETFLAGS asks for the immutable flag.
        if (wanted != flags && ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) {
            err = StatusFromErrno(errno);
        }
    }
    // Only a descriptor opened here is closed; the caller's stays open.
    if (fd != at.fileFd) {
        close(fd);
    }
    return err;
}

// times[0] is the access time and times[1] the modification time, as utimensat expects. UTIME_OMIT
// leaves a slot's time unchanged.
OSErr ApplyTimes(const ObjectAt& at, FSCatalogInfoBitmap which, const FSCatalogInfo& info) {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (which & kCatInfoAccessDate) {
        struct timespec t;
        if (TimeToWrite(info.accessDate, info.exactAccess, &t)) {
            times[0] = t;
        }
    }
    if (which & kCatInfoContentMod) {
        struct timespec t;
        if (TimeToWrite(info.contentModDate, info.exactContentMod, &t)) {
            times[1] = t;
        }
    }
    // With nothing to write, no call is made at all.
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) {
        return kNoErr;
    }
    // The kept descriptor takes the change when present. Otherwise AT_SYMLINK_NOFOLLOW sets the
    // times of a symlink itself, not of its target.
    const int rc = at.fileFd >= 0 ? futimens(at.fileFd, times)
                                  : utimensat(at.dirFd, at.name, times, AT_SYMLINK_NOFOLLOW);
    if (rc != 0) {
        return StatusFromErrno(errno);
    }
    return kNoErr;
}

}  // namespace

// Looks the object up by name without its birth time, then applies the info as ApplyCatalogInfoTo
// does.
OSErr ApplyCatalogInfo(const ObjectAt& at, FSCatalogInfoBitmap which, const FSCatalogInfo& info) {
    ObjectStat object;
    if (StatObjectAt(at.dirFd, at.name, false, &object) != 0) {
        return StatusFromErrno(errno);
    }
    return ApplyCatalogInfoTo(at, &object, which, info);
}

// Works in a fixed order: lift the lock if needed, write the Finder record, then permissions, then
// times, then set the lock again. An immutable object would refuse each of the middle steps.
OSErr ApplyCatalogInfoTo(const ObjectAt& place, ObjectStat* object, FSCatalogInfoBitmap which,
                         const FSCatalogInfo& info, const KnownFinder* known) {
    ObjectAt at = place;
    const struct stat st = object->st;
    bool isLink = S_ISLNK(st.st_mode);
    // Only regular files and folders carry the immutable flag, so only they count as locked.
    bool lockable = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    bool wantLock = (which & kCatInfoNodeFlags) && (info.nodeFlags & kNodeLocked);
    bool locked = lockable && object->locked;
    bool otherChanges = (which & (kCatInfoFinderInfo | kCatInfoFinderXInfo | kCatInfoPermissions |
                                  kCatInfoContentMod | kCatInfoAccessDate)) != 0;
    // The lock is lifted when anything besides node flags changes, or when node flags ask for no
    // lock. A locked file given only a new content date is unlocked here, wantLock becomes true,
    // the date is written and the lock is set again at the end. A locked file whose node flags
    // still ask for the lock, with nothing else to change, is left alone.
    if (locked && (otherChanges || ((which & kCatInfoNodeFlags) && !wantLock))) {
        OSErr err = SetImmutable(at, false);
        if (err != kNoErr) {
            // Not being allowed to lift the lock reads to the caller as the object being locked.
            return err == kErrAccessDenied ? kErrLocked : err;
        }
        // Without a node-flags change the lock is put back afterwards.
        if (!(which & kCatInfoNodeFlags)) {
            wantLock = true;
        }
    }
    OSErr err = kNoErr;
    if (which & (kCatInfoFinderInfo | kCatInfoFinderXInfo)) {
        StoredFinder old;
        // A record known from this file's creation stands in for reading it back.
        if (known != nullptr && S_ISREG(st.st_mode)) {
            StoredFinderOf(*known, &old);
        } else {
            ReadFinder(at, isLink, &old);
        }
        // A half not being set keeps its stored value, so the record is written whole.
        const FinderInfo& fi = (which & kCatInfoFinderInfo) ? info.finderInfo : old.fi;
        const ExtendedFinderInfo& xi = (which & kCatInfoFinderXInfo) ? info.extFinderInfo : old.xi;
        const bool wasLink = isLink;
        // ApplyFinder can turn the object into a symlink or back, updating isLink.
        err = ApplyFinder(at, st, &isLink, old, fi, xi);
        if (isLink != wasLink) {
            at.fileFd = -1;  // the file's descriptor no longer names what is there
        }
        // After such a change the object is looked up again, so permissions below see the new
        // object's stat.
        if (err == kNoErr && isLink != wasLink &&
            StatObjectAt(at.dirFd, at.name, false, object) != 0) {
            err = StatusFromErrno(errno);
        }
    }
    if (err == kNoErr && (which & kCatInfoPermissions)) {
        err = ApplyPermissions(at, isLink, object->st, info.permissions);
    }
    // ApplyTimes returns at once when neither date bit is set.
    if (err == kNoErr) {
        err = ApplyTimes(at, which, info);
    }
    // The lock is set again even when an earlier step failed, and its own result is not returned.
    if (wantLock && !isLink && lockable) {
        // Where the file system or our rights do not allow it, a lock is not
        // kept; the object then reads as unlocked.
        SetImmutable(at, true);
    }
    return err;
}

// Takes a short path for a freshly created, unlocked regular file that is not being turned into a
// symlink: the Finder record is written through fd and handed back in *stored. Anything else goes
// through ApplyCatalogInfoTo, with *stored cleared and *storedKnown false.
OSErr ApplyCatalogInfoToNewFile(int fd, const ObjectAt& at, ObjectStat* object,
                                FSCatalogInfoBitmap which, const FSCatalogInfo& info,
                                KnownFinder* stored, bool* storedKnown) {
    // Only this Finder type and creator pair turns the file into a symlink.
    const bool becomesLink = (which & kCatInfoFinderInfo) &&
                             info.finderInfo.fileType == kSymLinkFileType &&
                             info.finderInfo.fileCreator == kSymLinkCreator;
    *stored = KnownFinder{};
    *storedKnown = false;
    if (object->locked || becomesLink || !S_ISREG(object->st.st_mode)) {
        return ApplyCatalogInfoTo(at, object, which, info);
    }
    OSErr err = kNoErr;
    if (which & (kCatInfoFinderInfo | kCatInfoFinderXInfo)) {
        // An unset half is written as zeros rather than read, since the new file has no earlier
        // record to keep.
        const FinderInfo fi = (which & kCatInfoFinderInfo) ? info.finderInfo : FinderInfo{};
        const ExtendedFinderInfo xi =
            (which & kCatInfoFinderXInfo) ? info.extFinderInfo : ExtendedFinderInfo{};
        err = ApplyNewFinderFd(fd, fi, xi, stored);
    }
    *storedKnown = err == kNoErr;
    if (err == kNoErr && (which & kCatInfoPermissions)) {
        ObjectAt viaFd = at;
        // Permissions go through the new file's descriptor rather than its name.
        viaFd.fileFd = fd;
        err = ApplyPermissions(viaFd, false, object->st, info.permissions);
    }
    if (err == kNoErr) {
        err = ApplyTimes(at, which, info);
    }
    // Unlike ApplyCatalogInfoTo, the lock is set only when every earlier step succeeded.
    if (err == kNoErr && (which & kCatInfoNodeFlags) && (info.nodeFlags & kNodeLocked)) {
        // As elsewhere, a lock the file system does not allow is not kept.
        SetImmutable(at, true);
    }
    return err;
}

}  // namespace zv_platform_detail

using namespace zv_platform_detail;

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
    ZV_FAULT_POINT(FSGetCatalogInfo);
    // catalogInfo may be null only when no info is asked for.
    if (ref == nullptr || (whichInfo != 0 && catalogInfo == nullptr)) {
        return kErrParam;
    }
    ObjectStat object;
    // The birth time is asked for only when the creation date is wanted.
    OSErr err = StatRefObject(ref, (whichInfo & kCatInfoCreateDate) != 0, &object);
    if (err != kNoErr) {
        return err;
    }
    const struct stat& st = object.st;
    std::string path = ref->path;
    HFSUniStr255 name{};
    if (outName != nullptr) {
        // The root reports "/" as its name, since its last component is empty.
        std::string last = path == "/" ? "/" : LastComponent(path);
        err = HFSUniStr255FromUtf8(last.c_str(), &name);
        if (err != kNoErr) {
            // Any failure to convert the name is reported as a bad name.
            return kErrBadName;
        }
    }
    if (whichInfo != 0) {
        const ObjectAt at = PlaceOf(path.c_str());
        // The place carries the effective user ID, against which the user access bits are worked
        // out.
        err = ReadCatalogInfo(ObjectPlace{at.path, at.dirFd, at.name, geteuid(), nullptr}, object,
                              whichInfo, catalogInfo);
        if (err != kNoErr) {
            return err;
        }
    }
    // The name is written only after the catalog info is read, so a failure leaves *outName as it
    // was.
    if (outName != nullptr) {
        *outName = name;
    }
    if (fsSpec != nullptr) {
        FillSpec(path, st, fsSpec);
    }
    if (parentRef != nullptr) {
        // For the root, ParentPath gives "/" again.
        SetRefPath(parentRef, ParentPath(path));
    }
    return kNoErr;
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo) {
    CreatedFileSlot::Contents kept;
    ZV_ENTRY_POINT_KEEPING(FSSetCatalogInfo, kept);
    if (ref == nullptr || catalogInfo == nullptr) {
        return kErrParam;
    }
    ObjectStat object;
    OSErr err = StatRefObject(ref, false, &object);
    if (err != kNoErr) {
        return err;
    }
    // A file this thread has just created carries the Finder record it was
    // given then: no need to read it back. When it is still the object at
    // that name, its kept descriptor (if any) takes the changes.
    KnownFinder known;
    const bool isKnown = kept.RecallFinder(ref->path, object.st, &known);
    // The kept descriptor is looked up only when the Finder record was recalled.
    const SharedFd created = isKnown ? kept.Retained(ref->path) : nullptr;
    ObjectAt at = PlaceOf(ref->path);
    if (created != nullptr) {
        at.fileFd = created->fd;
    }
    // Bits outside kCatInfoSettableInfo are dropped rather than refused.
    return ApplyCatalogInfoTo(at, &object, whichInfo & kCatInfoSettableInfo, *catalogInfo,
                              isKnown ? &known : nullptr);
}
