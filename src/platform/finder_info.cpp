// Our Finder-information record: encoding, reading and applying it.
#include "platform/finder_info.h"

#include <errno.h>
#include <sys/xattr.h>

#include <cstring>

#include "platform/BigEndian.h"
#include "platform/links.h"

namespace zv_platform_detail {

namespace {

void EncodeFinder(const FinderInfo& fi, const ExtendedFinderInfo& xi, unsigned char* blob) {
    PutBE32(blob, fi.fileType);
    PutBE32(blob + 4, fi.fileCreator);
    PutBE16(blob + 8, fi.finderFlags);
    PutBE16(blob + 10, static_cast<std::uint16_t>(fi.locationV));
    PutBE16(blob + 12, static_cast<std::uint16_t>(fi.locationH));
    PutBE16(blob + 14, fi.reservedField);
    std::memcpy(blob + 16, xi.bytes, 16);
}

void DecodeFinder(const unsigned char* blob, FinderInfo* fi, ExtendedFinderInfo* xi) {
    fi->fileType = GetBE32(blob);
    fi->fileCreator = GetBE32(blob + 4);
    fi->finderFlags = GetBE16(blob + 8);
    fi->locationV = static_cast<std::int16_t>(GetBE16(blob + 10));
    fi->locationH = static_cast<std::int16_t>(GetBE16(blob + 12));
    fi->reservedField = GetBE16(blob + 14);
    std::memcpy(xi->bytes, blob + 16, 16);
}

// The shortest Finder record stored: the file type.
constexpr std::size_t kShortestFinderRecord = 4;

// How many bytes of blob are stored: all but the trailing zero bytes, and at
// least the file type.
std::size_t StoredFinderLength(const unsigned char* blob) {
    std::size_t length = kFinderBlobSize;
    while (length > kShortestFinderRecord && blob[length - 1] == 0) {
        --length;
    }
    return length;
}

}  // namespace

// Reads our Finder information of the object; all zero when it has none.
void ReadFinder(const ObjectAt& at, bool isLink, StoredFinder* stored) {
    *stored = StoredFinder{};
    if (isLink) {
        stored->fi.fileType = kSymLinkFileType;
        stored->fi.fileCreator = kSymLinkCreator;
        return;
    }
    // A record may be stored without its trailing zero bytes (see
    // ApplyNewFinderFd); the missing bytes read as zero.
    ssize_t n = GetAttrAt(at, kFinderInfoAttr, stored->blob, sizeof stored->blob);
    if (n < 0 && errno == ENODATA) {
        n = GetAttrAt(at, kLegacyFinderInfoAttr, stored->blob, sizeof stored->blob);
    }
    if (n >= static_cast<ssize_t>(kShortestFinderRecord) &&
        n <= static_cast<ssize_t>(sizeof stored->blob)) {
        stored->record = StoredFinder::kValid;
        DecodeFinder(stored->blob, &stored->fi, &stored->xi);
    } else if (n < 0 && errno == ENODATA) {
        stored->record = StoredFinder::kAbsent;
    }
    if (stored->record != StoredFinder::kValid) {
        std::memset(stored->blob, 0, sizeof stored->blob);
    }
}

// The stored record as known without reading it.
void StoredFinderOf(const KnownFinder& known, StoredFinder* stored) {
    *stored = StoredFinder{};
    if (!known.present) {
        stored->record = StoredFinder::kAbsent;
        return;
    }
    stored->record = StoredFinder::kValid;
    std::memcpy(stored->blob, known.blob, sizeof stored->blob);
    DecodeFinder(stored->blob, &stored->fi, &stored->xi);
}

// Writes the Finder information over what the object stores (old); a record
// that would not change is not written again.
OSErr ApplyFinder(const ObjectAt& at, const struct stat& st, bool* isLink, const StoredFinder& old,
                  const FinderInfo& fi, const ExtendedFinderInfo& xi) {
    if (*isLink) {
        return kNoErr;
    }
    bool becomesLink =
        S_ISREG(st.st_mode) && fi.fileType == kSymLinkFileType &&
        fi.fileCreator == kSymLinkCreator &&
        !(old.fi.fileType == kSymLinkFileType && old.fi.fileCreator == kSymLinkCreator);
    if (becomesLink) {
        OSErr err = ConvertToSymLink(at);
        if (err == kNoErr) {
            *isLink = true;
        }
        return err;
    }
    unsigned char blob[kFinderBlobSize];
    EncodeFinder(fi, xi, blob);
    static const unsigned char kZero[kFinderBlobSize] = {};
    const bool zero = std::memcmp(blob, kZero, sizeof blob) == 0;
    if ((zero && old.record == StoredFinder::kAbsent) ||
        (old.record == StoredFinder::kValid && std::memcmp(blob, old.blob, sizeof blob) == 0)) {
        return kNoErr;
    }
    int rc;
    if (zero) {
        // The record read may have been under the old name: it goes too, or
        // it would be read again.
        rc = RemoveAttrAt(at, kFinderInfoAttr);
        if (rc != 0 && errno == ENODATA) {
            rc = 0;
        }
        if (rc == 0 && RemoveAttrAt(at, kLegacyFinderInfoAttr) != 0 && errno != ENODATA) {
            rc = -1;
        }
    } else {
        rc = SetAttrAt(at, kFinderInfoAttr, blob, sizeof blob, 0);
    }
    // A file system without extended attributes keeps no Finder information.
    if (rc != 0 && errno != ENOTSUP) {
        return StatusFromErrno(errno);
    }
    return kNoErr;
}

// Stores Finder information on a new regular file, which has none yet;
// stored tells what the file carries afterwards.
OSErr ApplyNewFinderFd(int fd, const FinderInfo& fi, const ExtendedFinderInfo& xi,
                       KnownFinder* stored) {
    static_assert(sizeof stored->blob == kFinderBlobSize);
    unsigned char blob[kFinderBlobSize];
    EncodeFinder(fi, xi, blob);
    static const unsigned char kZero[kFinderBlobSize] = {};
    *stored = KnownFinder{};
    if (std::memcmp(blob, kZero, sizeof blob) == 0) {
        return kNoErr;
    }
    // Stored without its trailing zeros: a new file's record is mostly the
    // busy type alone, and a short record leaves the inode's room for
    // attributes to the file's own, which would otherwise need a block of
    // their own (costly to allocate and, on some mounts, to free).
    if (fsetxattr(fd, kFinderInfoAttr, blob, StoredFinderLength(blob), 0) == 0) {
        stored->present = true;
        std::memcpy(stored->blob, blob, sizeof blob);
        return kNoErr;
    }
    // A file system without extended attributes keeps no Finder information.
    return errno == ENOTSUP ? kNoErr : StatusFromErrno(errno);
}

}  // namespace zv_platform_detail
