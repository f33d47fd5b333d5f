#include "copyengine/FileCopy.h"

#include "copyengine/CopyFailure.h"
#include "copyengine/ForkCopy.h"
#include "copyengine/HardLinkTable.h"
#include "copyengine/TreeDelete.h"
#include "platform/copy_support.h"
#include "platform/files.h"

namespace {

constexpr std::uint16_t kFinderAlreadyPlaced = 0x0100;
constexpr std::uint16_t kOwnerReadWriteSearch = 0x01C0;
constexpr std::uint16_t kGroupOtherBits = 0x003F;
constexpr FSCatalogInfoBitmap kFlagsPermsFinder =
    kCatInfoNodeFlags | kCatInfoPermissions | kCatInfoFinderInfo;

// Puts the source's information on a finished copy. info already holds the
// source's flags, type and permissions again.
//
// A link is first turned from the interim file that holds its target text
// into the link itself (its Finder information, a step of its own); its owner
// and dates are then set on the link, since a link's own mode cannot be set.
// In a drop box only that conversion and the dates are written.
OSErr WriteBackInfo(const FSRef* newFile, const FSCatalogInfo* info, bool isLink, bool dropBox) {
    if (isLink) {
        OSErr status = FSSetCatalogInfo(newFile, kCatInfoFinderInfo, info);
        if (status != kNoErr) {
            return status;
        }
        const FSCatalogInfoBitmap which =
            dropBox ? kCopiedDates : (kCatInfoNodeFlags | kCatInfoPermissions | kCopiedDates);
        return FSSetCatalogInfo(newFile, which, info);
    }
    return FSSetCatalogInfo(newFile, dropBox ? kCopiedDates : (kFlagsPermsFinder | kCopiedDates),
                            info);
}

// A FIFO is made anew with the source's permissions and dates: it has no
// data to copy, and opening the source's could block.
OSErr CopyFifo(const FSCatalogInfo* info, const FSRef* destDir, const HFSUniStr255* name,
               FSRef* newFile) {
    return FSCreateFifoUnicode(destDir, name->length, name->unicode,
                               kCatInfoPermissions | kCopiedDates, info, newFile);
}

// Keeps the first failure: a later status only counts while all went well.
void KeepFirst(OSErr* status, OSErr next) {
    if (*status == kNoErr) {
        *status = next;
    }
}

// Hands the new file out: its reference and, when asked for, its record. A
// record that cannot be had fails the copy, which then leaves nothing.
OSErr Deliver(const FSRef& ref, FSRef* newFile, FSSpec* newSpec) {
    if (newSpec != nullptr) {
        const OSErr status =
            FSGetCatalogInfo(&ref, kCatInfoNone, nullptr, nullptr, newSpec, nullptr);
        if (status != kNoErr) {
            (void)FSDeleteObject(&ref);
            return status;
        }
    }
    if (newFile != nullptr) {
        *newFile = ref;
    }
    return kNoErr;
}

// A later name of a file whose copy the operation has made already becomes
// another name of that copy. false (nothing made) when the file has no copy
// yet or the link cannot be made; the file is then copied as one of its own.
bool LinkToEarlierCopy(const FSCatalogInfo* info, const FSRef* destDir, const HFSUniStr255* name,
                       CopyContext* copyContext, FSRef* newFile, OSErr* status) {
    FSRef copy{};
    if (copyContext->hardLinks == nullptr || info->linkCount < 2 ||
        (info->permissions.mode & kModeTypeMask) != kModeFile ||
        !copyContext->hardLinks->Find(info->fileDevice, info->fileID, &copy)) {
        return false;
    }
    *status = FSMakeHardLink(&copy, destDir, name->length, name->unicode, newFile);
    return *status == kNoErr || *status == kErrNameTaken;
}

// The copy of a file with several names is remembered for its later ones.
void RememberCopy(const FSCatalogInfo* info, const FSRef* newFile, CopyContext* copyContext) {
    if (copyContext->hardLinks != nullptr && info->linkCount >= 2 &&
        (info->permissions.mode & kModeTypeMask) == kModeFile) {
        copyContext->hardLinks->Remember(info->fileDevice, info->fileID, *newFile);
    }
}

// Gives the new file the source's access control lists, unless every new
// object goes to root (what root installs gets no one else's rights).
OSErr CopyAccessLists(const FSRef* source, const FSRef* newFile, FSIORefNum unnamedFork,
                      const CopyContext* copyContext) {
    if (copyContext->ownedByRoot) {
        return kNoErr;
    }
    return FSCopyAccessLists(source, false, newFile, unnamedFork);
}

// The copy of a regular file outside a drop box where the destination can
// make unnamed files: written without a name, given its information, then
// linked under its name complete, so that nobody sees it unfinished and no
// busy type is needed. kErrUnimplemented (nothing made) where the
// destination cannot make unnamed files; the lock follows the naming.
OSErr CopyUnnamed(const FSRef* source, const FSCatalogInfo* info, const FSRef* destDir,
                  const HFSUniStr255* name, CopyContext* copyContext, FSRef* newFile) {
    FSIORefNum fork = 0;
    OSErr status = FSCreateUnnamedFile(destDir, &fork);
    if (status != kNoErr) {
        return status;
    }
    status = CopyForksToUnnamedFile(source, fork, copyContext);
    if (status == kNoErr) {
        status = CopyAccessLists(source, nullptr, fork, copyContext);
    }
    if (status == kNoErr) {
        status = FSSetUnnamedFileInfo(fork, kFlagsPermsFinder | kCopiedDates, info);
    }
    bool named = false;
    if (status == kNoErr) {
        status = FSLinkUnnamedFile(fork, destDir, name->length, name->unicode, newFile);
        named = status == kNoErr;
    }
    KeepFirst(&status, FSCloseFork(fork));  // without a name the file is gone now
    if (status == kNoErr && (info->nodeFlags & kNodeLocked) != 0) {
        status = FSSetCatalogInfo(newFile, kCatInfoNodeFlags, info);
    }
    if (status != kNoErr && named) {
        (void)FSDeleteObjects(newFile);
    }
    return status;
}

bool IsDeviceOrSocket(std::uint16_t mode) {
    const std::uint16_t type = mode & kModeTypeMask;
    return type == kModeCharDevice || type == kModeBlockDevice || type == kModeSocket;
}

}  // namespace

