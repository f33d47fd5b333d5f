#include "platform/KeptFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/OpenNoSymlinks.h"
#include "platform/internal.h"

using namespace zv_platform_detail;

// The kept folders of this thread, innermost first. A plain pointer: it
// needs no destruction, so calls made while the thread ends still find it.
struct KeptFolderRegistry {
    static KeptFolder*& Innermost() {
        thread_local KeptFolder* innermost = nullptr;
        return innermost;
    }

    static ObjectAt Find(const char* path) {
        const KeptFolder* kept = Innermost();
        if (kept == nullptr) {
            return ObjectAt{AT_FDCWD, path, path};
        }
        // The folder part of path must be a kept folder's path, and the name
        // after it an object's own.
        const char* slash = std::strrchr(path, '/');
        if (slash == nullptr) {
            return ObjectAt{AT_FDCWD, path, path};
        }
        const char* name = slash + 1;
        const auto length = static_cast<std::size_t>(slash - path);
        if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            return ObjectAt{AT_FDCWD, path, path};
        }
        for (; kept != nullptr; kept = kept->m_pOuter) {
            if (kept->m_nLength == length && std::memcmp(path, kept->m_path, length) == 0) {
                return ObjectAt{kept->m_nFd, name, path};
            }
        }
        return ObjectAt{AT_FDCWD, path, path};
    }
};

namespace zv_platform_detail {

ObjectAt PlaceOf(const char* path) {
    return KeptFolderRegistry::Find(path);
}

}  // namespace zv_platform_detail

KeptFolder::KeptFolder(const FSRef* folder)
    : m_nFd(-1), m_device(0), m_inode(0), m_nLength(0), m_pOuter(nullptr), m_path{} {
    if (folder == nullptr || folder->path[0] != '/' ||
        std::memchr(folder->path, '\0', sizeof folder->path) == nullptr) {
        return;
    }
    m_nLength = std::strlen(folder->path);
    if (m_nLength < 2 || folder->path[m_nLength - 1] == '/') {
        return;  // the root, or a path that is not a reference's
    }
    std::memcpy(m_path, folder->path, m_nLength + 1);
    const ObjectAt at = PlaceOf(m_path);
    const int fd = OpenNoSymlinks(at.dirFd, at.name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        return;
    }
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    m_nFd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_pOuter = KeptFolderRegistry::Innermost();
    KeptFolderRegistry::Innermost() = this;
}

KeptFolder::~KeptFolder() {
    if (m_nFd < 0) {
        return;
    }
    // Kept folders end in the reverse order of their making; one that does
    // not is taken out of the list wherever it is.
    KeptFolder** link = &KeptFolderRegistry::Innermost();
    while (*link != nullptr && *link != this) {
        link = &(*link)->m_pOuter;
    }
    if (*link == this) {
        *link = m_pOuter;
    }
    close(m_nFd);
}

OSErr KeptFolder::StillInPlace() const {
    if (m_nFd < 0) {
        return kNoErr;
    }
    // Without O_NOFOLLOW a link at the folder's own name fails as a link on
    // the way does (with O_PATH it would be opened itself, and found no folder).
    const int fd = OpenNoSymlinks(AT_FDCWD, m_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return StatusFromErrno(errno);
    }
    struct stat st;
    const bool same = fstat(fd, &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
    close(fd);
    return same ? kNoErr : kErrNotFound;
}
