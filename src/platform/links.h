// Turning a regular file into a link to the path it holds.
#pragma once

#include "platform/internal.h"

namespace zv_platform_detail {

// Replaces the regular file at the place by a link to its own contents (at
// most 4095 bytes, no NUL; kErrParam otherwise).
OSErr ConvertToSymLink(const ObjectAt& at);

}  // namespace zv_platform_detail
