// The busy mark: reading it, and FSSetBusyMark / FSClearBusyMark.
#include "platform/busy_mark.h"

#include <errno.h>
#include <sys/stat.h>

#include "platform/BigEndian.h"
#include "platform/files.h"

namespace zv_platform_detail {

bool ReadBusyMark(const ObjectAt& at, UTCDateTime* date) {
    unsigned char raw[8];
    // The current attribute is tried first, then the legacy one; only a value of exactly 8 bytes
    // counts, so a missing or differently sized mark reads as none.
    if (GetAttrAt(at, kBusyMarkAttr, raw, sizeof raw) != 8 &&
        GetAttrAt(at, kLegacyBusyMarkAttr, raw, sizeof raw) != 8) {
        return false;
    }
    // Big-endian layout: highSeconds in bytes 0-1, lowSeconds in bytes 2-5, fraction in bytes 6-7.
    date->highSeconds = GetBE16(raw);
    date->lowSeconds = GetBE32(raw + 2);
    date->fraction = GetBE16(raw + 6);
    return true;
}

}  // namespace zv_platform_detail

using namespace zv_platform_detail;

OSErr FSSetBusyMark(const FSRef* ref, const UTCDateTime* date) {
    ZV_FAULT_POINT(FSSetBusyMark);
    if (ref == nullptr || date == nullptr) {
        return kErrParam;
    }
    struct stat st;
    // A failing StatRef ends the call with its status before any attribute is touched.
    OSErr err = StatRef(ref, &st);
    if (err != kNoErr) {
        return err;
    }
    unsigned char raw[8];
    PutBE16(raw, date->highSeconds);
    PutBE32(raw + 2, date->lowSeconds);
    PutBE16(raw + 6, date->fraction);
    // Flags 0 creates the mark or replaces it; only the current attribute name is written, never
    // the legacy one.
    if (SetAttrAt(PlaceOf(ref->path), kBusyMarkAttr, raw, sizeof raw, 0) != 0) {
        return errno == ENOTSUP ? kErrParam : StatusFromErrno(errno);
    }
    return kNoErr;
}

OSErr FSClearBusyMark(const FSRef* ref) {
    ZV_FAULT_POINT(FSClearBusyMark);
    if (ref == nullptr) {
        return kErrParam;
    }
    struct stat st;
    OSErr err = StatRef(ref, &st);
    if (err != kNoErr) {
        return err;
    }
    // A mark already absent (ENODATA) or a file system without attributes (ENOTSUP) counts as
    // cleared; the legacy attribute is left as it is.
    if (RemoveAttrAt(PlaceOf(ref->path), kBusyMarkAttr) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return StatusFromErrno(errno);
    }
    return kNoErr;
}
