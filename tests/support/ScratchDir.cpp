#include "support/ScratchDir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace zvtest {

namespace {

// Clears the immutable flag where one is set; quietly does nothing where the
// file system or our rights do not allow it.
void Unlock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
}

// Makes a folder readable, writable and searchable by its owner, so that
// remove_all can empty it.
void OpenUp(const std::string& folder) {
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    }
}

void PrepareForRemoval(const std::string& root) {
    Unlock(root);
    OpenUp(root);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_symlink(ec)) {
            continue;
        }
        Unlock(it->path().string());
        OpenUp(it->path().string());
    }
}

}  // namespace

ScratchDir::ScratchDir(const std::string& label) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::string pattern = (ec ? fs::path("/tmp") : base) / ("zv-" + label + "-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder like " + pattern);
    }
    path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
    PrepareForRemoval(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace zvtest
