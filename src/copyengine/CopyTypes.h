// Records shared by the object copy (ObjectCopy.h, FolderCopy.h) and the file
// and fork copy (FileCopy.h, ForkCopy.h): the per-operation context, the
// caller's filter and the duplicate actions.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The destination folder is the source folder or lies inside it.
constexpr OSErr kErrDestInsideSource = -1234;

// The source is a device node or a socket: a copy cannot make one that
// works, so it is refused rather than replaced by an empty file.
constexpr OSErr kErrSpecialObject = -1236;

// The source file changed its size while it was copied: it grew (more bytes
// came than it had when its copy began) or shrank (fewer).
constexpr OSErr kErrSourceGrew = -1237;
constexpr OSErr kErrSourceShrank = -1238;

// The dates that writing an object's contents or entries changes. They are
// written once, when the copy of the object is complete.
constexpr FSCatalogInfoBitmap kCopiedDates = kCatInfoContentMod | kCatInfoAccessDate;

// What a copy reads of each source object: the settable group without the
// creation date, which cannot be set here (reading it costs a look-up of the
// busy mark for every object).
constexpr FSCatalogInfoBitmap kCatInfoCopiedInfo = kCatInfoSettableInfo & ~kCatInfoCreateDate;

// What a new object is created with: the settable group without the dates
// that its contents will change anyway.
constexpr FSCatalogInfoBitmap kCatInfoCreateInfo = kCatInfoSettableInfo & ~kCopiedDates;

// What to do when the destination folder already holds the destination name.
enum : std::uint32_t {
    kDupActionStandard = 0,  // nothing; creating the new object fails (kErrNameTaken)
    kDupActionReplace = 1,   // build beside the old object, exchange the two, drop the old one
    kDupActionRename = 2,    // give the new object a unique name ("name 1.ext" ... "name 9.ext")
};

// Called once for every object copied, after its copy. Any status other than
// 0 ends the copy and becomes its result.
using CopyFilterProc = OSErr (*)(bool containerChanged, std::uint32_t currentLevel,
                                 OSErr currentOSErr, FSCatalogInfo* catalogInfo, const FSRef* ref,
                                 const FSSpec* fsSpec, const HFSUniStr255* name, void* yourDataPtr);

// One per copy operation; filled by the preflight.
struct CopyContext {
    void* copyBuffer;                // the one transfer buffer of the operation
    std::uint32_t bufferSize;        // a multiple of 512 in [1024, 2097152]
    bool isDropBox;                  // the destination folder is write-only for others
    bool isLocalDestination;         // the destination volume has no server address
    bool canUseServerCopy;           // never true on a local destination
    std::uint32_t dupeAction;        // kDupAction*
    bool ownedByRoot;                // every new object belongs to root (CopyOptions)
    bool unnamedRefused;             // the destination cannot make unnamed files
    class HardLinkTable* hardLinks;  // files with several names copied so far (may be null)
};

// How a copy treats what it makes, beyond what the source says.
struct CopyOptions {
    // For an installation that every user runs: each new object belongs to
    // root:root and has no set-user-ID or set-group-ID bit and no group or
    // other write bit, whoever owned the source; a source that is a link and
    // any FIFO in it are refused with kErrSpecialObject, since what root
    // installs for every user must be the files the user meant, not a link
    // to elsewhere or a pipe. Otherwise a copy keeps its source's owner,
    // group and mode.
    bool ownedByRoot;
};

// Whether catalogue information with this Finder information is a symbolic
// link's.
inline bool IsSymLink(const FinderInfo& finderInfo) {
    return finderInfo.fileType == kSymLinkFileType && finderInfo.fileCreator == kSymLinkCreator;
}

// Turns the source's permissions in info into those of the new object, as
// the context asks (nothing changes unless ownedByRoot).
inline void ApplyOwnerPolicy(const CopyContext& context, FSCatalogInfo* info) {
    if (context.ownedByRoot) {
        constexpr std::uint16_t kSetIdAndOthersWrite = 06000 | 0022;
        info->permissions.userID = 0;
        info->permissions.groupID = 0;
        info->permissions.mode &= static_cast<std::uint16_t>(~kSetIdAndOthersWrite);
    }
}

// One per copy operation: the caller's optional per-object callback.
struct CopyFilterSettings {
    FSCatalogInfoBitmap whichInfo;  // fields the callback wants for each new object
    CopyFilterProc filterProcPtr;   // may be null
    bool containerChanged;          // a folder changed while it was enumerated
    bool wantFSSpec;                // a filter is given and wants legacy file records
    bool wantName;                  // a filter is given and wants names
    void* filterData;               // handed to the callback unchanged
};
