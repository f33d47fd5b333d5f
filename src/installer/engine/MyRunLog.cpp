/*
 * Keeps one log file per run in process-wide state guarded by g_mutex. Open makes the folder,
 * creates a new uniquely named file and prunes older ones through KeepNewest; Write appends
 * time-stamped lines from any thread until Close. Writes while no log is open are dropped.
 */
#include "installer/engine/MyRunLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
int g_fd = -1;
std::string g_path;

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// Makes each missing folder of path with mode 0700.
bool MakeFolders(const std::string& path) {
    // The search starts at index 1 so the root itself is never made; for "/a/b" it makes "/a" then
    // "/a/b", treating an existing entry as made.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    // The final stat catches an existing non-folder at path, which mkdir reports only as EEXIST.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string TimeStamp(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

bool IsRunLogName(const std::string& name) {
    // At least one character between "run-" and ".log"; "run-.log" itself is not counted.
    return name.size() > 8 && name.compare(0, 4, "run-") == 0 &&
           name.compare(name.size() - 4, 4, ".log") == 0;
}

}  // namespace

std::string MyRunLog::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (IsAbsolute(state)) {
        // A relative XDG_STATE_HOME or HOME is ignored; with neither absolute there is no default
        // folder and Open fails.
        return std::string(state) + "/zorvane";
    }
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return std::string(home) + "/.local/state/zorvane";
    }
    return std::string();
}

bool MyRunLog::Open(const std::string& folder) {
    Close();
    const std::string dir = folder.empty() ? DefaultFolder() : folder;
    if (dir.empty() || !MakeFolders(dir)) {
        return false;
    }
    const std::string base =
        dir + "/run-" + TimeStamp("%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid());
    std::string path = base + ".log";
    int fd = -1;
    // The same second and pid happen again only across pid wrap-around.
    for (int n = 1; n < 100; ++n) {
        // O_EXCL and O_NOFOLLOW mean an existing file or link is never opened; on EEXIST the next
        // name adds "-1", "-2" and so on up to "-98", and any other error stops at once.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND,
                    0600);
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
        path = base + "-" + std::to_string(n) + ".log";
    }
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, 0600);  // whatever the umask
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_fd = fd;
        g_path = path;
    }
    // Pruning runs after the lock is released, since KeepNewest calls Path, which takes the same
    // mutex.
    KeepNewest(dir, kKeep);
    return true;
}

void MyRunLog::Close() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fd >= 0) {
        ::close(g_fd);
    }
    g_fd = -1;
    g_path.clear();
}

std::string MyRunLog::Path() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_path;
}

void MyRunLog::Write(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fd < 0) {
        return;
    }
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    std::string text = stamp + line;
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    std::size_t done = 0;
    // The whole write loop runs under the lock, so lines from the tee thread and other threads
    // never interleave.
    while (done < text.size()) {
        const ssize_t n = ::write(g_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void MyRunLog::KeepNewest(const std::string& folder, int keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsRunLogName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // The names embed a local time stamp, so sorting puts older runs first and all but the last
    // keep are removed; a keep of zero or less removes all but the open log.
    std::sort(names.begin(), names.end());
    const std::size_t limit = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    const std::string current = Path();
    for (std::size_t i = 0; i + limit < names.size(); ++i) {
        const std::string path = folder + "/" + names[i];
        struct stat info {};
        // The open log stays, even when runs of the same second sort after it.
        if (path != current && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            ::unlink(path.c_str());
        }
    }
}
