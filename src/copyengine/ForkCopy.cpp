#include "copyengine/ForkCopy.h"

#include "copyengine/LinkedList.h"
#include "platform/copy_support.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

constexpr std::uint16_t kReadWriteMode = kFSAtMark | kFSNoCacheMask;

// Keeps the first failure: a later status only counts while all went well.
void KeepFirst(OSErr* status, OSErr next) {
    if (*status == kNoErr) {
        *status = next;
    }
}

// The body of WriteFork (below).
OSErr CopyForkData(FSIORefNum srcRefNum, FSIORefNum destRefNum, CopyContext* copyContext,
                   std::uint64_t forkSize, bool inKernel, bool sparse);

// Opens the destination fork for writing, then the source fork for reading,
// copies, and closes whichever was opened (destination first).
OSErr CopyOneFork(const FSRef* source, const FSRef* dest, const HFSUniStr255& name,
                  std::uint64_t size, bool sparse, CopyContext* copyContext) {
    FSIORefNum destRefNum = 0;
    FSIORefNum sourceRefNum = 0;
    OSErr status = FSOpenFork(dest, name.length, name.unicode, kFSWritePerm, &destRefNum);
    if (status == kNoErr) {
        status = FSOpenFork(source, name.length, name.unicode, kFSReadPerm, &sourceRefNum);
    }
    if (status == kNoErr) {
        status =
            CopyForkData(sourceRefNum, destRefNum, copyContext, size, name.length == 0, sparse);
    }
    if (destRefNum != 0) {
        KeepFirst(&status, FSCloseFork(destRefNum));
    }
    if (sourceRefNum != 0) {
        KeepFirst(&status, FSCloseFork(sourceRefNum));
    }
    return status;
}

// Fills one already open drop-box fork from the source fork of that name.
OSErr FillDropBoxFork(const FSRef* source, const ForkEntry& entry, CopyContext* copyContext) {
    FSIORefNum sourceRefNum = 0;
    OSErr status = FSOpenFork(source, entry.forkName.length, entry.forkName.unicode, kFSReadPerm,
                              &sourceRefNum);
    if (status != kNoErr) {
        return status;
    }
    status = CopyForkData(sourceRefNum, entry.forkDestRefNum, copyContext, entry.forkSize,
                          entry.forkName.length == 0, false);
    KeepFirst(&status, FSCloseFork(sourceRefNum));
    return status;
}

// Closes every open destination fork of the list, keeping the first failure,
// so that a fork that could not be closed is not reported as copied.
OSErr CloseDestForks(LinkedList* forkList) {
    OSErr status = kNoErr;
    ListIterator it = nullptr;
    for (InitIterator(forkList, &it); it != nullptr; Next(&it)) {
        auto* entry = static_cast<ForkEntry*>(GetData(it));
        if (entry->forkDestRefNum != 0) {
            KeepFirst(&status, FSCloseFork(entry->forkDestRefNum));
            entry->forkDestRefNum = 0;
        }
    }
    return status;
}

// The described loop: each chunk is written as read, from offset on. The
// page cache does the sector work the rounding of the last write to 512
// bytes once did for uncached writes. A source that ends early shrank; one
// that is longer afterwards grew.
OSErr CopyThroughBuffer(FSIORefNum srcRefNum, FSIORefNum destRefNum, CopyContext* copyContext,
                        std::uint64_t offset, std::uint64_t forkSize) {
    OSErr status = kNoErr;
    if (offset == 0) {
        status = FSAllocateFork(destRefNum, kFSAllocNoRoundUp, kFSFromStart, 0, forkSize, nullptr);
    }
    auto* buffer = static_cast<unsigned char*>(copyContext->copyBuffer);
    std::uint64_t remaining = forkSize - offset;
    std::uint16_t mode = kFSFromStart | kFSNoCacheMask;
    while (status == kNoErr && remaining > 0) {
        const std::uint32_t chunk = remaining < copyContext->bufferSize
                                        ? static_cast<std::uint32_t>(remaining)
                                        : copyContext->bufferSize;
        const auto at = static_cast<std::int64_t>(offset);
        status = FSReadFork(srcRefNum, mode, at, chunk, buffer, nullptr);
        if (status == kErrEOF) {
            return kErrSourceShrank;
        }
        if (status == kNoErr) {
            status = FSWriteFork(destRefNum, mode, at, chunk, buffer, nullptr);
        }
        mode = kReadWriteMode;  // on from where the last chunk ended
        offset += chunk;
        remaining -= chunk;
    }
    std::int64_t sizeNow = 0;
    if (status == kNoErr && forkSize > 0) {
        status = FSGetForkSize(srcRefNum, &sizeNow);
    }
    if (status == kNoErr && static_cast<std::uint64_t>(sizeNow) > forkSize) {
        status = kErrSourceGrew;
    }
    return status;
}

