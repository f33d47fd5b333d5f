#include "platform/BeneathWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dates.h"

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// Owns one file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    // Gives the descriptor up to the caller.
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and answers close()'s result.
    int Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 ? close(fd) : 0;
    }

  private:
    int m_fd;
};

OSErr StatusFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return kErrNotFound;
        case ENOTDIR:
            return kErrNotAFolder;
        case EISDIR:
            return kErrNotAFile;
        case ELOOP:
        case EXDEV:  // RESOLVE_BENEATH refused an escape
        case EACCES:
        case EPERM:
            return kErrAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kErrDiskFull;
        case EROFS:
            return kErrReadOnlyVolume;
        case EEXIST:
            return kErrNameTaken;
        case ENAMETOOLONG:
            return kErrBadName;
        case EMFILE:
        case ENFILE:
            return kErrTooManyOpen;
        case ENOMEM:
            return kErrNoMemory;
        default:
            return kErrIO;
    }
}

// Opens name inside dir without following any link and without leaving dir.
int OpenBeneath(int dir, const char* name, int flags, mode_t mode) {
    static std::atomic<bool> haveOpenat2{true};
    if (haveOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<decltype(how.flags)>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd;
        do {
            fd = syscall(SYS_openat2, dir, name, &how, sizeof how);
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        if (fd >= 0 || errno != ENOSYS) {
            return static_cast<int>(fd);
        }
        haveOpenat2.store(false, std::memory_order_relaxed);
    }
    // The caller passes single components that are never "..", so a walk with
    // O_NOFOLLOW at every step stays beneath the folder as well.
    int fd;
    do {
        fd = openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Splits relPath into its components; kErrBadName for "..", an over-long
// component or a path that names nothing.
OSErr SplitComponents(const char* relPath, std::vector<std::string>& parts) {
    std::string_view rest(relPath ? relPath : "");
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == ".." || part.size() > kMaxNameBytes) {
            return kErrBadName;
        }
        parts.emplace_back(part);
    }
    return parts.empty() ? kErrBadName : kNoErr;
}

// Steps from dir into its sub-folder name, making it first when asked.
OSErr EnterFolder(Fd& dir, const std::string& name, bool create) {
    Fd next(OpenBeneath(dir.get(), name.c_str(), O_PATH | O_DIRECTORY, 0));
    if (next.get() < 0 && errno == ENOENT && create) {
        if (mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            return StatusFromErrno(errno);
        }
        next = Fd(OpenBeneath(dir.get(), name.c_str(), O_PATH | O_DIRECTORY, 0));
    }
    if (next.get() < 0) {
        const int err = errno;
        // O_PATH with O_NOFOLLOW reaches a link itself, which then fails
        // O_DIRECTORY; tell a link apart from a file in the way.
        struct stat st;
        if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            errno = ELOOP;
            return kErrAccessDenied;
        }
        errno = err;
        return StatusFromErrno(err);
    }
    dir = std::move(next);
    return kNoErr;
}

// Removes an existing file of that name; refuses links and folders.
OSErr ClearName(int dir, const char* name) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? OSErr{kNoErr} : StatusFromErrno(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return kErrAccessDenied;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return kErrNotAFile;
    }
    if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) {
        return StatusFromErrno(errno);
    }
    return kNoErr;
}

// Owner, group and mode first (a change of owner clears set-id bits), then the
// times, since every other change touches them.
void ApplyInfo(int fd, FSCatalogInfoBitmap which, const FSCatalogInfo& info) {
    if (which & kCatInfoPermissions) {
        const FSPermissionInfo& p = info.permissions;
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_uid != p.userID || st.st_gid != p.groupID) &&
            fchown(fd, p.userID, p.groupID) != 0 && st.st_gid != p.groupID) {
            // We may belong to the group without owning the user ID.
            (void)!fchown(fd, static_cast<uid_t>(-1), p.groupID);
        }
        (void)!fchmod(fd, p.mode & 07777);
    }
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if ((which & kCatInfoAccessDate) && !TimespecFromUTCDateTime(info.accessDate, &times[0])) {
        times[0].tv_nsec = UTIME_OMIT;
    }
    if ((which & kCatInfoContentMod) && !TimespecFromUTCDateTime(info.contentModDate, &times[1])) {
        times[1].tv_nsec = UTIME_OMIT;
    }
    if (times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) {
        (void)!futimens(fd, times);
    }
}

}  // namespace