OSErr FSCopyFile(const FSRef* source, const FSRef* destDir, const FSCatalogInfo* sourceInfo,
                 const HFSUniStr255* newName, CopyContext* copyContext,
                 CopyFilterSettings* filterSettings, FSRef* newFile, FSSpec* newSpec) {
    FSCatalogInfo info{};
    if (sourceInfo != nullptr) {
        info = *sourceInfo;
    }
    FSRef ref{};
    FSSpec fsSpec{};
    const bool wantFSSpec = filterSettings != nullptr && filterSettings->wantFSSpec;
    OSErr status = kErrParam;
    if (source != nullptr && destDir != nullptr && copyContext != nullptr &&
        sourceInfo != nullptr && newName != nullptr) {
        status = CopyFile(source, &info, destDir, newName, copyContext, &ref,
                          (wantFSSpec || newSpec != nullptr) ? &fsSpec : nullptr);
    }
    const bool created = status == kNoErr;
    if (filterSettings != nullptr && filterSettings->filterProcPtr != nullptr) {
        const FSCatalogInfoBitmap extra = filterSettings->whichInfo & ~kCatInfoSettableInfo;
        if (status == kNoErr && extra != 0) {
            status = FSGetCatalogInfo(&ref, extra, &info, nullptr, nullptr, nullptr);
        }
        const OSErr filterStatus = filterSettings->filterProcPtr(
            false, 0, status, &info, &ref, wantFSSpec ? &fsSpec : nullptr,
            filterSettings->wantName ? newName : nullptr, filterSettings->filterData);
        if (filterStatus != kNoErr) {
            status = filterStatus;
        }
    }
    if (status != kNoErr) {
        if (created) {
            (void)FSDeleteObjects(&ref);  // a copy that is not accepted leaves nothing
        }
        return status;
    }
    if (newFile != nullptr) {
        *newFile = ref;
    }
    if (newSpec != nullptr) {
        *newSpec = fsSpec;
    }
    return kNoErr;
}

OSErr CopyFile(const FSRef* source, FSCatalogInfo* info, const FSRef* destDir,
               const HFSUniStr255* name, CopyContext* copyContext, FSRef* newFile,
               FSSpec* newSpec) {
    if (info == nullptr || copyContext == nullptr) {
        return kErrParam;
    }
    info->finderInfo.finderFlags &= static_cast<std::uint16_t>(~kFinderAlreadyPlaced);
    if (copyContext->canUseServerCopy &&
        FSUsePBHCopyFile(source, destDir, name, kTextEncodingUnknown, newFile, newSpec) == kNoErr) {
        return kNoErr;
    }
    return DoCopyFile(source, info, destDir, name, copyContext, newFile, newSpec);
}

