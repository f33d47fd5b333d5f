/*
 * Creates a new file in a folder and holds its FSRef, its name and a read-write fork; m_bOwned
 * records that the name exists and is removed by Discard. Create must come first, since Write,
 * Read and PlaceAs answer kErrBadForkRef without an open fork. Unlink removes the name but keeps
 * the fork. PlaceAs closes the fork and renames the file over the target, after which nothing here
 * touches it. The destructor runs Discard, which removes the file only while it is still owned.
 */
#include "archive/CZPackWorkFile.h"

#include <cstring>

#include "platform/durable.h"
#include "platform/files.h"
#include "platform/names.h"

namespace zorvane {

CZPackWorkFile::~CZPackWorkFile() {
    Discard();
}

OSErr CZPackWorkFile::Create(const FSRef& folder, const char* name,
                             const FSPermissionInfo* permissions) {
    // Discarding first means a second Create never leaves the earlier file behind.
    Discard();
    HFSUniStr255 uname;
    OSErr err = HFSUniStr255FromUtf8(name, &uname);
    // The length is checked before anything is made, so the strcpy below always fits m_szName; a
    // 256-byte name gives kErrBadName.
    if (err != kNoErr || std::strlen(name) >= sizeof m_szName) {
        return err != kNoErr ? err : kErrBadName;
    }
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    if (permissions) {
        info.permissions = *permissions;
        // Only the permission bits are kept; setuid, setgid, sticky and type bits are dropped.
        info.permissions.mode &= 0777;
    }
    FSRef ref;
    err =
        FSCreateFileUnicode(&folder, uname.length, uname.unicode,
                            permissions ? kCatInfoPermissions : kCatInfoNone, &info, &ref, nullptr);
    if (err != kNoErr) {
        return err;
    }
    // Ownership is recorded before the open, so a failed open removes the new file through
    // Discard.
    m_Ref = ref;
    m_bOwned = true;
    std::strcpy(m_szName, name);
    FSIORefNum fork = 0;
    err = FSOpenFork(&m_Ref, 0, nullptr, kFSReadWritePerm, &fork);
    if (err != kNoErr) {
        Discard();
        return err;
    }
    m_nFork = fork;
    return kNoErr;
}

OSErr CZPackWorkFile::Unlink() {
    if (!m_bOwned) {
        return kErrNotFound;
    }
    // The file is removed by reference while its fork stays open, so Read and Write keep working.
    const OSErr err = FSDeleteObject(&m_Ref);
    if (err == kNoErr) {
        m_bOwned = false;
    }
    return err;
}

OSErr CZPackWorkFile::Write(std::uint64_t offset, const void* data, std::uint32_t size) {
    if (m_nFork == 0) {
        return kErrBadForkRef;
    }
    if (size == 0) {
        return kNoErr;
    }
    return FSWriteFork(m_nFork, kFSFromStart, static_cast<std::int64_t>(offset), size, data,
                       nullptr);
}

OSErr CZPackWorkFile::Read(std::uint64_t offset, void* data, std::uint32_t size) {
    if (m_nFork == 0) {
        return kErrBadForkRef;
    }
    if (size == 0) {
        return kNoErr;
    }
    std::uint32_t got = 0;
    const OSErr err =
        FSReadFork(m_nFork, kFSFromStart, static_cast<std::int64_t>(offset), size, data, &got);
    // A short read without an error is reported as kErrEOF: 100 bytes asked at offset 950 of a
    // 1000-byte file gives 50, hence kErrEOF.
    return err == kNoErr && got != size ? kErrEOF : err;
}

OSErr CZPackWorkFile::PlaceAs(const char* name, FSRef* placed, bool flush) {
    if (m_nFork == 0 || !m_bOwned) {
        return kErrBadForkRef;
    }
    HFSUniStr255 uname;
    OSErr err = HFSUniStr255FromUtf8(name, &uname);
    if (err != kNoErr) {
        return err;
    }
    // Flush while the writing descriptor is still open, so that a failed
    // write-back is reported here rather than lost.
    err = flush ? FSFlushObject(&m_Ref) : kNoErr;
    // The fork is cleared before closing so that it is never closed twice; a flush error wins over
    // a close error.
    const FSIORefNum fork = m_nFork;
    m_nFork = 0;
    const OSErr closed = FSCloseFork(fork);
    if (err == kNoErr) {
        err = closed;
    }
    if (err != kNoErr) {
        return err;
    }
    FSRef renamed;
    // If the rename fails m_bOwned stays true, so Discard later removes the temporary file.
    err = FSRenameOverUnicode(&m_Ref, uname.length, uname.unicode, &renamed);
    if (err != kNoErr) {
        return err;
    }
    m_bOwned = false;
    m_Ref = renamed;
    if (placed) {
        *placed = renamed;
    }
    return kNoErr;
}

void CZPackWorkFile::Discard() {
    if (m_nFork != 0) {
        FSCloseFork(m_nFork);
        m_nFork = 0;
    }
    // A placed or unlinked file is no longer owned and is left alone here.
    if (m_bOwned) {
        FSDeleteObject(&m_Ref);
        m_bOwned = false;
    }
}

}  // namespace zorvane
