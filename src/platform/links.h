// Turning a regular file into a link to the path it holds.
#pragma once

#include "platform/internal.h"

namespace zv_platform_detail {

// Replaces the regular file at the place by a link to its own contents (a
// path, without NUL, shorter than PATH_MAX); kErrParam when they are no path.
OSErr ConvertToSymLink(const ObjectAt& at);

}  // namespace zv_platform_detail
