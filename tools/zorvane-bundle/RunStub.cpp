// The unpacking program of a single-file installer ("<Name>.run"). The
// file's head script has checked the file, made a private folder and put
// this program into it; it runs it as
//   zorvane-run-stub RUNFILE FOLDER [installer arguments...]
// It checks the whole file against the digest in its trailer once more,
// unpacks the bundle into FOLDER/bundle and runs the bundle's installer with
// the arguments; the head script removes the folder afterwards. Exit status:
// the installer's, or kExitDamaged when the file is damaged, cannot be
// opened to be checked, or cannot be unpacked.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SingleFileTrailer.h"
#include "archive/CZPackedFile.h"
#include "md5.h"

namespace {

constexpr int kExitDamaged = 125;
const char* const kQtPackages =
    "libqt6widgets6 libqt6gui6 libqt6core6 libqt6uitools6 qt6-image-formats-plugins";

pid_t g_child = -1;

// Closes a descriptor when leaving scope.
class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

bool ReadAt(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// MD5 of the first `length` bytes.
bool DigestPrefix(int fd, std::uint64_t length, unsigned char digest[16]) {
    md5_record state;
    md5_init(&state);
    std::vector<unsigned char> buffer(1 << 20);
    for (std::uint64_t at = 0; at < length;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - at));
        if (!ReadAt(fd, buffer.data(), n, at)) {
            return false;
        }
        md5_append(&state, buffer.data(), static_cast<int32_t>(n));
        at += n;
    }
    md5_finish(&state, digest);
    return true;
}

// Checks the file against its trailer; answers why it is refused, or null.
const char* CheckIntegrity(int fd, zvkit::SingleFileTrailer& trailer) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return "it cannot be read";
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char tail[zvkit::kTrailerSize];
    if (size < zvkit::kTrailerSize || !ReadAt(fd, tail, sizeof tail, size - sizeof tail) ||
        !zvkit::DecodeTrailer(tail, trailer)) {
        return "its end is missing or has bytes added";
    }
    if (trailer.total != size || trailer.payload >= size - zvkit::kTrailerSize) {
        return "its length is not the length it was made with";
    }
    unsigned char digest[zvkit::kDigestSize];
    if (!DigestPrefix(fd, size - zvkit::kDigestSize, digest) ||
        std::memcmp(digest, trailer.digest, sizeof digest) != 0) {
        return "its contents do not match their digest";
    }
    return nullptr;
}

// Copies the payload out to a file of its own, which the archive class opens.
bool WritePayload(int fd, const zvkit::SingleFileTrailer& trailer, const std::string& path) {
    Fd out(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        return false;
    }
    std::vector<unsigned char> buffer(1 << 20);
    const std::uint64_t end = trailer.total - zvkit::kTrailerSize;
    for (std::uint64_t at = trailer.payload; at < end;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
        if (!ReadAt(fd, buffer.data(), n, at) ||
            write(out.Get(), buffer.data(), n) != static_cast<ssize_t>(n)) {
            return false;
        }
        at += n;
    }
    return true;
}

bool Unpack(int fd, const zvkit::SingleFileTrailer& trailer, const std::string& folder) {
    const std::string payload = folder + "/payload.zpk";
    const std::string bundle = folder + "/bundle";
    if (!WritePayload(fd, trailer, payload) || mkdir(bundle.c_str(), 0700) != 0) {
        return false;
    }
    zorvane::CZPackedFile archive;
    const bool ok = archive.Open(payload.c_str()) && archive.CheckAllData() &&
                    archive.OutputAllFile(bundle.c_str(), "", true);
    unlink(payload.c_str());
    return ok;
}

void Forward(int signal) {
    if (g_child > 0) {
        kill(g_child, signal);
    }
}

// Runs the installer with our arguments; answers its exit status.
// argv[1..argc) are the installer's arguments; `name` is the file's.
int RunInstaller(const std::string& program, const char* name, int argc, char** argv) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.c_str()));
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    struct sigaction action {};
    action.sa_handler = Forward;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
    g_child = fork();
    if (g_child == 0) {
        execv(program.c_str(), args.data());
        std::fprintf(stderr, "%s: cannot run the installer: %s\n", name, std::strerror(errno));
        _exit(kExitDamaged);
    }
    if (g_child < 0) {
        return kExitDamaged;
    }
    int status = 0;
    while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool HelpRequested(int argc, char** argv) {
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: zorvane-run-stub RUNFILE FOLDER [arguments]\n"
                     "(run by the head of a single-file installer, not by hand)\n");
        return 2;
    }
    // Started in the background by the head script, which leaves SIGINT
    // ignored; an interrupt stops the unpacking as it stops the script.
    signal(SIGINT, SIG_DFL);
    const char* name = argv[1];
    const std::string folder = argv[2];
    Fd self(open(name, O_RDONLY | O_CLOEXEC));
    if (self.Get() < 0) {
        std::fprintf(stderr, "%s: cannot open this installer file to check it: %s\n", name,
                     std::strerror(errno));
        return kExitDamaged;
    }
    zvkit::SingleFileTrailer trailer;
    const char* damage = CheckIntegrity(self.Get(), trailer);
    if (damage != nullptr) {
        std::fprintf(stderr,
                     "%s: this installer file is damaged: %s. Nothing was unpacked; "
                     "download it again.\n",
                     name, damage);
        return kExitDamaged;
    }
    if (HelpRequested(argc, argv)) {
        std::printf(
            "This single-file installer checks itself, unpacks its bundle into a private "
            "temporary folder, runs the installer with the options below and removes "
            "the folder afterwards.\nIt needs the Debian packages %s.\n\n",
            kQtPackages);
        std::fflush(stdout);
    }
    if (!Unpack(self.Get(), trailer, folder)) {
        std::fprintf(stderr, "%s: cannot unpack the installer into %s\n", name, folder.c_str());
        return kExitDamaged;
    }
    return RunInstaller(folder + "/bundle/installer", name, argc - 2, argv + 2);
}