OSErr FSUsePBHCopyFile(const FSRef* source, const FSRef* destDir, const HFSUniStr255* name,
                       TextEncoding textEncodingHint, FSRef* newFile, FSSpec* newSpec) {
    if (source == nullptr || destDir == nullptr) {
        return kErrParam;
    }
    HFSUniStr255 sourceName{};
    if (name == nullptr) {
        const OSErr status =
            FSGetCatalogInfo(source, kCatInfoNone, nullptr, &sourceName, nullptr, nullptr);
        if (status != kNoErr) {
            return status;
        }
        name = &sourceName;
    }
    const OSErr status = PBHCopyFileSync(source, destDir, name);
    if (status != kNoErr) {
        return status;
    }
    // The copy is made; failing to describe it is not reported.
    FSRef ref;
    if (FSMakeFSRefUnicode(destDir, name->length, name->unicode, textEncodingHint, &ref) ==
        kNoErr) {
        if (newFile != nullptr) {
            *newFile = ref;
        }
        if (newSpec != nullptr) {
            (void)FSGetCatalogInfo(&ref, kCatInfoNone, nullptr, nullptr, newSpec, nullptr);
        }
    }
    return kNoErr;
}

OSErr DoCopyFile(const FSRef* source, FSCatalogInfo* info, const FSRef* destDir,
                 const HFSUniStr255* name, CopyContext* copyContext, FSRef* newFile,
                 FSSpec* newSpec) {
    if (source == nullptr || info == nullptr || destDir == nullptr || name == nullptr ||
        copyContext == nullptr) {
        return kErrParam;
    }
    const bool isFifo = (info->permissions.mode & kModeTypeMask) == kModeFifo;
    if (IsDeviceOrSocket(info->permissions.mode) || (isFifo && copyContext->ownedByRoot)) {
        NoteCopyFailure(source, kErrSpecialObject);
        return kErrSpecialObject;
    }
    if (isFifo) {
        FSRef ref{};
        const OSErr status = CopyFifo(info, destDir, name, &ref);
        NoteCopyFailure(source, status);
        if (status == kNoErr && newFile != nullptr) {
            *newFile = ref;
        }
        return status;
    }
    const bool dropBox = copyContext->isDropBox;
    const bool isLink = IsSymLink(info->finderInfo);
    FSRef ref{};
    OSErr linkStatus = kNoErr;
    if (LinkToEarlierCopy(info, destDir, name, copyContext, &ref, &linkStatus)) {
        if (linkStatus == kNoErr) {
            linkStatus = Deliver(ref, newFile, newSpec);
        }
        NoteCopyFailure(source, linkStatus);
        return linkStatus;
    }
    if (!dropBox && !isLink && !copyContext->unnamedRefused) {
        OSErr status = CopyUnnamed(source, info, destDir, name, copyContext, &ref);
        if (status != kErrUnimplemented) {
            if (status == kNoErr) {
                status = Deliver(ref, newFile, newSpec);
            }
            if (status == kNoErr) {
                RememberCopy(info, &ref, copyContext);
            }
            NoteCopyFailure(source, status);
            return status;
        }
        copyContext->unnamedRefused = true;  // the busy type from here on
    }
    const std::uint16_t originalFlags = info->nodeFlags;
    const OSType originalType = info->finderInfo.fileType;
    const FSPermissionInfo originalPermissions = info->permissions;

    // A link is written as an interim file holding its target text; it is
    // always marked busy (a link type now would make an empty link) and kept
    // private to its owner until it becomes the link.
    if (!dropBox || isLink) {
        info->finderInfo.fileType = kBusyFileType;
    }
    info->nodeFlags &= static_cast<std::uint16_t>(~kNodeLocked);
    info->permissions.mode |= kOwnerReadWriteSearch;
    if (isLink) {
        info->permissions.mode &= static_cast<std::uint16_t>(~kGroupOtherBits);
    }

    FSSpec fsSpec{};
    OSErr status = FSCreateFileUnicode(destDir, name->length, name->unicode, kCatInfoCreateInfo,
                                       info, &ref, newSpec != nullptr ? &fsSpec : nullptr);
    const bool created = status == kNoErr;
    if (status == kNoErr) {
        status = CopyForks(source, &ref, copyContext);
    }
    if (status == kNoErr && !isLink) {
        status = CopyAccessLists(source, &ref, 0, copyContext);
    }
    if (status == kNoErr) {
        info->nodeFlags = originalFlags;
        info->finderInfo.fileType = originalType;
        info->permissions = originalPermissions;
        status = WriteBackInfo(&ref, info, isLink, dropBox);
    }
    if (status != kNoErr) {
        NoteCopyFailure(source, status);
        if (created) {
            (void)FSDeleteObjects(&ref);  // never an object that was there before
        }
        return status;
    }
    RememberCopy(info, &ref, copyContext);
    if (newFile != nullptr) {
        *newFile = ref;
    }
    if (newSpec != nullptr) {
        *newSpec = fsSpec;
    }
    return kNoErr;
}
