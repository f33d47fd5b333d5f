/*
 * Builds a two-level stage beside the destination, has a forked child take the user's identity,
 * check the walk to the source and run the caller's copy into the inner folder, then lets root
 * measure and remove that copy. Fill sets the order: Make, fork, BecomeUser, WalkProblem, then the
 * copy. The parent only waits and hands on the child's exit status. Copy and BytesToWrite refer to
 * the inner folder that Make names, and the destructor removes the whole outer folder.
 */
#include "UserStage.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "copyengine/CopyToolStatus.h"
#include "copyengine/TreeDelete.h"
#include "platform/files.h"

namespace {

constexpr std::uint64_t kBlock = 4096;

// 32 lower-case hex digits from the system's random source; empty when it
// cannot be read.
std::string RandomName() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    // Each of the 16 bytes gives two digits, high nibble first, making the 32-character inner name
    // that others must know to reach it through the 0711 outer folder.
    for (const unsigned char byte : bytes) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

// The components of an absolute path.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The test is <= so the text after the last slash is taken too; empty parts are skipped, and
    // "." or ".." are kept for WalkProblem to refuse.
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        end = end == std::string::npos ? path.size() : end;
        if (end > pos) {
            parts.push_back(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

// Owns one descriptor; Release hands it out, and Reset closes the held one first, which lets
// WalkProblem step its folder down a level without leaking descriptors.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// Global because nftw's callback has no place for caller data; BytesToWrite clears it before each
// walk.
std::uint64_t g_walkBytes = 0;

int CountEntry(const char*, const struct stat* st, int, struct FTW*) {
    const std::uint64_t size =
        S_ISREG(st->st_mode) || S_ISLNK(st->st_mode) ? static_cast<std::uint64_t>(st->st_size) : 0;
    // Rounds the size up to whole blocks and adds one block for the entry: a 5000-byte file counts
    // 8192 + 4096 = 12288, and a folder counts 4096.
    g_walkBytes += (size + kBlock - 1) / kBlock * kBlock + kBlock;
    return 0;
}

}  // namespace

UserStage::UserStage(uid_t user, std::string destFolder, std::string name)
    : user_(user), outer_(std::move(destFolder) + "/.zv-stage-" + name), name_(std::move(name)) {}

UserStage::~UserStage() {
    Remove();
}

void UserStage::Remove() const {
    FSRef ref;
    if (FSPathMakeRef(outer_.c_str(), &ref, nullptr) == kNoErr) {
        (void)FSDeleteObjects(&ref);
    }
}

bool UserStage::Make(std::string* error) {
    // What an interrupted run left: only root writes in the destination's
    // folder, so it is root's own leftover.
    struct stat st;
    if (lstat(outer_.c_str(), &st) == 0) {
        Remove();
    }
    const std::string random = RandomName();
    if (random.empty()) {
        *error = "cannot read the system's random source for the stage's name";
        return false;
    }
    // The outer folder is root's with 0711: other users can pass through it but not list it, so
    // the inner one is reachable only by its random name.
    if (mkdir(outer_.c_str(), 0700) != 0 || lchown(outer_.c_str(), 0, 0) != 0 ||
        chmod(outer_.c_str(), 0711) != 0) {
        *error = outer_ + ": cannot make the stage: " + std::strerror(errno);
        return false;
    }
    const passwd* entry = getpwuid(user_);
    // Without a passwd entry the user id stands in as the group, as in BecomeUser, so the inner
    // folder's group matches the child's.
    const gid_t group = entry != nullptr ? entry->pw_gid : static_cast<gid_t>(user_);
    inner_ = outer_ + "/" + random;
    if (mkdir(inner_.c_str(), 0700) != 0 || lchown(inner_.c_str(), user_, group) != 0) {
        *error = inner_ + ": cannot make the stage: " + std::strerror(errno);
        return false;
    }
    return true;
}

// In the child: the user's identity for everything from here on, and no way
// for the user's other processes to look into this one.
bool UserStage::BecomeUser(std::string* error) const {
    // Cleared before any id changes, so the user's other processes cannot attach to or dump this
    // one once it runs under their id.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        *error = std::string("cannot make the reading process private: ") + std::strerror(errno);
        return false;
    }
    const passwd* entry = getpwuid(user_);
    const gid_t group = entry != nullptr ? entry->pw_gid : static_cast<gid_t>(user_);
    // Supplementary groups first, then the group id, then the user id: once setuid drops root, the
    // others could no longer be changed.
    const int groups = entry != nullptr ? initgroups(entry->pw_name, group) : setgroups(0, nullptr);
    if (groups != 0 || setgid(group) != 0 || setuid(user_) != 0) {
        *error =
            "cannot take the rights of user " + std::to_string(user_) + ": " + std::strerror(errno);
        return false;
    }
    // Confirms the switch: real and effective ids are the user's, and a setuid back to 0 must
    // fail.
    if (getuid() != user_ || geteuid() != user_ || setuid(0) == 0) {
        *error = "the rights of user " + std::to_string(user_) + " did not hold";
        return false;
    }
    return true;
}

int UserStage::Fill(const std::string& source, const CopyAsUser& copy, std::string* error) {
    if (!Make(error)) {
        return errno == ENOSPC || errno == EDQUOT ? kCopyToolNoSpace : kCopyToolFailed;
    }
    // Flushed before fork so output still buffered is not written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        *error =
            std::string("cannot start the process that reads the source: ") + std::strerror(errno);
        return kCopyToolFailed;
    }
    if (child == 0) {
        std::string why;
        int status = kCopyToolFailed;
        if (!BecomeUser(&why)) {
            std::fprintf(stderr, "FileCopy: %s\n", why.c_str());
        } else if (why = WalkProblem(source, user_); !why.empty()) {
            std::fprintf(stderr, "FileCopy: could not read %s as user %u: %s\n", source.c_str(),
                         static_cast<unsigned>(user_), why.c_str());
            status = kCopyToolRefused;
        } else {
            status = copy(source, inner_);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    int wstatus = 0;
    while (waitpid(child, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            *error = std::string("cannot wait for the process that reads the source: ") +
                     std::strerror(errno);
            return kCopyToolFailed;
        }
    }
    if (WIFSIGNALED(wstatus)) {
        *error = "the process that reads the source as user " + std::to_string(user_) +
                 " was stopped by signal " + std::to_string(WTERMSIG(wstatus));
        return kCopyToolFailed;
    }
    // A child that exited normally passes its status straight through, so the copy callback's
    // CopyToolStatus reaches the caller unchanged.
    return WEXITSTATUS(wstatus);
}

std::string UserStage::Copy() const {
    return inner_ + "/" + name_;
}

std::uint64_t UserStage::BytesToWrite() const {
    g_walkBytes = 0;
    (void)nftw(Copy().c_str(), CountEntry, 16, FTW_PHYS);
    return g_walkBytes;
}

std::string UserStage::WalkProblem(const std::string& source, uid_t user) {
    const std::vector<std::string> parts = Components(source);
    // At least two components are needed because the source's own folder must be the user's; for
    // "/x" that folder would be /.
    if (parts.size() < 2) {
        return source + ": the source must lie in a folder of user " + std::to_string(user);
    }
    Fd folder(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        path += "/" + parts[i];
        if (parts[i] == "." || parts[i] == "..") {
            return path + ": the path holds . or ..";
        }
        // O_PATH with O_NOFOLLOW opens a final link as the link itself, so fstat sees it and the
        // link test fires; each step resolves from the previous descriptor, not from the path
        // text.
        Fd next(openat(folder.Get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (next.Get() < 0 || fstat(next.Get(), &st) != 0) {
            return path + ": " + std::strerror(errno);
        }
        const bool last = i + 1 == parts.size();
        if (S_ISLNK(st.st_mode)) {
            return path + ": is a link, and the source is read without following links";
        }
        if (!last && !S_ISDIR(st.st_mode)) {
            return path + ": is not a folder";
        }
        // i + 2 == size marks the source's parent: for /home/ann/pic that is /home/ann, which must
        // be owned by user, while folders above it may belong to anyone.
        if (i + 2 == parts.size() && st.st_uid != user) {
            return path + ": does not belong to user " + std::to_string(user) +
                   ", so the source is not read from it";
        }
        folder.Reset(next.Release());
    }
    return std::string();
}
