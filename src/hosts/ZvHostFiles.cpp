/*
 * Small POSIX file helpers for the hosts. Read loads a whole regular file of bounded size,
 * WriteAtomically writes a sibling temporary file through WriteAll and renames it over the target,
 * and MakeFolders creates a folder chain from the top down. Digest hashes text with MD5 into
 * lowercase hexadecimal, and EscapeValue writes control characters as backslash sequences.
 */
#include "hosts/ZvHostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "md5/md5_buffer.h"

namespace ZvHostFiles {

namespace {

// The 1 MiB limit that Read checks against both the stat size and the bytes actually read.
constexpr off_t kMaxSize = 1 << 20;

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a zero-byte write counts as failure so the loop
        // cannot spin forever.
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

bool Read(const std::string& path, std::string* text) {
    text->clear();
    // O_NONBLOCK keeps the open of a FIFO or device from hanging; the S_ISREG check below then
    // rejects such a file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSize;
    char buffer[8192];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        text->append(buffer, static_cast<std::size_t>(got));
        // The size is checked again while reading, since the file may have grown after fstat.
        ok = text->size() <= static_cast<std::size_t>(kMaxSize);
    }
    close(fd);
    return ok;
}

bool WriteAtomically(const std::string& path, const std::string& text, unsigned mode) {
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat linkInfo {};
    // For a symbolic link the rename must replace the file it points to, so the link itself is
    // kept.
    if (lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode) &&
        realpath(path.c_str(), resolved) != nullptr) {
        target = resolved;
    }
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        // An existing file keeps its own permission bits; mode applies only to a new file.
        mode = info.st_mode & 07777;
    }
    const std::string temporary = target + ".zv-new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // fsync runs before the rename, so the name never points at data that is still unwritten. A
    // failed close also fails the write, and any failure removes the temporary file.
    bool ok = WriteAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

bool MakeFolders(const std::string& folder, unsigned mode) {
    if (folder.empty()) {
        return false;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const std::size_t slash = folder.rfind('/');
    // Parents are made first. The slash > 0 test stops at the root: for "/a/b" with "/a" present,
    // the recursive call finds "/a" and then mkdir makes "/a/b".
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), mode)) {
        return false;
    }
    // EEXIST counts as success, in case the folder was made between the stat and the mkdir.
    return mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

std::string Digest(const std::string& text) {
    unsigned char digest[16];
    md5_buffer(text.data(), text.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each of the 16 bytes gives two digits, high nibble first, so 0xa5 becomes "a5" and the
    // result has 32 characters.
    for (const unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

std::string EscapeValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace ZvHostFiles
