// A file held open for reading at given offsets (pread), so that one open
// serves every read and several threads may read it at once: no shared file
// position, no path looked up again.
//
//   ReadOnlyFile f;
//   if (f.Open("/tmp/a.zpk") == kNoErr && f.Read(buf, 28, 0)) ...
//
// Sizes and offsets are 64-bit; a file of 4 GiB or more is sized exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the regular file at path (the caller chose it: links in the path
    // are followed) and takes its size. Answers 0, kErrNotFound,
    // kErrAccessDenied, kErrNotAFile for a folder or anything not a regular
    // file, or the status of the failing call. Whatever was open is closed
    // first.
    OSErr Open(const char* path);
    // Opens a descriptor of its own on the very file that other holds open
    // (not the file now at other's path) and takes other's size. Answers 0,
    // or kErrParam when other is not open.
    OSErr OpenSame(const ReadOnlyFile& other);
    void Close();

    bool IsOpen() const { return m_nFd >= 0; }
    // Size of the file when it was opened (0 when not open).
    std::uint64_t Size() const { return m_nSize; }
    // Reads exactly size bytes at offset into buffer: false when the file is
    // not open, the range reaches past Size(), or the file holds fewer bytes
    // (it was cut since). Safe to call from several threads at once.
    bool Read(void* buffer, std::size_t size, std::uint64_t offset) const;

  private:
    int m_nFd = -1;
    std::uint64_t m_nSize = 0;
};
