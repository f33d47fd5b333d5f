// zpack extract ARCHIVE [-C DIR] [NAME...]: writes entries under DIR with
// their folders, dates and modes. A failing entry is named on stderr and the
// others still go out; the exit status is 1 when any entry failed.
//
// Entries go out over the archive library's worker threads (one per core,
// within the memory budget), largest first; messages about failed entries
// come out in entry order at the end. The written paths are not kept: only
// a result and a failure text per entry.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZpackCommand.h"
#include "ZpackSupport.h"

namespace zpack {

namespace {

struct ExtractArgs {
    const char* archive = nullptr;
    const char* folder = ".";
    std::vector<const char*> names;
};

// Parses ARCHIVE [-C DIR] [NAME...]; options may come anywhere before "--".
// Answers an error message, or null.
const char* ParseArgs(int argc, char** argv, ExtractArgs& args) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && std::strcmp(a, "-C") == 0) {
            if (++i == argc) {
                return "-C needs a folder";
            }
            args.folder = argv[i];
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return "unknown option";
        } else if (args.archive == nullptr) {
            args.archive = a;
        } else {
            args.names.push_back(a);
        }
    }
    return args.archive ? nullptr : "missing ARCHIVE";
}

// A progress line on a terminal, redrawn at most ten times a second.
class Progress {
  public:
    explicit Progress(unsigned long total) : m_total(total), m_shown(isatty(STDERR_FILENO)) {}
    ~Progress() { Clear(); }
    void Step(unsigned long done) {
        if (!m_shown) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_drawn && now - m_last < std::chrono::milliseconds(100) && done != m_total) {
            return;
        }
        m_last = now;
        m_drawn = true;
        std::fprintf(stderr, "\rextracting %lu/%lu", done, m_total);
        std::fflush(stderr);
    }
    // Clears the line before a message.
    void Clear() {
        if (m_drawn) {
            std::fprintf(stderr, "\r%*s\r", 40, "");
            m_drawn = false;
        }
    }

  private:
    unsigned long m_total;
    bool m_shown;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_last;
};

// Extracts ids in one run (with a progress line on a terminal); empty
// entries become empty files. Answers why each failed entry failed (empty
// for those written).
std::vector<std::string> ExtractAll(zorvane::CZPackedFile& archive,
                                    const std::vector<unsigned long>& ids, const char* folder) {
    std::vector<std::string> why(ids.size());
    std::unique_ptr<bool[]> written(new bool[ids.size() + 1]);
    Progress progress(ids.size());
    zorvane::PackRunOptions options;
    options.progress = [&](const zorvane::PackRunProgress& done) {
        progress.Step(done.entries);
        return true;
    };
    archive.KeepOutputNames(false);
    archive.OutputFilesById(ids.data(), ids.size(), folder, "", true, true, written.get(),
                            why.data(), options);
    progress.Clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!written[i] && why[i].empty()) {
            why[i] = "cannot be written";
        }
    }
    return why;
}

}  // namespace

int RunExtract(int argc, char** argv) {
    if (HelpRequested(argc, argv)) {
        return kExitOk;
    }
    ExtractArgs args;
    if (const char* error = ParseArgs(argc, argv, args)) {
        return UsageError("extract", error);
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(args.folder, ec)) {
        std::fprintf(stderr, "zpack: %s: no such folder\n", Printable(args.folder).c_str());
        return kExitFailure;
    }
    zorvane::CZPackedFile archive;
    if (!OpenArchive(archive, args.archive)) {
        return kExitFailure;
    }
    bool failed = false;
    std::vector<unsigned long> ids;
    if (args.names.empty()) {
        for (unsigned long id = 0; id < archive.GetFileImageNum(); ++id) {
            ids.push_back(id);
        }
    }
    for (const char* name : args.names) {
        const int id = archive.GetFileId(name);
        if (id < 0) {
            std::fprintf(stderr, "zpack: %s: not in archive\n", Printable(name).c_str());
            failed = true;
        } else {
            ids.push_back(static_cast<unsigned long>(id));
        }
    }
    const std::vector<std::string> why = ExtractAll(archive, ids, args.folder);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!why[i].empty()) {
            std::fprintf(stderr, "zpack: %s: %s\n", EntryPath(archive, ids[i]).c_str(),
                         Printable(why[i]).c_str());
            failed = true;
        }
    }
    return failed ? kExitFailure : kExitOk;
}

}  // namespace zpack
