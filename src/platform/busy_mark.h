// The busy mark: a creation date kept in our own attribute while an object
// is being made.
#pragma once

#include "platform/internal.h"

namespace zv_platform_detail {

// Reads the object's busy mark into date; false when it has none.
bool ReadBusyMark(const ObjectAt& at, UTCDateTime* date);

}  // namespace zv_platform_detail
