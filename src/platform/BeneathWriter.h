// Writes files strictly beneath one folder, for extracting untrusted archives.
// An object serves one thread at a time; it holds the folder open (and the
// last sub-folder written to) from construction to destruction.
//
// The folder is opened once; every folder and file below it is then made and
// opened relative to that handle, one path component at a time, and no
// symbolic link is ever followed on the way (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, or openat with O_NOFOLLOW where openat2 is missing).
// Checking path strings alone is not enough: a link already inside the folder
// could lead out of it; here it makes the write fail instead.
//
//   BeneathWriter w("/tmp/out");
//   if (w.OpenStatus() == kNoErr) w.WriteFile("Foo/Sub/a.txt", data, n, true);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

class BeneathWriter {
  public:
    // Opens the folder at folderPath; the caller chose it, so a link in that
    // path itself is followed. An empty path means the current folder.
    // With createMissing, a missing folder is made first, with any missing
    // parents (modes from the umask).
    explicit BeneathWriter(const char* folderPath, bool createMissing = false);
    ~BeneathWriter();
    BeneathWriter(const BeneathWriter&) = delete;
    BeneathWriter& operator=(const BeneathWriter&) = delete;

    // Status of opening the folder: 0, kErrNotFound when it is missing,
    // kErrNotAFolder when it is not a folder, kErrAccessDenied when it may not
    // be opened.
    OSErr OpenStatus() const { return m_nOpenStatus; }

    // Writes size bytes at data as the file relPath below the folder.
    // relPath: components separated by "/"; empty and "." components are
    // skipped. With createDirs, missing folders on the way are made (modes
    // from the umask); without it they must exist. An existing file of that
    // name is replaced by a new one (so a hard link to it elsewhere is left
    // alone), ending exactly size bytes long. Answers:
    //   0                 written
    //   kErrBadName       relPath names no file, holds a ".." component or a
    //                     component longer than 255 bytes
    //   kErrAccessDenied  a symbolic link lies on the way or at the file's name
    //   kErrNotAFolder    a component on the way is not a folder
    //   kErrNotAFile      a folder stands at the file's name
    //   kErrNotFound      a folder on the way is missing and createDirs is false
    //   other             the status of the failing step (kErrDiskFull,
    //                     kErrIO, ...); a file that could not be written whole
    //                     is removed again
    OSErr WriteFile(const char* relPath, const void* data, std::size_t size, bool createDirs);

    // As above, then applies through the open file, as FSSetCatalogInfo would
    // by path: kCatInfoPermissions sets mode & 07777, then owner and group
    // where they differ and we have the right (skipped silently otherwise);
    // kCatInfoContentMod and kCatInfoAccessDate set mtime and atime (an
    // all-zero date leaves that time alone); the other bits are ignored.
    // Failures to apply are not reported: the file's bytes are what counts.
    OSErr WriteFile(const char* relPath, const void* data, std::size_t size, bool createDirs,
                    FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info);

    // Where a file's content goes, block by block.
    class Sink {
      public:
        virtual ~Sink() = default;
        // Writes the block; answers 0 or the write's status.
        virtual OSErr Write(const void* data, std::size_t size) = 0;
    };
    // A file's content, produced block by block, so that a large file need
    // not be held in memory whole.
    class Content {
      public:
        virtual ~Content() = default;
        // Hands every block to sink in order; answers 0, or the status that
        // stopped it (a failure of the content itself or of the sink).
        virtual OSErr WriteTo(Sink& sink) = 0;
    };
    // As the buffer form, with the bytes from content. When content fails
    // the file is removed again and its status answered.
    OSErr WriteFile(const char* relPath, Content& content, bool createDirs,
                    FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info);

    // Why the last write failed, in words ("permission denied", "no space
    // left on device", "is a link, or a link is on the way", ...); empty
    // after a write that succeeded.
    std::string FailureText() const;

  private:
    OSErr Write(const char* relPath, Content& content, bool createDirs,
                FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info);
    // The folder that holds the file named by parts (all but the last
    // component), reached or made beneath the folder; dir is borrowed.
    OSErr FindFolder(const std::vector<std::string>& parts, bool createDirs, int& dir);

    int m_nFolderFd;
    OSErr m_nOpenStatus;
    int m_nOpenErrno;          // errno of a failed open of the folder
    int m_nLastDirFd;          // the last folder reached, kept for the next file
    std::string m_lastDirKey;  // its components, each followed by "/"
    int m_nLastError;          // errno behind the last write's failure, 0 after a success
};
