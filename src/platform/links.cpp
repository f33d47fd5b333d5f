// Links: a regular file that holds a path becomes a link to it.
#include "platform/links.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace zv_platform_detail {

namespace {

// Reads the whole data of a regular file that is to become a link's target.
OSErr ReadLinkTarget(const ObjectAt& at, std::string* target) {
    int fd = openat(at.dirFd, at.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return StatusFromErrno(errno);
    }
    char buffer[PATH_MAX + 1];
    std::size_t total = 0;
    OSErr err = kNoErr;
    for (;;) {
        ssize_t n = read(fd, buffer + total, sizeof buffer - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            err = StatusFromErrno(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
        if (total == sizeof buffer) {
            err = kErrParam;
            break;
        }
    }
    close(fd);
    if (err == kNoErr &&
        (total == 0 || total >= PATH_MAX || std::memchr(buffer, '\0', total) != nullptr)) {
        err = kErrParam;
    }
    if (err == kNoErr) {
        target->assign(buffer, total);
    }
    return err;
}

}  // namespace

// Replaces the regular file at the place by a link to its own contents. The
// link is made beside it under a temporary name (in the kept folder, or by
// path) and renamed over it.
OSErr ConvertToSymLink(const ObjectAt& at) {
    std::string target;
    OSErr err = ReadLinkTarget(at, &target);
    if (err != kNoErr) {
        return err;
    }
    const std::string parent = ParentPath(at.path);
    const std::string folder = at.dirFd == AT_FDCWD ? parent + "/" : std::string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            ".zv-link-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (parent.size() + 1 + name.size() > kPathMaxLen) {
            return kErrBadName;
        }
        const std::string temp = folder + name;
        if (symlinkat(target.c_str(), at.dirFd, temp.c_str()) == 0) {
            if (renameat(at.dirFd, temp.c_str(), at.dirFd, at.name) != 0) {
                err = StatusFromErrno(errno);
                unlinkat(at.dirFd, temp.c_str(), 0);
                return err;
            }
            return kNoErr;
        }
        if (errno != EEXIST) {
            return StatusFromErrno(errno);
        }
    }
    return kErrNameTaken;
}

}  // namespace zv_platform_detail