namespace {

// Makes the folder at path and any missing parents; errno tells a failure.
bool MakeFolders(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    if (!MakeFolders(path.substr(0, slash))) {
        return false;
    }
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

BeneathWriter::BeneathWriter(const char* folderPath, bool createMissing)
    : m_nFolderFd(-1), m_nOpenStatus(kNoErr), m_nOpenErrno(0), m_nLastDirFd(-1), m_nLastError(0) {
    const char* path = (folderPath && folderPath[0]) ? folderPath : ".";
    m_nFolderFd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0 && errno == ENOENT && createMissing) {
        try {
            if (MakeFolders(path)) {
                m_nFolderFd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
            }
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
        }
    }
    if (m_nFolderFd < 0) {
        m_nOpenErrno = errno;
        m_nOpenStatus = StatusFromErrno(errno);
    }
}

BeneathWriter::~BeneathWriter() {
    if (m_nLastDirFd >= 0) {
        close(m_nLastDirFd);
    }
    if (m_nFolderFd >= 0) {
        close(m_nFolderFd);
    }
}

OSErr BeneathWriter::WriteFile(const char* relPath, const void* data, std::size_t size,
                               bool createDirs) {
    return WriteFile(relPath, data, size, createDirs, kCatInfoNone, nullptr);
}

namespace {

// The bytes of a buffer, in one block.
class BufferContent : public BeneathWriter::Content {
  public:
    BufferContent(const void* data, std::size_t size) : m_pData(data), m_nSize(size) {}
    OSErr WriteTo(BeneathWriter::Sink& sink) override {
        return m_nSize ? sink.Write(m_pData, m_nSize) : OSErr{kNoErr};
    }

  private:
    const void* m_pData;
    std::size_t m_nSize;
};

// Writes a new file's blocks in order, leaving a hole (no block allocated)
// for every run of at least kHoleRun zero bytes on whole file-system blocks,
// so that a sparse file comes back sparse. Finish gives the file its length
// when it ends in a hole.
class FdSink : public BeneathWriter::Sink {
  public:
    explicit FdSink(int fd) : m_nFd(fd) {}
    OSErr Write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const unsigned char*>(data);
        const unsigned char* const end = p + size;
        // A block begun by the last call is completed first.
        if (m_nCarried > 0) {
            const std::size_t n = std::min(kBlock - m_nCarried, size);
            std::memcpy(m_carry + m_nCarried, p, n);
            m_nCarried += n;
            p += n;
            if (m_nCarried < kBlock) {
                return kNoErr;
            }
            m_nCarried = 0;
            if (OSErr err = Block(m_carry); err != kNoErr) {
                return err;
            }
            if (OSErr err = Flush(); err != kNoErr) {
                return err;
            }
        }
        // Whole blocks of this buffer; neighbours that are not zero go out in
        // one write.
        for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
            if (OSErr err = Block(p); err != kNoErr) {
                return err;
            }
        }
        if (OSErr err = Flush(); err != kNoErr) {
            return err;
        }
        m_nCarried = static_cast<std::size_t>(end - p);
        std::memcpy(m_carry, p, m_nCarried);
        return kNoErr;
    }
    // Writes what is left and gives the file its whole length; call once the
    // content is written.
    OSErr Finish() {
        if (m_nCarried > 0) {
            OSErr err = EndZeros();
            if (err == kNoErr) {
                err = Put(m_carry, m_nCarried);
            }
            m_nCarried = 0;
            return err;
        }
        if (m_nZeros == 0) {
            return kNoErr;
        }
        if (m_nZeros < kHoleRun) {
            return EndZeros();
        }
        m_nWritten += m_nZeros;
        m_nZeros = 0;
        if (ftruncate(m_nFd, static_cast<off_t>(m_nWritten)) != 0) {
            m_nErrno = errno;
            return StatusFromErrno(errno);
        }
        return kNoErr;
    }
    // errno of the failed write; 0 when every write succeeded.
    int Errno() const { return m_nErrno; }

  private:
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::uint64_t kHoleRun = 16 * kBlock;

    static bool IsZero(const unsigned char* p, std::size_t n) {
        return p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
    }
    // One whole block at p: a zero one extends the run of zeros, another
    // joins the bytes to write (which must then follow on from the last).
    OSErr Block(const unsigned char* p) {
        if (IsZero(p, kBlock)) {
            if (OSErr err = Flush(); err != kNoErr) {
                return err;
            }
            m_nZeros += kBlock;
            return kNoErr;
        }
        if (OSErr err = EndZeros(); err != kNoErr) {
            return err;
        }
        if (m_pPending == nullptr || m_pPending + m_nPending != p) {
            if (OSErr err = Flush(); err != kNoErr) {
                return err;
            }
            m_pPending = p;
        }
        m_nPending += kBlock;
        return kNoErr;
    }
    // Writes the bytes gathered by Block.
    OSErr Flush() {
        const OSErr err = Put(m_pPending, m_nPending);
        m_pPending = nullptr;
        m_nPending = 0;
        return err;
    }
    // Writes size bytes at the end of what was written so far.
    OSErr Put(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = pwrite(m_nFd, data, size, static_cast<off_t>(m_nWritten));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                m_nErrno = errno;
                return StatusFromErrno(errno);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
            m_nWritten += static_cast<std::uint64_t>(n);
        }
        return kNoErr;
    }
    // Ends a run of zeros: a long one stays a hole (the next write goes past
    // it), a short one is written.
    OSErr EndZeros() {
        static const unsigned char kZeros[kBlock] = {};
        if (m_nZeros >= kHoleRun) {
            m_nWritten += m_nZeros;
            m_nZeros = 0;
            return kNoErr;
        }
        while (m_nZeros > 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_nZeros, kBlock));
            if (OSErr err = Put(kZeros, n); err != kNoErr) {
                return err;
            }
            m_nZeros -= n;
        }
        return kNoErr;
    }

    int m_nFd;
    int m_nErrno = 0;
    std::uint64_t m_nWritten = 0;               // bytes on file, holes included
    std::uint64_t m_nZeros = 0;                 // zero bytes after m_nWritten, not yet written
    const unsigned char* m_pPending = nullptr;  // bytes to write after them
    std::size_t m_nPending = 0;
    unsigned char m_carry[kBlock];  // the start of a block the next call ends
    std::size_t m_nCarried = 0;
};

}  // namespace

