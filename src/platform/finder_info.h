// Our Finder-information record of an object: how it is stored (32
// big-endian bytes in an extended attribute), read and applied.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "platform/internal.h"

namespace zv_platform_detail {

// Finder information is stored as 32 big-endian bytes: the FinderInfo fields,
// then the 16 extended bytes.
constexpr std::size_t kFinderBlobSize = 32;

// Our Finder information of an object as it is stored: no record, a valid
// record (blob), or anything else (a damaged record, or no way to read it).
struct StoredFinder {
    enum { kAbsent, kValid, kOther } record = kOther;
    unsigned char blob[kFinderBlobSize] = {};
    FinderInfo fi{};
    ExtendedFinderInfo xi{};
};

// Reads our Finder information of the object; all zero when it has none. A
// link reads as the link type and creator.
void ReadFinder(const ObjectAt& at, bool isLink, StoredFinder* stored);

// The stored record as known without reading it.
void StoredFinderOf(const KnownFinder& known, StoredFinder* stored);

// Writes the Finder information over what the object (whose lstat is st)
// stores (old). A regular file given the link type and creator becomes a
// link to its own contents; isLink then turns true.
OSErr ApplyFinder(const ObjectAt& at, const struct stat& st, bool* isLink, const StoredFinder& old,
                  const FinderInfo& fi, const ExtendedFinderInfo& xi);

// Stores Finder information on a new regular file (open as fd), which has
// none yet; stored tells what the file carries afterwards.
OSErr ApplyNewFinderFd(int fd, const FinderInfo& fi, const ExtendedFinderInfo& xi,
                       KnownFinder* stored);

}  // namespace zv_platform_detail
