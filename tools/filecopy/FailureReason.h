// The words FileCopy uses for why a copy failed: the system's reason for a
// status of the copy engine, or what kind of object stood in the way.
#pragma once

#include <string>

#include "platform/types.h"

// "no space left on device", "permission denied", "is a link",
// "destination is inside the source", ... objectPath (may be empty) is looked
// at, never followed, where the status alone does not tell.
std::string FailureReason(OSErr status, const std::string& objectPath);
