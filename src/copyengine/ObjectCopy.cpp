#include "copyengine/ObjectCopy.h"

#include <cstring>

#include "copyengine/BufferSize.h"
#include "copyengine/CopyFailure.h"
#include "copyengine/FileCopy.h"
#include "copyengine/FolderCopy.h"
#include "copyengine/HardLinkTable.h"
#include "copyengine/TreeDelete.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// ".DeleteMe" in UTF-16: the name older versions set an old object aside
// under. One found beside a taken destination name is such a leftover.
constexpr UniChar kDeleteMeName[] = {'.', 'D', 'e', 'l', 'e', 't', 'e', 'M', 'e'};
constexpr UniCharCount kDeleteMeLength = sizeof kDeleteMeName / sizeof kDeleteMeName[0];
// Replace mode builds the new copy as ".zv-swap-<name>" and exchanges it with
// the old object, which then lies under that name until it is deleted. Where
// the file system cannot exchange, the old object is first renamed
// ".zv-old-<name>".
constexpr UniChar kSwapPrefix[] = {'.', 'z', 'v', '-', 's', 'w', 'a', 'p', '-'};
constexpr UniChar kOldPrefix[] = {'.', 'z', 'v', '-', 'o', 'l', 'd', '-'};
constexpr std::uint16_t kDropBoxOthersMode = 3;  // others: write and search only
constexpr std::uint32_t kUserRightsMask = 0x07000000;
constexpr std::uint32_t kUserWriteOnly = 0x04000000;
constexpr std::uint16_t kMaxNameLength = 255;

// Reads the volume parameters of the source and destination volumes and sizes
// and allocates the copy buffer from them.
OSErr SetUpVolumes(const FSRef* source, const FSRef* destDir, CopyContext* copyContext,
                   bool* isLocal, bool* canServerCopy) {
    FSVolumeRefNum sourceVolume = 0;
    FSVolumeRefNum destVolume = 0;
    VolParmsInfo sourceParms{};
    std::uint32_t sourceCount = 0;
    OSErr status = FSGetVRefNum(source, &sourceVolume);
    if (status == kNoErr) {
        status = FSGetVolParms(sourceVolume, sizeof sourceParms, &sourceParms, &sourceCount);
    }
    if (status == kNoErr) {
        status = FSGetVRefNum(destDir, &destVolume);
    }
    if (status != kNoErr) {
        return status;
    }
    std::uint32_t bufferSize = CalcBufferSizeForVol(&sourceParms, sourceCount);
    VolParmsInfo destParms = sourceParms;
    if (destVolume != sourceVolume) {
        std::uint32_t destCount = 0;
        status = FSGetVolParms(destVolume, sizeof destParms, &destParms, &destCount);
        if (status != kNoErr) {
            return status;
        }
        const std::uint32_t destSize = CalcBufferSizeForVol(&destParms, destCount);
        bufferSize = destSize < bufferSize ? destSize : bufferSize;
    }
    copyContext->copyBuffer = NewPtr(bufferSize);
    if (copyContext->copyBuffer == nullptr) {
        return MemError();
    }
    copyContext->bufferSize = bufferSize;
    *isLocal = destParms.serverAddress == 0;
    *canServerCopy = !*isLocal && destParms.serverAddress == sourceParms.serverAddress &&
                     (sourceParms.attributes & kVolSupportsServerCopy) != 0;
    return kNoErr;
}

// In replace mode the object that holds the destination name is set aside
// before the copy reads the source. When that object is the source itself or
// holds it, the copy would read back what it is writing and then delete the
// original: refused with -1234 before anything changes.
OSErr CheckReplaceTarget(const FSRef* source, const FSRef* destDir, const HFSUniStr255* destName) {
    FSRef existing;
    const OSErr status = FSMakeFSRefUnicode(destDir, destName->length, destName->unicode,
                                            kTextEncodingUnknown, &existing);
    if (status == kErrNotFound) {
        return kNoErr;
    }
    if (status != kNoErr) {
        return status;
    }
    return CheckForDestInsideSrc(&existing, source);
}

