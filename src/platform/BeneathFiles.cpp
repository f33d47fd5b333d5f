/*
 * Opens and lists files under a root folder, asking the kernel to resolve every path only beneath
 * a descriptor of that root, and creates new files. OpenBeneath returns an open descriptor with
 * its facts; the caller reads it with ReadSome and releases it with CloseFile. ListBeneath walks
 * the whole tree into one flat list. WriteNewFile stands apart and only creates a file that did
 * not exist.
 */
#include "platform/BeneathFiles.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace zv_platform {

namespace {

constexpr long kSysOpenat2 = 437;

// openat2 with RESOLVE_BENEATH; where the kernel lacks it, an open that
// follows no link at all (stricter, never looser).
int OpenAtBeneath(int dirFd, const char* relative, int flags) {
    // RESOLVE_BENEATH makes the kernel refuse absolute paths and any step, through dot-dot or a
    // link, that leaves dirFd; RESOLVE_NO_MAGICLINKS refuses proc-style magic links.
    struct open_how how {};
    how.flags = static_cast<unsigned>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = syscall(kSysOpenat2, dirFd, relative, &how, sizeof how);
        if (fd >= 0) {
            return static_cast<int>(fd);
        }
        // An interrupted call, or one the kernel asks to retry, is simply repeated; only ENOSYS
        // switches to plain openat.
        if (errno == EINTR || errno == EAGAIN) {
            continue;
        }
        if (errno != ENOSYS) {
            return -1;
        }
        return openat(dirFd, relative, flags | O_NOFOLLOW);
    }
}

int ListFolder(int rootFd, const std::string& prefix, std::vector<BeneathEntry>* entries) {
    // fdopendir takes over the descriptor and closedir closes it, so the root is duplicated to
    // keep rootFd open for the caller and for deeper calls.
    const int fd = prefix.empty() ? dup(rootFd)
                                  : OpenAtBeneath(rootFd, prefix.c_str(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        return error;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    // Sorting gives the same entry order on every run, whatever order readdir returns.
    std::sort(names.begin(), names.end());
    int error = 0;
    for (const std::string& name : names) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target; the first failure
        // ends the listing with that error.
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            break;
        }
        BeneathEntry item;
        item.path = prefix.empty() ? name : prefix + "/" + name;
        item.size = static_cast<std::uint64_t>(st.st_size);
        item.mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            item.type = BeneathEntry::Type::File;
        } else if (S_ISDIR(st.st_mode)) {
            item.type = BeneathEntry::Type::Folder;
        } else if (S_ISLNK(st.st_mode)) {
            item.type = BeneathEntry::Type::Link;
            // Targets longer than 4096 bytes come back cut to that length; a failed read leaves an
            // empty target.
            std::string target(4096, '\0');
            const ssize_t n = readlinkat(dirfd(dir), name.c_str(), target.data(), target.size());
            target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            item.linkTarget = target;
        }
        const bool folder = item.type == BeneathEntry::Type::Folder;
        // A folder is added before its contents, so the list is in pre-order; on an error the
        // entries already added stay in the list.
        entries->push_back(item);
        if (folder) {
            error = ListFolder(rootFd, item.path, entries);
            if (error != 0) {
                break;
            }
        }
    }
    closedir(dir);
    return error;
}

}  // namespace

int OpenBeneath(const std::string& root, const std::string& relative, BeneathFileFacts* facts,
                int* error) {
    // Opening the root is not limited; only the relative part is resolved beneath it.
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        *error = errno;
        return -1;
    }
    // O_NONBLOCK keeps opening a FIFO from hanging, and O_NOCTTY keeps a terminal from becoming
    // the controlling terminal.
    const int fd =
        OpenAtBeneath(rootFd, relative.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    *error = fd < 0 ? errno : 0;
    // The root descriptor is no longer needed once the file is open; on success error becomes 0,
    // and facts is filled only on success.
    close(rootFd);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    facts->regular = S_ISREG(st.st_mode);
    facts->size = static_cast<std::uint64_t>(st.st_size);
    facts->mode = st.st_mode & 07777;
    return fd;
}

long ReadSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        // Only EINTR is retried; 0 means end of file and -1 leaves errno set.
        if (n >= 0 || errno != EINTR) {
            return static_cast<long>(n);
        }
    }
}

void CloseFile(int fd) {
    // A negative value, such as the -1 from a failed OpenBeneath, is ignored.
    if (fd >= 0) {
        close(fd);
    }
}

int ListBeneath(const std::string& root, std::vector<BeneathEntry>* entries) {
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return errno;
    }
    const int error = ListFolder(rootFd, std::string(), entries);
    close(rootFd);
    return error;
}

int WriteNewFile(const std::string& path, const std::string& bytes, unsigned mode) {
    // O_EXCL fails with EEXIST when anything, a link included, already has the name.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return errno;
    }
    // fchmod sets the exact bits, since open's mode is reduced by the umask.
    int error = fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as EIO, so the loop cannot spin without progress.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    // Because of O_EXCL the file was made by this call, so removing it on error removes no earlier
    // file.
    if (error != 0) {
        unlink(path.c_str());
    }
    return error;
}

}  // namespace zv_platform
