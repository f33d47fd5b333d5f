// zpack create ARCHIVE PATH... [--output-path P] [-L|--dereference]: builds
// a new archive at ARCHIVE, replacing any file there only once the new one
// is complete. A folder adds every file below it under "./<folder>/..."
// (".DS_Store" files are left out; the format holds no folders, so each
// empty folder is named on stderr as left out); a single file goes under P,
// "./" by default. The archive itself is never added to itself, and an
// ARCHIVE that is one of the PATHs is refused.
//
// Nothing is left out silently: a folder that cannot be read, a path too
// long for the file interfaces, a FIFO, socket or device, and a symbolic
// link each fail the command with the object named and the reason, before
// any existing archive is touched. The format cannot hold a link; with -L a
// link is stored as what it points to, which must lie inside the folder
// being added (links out of it, dangling links and loops are refused). On a
// terminal, a build that takes a while shows its progress.
//
// What the format cannot keep is said on stderr, counted by kind with the
// first few files named, and the archive is made all the same: extended
// attributes and ACLs (not stored), hard links (stored as separate copies)
// and dates before 1904 (stored as 1904-01-01, the earliest the format
// holds). With --strict any of these fails the command and nothing is
// written.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ZpackCommand.h"
#include "ZpackSupport.h"
#include "platform/types.h"

namespace zpack {

namespace {

namespace fs = std::filesystem;

struct CreateArgs {
    const char* archive = nullptr;
    std::vector<const char*> paths;
    std::string outputPath = "./";
    bool dereference = false;
    bool strict = false;
};

// Parses ARCHIVE PATH... [--output-path P]; options may come anywhere before
// "--". Answers an error message, or null.
const char* ParseArgs(int argc, char** argv, CreateArgs& args) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && std::strcmp(a, "--output-path") == 0) {
            if (++i == argc) {
                return "--output-path needs a value";
            }
            args.outputPath = argv[i];
        } else if (options && std::strncmp(a, "--output-path=", 14) == 0) {
            args.outputPath = a + 14;
        } else if (options && (std::strcmp(a, "-L") == 0 || std::strcmp(a, "--dereference") == 0)) {
            args.dereference = true;
        } else if (options && std::strcmp(a, "--strict") == 0) {
            args.strict = true;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return "unknown option";
        } else if (args.archive == nullptr) {
            args.archive = a;
        } else {
            args.paths.push_back(a);
        }
    }
    if (args.archive == nullptr) {
        return "missing ARCHIVE";
    }
    return args.paths.empty() ? "missing PATH" : nullptr;
}

// The output path as stored: relative, never climbing out with "..", and
// ending in "/" as a folder does. Empty when it is not acceptable.
std::string CheckOutputPath(std::string p) {
    if (p.empty() || p[0] == '/') {
        return "";
    }
    for (const auto& part : fs::path(p)) {
        if (part == "..") {
            return "";
        }
    }
    if (p.back() != '/') {
        p += '/';
    }
    return p;
}

// An absolute path without "." or ".." parts or a trailing "/", so that a
// folder's own name becomes its top folder in the archive and no lookup
// depends on the current folder.
std::string Absolute(const char* path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

// A progress line on a terminal, for builds that last more than a second,
// redrawn at most ten times a second.
class Progress {
  public:
    Progress() : m_bShown(isatty(STDERR_FILENO)), m_Start(std::chrono::steady_clock::now()) {}
    ~Progress() { Clear(); }
    void Step(std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_bShown || total == 0 || now - m_Start < std::chrono::seconds(1) ||
            now - m_Last < std::chrono::milliseconds(100)) {
            return;
        }
        m_Last = now;
        m_bDrawn = true;
        std::fprintf(stderr, "\rcompressing %3d%%  %llu/%llu MB",
                     static_cast<int>(done * 100 / total),
                     static_cast<unsigned long long>(done >> 20),
                     static_cast<unsigned long long>(total >> 20));
        std::fflush(stderr);
    }
    void Clear() {
        if (m_bDrawn) {
            std::fprintf(stderr, "\r%*s\r", 48, "");
            m_bDrawn = false;
        }
    }

  private:
    bool m_bShown;
    bool m_bDrawn = false;
    std::chrono::steady_clock::time_point m_Start;
    std::chrono::steady_clock::time_point m_Last;
};