// prefix + name, cut to 255 UTF-16 units without splitting a pair.
template <std::size_t N>
HFSUniStr255 PrefixedName(const UniChar (&prefix)[N], const HFSUniStr255& name) {
    HFSUniStr255 out{};
    std::uint16_t length = 0;
    for (std::size_t i = 0; i < N; ++i) {
        out.unicode[length++] = prefix[i];
    }
    for (std::uint16_t i = 0; i < name.length && length < kMaxNameLength; ++i) {
        out.unicode[length++] = name.unicode[i];
    }
    if (length < N + name.length && (out.unicode[length - 1] & 0xFC00) == 0xD800) {
        --length;  // a high surrogate whose pair was cut off
    }
    out.length = length;
    return out;
}

// Looks name up in destDir: 0 with ref when there, kErrNotFound when not.
OSErr LookUp(const FSRef* destDir, const HFSUniStr255& name, FSRef* ref) {
    return FSMakeFSRefUnicode(destDir, name.length, name.unicode, kTextEncodingUnknown, ref);
}

// Deletes the object of that name in destDir when there is one.
OSErr DeleteIfPresent(const FSRef* destDir, const HFSUniStr255& name) {
    FSRef ref;
    OSErr status = LookUp(destDir, name, &ref);
    if (status == kErrNotFound) {
        return kNoErr;
    }
    if (status == kNoErr) {
        status = FSDeleteObjects(&ref);
        NoteCopyFailure(&ref, status);
    }
    return status;
}

// What an interrupted replace of destName left in destDir is put right
// before a new one starts: an old object set aside while the destination
// name was empty gets the name back; a half-made new copy, what is left of a
// replaced old one, and an older version's ".DeleteMe" beside a taken name
// are deleted.
OSErr ClearReplaceLeftovers(const FSRef* destDir, const HFSUniStr255& destName) {
    FSRef existing;
    FSRef aside;
    OSErr destStatus = LookUp(destDir, destName, &existing);
    if (destStatus != kNoErr && destStatus != kErrNotFound) {
        return destStatus;
    }
    const HFSUniStr255 oldName = PrefixedName(kOldPrefix, destName);
    OSErr status = LookUp(destDir, oldName, &aside);
    if (status == kNoErr && destStatus == kErrNotFound) {
        status = FSRenameUnicode(&aside, destName.length, destName.unicode, kTextEncodingUnknown,
                                 nullptr);
        destStatus = status == kNoErr ? kNoErr : destStatus;
    } else if (status == kNoErr) {
        status = FSDeleteObjects(&aside);
        NoteCopyFailure(&aside, status);
    } else if (status == kErrNotFound) {
        status = kNoErr;
    }
    if (status == kNoErr) {
        status = DeleteIfPresent(destDir, PrefixedName(kSwapPrefix, destName));
    }
    if (status == kNoErr && destStatus == kNoErr) {
        HFSUniStr255 deleteMe{};
        deleteMe.length = kDeleteMeLength;
        std::memcpy(deleteMe.unicode, kDeleteMeName, sizeof kDeleteMeName);
        status = DeleteIfPresent(destDir, deleteMe);
    }
    return status;
}

// Puts the complete new copy (built at *built) where the old object (old)
// is, on a file system that cannot exchange: the old object is renamed
// aside first, so that an interruption leaves it whole for the next run.
// On success *built names the old object under its aside name.
OSErr SwapByRenames(FSRef* built, const FSRef* old, const HFSUniStr255& destName) {
    const HFSUniStr255 oldName = PrefixedName(kOldPrefix, destName);
    FSRef aside;
    OSErr status =
        FSRenameUnicode(old, oldName.length, oldName.unicode, kTextEncodingUnknown, &aside);
    if (status != kNoErr) {
        return status;
    }
    status =
        FSRenameUnicode(built, destName.length, destName.unicode, kTextEncodingUnknown, nullptr);
    if (status != kNoErr) {
        (void)FSRenameUnicode(&aside, destName.length, destName.unicode, kTextEncodingUnknown,
                              nullptr);
        return status;
    }
    *built = aside;
    return kNoErr;
}

