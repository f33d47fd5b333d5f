// A folder held open for the calls that work on the objects inside it.
//
// While a KeptFolder lives, every platform call of the thread that made it
// reaches an object directly inside that folder through the folder's open
// descriptor, by the object's own name, instead of walking the object's
// absolute path from the root each time. Two descriptors of files in it are
// kept as well: a new file's creation descriptor until its information is
// set, which then goes through it (when the name still holds that file), and
// the descriptor of the file whose data was read last, for the calls on its
// other forks, which then describe that file (CreatedFileSlot, ReadFileSlot).
// References, the paths that calls report and the statuses stay what they
// are: only the walks go.
//
// The descriptor is opened without following a link anywhere on the folder's
// path, and lookups through it never follow a link at the object's name. So
// if the folder is replaced by a link while it is kept, nothing is ever read
// or written through that link: the calls go on in the folder that was
// opened. StillInPlace tells afterwards whether the folder's path still leads
// there; a caller that must not accept work done in a folder that has been
// moved away or replaced asks it once at the end and fails when it answers a
// status.
//
// A folder that cannot be opened is simply not kept: the calls then walk the
// path as they otherwise do. Make and destroy a KeptFolder on one thread; kept
// folders may nest (the innermost one that holds an object serves it).
//
//   KeptFolder kept(&folder);
//   ... FSCreateFileUnicode(&folder, ...), FSOpenFork(&child, ...) ...
//   OSErr status = kept.StillInPlace();
#pragma once

#include <sys/types.h>

#include "platform/types.h"

class KeptFolder {
  public:
    // Opens the folder of the reference and keeps it for this thread's calls.
    explicit KeptFolder(const FSRef* folder);
    ~KeptFolder();
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;

    // Whether calls go through the kept folder (false when it could not be
    // opened).
    bool IsKept() const { return m_nFd >= 0; }

    // 0 when the folder's path still leads, with no link on the way, to the
    // folder kept (or when nothing is kept); otherwise the status that a call
    // walking the path gets now: kErrParam for a link on the way, kErrNotFound when nothing
    // is there or another object has taken the folder's place, kErrNotAFolder when a
    // component is no folder.
    OSErr StillInPlace() const;

  private:
    friend struct KeptFolderRegistry;

    int m_nFd;
    dev_t m_device;
    ino_t m_inode;
    std::size_t m_nLength;  // of m_path, without the NUL
    KeptFolder* m_pOuter;   // the kept folder made before this one on this thread
    char m_path[sizeof(FSRef::path)];
};
