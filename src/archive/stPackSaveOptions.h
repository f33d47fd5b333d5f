// How CZPackedFile::Save works and what it reports: the number of threads
// that compress, how hard they compress, the memory that compressed data may
// take before it goes to a scratch file, a progress callback, and the reason
// of a failed save.
//
// Whatever the level, every stream is a standard zlib stream of the file's
// bytes (level 0 gives stored deflate blocks), so every reader of the format
// reads it; the level only trades writing time against size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace zorvane {

// Why a save failed.
enum class PackSaveFailure {
    kNone,
    kNoTarget,           // no path given and the object refers to no archive
    kBadTarget,          // the target's folder is missing, or a folder holds its name
    kNameTooLong,        // an entry's name or output path does not fit a record
    kSourceUnreadable,   // a pending entry's file is missing or cannot be read
    kSourceChanged,      // a pending entry's file changed while it was being stored
    kSourceTooLarge,     // a file of 4 GiB or more
    kArchiveUnreadable,  // an archived entry's stream cannot be read from the archive
    kArchiveTooLarge,    // the archive would pass the format's offset limits
    kCompressFailed,     // zlib refused
    kCreateFailed,       // the new file could not be made beside the target
    kWriteFailed,        // writing, flushing or closing the new file failed
    kReplaceFailed,      // the new file could not be renamed over the target
    kNoMemory,
};

// A short English description of a failure, for messages.
const char* PackSaveFailureText(PackSaveFailure failure);

struct stPackSaveReport {
    PackSaveFailure what = PackSaveFailure::kNone;
    OSErr status = 0;                // the platform status behind it, when there is one
    char szPath[kPathBufSize] = {};  // the file concerned (empty when none)
};

// Progress of a save: bytes of pending files compressed so far, of a total.
using PackSaveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct stPackSaveOptions {
    unsigned nThreads = 0;  // threads that compress; 0 = one per core
    // Deflate level of pending files' streams, 0 (stored) to 9 (the
    // format's own); any other value fails the save with kCompressFailed.
    int nLevel = 9;
    // Keeps a file in stored blocks instead when deflating does not make it
    // shorter than it is, and at once when it is itself a packed archive
    // (its streams are deflated already): deflating such bytes again costs
    // time and gains nothing.
    bool bStoreIncompressible = false;
    // Flushes the new archive and then its folder to the disk around the
    // rename, so that it survives a crash. Without it the replacement is as
    // atomic for other programs, only not crash-safe: for build outputs and
    // scratch archives, where the flushes would cost more than the writing.
    bool bFlush = true;
    std::size_t nMemoryBudget = 64u << 20;  // compressed bytes held in memory at most
    PackSaveProgress progress;              // called on the saving thread, a few times a second
    stPackSaveReport* report = nullptr;     // receives the reason of a failure
};

}  // namespace zorvane