// After the copy in replace mode; the new copy was built at built. A failed
// copy has removed what it made, and the old object was never touched.
// Without an old object the new copy takes the destination name. Otherwise
// the two are exchanged in one step and the old one, now at built's name, is
// deleted. If that deletion fails before anything of it is gone, the
// exchange is undone and the new copy deleted, so the failure changes
// nothing; if part of it is gone, the new copy stays and the rest is left
// under built's name (recorded), with the failure as the result.
OSErr FinishReplace(OSErr status, bool hasOld, const FSRef* old, FSRef* built,
                    const HFSUniStr255* destName, FSRef* newRef) {
    if (status != kNoErr) {
        return status;
    }
    if (!hasOld) {
        status = FSRenameUnicode(built, destName->length, destName->unicode, kTextEncodingUnknown,
                                 newRef);
        if (status != kNoErr) {
            (void)FSDeleteObjects(built);
        }
        return status;
    }
    const FSRef swapped = *built;
    status = FSExchangeObjects(built, old);
    if (status == kErrUnimplemented) {
        status = SwapByRenames(built, old, *destName);
    }
    if (status != kNoErr) {
        (void)FSDeleteObjects(built);
        return status;
    }
    *newRef = *old;  // the destination name now holds the new copy
    std::uint32_t deleted = 0;
    status = FSDeleteObjectsCounted(built, &deleted);
    if (status == kNoErr) {
        return kNoErr;
    }
    if (deleted == 0 && std::strcmp(built->path, swapped.path) == 0 &&
        FSExchangeObjects(built, old) == kNoErr) {
        (void)FSDeleteObjects(built);
        return status;
    }
    NoteCopyFailure(built, status);
    NoteReplaceLeftover(built);
    return status;
}

}  // namespace

OSErr FSCopyObject(const FSRef* source, const FSRef* destDir, std::uint32_t maxLevels,
                   FSCatalogInfoBitmap whichInfo, std::uint32_t dupeAction,
                   const HFSUniStr255* newName, bool wantFSSpecs, bool wantNames,
                   CopyFilterProc filterProcPtr, void* yourDataPtr, FSRef* newObject,
                   FSSpec* newObjectSpec) {
    return FSCopyObjectWithOptions(nullptr, source, destDir, maxLevels, whichInfo, dupeAction,
                                   newName, wantFSSpecs, wantNames, filterProcPtr, yourDataPtr,
                                   newObject, newObjectSpec);
}

OSErr FSCopyObjectWithOptions(const CopyOptions* options, const FSRef* source, const FSRef* destDir,
                              std::uint32_t maxLevels, FSCatalogInfoBitmap whichInfo,
                              std::uint32_t dupeAction, const HFSUniStr255* newName,
                              bool wantFSSpecs, bool wantNames, CopyFilterProc filterProcPtr,
                              void* yourDataPtr, FSRef* newObject, FSSpec* newObjectSpec) {
    if (source == nullptr || destDir == nullptr) {
        return kErrParam;
    }
    CopyFilterSettings filterSettings{};
    filterSettings.whichInfo = whichInfo;
    filterSettings.filterProcPtr = filterProcPtr;
    filterSettings.filterData = yourDataPtr;
    filterSettings.wantFSSpec = filterProcPtr != nullptr && wantFSSpecs;
    filterSettings.wantName = filterProcPtr != nullptr && wantNames;

    ClearCopyFailure();
    HFSUniStr255 destName{};
    OSErr status = kNoErr;
    if (newName != nullptr) {
        destName = *newName;
    } else {
        status = GetObjectName(source, &destName, nullptr);
    }
    CopyContext copyContext{};
    FSCatalogInfo sourceInfo{};
    FSRef oldRef{};
    bool isReplacing = false;
    bool isFolder = false;
    if (status == kNoErr) {
        status = FSCopyObjectPreflight(source, destDir, dupeAction, &sourceInfo, &copyContext,
                                       &destName, &oldRef, &isReplacing, &isFolder);
    }
    HardLinkTable hardLinks;
    copyContext.hardLinks = &hardLinks;
    if (status == kNoErr && options != nullptr && options->ownedByRoot) {
        copyContext.ownedByRoot = true;
        ApplyOwnerPolicy(copyContext, &sourceInfo);
        if (IsSymLink(sourceInfo.finderInfo)) {
            status = kErrSpecialObject;
        }
    }
    // In replace mode the copy is built under a name of its own and only
    // then put in place, so that the destination name never holds a part.
    const bool replace = dupeAction == kDupActionReplace;
    const HFSUniStr255 buildName = replace ? PrefixedName(kSwapPrefix, destName) : destName;
    FSRef newRef{};
    FSSpec newSpec{};
    if (status == kNoErr) {
        if (isFolder) {
            status = CheckForDestInsideSrc(source, destDir);
            if (status == kNoErr) {
                status = FSCopyFolder(source, destDir, &sourceInfo, &buildName, &copyContext,
                                      &filterSettings, maxLevels, &newRef, &newSpec);
            }
        } else {
            status = FSCopyFile(source, destDir, &sourceInfo, &buildName, &copyContext,
                                &filterSettings, &newRef, &newSpec);
        }
        if (replace) {
            FSRef built = newRef;
            status = FinishReplace(status, isReplacing, &oldRef, &built, &destName, &newRef);
        }
    }
    NoteCopyFailure(status == kErrDestInsideSource ? destDir : source, status);
    if (status == kNoErr) {
        if (newObject != nullptr) {
            *newObject = newRef;
        }
        if (newObjectSpec != nullptr) {
            *newObjectSpec = newSpec;
        }
    }
    DisposePtr(copyContext.copyBuffer);
    return status;
}

