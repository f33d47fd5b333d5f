// The first failure of the copy operation running on this thread: which
// object it happened at, with what status, and, for a replace whose old
// object could not be deleted in full, where the rest of it was left. A tool
// reads it after a failed copy to name the object in its message; the
// statuses stay the engine's results.
#pragma once

#include "platform/types.h"

struct CopyFailure {
    OSErr status;      // 0 when nothing failed
    bool hasObject;    // object names where it happened
    FSRef object;      // a source object, or the destination folder
    bool hasLeftover;  // leftover names what is left of a replaced object
    FSRef leftover;
};

// Forgets everything; FSCopyObject calls it first.
void ClearCopyFailure();

// Records the failure at object (may be null) unless one is recorded already:
// the innermost failure, noted first, is the one that names the cause.
void NoteCopyFailure(const FSRef* object, OSErr status);

// Records where the rest of a replaced object was left.
void NoteReplaceLeftover(const FSRef* leftover);

// What this thread's last copy operation recorded.
const CopyFailure& LastCopyFailure();