// A piece of the kernel's copy: several buffers' worth. Each call sets up
// the kernel's copy anew, and larger pieces spare most of those set-ups
// while progress, stops and fault points still come between pieces.
std::uint64_t KernelPieceSize(const CopyContext& copyContext) {
    constexpr std::uint64_t kBuffersPerPiece = 16;
    return copyContext.bufferSize * kBuffersPerPiece;
}

// One region of data [offset, end) copied by the kernel in pieces of
// KernelPieceSize. The piece that ends the file asks for one byte more: getting
// it tells a source that grew. *done is where the copy stands.
OSErr CopyRegionInKernel(FSIORefNum srcRefNum, FSIORefNum destRefNum, CopyContext* copyContext,
                         std::uint64_t end, std::uint64_t forkSize, std::uint64_t* done) {
    while (*done < end) {
        const std::uint64_t left = end - *done;
        const std::uint64_t piece =
            left < KernelPieceSize(*copyContext) ? left : KernelPieceSize(*copyContext);
        const bool endsFile = *done + piece == forkSize;
        std::uint64_t copied = 0;
        const OSErr status =
            FSCopyForkPiece(srcRefNum, destRefNum, static_cast<std::int64_t>(*done),
                            endsFile ? piece + 1 : piece, &copied);
        if (status == kErrUnimplemented) {
            return status;
        }
        if (copied > piece) {
            return kErrSourceGrew;
        }
        if (copied < piece) {
            return status == kNoErr || status == kErrEOF ? kErrSourceShrank : status;
        }
        if (status != kNoErr && status != kErrEOF) {
            return status;
        }
        *done += piece;
    }
    return kNoErr;
}

// The kernel's copy of a data fork. A sparse source (fewer bytes allocated
// than it holds) is copied region of data by region, its holes left
// unwritten; the copy is then given the source's length. *done is where the
// copy stands when the kernel refuses it (kErrUnimplemented).
OSErr CopyInKernel(FSIORefNum srcRefNum, FSIORefNum destRefNum, CopyContext* copyContext,
                   std::uint64_t forkSize, bool sparse, std::uint64_t* done) {
    *done = 0;
    if (!sparse) {
        return CopyRegionInKernel(srcRefNum, destRefNum, copyContext, forkSize, forkSize, done);
    }
    OSErr status = kNoErr;
    std::uint64_t offset = 0;
    while (status == kNoErr && offset < forkSize) {
        std::int64_t dataStart = 0;
        std::int64_t dataEnd = 0;
        status = FSFindForkData(srcRefNum, static_cast<std::int64_t>(offset), &dataStart, &dataEnd);
        if (status == kErrEOF) {
            status = kNoErr;  // a hole up to the end
            break;
        }
        if (status == kErrUnimplemented && *done > 0) {
            status = kErrIO;  // told holes before: the fork cannot have changed kind
        }
        if (status != kNoErr) {
            break;
        }
        offset = static_cast<std::uint64_t>(dataStart);
        const std::uint64_t end = static_cast<std::uint64_t>(dataEnd) < forkSize
                                      ? static_cast<std::uint64_t>(dataEnd)
                                      : forkSize;
        *done = offset;
        if (offset < end) {
            status = CopyRegionInKernel(srcRefNum, destRefNum, copyContext, end, forkSize, done);
        }
        offset = end;
    }
    if (status == kNoErr) {
        status = FSSetForkSize(destRefNum, kFSFromStart, static_cast<std::int64_t>(forkSize));
    }
    std::int64_t sizeNow = 0;
    if (status == kNoErr) {
        status = FSGetForkSize(srcRefNum, &sizeNow);
    }
    if (status == kNoErr && static_cast<std::uint64_t>(sizeNow) != forkSize) {
        status = static_cast<std::uint64_t>(sizeNow) > forkSize ? kErrSourceGrew : kErrSourceShrank;
    }
    return status;
}