OSErr FSCopyObjectPreflight(const FSRef* source, const FSRef* destDir, std::uint32_t dupeAction,
                            FSCatalogInfo* sourceCatInfo, CopyContext* copyContext,
                            HFSUniStr255* destName, FSRef* deleteMeRef, bool* isReplacing,
                            bool* isFolder) {
    if (source == nullptr || destDir == nullptr || sourceCatInfo == nullptr ||
        copyContext == nullptr || destName == nullptr || deleteMeRef == nullptr ||
        isReplacing == nullptr || isFolder == nullptr) {
        return kErrParam;
    }
    *copyContext = CopyContext{};
    copyContext->dupeAction = dupeAction;
    *isReplacing = false;
    OSErr status =
        FSGetCatalogInfo(source, kCatInfoCopiedInfo, sourceCatInfo, nullptr, nullptr, nullptr);
    bool isLocal = true;
    bool canServerCopy = false;
    if (status == kNoErr) {
        status = SetUpVolumes(source, destDir, copyContext, &isLocal, &canServerCopy);
    }
    if (status == kNoErr) {
        status = IsDropBox(destDir, &copyContext->isDropBox);
    }
    if (status != kNoErr) {
        return status;
    }
    *isFolder = (sourceCatInfo->nodeFlags & kNodeIsDirectory) != 0;
    copyContext->isLocalDestination = isLocal;
    copyContext->canUseServerCopy = canServerCopy;
    if (dupeAction == kDupActionReplace) {
        status = CheckReplaceTarget(source, destDir, destName);
        if (status != kNoErr) {
            return status;
        }
    }
    return SetupDestination(destDir, dupeAction, destName, deleteMeRef, isReplacing);
}

OSErr SetupDestination(const FSRef* destDir, std::uint32_t dupeAction, HFSUniStr255* destName,
                       FSRef* deleteMeRef, bool* isReplacing) {
    if (destDir == nullptr || destName == nullptr || deleteMeRef == nullptr ||
        isReplacing == nullptr) {
        return kErrParam;
    }
    *isReplacing = false;
    OSErr status = kNoErr;
    if (dupeAction == kDupActionReplace) {
        status = ClearReplaceLeftovers(destDir, *destName);
        if (status != kNoErr) {
            return status;
        }
    }
    FSRef existing;
    status = FSMakeFSRefUnicode(destDir, destName->length, destName->unicode, kTextEncodingUnknown,
                                &existing);
    if (status == kErrNotFound) {
        return kNoErr;
    }
    if (status != kNoErr) {
        return status;
    }
    switch (dupeAction) {
        case kDupActionReplace:
            *deleteMeRef = existing;
            *isReplacing = true;
            return kNoErr;
        case kDupActionRename:
            return GetUniqueName(destDir, destName);
        default:
            return kNoErr;
    }
}

