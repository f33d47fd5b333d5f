// The prologue of the platform calls that change objects or see their forks:
// the fault check, then letting go of what this thread keeps between calls.
//
// A thread keeps the descriptor of the file it created last
// (CreatedFileSlot) and attribute forks whose creation is put off
// (PendingAttrForks). The rule, run here so that no call can forget it:
//
//  - kChanges: every call that creates, removes or renames objects, or sets
//    an object's information, lets the kept descriptor go, then creates the
//    put-off forks; a failure to create them is the call's.
//  - kRemoves: as kChanges, but the call goes ahead when a put-off fork
//    cannot be created (deleting an object, usually the very one whose fork
//    a failed copy left pending).
//  - kSettles: the call creates the put-off forks (a failure is the call's)
//    and keeps the descriptor: listing or deleting forks, and creating a
//    file, which keeps its own descriptor in place of the earlier one.
//
// Calls that only read start with ZV_FAULT_POINT alone and keep both.
#pragma once

#include "platform/CreatedFileSlot.h"
#include "platform/internal.h"

namespace zv_platform_detail {

enum class Entry { kChanges, kRemoves, kSettles };

// Lets go of what the thread keeps, as entry says; kNoErr, or the status
// that ends the call. With kChanges and kept given, what the created-file
// slot held is handed over there instead of being closed (a call that sets
// the information of that very file goes through its descriptor).
OSErr LetGoOnEntry(Entry entry, CreatedFileSlot::Contents* kept = nullptr);

}  // namespace zv_platform_detail

// The first statement of a public call of the given kind (see above).
#define ZV_ENTRY_POINT(op, entry)                                                     \
    do {                                                                              \
        ZV_FAULT_POINT(op);                                                           \
        OSErr zvEntry_ = zv_platform_detail::LetGoOnEntry(zv_platform_detail::entry); \
        if (zvEntry_ != kNoErr)                                                       \
            return zvEntry_;                                                          \
    } while (0)

// ZV_ENTRY_POINT(op, Entry::kChanges) that hands what the created-file slot
// held over to kept (a CreatedFileSlot::Contents).
#define ZV_ENTRY_POINT_KEEPING(op, kept)                                                    \
    do {                                                                                    \
        ZV_FAULT_POINT(op);                                                                 \
        OSErr zvEntry_ =                                                                    \
            zv_platform_detail::LetGoOnEntry(zv_platform_detail::Entry::kChanges, &(kept)); \
        if (zvEntry_ != kNoErr)                                                             \
            return zvEntry_;                                                                \
    } while (0)