// Copies a fork: the kernel's copy first where inKernel allows it, and the
// described loop wherever the kernel refuses, from where it stopped.
OSErr CopyForkData(FSIORefNum srcRefNum, FSIORefNum destRefNum, CopyContext* copyContext,
                   std::uint64_t forkSize, bool inKernel, bool sparse) {
    std::uint64_t done = 0;
    if (inKernel && forkSize > 0) {
        const OSErr status =
            CopyInKernel(srcRefNum, destRefNum, copyContext, forkSize, sparse, &done);
        if (status != kErrUnimplemented) {
            return status;
        }
    }
    return CopyThroughBuffer(srcRefNum, destRefNum, copyContext, done, forkSize);
}

// Reads a whole attribute fork of source into block (size bytes).
OSErr ReadWholeFork(const FSRef* source, const HFSUniStr255& name, void* block,
                    std::uint32_t size) {
    FSIORefNum sourceRefNum = 0;
    OSErr status = FSOpenFork(source, name.length, name.unicode, kFSReadPerm, &sourceRefNum);
    if (status != kNoErr) {
        return status;
    }
    status = FSReadFork(sourceRefNum, kReadWriteMode, 0, size, block, nullptr);
    if (status == kErrEOF) {
        status = kErrSourceShrank;
    }
    KeepFirst(&status, FSCloseFork(sourceRefNum));
    return status;
}

// Copies one attribute fork of source onto the unnamed file.
OSErr CopyForkToUnnamed(const FSRef* source, const HFSUniStr255& name, std::uint64_t size,
                        FSIORefNum destDataFork) {
    constexpr std::uint64_t kLargestAttribute = 1 << 16;  // the kernel's own limit
    if (size > kLargestAttribute) {
        return kErrParam;
    }
    void* block = size > 0 ? NewPtr(static_cast<std::size_t>(size)) : nullptr;
    if (size > 0 && block == nullptr) {
        return MemError();
    }
    const auto bytes = static_cast<std::uint32_t>(size);
    OSErr status = size > 0 ? ReadWholeFork(source, name, block, bytes) : kNoErr;
    if (status == kNoErr) {
        status = FSWriteUnnamedFork(destDataFork, name.length, name.unicode, block, bytes);
    }
    DisposePtr(block);
    return status;
}

}  // namespace

OSErr CopyForks(const FSRef* source, const FSRef* dest, CopyContext* copyContext) {
    if (source == nullptr || dest == nullptr || copyContext == nullptr) {
        return kErrParam;
    }
    return copyContext->isDropBox ? CopyForksToDropBox(source, dest, copyContext)
                                  : CopyForksToDisk(source, dest, copyContext);
}

OSErr CopyForksToDisk(const FSRef* source, const FSRef* dest, CopyContext* copyContext) {
    ForkIterator iterator{};
    OSErr status = kNoErr;
    while (status == kNoErr) {
        HFSUniStr255 name;
        std::int64_t size = 0;
        std::uint64_t allocated = 0;
        status = FSIterateForks(source, &iterator, &name, &size, &allocated);
        if (status != kNoErr) {
            break;
        }
        status = FSCreateFork(dest, name.length, name.unicode);
        if (status == kErrForkExists && !copyContext->isLocalDestination) {
            status = kNoErr;
        }
        const auto logical = static_cast<std::uint64_t>(size);
        if (status == kNoErr && size > 0) {
            status = CopyOneFork(source, dest, name, logical, allocated < logical, copyContext);
        }
    }
    return status == kErrNoMoreItems ? kNoErr : status;
}

