/*
 * Opens by path through openat2 with RESOLVE_NO_SYMLINKS, retrying while the kernel asks for a
 * retry, and falls back to plain openat only when the kernel lacks the call; the path-only
 * overload is the AT_FDCWD case.
 */
#include "platform/OpenNoSymlinks.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv_platform_detail {

int OpenNoSymlinks(const char* path, int flags, unsigned mode) {
    return OpenNoSymlinks(AT_FDCWD, path, flags, mode);
}

int OpenNoSymlinks(int dirFd, const char* path, int flags, unsigned mode) {
    constexpr long kSysOpenat2 = 437;  // the same number on every architecture
    struct open_how how {};
    how.flags = static_cast<unsigned>(flags);
    // openat2 refuses a nonzero mode without O_CREAT, so mode is passed only when the open may
    // create a file.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    for (;;) {
        long fd = syscall(kSysOpenat2, dirFd, path, &how, sizeof how);
        if (fd >= 0) {
            return static_cast<int>(fd);
        }
        if (errno == EINTR || errno == EAGAIN) {
            continue;  // openat2 may ask for a retry while a rename races it
        }
        // Any other failure, including ELOOP for a link on the way, ends the open with errno as
        // the kernel set it.
        if (errno != ENOSYS) {
            return -1;
        }
        return openat(dirFd, path, flags, static_cast<mode_t>(mode));
    }
}

}  // namespace zv_platform_detail
