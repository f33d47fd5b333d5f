// Writes the bundle folder, and the single file, from checked options.
#pragma once

#include <QString>

#include "BundleOptions.h"

namespace zvkit {

// Makes the bundle at options.output; answers an error message or "".
QString WriteBundle(const BundleOptions& options);

// Writes options.output + ".run": the checking script (RunHead.h), the kit's
// stub, the bundle packed, the trailer. Answers an error message or "".
QString WriteSingleFile(const BundleOptions& options);

}  // namespace zvkit