// Prints "zpack: OBJECT: why" and answers false.
bool Refuse(const std::string& object, const std::string& why) {
    std::fprintf(stderr, "zpack: %s: %s\n", Printable(object).c_str(), Printable(why).c_str());
    return false;
}

// The path as given without its trailing "/" (kept for "/" itself).
std::string Shown(const char* path) {
    std::string s = path;
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

// Walks the folders given to create and adds their files one by one, so
// that nothing below them is left out without a word.
class TreeAdder {
  public:
    TreeAdder(zorvane::CZPackedFile& archive, bool dereference)
        : m_archive(archive), m_dereference(dereference) {}

    // Adds the files below folder (an absolute path) under "./<name>/";
    // messages name objects below it from shown, the path as it was given.
    bool AddFolder(const std::string& folder, const std::string& shown) {
        m_abs = folder;
        m_shown = shown;
        std::error_code ec;
        m_root = fs::canonical(folder, ec);
        if (ec) {
            return Refuse(Show(folder), ec.message());
        }
        m_visiting.clear();
        const std::string name = fs::path(folder).filename().string();
        bool empty = true;
        return Walk(folder, "./" + name + "/", empty) && ReportEmpty(folder, empty);
    }

  private:
    // Adds the files below folder (shown as path) with the relative folder
    // rel; empty tells whether any file was found below.
    bool Walk(const std::string& folder, const std::string& rel, bool& empty) {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        if (ec) {
            return Refuse(Show(folder), ec.message());
        }
        if (!m_visiting.insert(real.string()).second) {
            return Refuse(Show(folder), "link loop (a link leads back to a folder that holds it)");
        }
        fs::directory_iterator it(folder, ec);
        if (ec) {
            return Refuse(Show(folder), "cannot be read: " + ec.message());
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (!AddObject(it->path().string(), rel, empty)) {
                return false;
            }
        }
        m_visiting.erase(real.string());
        return ec ? Refuse(Show(folder), "cannot be read: " + ec.message()) : true;
    }

    bool AddObject(const std::string& path, const std::string& rel, bool& empty) {
        if (path.size() > kPathMaxLen) {
            return Refuse(Show(path), "path longer than 1023 bytes");
        }
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(path, ec);
        if (ec) {
            return Refuse(Show(path), ec.message());
        }
        fs::file_status st = link;
        if (fs::is_symlink(link)) {
            if (!m_dereference) {
                return Refuse(Show(path),
                              "is a link (an archive cannot hold links; -L stores what it "
                              "points to)");
            }
            if (!CheckLinkTarget(path, st)) {
                return false;
            }
        }
        const std::string name = fs::path(path).filename().string();
        if (fs::is_directory(st)) {
            bool inner = true;
            if (!Walk(path, rel + name + "/", inner) || !ReportEmpty(path, inner)) {
                return false;
            }
            empty = empty && inner;
            return true;
        }
        if (!fs::is_regular_file(st)) {
            return Refuse(Show(path), fs::is_fifo(st)     ? "is a FIFO, not a regular file"
                                      : fs::is_socket(st) ? "is a socket, not a regular file"
                                                          : "is a device, not a regular file");
        }
        empty = false;
        if (name == ".DS_Store") {
            return true;
        }
        if (!m_archive.AddFilePath(path.c_str(), rel.c_str())) {
            return Refuse(Show(path),
                          "name or output path longer than an archive record holds (259 "
                          "bytes)");
        }
        return true;
    }

    // A link to follow must lead to an object inside the folder being added.
    bool CheckLinkTarget(const std::string& path, fs::file_status& st) {
        std::error_code ec;
        const fs::path target = fs::canonical(path, ec);
        if (ec) {
            return Refuse(Show(path), "link leads nowhere: " + ec.message());
        }
        const auto [end, _] =
            std::mismatch(m_root.begin(), m_root.end(), target.begin(), target.end());
        if (end != m_root.end()) {
            return Refuse(Show(path), "link points outside the source folder");
        }
        st = fs::status(target, ec);
        return ec ? Refuse(Show(path), ec.message()) : true;
    }

    // A path below the folder being added, as the user would name it.
    std::string Show(const std::string& path) const {
        return path.compare(0, m_abs.size(), m_abs) == 0 ? m_shown + path.substr(m_abs.size())
                                                         : path;
    }

    bool ReportEmpty(const std::string& folder, bool empty) {
        if (empty) {
            std::fprintf(stderr, "zpack: %s: empty folder left out (an archive holds no folders)\n",
                         Printable(Show(folder)).c_str());
        }
        return true;
    }

    zorvane::CZPackedFile& m_archive;
    bool m_dereference;
    std::string m_abs;
    std::string m_shown;
    fs::path m_root;
    std::set<std::string> m_visiting;
};

// Adds every PATH; false (after a message) when one is missing or refused.
bool AddPaths(zorvane::CZPackedFile& archive, const CreateArgs& args, const std::string& output) {
    TreeAdder tree(archive, args.dereference);
    for (const char* path : args.paths) {
        const std::string abs = Absolute(path);
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(abs, ec);
        if (!fs::exists(link)) {
            return Refuse(path, "no such file or folder");
        }
        if (fs::is_symlink(link) && !args.dereference) {
            return Refuse(path,
                          "is a link (an archive cannot hold links; -L stores what it points to)");
        }
        const fs::file_status st = fs::status(abs, ec);
        if (fs::is_directory(st)) {
            if (!tree.AddFolder(abs, Shown(path))) {
                return false;
            }
            continue;
        }
        if (!fs::is_regular_file(st)) {
            return Refuse(path, ec ? ec.message() : "is not a regular file");
        }
        if (!archive.AddFilePath(abs.c_str(), output.c_str())) {
            return Refuse(path,
                          "name or output path longer than an archive record holds (259 "
                          "bytes), or path longer than 1023 bytes");
        }
    }
    return true;
}

// Whether ARCHIVE names one of the PATHs itself (creating it would replace
// the source with an archive of itself).
bool ArchiveIsASource(const CreateArgs& args) {
    std::error_code ec;
    for (const char* path : args.paths) {
        if (fs::equivalent(args.archive, path, ec)) {
            return true;
        }
    }
    return false;
}

// Drops the entries that would store the archive in itself.
void LeaveOutArchive(zorvane::CZPackedFile& archive, const std::string& archivePath) {
    for (unsigned long id = archive.GetFileImageNum(); id-- > 0;) {
        if (archivePath == archive.GetFileImageNameById(id)) {
            std::fprintf(stderr, "zpack: %s: the archive itself is left out\n",
                         Printable(archivePath).c_str());
            archive.RemoveFileInfo(static_cast<int>(id));
        }
    }
}

// What the archive cannot keep of the files it stores, counted by kind.
class Losses {
  public:
    // Looks at the file (a link followed, as its data is) at path.
    void Check(const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            return;  // the save itself names a file it cannot read
        }
        if (HasAttributes(path)) {
            Note(kAttributes, path);
        }
        if (st.st_nlink > 1) {
            Note(kHardLinks, path);
        }
        // Seconds from 1970 back to 1904-01-01.
        constexpr long long kEarliest = -2082844800LL;
        if (static_cast<long long>(st.st_mtim.tv_sec) < kEarliest ||
            static_cast<long long>(st.st_atim.tv_sec) < kEarliest) {
            Note(kOldDates, path);
        }
    }
    bool Any() const { return m_count[0] + m_count[1] + m_count[2] > 0; }
    // One line per kind found: "zpack: PREFIX: N files ...: a, b, c, ...".
    void Report(const char* prefix) const {
        static const char* const kWhat[] = {
            "with extended attributes or ACLs, which an archive cannot hold (not stored)",
            "with hard links, stored as separate copies (extracted as separate files)",
            "with dates before 1904, stored as 1904-01-01 (the earliest date an archive holds)",
        };
        for (int k = 0; k < kKinds; ++k) {
            if (m_count[k] == 0) {
                continue;
            }
            std::string names;
            for (const std::string& p : m_first[k]) {
                names += (names.empty() ? "" : ", ") + Printable(p);
            }
            std::fprintf(stderr, "zpack: %s: %zu file%s %s: %s%s\n", prefix, m_count[k],
                         m_count[k] == 1 ? "" : "s", kWhat[k], names.c_str(),
                         m_count[k] > m_first[k].size() ? ", ..." : "");
        }
    }

  private:
    enum { kAttributes, kHardLinks, kOldDates, kKinds };
    static constexpr std::size_t kNamed = 3;

    // Extended attributes of the user and trusted classes, and ACLs; the
    // system's security labels are left aside, as a copy would make its own.
    static bool HasAttributes(const std::string& path) {
        char names[4096];
        const ssize_t n = listxattr(path.c_str(), names, sizeof names);
        if (n < 0) {
            return errno == ERANGE;  // more names than the buffer holds
        }
        for (ssize_t at = 0; at < n;) {
            const std::string_view name(names + at);
            if (name.rfind("security.", 0) != 0) {
                return true;
            }
            at += static_cast<ssize_t>(name.size()) + 1;
        }
        return false;
    }
    void Note(int kind, const std::string& path) {
        if (m_first[kind].size() < kNamed) {
            m_first[kind].push_back(path);
        }
        ++m_count[kind];
    }

    std::size_t m_count[kKinds] = {};
    std::vector<std::string> m_first[kKinds];
};

