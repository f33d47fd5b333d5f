/*
 * Builds and inspects file trees for the copy engine tests. Small makers create folders, files,
 * links, extended attributes, times and the immutable flag, and throw std::runtime_error through
 * Check when a system call fails. Snap walks a tree with lstat, never following links, and records
 * each object as an Entry keyed by its path relative to the root, descending into folders in
 * sorted name order. Diff compares two such maps key by key and returns an empty string only when
 * both hold the same paths with equal entries. Ref and Name turn test paths and UTF-8 names into
 * the platform's catalogue types.
 */
#include "CopyTestSupport.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/names.h"

namespace fs = std::filesystem;

namespace copytest {

namespace {

// Turns a failed call into an exception, so a test stops at the first broken setup step with
// `what` naming the call and path.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// Converts to 1/65536 s units by scaling the seconds and shifting the nanoseconds up 16 bits
// before dividing, so the fraction is truncated, not rounded. For example, 1 s and 500000000 ns
// gives 65536 + 32768 = 98304. The unsigned cast keeps the shift well defined.
long long Ticks(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * 65536 +
           static_cast<long long>((static_cast<unsigned long long>(t.tv_nsec) << 16) / 1000000000);
}

// Keeps only names starting with "user.". llistxattr fills the buffer with NUL-separated names,
// and the loop steps past each name and its terminator. A failed or empty listing (n <= 0) gives
// an empty map.
std::map<std::string, std::string> UserXattrs(const std::string& path) {
    std::map<std::string, std::string> result;
    std::vector<char> names(65536);
    ssize_t n = llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t pos = 0; n > 0 && pos < n;) {
        std::string name(names.data() + pos);
        pos += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) == 0) {
            result[name] = GetXattr(path, name);
        }
    }
    return result;
}

// Stores path, and for a folder everything beneath it, into out under rel; mode keeps only
// permission and special bits. Because e starts zeroed, lock stays false and data stays empty
// unless the branch for the object's kind sets them.
void SnapInto(const std::string& path, const std::string& rel, Snapshot* out) {
    struct stat st;
    Check(lstat(path.c_str(), &st) == 0, "lstat " + path);
    Entry e{};
    e.mode = st.st_mode & 07777;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.mtimeTicks = Ticks(st.st_mtim);
    e.xattrs = UserXattrs(path);
    if (S_ISLNK(st.st_mode)) {
        e.type = 'l';
        e.data = fs::read_symlink(path).string();
        e.mode = 0;  // a link's own mode cannot be set
    } else if (S_ISDIR(st.st_mode)) {
        e.type = 'd';
        e.lock = IsLocked(path);
        for (const std::string& name : List(path)) {
            SnapInto(path + "/" + name, rel == "." ? name : rel + "/" + name, out);
        }
    } else if (S_ISREG(st.st_mode)) {
        e.type = 'f';
        e.lock = IsLocked(path);
        e.data = ReadFile(path);
    } else {
        // Never opened: a FIFO would block, a device could do anything.
        e.type = S_ISFIFO(st.st_mode) ? 'p' : S_ISSOCK(st.st_mode) ? 's' : 'c';
    }
    (*out)[rel] = e;
}

// Gives one line per entry for Diff messages. Contents appear only by size and attribute values
// only by length, so Diff adds "(contents)" when the bytes differ.
std::string Describe(const Entry& e) {
    std::ostringstream s;
    s << e.type << " mode=" << std::oct << e.mode << std::dec << " uid=" << e.uid
      << " gid=" << e.gid << " mtime=" << e.mtimeTicks << " lock=" << e.lock
      << " size=" << e.data.size() << " xattrs=";
    for (const auto& [k, v] : e.xattrs) {
        s << k << "(" << v.size() << ") ";
    }
    return s.str();
}

}  // namespace

// Creates the folder at 0700 and then sets mode with chmod, so the final mode is exactly mode
// rather than one narrowed by the process umask.
void MakeDir(const std::string& path, unsigned mode) {
    Check(mkdir(path.c_str(), 0700) == 0, "mkdir " + path);
    Check(chmod(path.c_str(), mode) == 0, "chmod " + path);
}

// The chmod after writing makes the final mode exactly mode, whatever umask the write applied.
void WriteFile(const std::string& path, const std::string& bytes, unsigned mode) {
    Check(zvtest::WriteFile(path, bytes), "write " + path);
    Check(chmod(path.c_str(), mode) == 0, "chmod " + path);
}

// Uses the l- call, so on a symlink the attribute goes on the link itself; flags 0 either creates
// or replaces it.
void SetXattr(const std::string& path, const std::string& name, const std::string& value) {
    Check(lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0,
          "setxattr " + path + " " + name);
}

bool HasXattr(const std::string& path, const std::string& name) {
    return lgetxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0;
}

// Asks for the size first, then reads into a buffer of that size. A missing attribute and a failed
// second read both give "", so use HasXattr to tell an empty value from an absent one.
std::string GetXattr(const std::string& path, const std::string& name) {
    ssize_t n = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (n < 0) {
        return {};
    }
    std::string value(static_cast<std::size_t>(n), '\0');
    n = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return value;
}

void MakeLink(const std::string& target, const std::string& path) {
    Check(symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
}

// UTIME_OMIT leaves the access time unchanged, and AT_SYMLINK_NOFOLLOW sets a link's own time
// instead of its target's.
void SetMtime(const std::string& path, long long seconds, long nanoseconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    Check(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, "utimensat " + path);
}

// Reads the inode flags and changes only the immutable bit. Returns false when the open or either
// ioctl fails. O_NOFOLLOW makes a symlink fail to open, and O_NONBLOCK keeps a FIFO from blocking
// the open.
bool SetLocked(const std::string& path, bool locked) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

// Also reports false when the object cannot be opened or its flags cannot be read, so links and
// file systems without flags count as unlocked.
bool IsLocked(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool locked = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
    close(fd);
    return locked;
}

unsigned ModeOf(const std::string& path) {
    struct stat st;
    Check(lstat(path.c_str(), &st) == 0, "lstat " + path);
    return st.st_mode & 07777;
}

// Sorting gives Snap and Facts a fixed walk order, since directory_iterator yields names in no set
// order and skips "." and "..".
std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

FSRef Ref(const std::string& path) {
    FSRef ref{};
    Check(FSPathMakeRef(path.c_str(), &ref, nullptr) == kNoErr, "FSPathMakeRef " + path);
    return ref;
}

HFSUniStr255 Name(const std::string& utf8) {
    HFSUniStr255 name{};
    Check(HFSUniStr255FromUtf8(utf8.c_str(), &name) == kNoErr, "name " + utf8);
    return name;
}

Snapshot Snap(const std::string& root) {
    Snapshot out;
    SnapInto(root, ".", &out);
    return out;
}

// Lists expected paths that are missing or unequal, then paths found only in actual; both loops
// follow map order, so lines come sorted by relative path.
std::string Diff(const Snapshot& expected, const Snapshot& actual) {
    std::ostringstream s;
    for (const auto& [rel, e] : expected) {
        auto it = actual.find(rel);
        if (it == actual.end()) {
            s << "missing " << rel << "\n";
        } else if (!(it->second == e)) {
            s << "differs " << rel << ": expected " << Describe(e) << " got "
              << Describe(it->second) << (it->second.data != e.data ? " (contents)" : "") << "\n";
        }
    }
    for (const auto& [rel, e] : actual) {
        if (expected.find(rel) == expected.end()) {
            s << "extra " << rel << "\n";
        }
    }
    return s.str();
}

}  // namespace copytest
