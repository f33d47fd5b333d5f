// Files inside one folder tree, reached without blocking and never through a
// link that leads out of the tree: what the bundle file reader and the bundle
// manifest stand on. Errors are errno values (0: done).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv_platform {

// What an open file is.
struct BeneathFileFacts {
    bool regular = false;
    std::uint64_t size = 0;
    unsigned mode = 0;  // permission bits (07777)
};

// Opens root/relative for reading with O_NONBLOCK (a FIFO never waits for a
// writer) and O_NOCTTY. Links are followed only while they stay inside root
// (an absolute link or ".." out of it fails with EXDEV). Answers the
// descriptor, or -1 with *error set. facts receive what fstat says.
int OpenBeneath(const std::string& root, const std::string& relative, BeneathFileFacts* facts,
                int* error);

// read(2) that retries on EINTR; the count read, 0 at the end, -1 on error.
long ReadSome(int fd, void* buffer, std::size_t size);
void CloseFile(int fd);

// One object of a tree as lstat sees it.
struct BeneathEntry {
    enum class Type { File, Folder, Link, Other };
    std::string path;  // relative to the root, "/" between components
    Type type = Type::Other;
    std::uint64_t size = 0;
    unsigned mode = 0;       // permission bits
    std::string linkTarget;  // for links
};

// Every object below root (root itself excluded), folders before what they
// hold, names in byte order. Links are listed, never followed. 0 or errno.
int ListBeneath(const std::string& root, std::vector<BeneathEntry>* entries);

// Creates path (it must not exist) with mode and writes bytes; nothing is
// left on failure. 0 or errno.
int WriteNewFile(const std::string& path, const std::string& bytes, unsigned mode);

}  // namespace zv_platform
