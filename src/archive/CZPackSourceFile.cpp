/*
 * Takes snapshots of a file's size, node ID, volume and two change dates by path, and reads a file
 * opened read-only at explicit offsets through a single fork descriptor. Measure is static and
 * needs no open fork; two snapshots compared with operator== tell whether the file changed between
 * them. Open always closes any earlier fork first, and a fork of 0 marks the object as not open,
 * which Read answers with kErrBadForkRef.
 */
#include "archive/CZPackSourceFile.h"

#include <cstring>

#include "filelib/zrmFile.h"
#include "platform/files.h"

namespace zorvane {

namespace {

// All three fields must match, so a change in the fraction alone already counts as a different
// date.
bool SameDate(const UTCDateTime& a, const UTCDateTime& b) {
    return a.highSeconds == b.highSeconds && a.lowSeconds == b.lowSeconds &&
           a.fraction == b.fraction;
}

// Node flags are asked for so that Measure can still reject a folder when link following did not
// report one.
constexpr FSCatalogInfoBitmap kSnapshotInfo = kCatInfoNodeFlags | kCatInfoVolume | kCatInfoNodeID |
                                              kCatInfoContentMod | kCatInfoAttrMod |
                                              kCatInfoDataSizes;

}  // namespace

bool CZPackSourceFile::stSnapshot::operator==(const stSnapshot& o) const {
    return nSize == o.nSize && nNodeID == o.nNodeID && nVolume == o.nVolume &&
           SameDate(contentModDate, o.contentModDate) &&
           SameDate(attributeModDate, o.attributeModDate);
}

namespace {

// The reference of the file whose data path leads to: links are followed as
// open() follows them.
OSErr FollowedRef(const char* path, FSRef* ref, bool* isFolder) {
    char target[kPathBufSize];
    // The resolved path goes into target; a failure there is returned as is, and no reference is
    // made.
    const OSErr err = FSPathFollowLinks(path, target, sizeof target);
    return err != kNoErr ? err : FSPathMakeRef(target, ref, isFolder);
}

}  // namespace

CZPackSourceFile::~CZPackSourceFile() {
    Close();
}

OSErr CZPackSourceFile::Measure(const char* path, stSnapshot* snapshot) {
    FSRef ref;
    bool isFolder = false;
    OSErr err = FollowedRef(path, &ref, &isFolder);
    if (err != kNoErr) {
        return err;
    }
    // Folders are rejected twice: once from the path lookup and again from the catalogue flags
    // below.
    if (isFolder) {
        return kErrNotAFile;
    }
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    err = FSGetCatalogInfo(&ref, kSnapshotInfo, &info, nullptr, nullptr, nullptr);
    if (err != kNoErr) {
        return err;
    }
    if (info.nodeFlags & kNodeIsDirectory) {
        return kErrNotAFile;
    }
    // The logical size of the data fork, which is what Read serves.
    snapshot->nSize = info.dataLogicalSize;
    snapshot->nNodeID = info.nodeID;
    snapshot->nVolume = info.volume;
    snapshot->contentModDate = info.contentModDate;
    snapshot->attributeModDate = info.attributeModDate;
    return kNoErr;
}

OSErr CZPackSourceFile::Open(const char* path, bool applicationFolderFirst) {
    Close();
    FSRef ref;
    if (applicationFolderFirst) {
        // These helpers answer only true or false, so any failure on this path becomes
        // kErrNotFound and the platform's own error is lost.
        if (!zrmGetFileRef(&ref, path) || !zrmFollowLinks(&ref)) {
            return kErrNotFound;
        }
    } else {
        const OSErr err = FollowedRef(path, &ref, nullptr);
        if (err != kNoErr) {
            return err;
        }
    }
    FSIORefNum fork = 0;
    // The fork is stored only on success; Close already set it to 0, so a failed Open leaves the
    // object closed.
    const OSErr err = FSOpenFork(&ref, 0, nullptr, kFSReadPerm, &fork);
    if (err == kNoErr) {
        m_nFork = fork;
    }
    return err;
}

OSErr CZPackSourceFile::Read(std::uint64_t offset, void* buffer, std::uint32_t size,
                             std::uint32_t* got) {
    std::uint32_t actual = 0;
    // With no open fork nothing is read, and *got receives 0.
    const OSErr err = m_nFork == 0
                          ? kErrBadForkRef
                          : FSReadFork(m_nFork, kFSFromStart, static_cast<std::int64_t>(offset),
                                       size, buffer, &actual);
    // The count is written even when the read failed, so a caller can see how far a short read
    // got.
    if (got) {
        *got = actual;
    }
    return err;
}

void CZPackSourceFile::Close() {
    if (m_nFork != 0) {
        FSCloseFork(m_nFork);  // a read-only close has nothing to lose
        m_nFork = 0;
    }
}

}  // namespace zorvane