OSErr GetUniqueName(const FSRef* destDir, HFSUniStr255* name) {
    if (destDir == nullptr || name == nullptr) {
        return kErrParam;
    }
    if (name->length + 2 > kMaxNameLength) {
        return kNoErr;  // no room for " n": the creation fails with kErrNameTaken
    }
    HFSUniStr255 candidate = *name;
    std::uint16_t insertAt = candidate.length;
    for (std::uint16_t i = candidate.length; i > 1; --i) {
        if (candidate.unicode[i - 1] == '.') {
            insertAt = static_cast<std::uint16_t>(i - 1);
            break;
        }
    }
    for (std::uint16_t i = candidate.length; i > insertAt; --i) {
        candidate.unicode[i + 1] = candidate.unicode[i - 1];
    }
    candidate.length = static_cast<std::uint16_t>(candidate.length + 2);
    candidate.unicode[insertAt] = ' ';
    OSErr status = kNoErr;
    for (UniChar digit = '1'; digit <= '9' && status == kNoErr; ++digit) {
        candidate.unicode[insertAt + 1] = digit;
        FSRef existing;
        status = FSMakeFSRefUnicode(destDir, candidate.length, candidate.unicode,
                                    kTextEncodingUnknown, &existing);
    }
    if (status == kErrNotFound) {
        *name = candidate;
        return kNoErr;
    }
    return status;  // 0 when all nine are taken
}

OSErr GetObjectName(const FSRef* object, HFSUniStr255* name, TextEncoding* encodingHint) {
    if (object == nullptr || name == nullptr) {
        return kErrParam;
    }
    FSCatalogInfo info{};
    const FSCatalogInfoBitmap which = encodingHint != nullptr ? kCatInfoTextEncoding : kCatInfoNone;
    const OSErr status = FSGetCatalogInfo(object, which, &info, name, nullptr, nullptr);
    if (status == kNoErr && encodingHint != nullptr) {
        *encodingHint = info.textEncodingHint;
    }
    return status;
}

OSErr FSGetVRefNum(const FSRef* object, FSVolumeRefNum* vRefNum) {
    if (object == nullptr || vRefNum == nullptr) {
        return kErrParam;
    }
    FSCatalogInfo info{};
    const OSErr status = FSGetCatalogInfo(object, kCatInfoVolume, &info, nullptr, nullptr, nullptr);
    if (status == kNoErr) {
        *vRefNum = info.volume;
    }
    return status;
}

OSErr FSGetVolParms(FSVolumeRefNum volRefNum, std::uint32_t bufferSize, VolParmsInfo* volParmsInfo,
                    std::uint32_t* actualInfoSize) {
    if (volParmsInfo == nullptr || bufferSize < sizeof(VolParmsInfo)) {
        return kErrParam;
    }
    return PBHGetVolParmsSync(volRefNum, volParmsInfo, actualInfoSize);
}

OSErr IsDropBox(const FSRef* source, bool* isDropBox) {
    if (source == nullptr || isDropBox == nullptr) {
        return kErrParam;
    }
    *isDropBox = false;
    FSCatalogInfo info{};
    FSSpec fsSpec{};
    OSErr status = FSGetCatalogInfo(source, kCatInfoNodeFlags | kCatInfoPermissions, &info, nullptr,
                                    &fsSpec, nullptr);
    if (status != kNoErr) {
        return status;
    }
    if ((info.nodeFlags & kNodeIsDirectory) == 0) {
        return kErrNotAFolder;
    }
    std::uint32_t accessRights = 0;
    status = PBHGetDirAccessSync(source, &accessRights);
    if (status == kNoErr) {
        *isDropBox = (accessRights & kUserRightsMask) == kUserWriteOnly;
        return kNoErr;
    }
    if (status == kErrParam) {
        *isDropBox = (info.permissions.mode & 7) == kDropBoxOthersMode;
        return kNoErr;
    }
    return status;
}

OSErr CheckForDestInsideSrc(const FSRef* source, const FSRef* destDir) {
    if (source == nullptr || destDir == nullptr) {
        return kErrParam;
    }
    FSRef current = *destDir;
    for (;;) {
        OSErr status = FSCompareFSRefs(&current, source);
        if (status == kNoErr) {
            return kErrDestInsideSource;
        }
        if (status != kErrDifferentObjects && status != kErrDifferentVolumes) {
            return status;
        }
        FSRef parent;
        status = FSGetCatalogInfo(&current, kCatInfoNone, nullptr, nullptr, nullptr, &parent);
        if (status != kNoErr) {
            return status;
        }
        if (std::strcmp(parent.path, current.path) == 0) {
            return kNoErr;  // the root is its own parent: not inside
        }
        current = parent;
    }
}
