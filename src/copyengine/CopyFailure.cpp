/*
 * Holds one record per thread of the first copy failure and a replace's leftover. ClearCopyFailure
 * starts each operation, the Note calls fill the record in, and LastCopyFailure reads it.
 */
#include "copyengine/CopyFailure.h"

namespace {

thread_local CopyFailure t_failure{};

}  // namespace

void ClearCopyFailure() {
    t_failure = CopyFailure{};
}

void NoteCopyFailure(const FSRef* object, OSErr status) {
    // A success never records, and a later failure leaves the first one in place.
    if (status == kNoErr || t_failure.status != kNoErr) {
        return;
    }
    t_failure.status = status;
    t_failure.hasObject = object != nullptr;
    if (object != nullptr) {
        t_failure.object = *object;
    }
}

void NoteReplaceLeftover(const FSRef* leftover) {
    if (leftover != nullptr) {
        t_failure.hasLeftover = true;
        t_failure.leftover = *leftover;
    }
}

const CopyFailure& LastCopyFailure() {
    return t_failure;
}