OSErr CopyForksToDropBox(const FSRef* source, const FSRef* dest, CopyContext* copyContext) {
    LinkedList forkList;
    InitLinkedList(&forkList, MyCloseForkProc);
    OSErr status = OpenAllForks(source, dest, &forkList);
    ListIterator it = nullptr;
    for (InitIterator(&forkList, &it); status == kNoErr && it != nullptr; Next(&it)) {
        const auto* entry = static_cast<const ForkEntry*>(GetData(it));
        if (entry->forkSize > 0) {
            status = FillDropBoxFork(source, *entry, copyContext);
        }
    }
    KeepFirst(&status, CloseDestForks(&forkList));
    DestroyList(&forkList);
    return status;
}

OSErr OpenAllForks(const FSRef* source, const FSRef* dest, LinkedList* forkList) {
    ForkIterator iterator{};
    OSErr status = kNoErr;
    while (status == kNoErr) {
        auto* entry = static_cast<ForkEntry*>(NewPtrClear(sizeof(ForkEntry)));
        if (entry == nullptr) {
            return MemError();
        }
        std::int64_t size = 0;
        status = FSIterateForks(source, &iterator, &entry->forkName, &size, nullptr);
        entry->forkSize = static_cast<std::uint64_t>(size);
        if (status == kNoErr) {
            status = FSCreateFork(dest, entry->forkName.length, entry->forkName.unicode);
            if (status == kErrAccessDenied) {
                status = kNoErr;
            }
        }
        if (status == kNoErr && entry->forkSize > 0) {
            status = FSOpenFork(dest, entry->forkName.length, entry->forkName.unicode, kFSWritePerm,
                                &entry->forkDestRefNum);
        }
        if (status == kNoErr) {
            status = AddToTail(forkList, entry);
        }
        if (status != kNoErr) {
            MyCloseForkProc(entry);  // not in the list: close and free it here
        }
    }
    return status == kErrNoMoreItems ? kNoErr : status;
}

OSErr WriteFork(FSIORefNum srcRefNum, FSIORefNum destRefNum, CopyContext* copyContext,
                std::uint64_t forkSize) {
    if (copyContext == nullptr) {
        return kErrParam;
    }
    return CopyForkData(srcRefNum, destRefNum, copyContext, forkSize, true, false);
}

OSErr CopyForksToUnnamedFile(const FSRef* source, FSIORefNum destDataFork,
                             CopyContext* copyContext) {
    if (source == nullptr || copyContext == nullptr) {
        return kErrParam;
    }
    ForkIterator iterator{};
    OSErr status = kNoErr;
    while (status == kNoErr) {
        HFSUniStr255 name;
        std::int64_t size = 0;
        std::uint64_t allocated = 0;
        status = FSIterateForks(source, &iterator, &name, &size, &allocated);
        if (status != kNoErr) {
            break;
        }
        const auto logical = static_cast<std::uint64_t>(size);
        if (name.length > 0) {
            status = CopyForkToUnnamed(source, name, logical, destDataFork);
        } else if (size > 0) {
            FSIORefNum sourceRefNum = 0;
            status = FSOpenFork(source, 0, nullptr, kFSReadPerm, &sourceRefNum);
            if (status == kNoErr) {
                status = CopyForkData(sourceRefNum, destDataFork, copyContext, logical, true,
                                      allocated < logical);
                KeepFirst(&status, FSCloseFork(sourceRefNum));
            }
        }
    }
    return status == kErrNoMoreItems ? kNoErr : status;
}

void MyCloseForkProc(void* forkEntry) {
    if (forkEntry == nullptr) {
        return;
    }
    auto* entry = static_cast<ForkEntry*>(forkEntry);
    if (entry->forkDestRefNum != 0) {
        (void)FSCloseFork(entry->forkDestRefNum);
    }
    DisposePtr(entry);
}
