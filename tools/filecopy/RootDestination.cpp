/*
 * Checks, before root writes anything, that the destination's name is one plain component and that
 * every folder from / down to the destination folder is a real, root-owned folder that group and
 * others cannot write. Only the last level may be absent, and then it is created root:root.
 */
#include "RootDestination.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr mode_t kGroupOtherWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kFolderMode = 0755;

// The components of an absolute path; false for "." or ".." among them.
bool SplitComponents(const std::string& path, std::vector<std::string>* parts) {
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t end = path.find('/', pos);
        const std::string part = path.substr(pos, end == std::string::npos ? end : end - pos);
        if (part == "." || part == "..") {
            return false;
        }
        if (!part.empty()) {
            parts->push_back(part);
        }
        if (end == std::string::npos) {
            break;
        }
        pos = end + 1;
    }
    return true;
}

}  // namespace

RootDestination::RootDestination(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

bool RootDestination::Prepare(std::string* error) const {
    if (!CheckName(error)) {
        return false;
    }
    std::vector<std::string> parts;
    if (folder_.empty() || folder_[0] != '/' || !SplitComponents(folder_, &parts)) {
        *error = folder_ + ": the destination folder must be an absolute path without . or ..";
        return false;
    }
    std::string path = "/";
    bool missing = false;
    // The root folder passes the same tests as the rest but may never be missing.
    if (!CheckFolder(path, false, &missing, error)) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // path starts as "/", so the first part joins without a separator: for /opt/zv the checks
        // run on /, /opt, then /opt/zv.
        path += (path.size() > 1 ? "/" : "") + parts[i];
        const bool last = i + 1 == parts.size();
        if (!CheckFolder(path, last, &missing, error)) {
            return false;
        }
    }
    // Only the last level can have set missing, since earlier levels pass mayBeMissing false and
    // an absent one ends the walk with an error.
    return !missing || CreateFolder(path, error);
}

bool RootDestination::CheckName(std::string* error) const {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        *error = "\"" + name_ + "\": the destination's last component must be one plain name";
        return false;
    }
    return true;
}

bool RootDestination::CheckFolder(const std::string& path, bool mayBeMissing, bool* missing,
                                  std::string* error) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT && mayBeMissing) {
            *missing = true;
            return true;
        }
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // lstat describes a link itself, so a link is refused as a link even when it points at a good
    // folder; the order of tests decides which reason is given.
    if (S_ISLNK(st.st_mode)) {
        *error = path + ": is a link";
    } else if (!S_ISDIR(st.st_mode)) {
        *error = path + ": is not a folder";
    } else if (st.st_uid != 0) {
        *error = path + ": is not owned by root";
    } else if ((st.st_mode & kGroupOtherWrite) != 0) {
        *error = path + ": is writable by group or others";
    } else {
        return true;
    }
    return false;
}

bool RootDestination::CreateFolder(const std::string& path, std::string* error) {
    // Made 0700 first, so the folder stays closed while it still has the inherited group; chmod
    // then sets exactly 0755 whatever the umask did to mkdir.
    if (mkdir(path.c_str(), 0700) != 0) {
        *error = path + ": cannot create the folder: " + std::strerror(errno);
        return false;
    }
    // Root's own, whatever group the parent hands down; then open to read.
    if (lchown(path.c_str(), 0, 0) != 0 || chmod(path.c_str(), kFolderMode) != 0) {
        *error = path + ": cannot make the folder root's: " + std::strerror(errno);
        // A folder that could not be made root's is removed, so a later run finds it missing
        // rather than refusing it.
        rmdir(path.c_str());
        return false;
    }
    return true;
}