OSErr BeneathWriter::WriteFile(const char* relPath, const void* data, std::size_t size,
                               bool createDirs, FSCatalogInfoBitmap whichInfo,
                               const FSCatalogInfo* info) {
    if (data == nullptr && size > 0) {
        return m_nOpenStatus != kNoErr ? m_nOpenStatus : OSErr{kErrParam};
    }
    BufferContent content(data, size);
    return WriteFile(relPath, content, createDirs, whichInfo, info);
}

OSErr BeneathWriter::WriteFile(const char* relPath, Content& content, bool createDirs,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info) {
    m_nLastError = 0;
    const OSErr err = Write(relPath, content, createDirs, whichInfo, info);
    if (err != kNoErr && m_nLastError == 0) {
        m_nLastError = EIO;
    }
    return err;
}

std::string BeneathWriter::FailureText() const {
    switch (m_nLastError) {
        case 0:
            return "";
        case ELOOP:
            return "is a link, or a link is on the way";
        case EINVAL:
            return "unsafe name (empty, \"..\" or too long)";
        case EISDIR:
            return "a folder is in the way";
        default:
            return std::strerror(m_nLastError);
    }
}

OSErr BeneathWriter::Write(const char* relPath, Content& content, bool createDirs,
                           FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info) {
    if (m_nOpenStatus != kNoErr) {
        m_nLastError = m_nOpenErrno;
        return m_nOpenStatus;
    }
    std::vector<std::string> parts;
    try {
        if (OSErr err = SplitComponents(relPath, parts); err != kNoErr) {
            m_nLastError = EINVAL;
            return err;
        }
    } catch (const std::bad_alloc&) {
        m_nLastError = ENOMEM;
        return kErrNoMemory;
    }
    int dir = -1;
    if (OSErr err = FindFolder(parts, createDirs, dir); err != kNoErr) {
        m_nLastError = errno;
        return err;
    }
    const char* name = parts.back().c_str();
    // Usually the name is free; when it is taken, an old file makes way and
    // a link or a folder stops the write.
    Fd file(OpenBeneath(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (file.get() < 0 && errno == EEXIST) {
        if (OSErr err = ClearName(dir, name); err != kNoErr) {
            m_nLastError = errno;
            return err;
        }
        file = Fd(OpenBeneath(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0666));
    }
    if (file.get() < 0) {
        m_nLastError = errno;
        return StatusFromErrno(errno);
    }
    FdSink sink(file.get());
    OSErr err = content.WriteTo(sink);
    if (err == kNoErr) {
        err = sink.Finish();
    }
    m_nLastError = sink.Errno();
    if (err == kNoErr && info != nullptr) {
        ApplyInfo(file.get(), whichInfo, *info);
    }
    if (file.Close() != 0 && err == kNoErr) {
        m_nLastError = errno;
        err = StatusFromErrno(errno);
    }
    if (err != kNoErr) {
        unlinkat(dir, name, 0);
    }
    return err;
}

OSErr BeneathWriter::FindFolder(const std::vector<std::string>& parts, bool createDirs, int& dir) {
    if (parts.size() == 1) {
        dir = m_nFolderFd;
        return kNoErr;
    }
    std::string key;
    try {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            key += parts[i];
            key += '/';
        }
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    // The handle of the last folder reached serves the files that follow in
    // it. It stays valid for the folder it was opened on, even if that
    // folder's path changes meanwhile, so reusing it cannot lead outside.
    if (m_nLastDirFd >= 0 && key == m_lastDirKey) {
        dir = m_nLastDirFd;
        return kNoErr;
    }
    Fd walk(fcntl(m_nFolderFd, F_DUPFD_CLOEXEC, 0));
    if (walk.get() < 0) {
        return StatusFromErrno(errno);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (OSErr err = EnterFolder(walk, parts[i], createDirs); err != kNoErr) {
            return err;
        }
    }
    if (m_nLastDirFd >= 0) {
        close(m_nLastDirFd);
    }
    m_nLastDirFd = walk.Release();
    m_lastDirKey.swap(key);
    dir = m_nLastDirFd;
    return kNoErr;
}
