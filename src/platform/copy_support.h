// What a copy of a file needs beyond forks and catalogue information: the
// kernel's own copy of data between two open data forks (holes left as
// holes), files written unnamed in their folder and linked under their name
// once complete, hard links, and the access control lists of an object.
//
// Every call answers an OSErr as files.h describes and can be made to fail by
// FaultInjection under the PlatformOp of its own name.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Copies requestCount bytes at offset of the source data fork to the same
// offset of the destination data fork, inside the kernel (copy_file_range);
// neither fork's position moves. actualCount receives the bytes copied; when
// the source ends first, kErrEOF with the bytes that were there. The piece is
// a read and a write: a fault armed for FSReadFork or FSWriteFork fails it as
// well. kErrUnimplemented, with nothing copied, where the kernel cannot copy
// between the two (an attribute fork or a link's text, a special file, file
// systems that do not allow it, an old kernel): copy through a buffer then.
OSErr FSCopyForkPiece(FSIORefNum sourceFork, FSIORefNum destFork, std::int64_t offset,
                      std::uint64_t requestCount, std::uint64_t* actualCount);

// The first range of data at or after offset in an open data fork:
// [dataStart, dataEnd); the bytes between offset and dataStart are a hole
// (they read as zero and take no room on disk). kErrEOF when only a hole is
// left. A file system that does not tell holes reports everything as data.
// kErrUnimplemented for a fork that is not the data of a regular file.
OSErr FSFindForkData(FSIORefNum fork, std::int64_t offset, std::int64_t* dataStart,
                     std::int64_t* dataEnd);

// Creates an empty regular file without a name in parentRef (O_TMPFILE) and
// opens its data fork for reading and writing (close it with FSCloseFork).
// Nobody can see the file until FSLinkUnnamedFile gives it a name; closed
// without one, or when the process ends, it is gone. kErrUnimplemented where
// the file system cannot make one (nothing is made then).
OSErr FSCreateUnnamedFile(const FSRef* parentRef, FSIORefNum* dataFork);

// Sets the value of an attribute fork of the unnamed file whose data fork is
// open (created when missing, replaced when there).
OSErr FSWriteUnnamedFork(FSIORefNum dataFork, UniCharCount forkNameLength, const UniChar* forkName,
                         const void* bytes, std::uint32_t size);

// Applies the settable catalogue fields of whichInfo as FSSetCatalogInfo does
// to the unnamed file whose data fork is open; the lock is left out (it is
// set once the file has its name).
OSErr FSSetUnnamedFileInfo(FSIORefNum dataFork, FSCatalogInfoBitmap whichInfo,
                           const FSCatalogInfo* catalogInfo);

// Gives the unnamed file whose data fork is open the name name in parentRef,
// complete as it is, in one step. kErrNameTaken when the name is taken
// (nothing is replaced). newRef (optional) receives the named file.
OSErr FSLinkUnnamedFile(FSIORefNum dataFork, const FSRef* parentRef, UniCharCount nameLength,
                        const UniChar* name, FSRef* newRef);

// Makes name in parentRef one more name of the file existing (a hard link).
// kErrNameTaken when the name is taken; the status of link() otherwise (a
// folder, another volume). newRef (optional) receives the new name.
OSErr FSMakeHardLink(const FSRef* existing, const FSRef* parentRef, UniCharCount nameLength,
                     const UniChar* name, FSRef* newRef);

// Gives dest the access control lists of source: the access list, and for
// folders (isFolder) the default list new objects inside inherit. dest is the object at
// destRef, or, when destDataFork is not 0, the file whose data fork that is.
// Lists the source lacks are left alone on dest; a source on a file system
// without lists has none.
OSErr FSCopyAccessLists(const FSRef* source, bool isFolder, const FSRef* destRef,
                        FSIORefNum destDataFork);
