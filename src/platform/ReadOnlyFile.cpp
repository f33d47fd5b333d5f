#include "platform/ReadOnlyFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/internal.h"

namespace {

// Takes the size of the regular file open on fd; kErrNotAFile otherwise.
OSErr SizeOfOpen(int fd, std::uint64_t& size) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return zv_platform_detail::StatusFromErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return kErrNotAFile;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return kNoErr;
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

void ReadOnlyFile::Close() {
    if (m_nFd >= 0) {
        close(m_nFd);
    }
    m_nFd = -1;
    m_nSize = 0;
}

OSErr ReadOnlyFile::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') {
        return kErrParam;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return zv_platform_detail::StatusFromErrno(errno);
    }
    std::uint64_t size = 0;
    const OSErr err = SizeOfOpen(fd, size);
    if (err != kNoErr) {
        close(fd);
        return err;
    }
    m_nFd = fd;
    m_nSize = size;
    return kNoErr;
}

OSErr ReadOnlyFile::OpenSame(const ReadOnlyFile& other) {
    Close();
    if (!other.IsOpen()) {
        return kErrParam;
    }
    // The descriptor's entry under /proc opens the file it holds, whatever
    // has been renamed or replaced at its path since; a descriptor of its
    // own has its own read-ahead state in the kernel.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", other.m_nFd);
    int fd = open(link, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fd = fcntl(other.m_nFd, F_DUPFD_CLOEXEC, 0);  // no /proc: share the description
    }
    if (fd < 0) {
        return zv_platform_detail::StatusFromErrno(errno);
    }
    m_nFd = fd;
    m_nSize = other.m_nSize;
    return kNoErr;
}

bool ReadOnlyFile::Read(void* buffer, std::size_t size, std::uint64_t offset) const {
    if (m_nFd < 0 || offset > m_nSize || size > m_nSize - offset) {
        return false;
    }
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(m_nFd, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}
