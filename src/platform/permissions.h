// Permissions: the caller's access to an object, and setting its mode and
// owner.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/internal.h"

namespace zv_platform_detail {

// The caller's access to the object at the place (whose statx is object), as
// kUserAccess* bits.
std::uint8_t UserAccessBits(const ObjectPlace& place, const ObjectStat& object);

// Sets the mode (not on a link) and owner of the object at the place, through
// its descriptor when the place has one. st is the object's lstat from
// before: a mode the object already has is not set again, and an owner we may
// not give is given up quietly.
OSErr ApplyPermissions(const ObjectAt& at, bool isLink, const struct stat& st,
                       const FSPermissionInfo& perm);

}  // namespace zv_platform_detail
