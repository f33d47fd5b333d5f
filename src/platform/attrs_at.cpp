// Extended attribute calls through a file's descriptor or relative to a kept
// folder: the kernel's *xattrat calls where it has them, the path calls
// elsewhere.
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/internal.h"

namespace zv_platform_detail {

namespace {

// The same numbers on every architecture.
constexpr long kSysSetxattrat = 463;
constexpr long kSysGetxattrat = 464;
constexpr long kSysListxattrat = 465;
constexpr long kSysRemovexattrat = 466;

// The value argument of setxattrat and getxattrat.
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

std::atomic<bool> g_haveXattrAt{true};

// Whether the relative call can be tried for at; a kernel without it is
// remembered after its first refusal.
bool UseRelative(const ObjectAt& at) {
    return at.dirFd != AT_FDCWD && g_haveXattrAt.load(std::memory_order_relaxed);
}

// A relative call's result; false when the kernel lacks the call.
bool Answered(long result) {
    if (result < 0 && errno == ENOSYS) {
        g_haveXattrAt.store(false, std::memory_order_relaxed);
        return false;
    }
    return true;
}

}  // namespace

ssize_t GetAttrAt(const ObjectAt& at, const char* attr, void* value, std::size_t size) {
    if (at.fileFd >= 0) {
        return fgetxattr(at.fileFd, attr, value, size);
    }
    if (UseRelative(at)) {
        XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size),
                       0};
        const long n = syscall(kSysGetxattrat, at.dirFd, at.name, AT_SYMLINK_NOFOLLOW, attr, &args,
                               sizeof args);
        if (Answered(n)) {
            return n;
        }
    }
    return lgetxattr(at.path, attr, value, size);
}

ssize_t ListAttrsAt(const ObjectAt& at, char* list, std::size_t size) {
    if (at.fileFd >= 0) {
        return flistxattr(at.fileFd, list, size);
    }
    if (UseRelative(at)) {
        const long n = syscall(kSysListxattrat, at.dirFd, at.name, AT_SYMLINK_NOFOLLOW, list, size);
        if (Answered(n)) {
            return n;
        }
    }
    return llistxattr(at.path, list, size);
}

int SetAttrAt(const ObjectAt& at, const char* attr, const void* value, std::size_t size,
              int flags) {
    if (at.fileFd >= 0) {
        return fsetxattr(at.fileFd, attr, value, size, flags);
    }
    if (UseRelative(at)) {
        XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size),
                       static_cast<std::uint32_t>(flags)};
        const long rc = syscall(kSysSetxattrat, at.dirFd, at.name, AT_SYMLINK_NOFOLLOW, attr, &args,
                                sizeof args);
        if (Answered(rc)) {
            return static_cast<int>(rc);
        }
    }
    return lsetxattr(at.path, attr, value, size, flags);
}

int RemoveAttrAt(const ObjectAt& at, const char* attr) {
    if (at.fileFd >= 0) {
        return fremovexattr(at.fileFd, attr);
    }
    if (UseRelative(at)) {
        const long rc = syscall(kSysRemovexattrat, at.dirFd, at.name, AT_SYMLINK_NOFOLLOW, attr);
        if (Answered(rc)) {
            return static_cast<int>(rc);
        }
    }
    return lremovexattr(at.path, attr);
}

}  // namespace zv_platform_detail