// Checks every file the archive will store (pending entries name their
// files).
Losses FindLosses(const zorvane::CZPackedFile& archive) {
    Losses losses;
    for (unsigned long id = 0; id < archive.GetFileImageNum(); ++id) {
        losses.Check(archive.GetFileImageNameById(id));
    }
    return losses;
}

// The system's reason behind a failed save's status, for its message.
const char* StatusReason(OSErr status) {
    switch (status) {
        case kErrDiskFull:
            return "no space left on device";
        case kErrAccessDenied:
            return "permission denied";
        case kErrNotFound:
        case kErrFolderNotFound:
            return "no such file or folder";
        case kErrReadOnlyVolume:
            return "read-only file system";
        case kErrNoMemory:
            return "out of memory";
        case kErrIO:
            return "input/output error, or the file size limit was reached";
        default:
            return nullptr;
    }
}

}  // namespace

int RunCreate(int argc, char** argv) {
    if (HelpRequested(argc, argv)) {
        return kExitOk;
    }
    CreateArgs args;
    if (const char* error = ParseArgs(argc, argv, args)) {
        return UsageError("create", error);
    }
    const std::string output = CheckOutputPath(args.outputPath);
    if (output.empty()) {
        return UsageError("create", "the output path must be relative and must not contain \"..\"");
    }
    if (ArchiveIsASource(args)) {
        std::fprintf(stderr, "zpack: %s: the archive to create is also a source; refused\n",
                     Printable(args.archive).c_str());
        return kExitFailure;
    }
    const std::string archivePath = Absolute(args.archive);
    zorvane::CZPackedFile archive;
    if (!AddPaths(archive, args, output)) {
        return kExitFailure;
    }
    LeaveOutArchive(archive, archivePath);
    const Losses losses = FindLosses(archive);
    if (args.strict && losses.Any()) {
        losses.Report("refused (--strict)");
        return kExitFailure;
    }
    losses.Report("warning");

    Progress progress;
    zorvane::stPackSaveReport report;
    zorvane::stPackSaveOptions options;
    options.report = &report;
    options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
        progress.Step(done, total);
    };
    const bool saved = archive.Save(archivePath.c_str(), options);
    progress.Clear();
    if (!saved) {
        const char* what = report.szPath[0] ? report.szPath : args.archive;
        const char* reason = StatusReason(report.status);
        std::fprintf(stderr, "zpack: %s: %s%s%s%s\n", Printable(what).c_str(),
                     zorvane::PackSaveFailureText(report.what), reason ? " (" : "",
                     reason ? reason : "", reason ? ")" : "");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace zpack
