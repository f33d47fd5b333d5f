// The busy mark: a date kept in our own attribute while an object is under
// construction, read back as its creation date.
#pragma once

#include "platform/internal.h"

namespace zv_platform_detail {

// Reads the object's busy mark into date; false when it has none.
bool ReadBusyMark(const ObjectAt& at, UTCDateTime* date);

}  // namespace zv_platform_detail
