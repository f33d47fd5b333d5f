// Tests of the zpack tool, run as a program: usage and exit statuses, list,
// extract (folders, empty entries, damaged entries, names) and verify.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ArchiveFixture.h"
#include "support/OrdinaryUser.h"

namespace fs = std::filesystem;
using zvtest::ReadFile;
using zvtest::TestArchive;

namespace {

// One finished run of the tool: status is its exit code, or -1 when it did not exit normally (see
// RunTool), with everything it wrote to stdout and stderr.
struct Result {
    int status;
    std::string out, err;
};

// Runs the built tool through the shell and captures its output in files under the fixture's Path,
// then checks exit codes, output text and the files that were extracted.
class ZpackTest : public zvtest::ArchiveFixture {
  protected:
    // Runs zpack with args (already shell-quoted where needed).
    Result Run(const std::string& args) { return RunTool(Q(ZpackPath()), args); }
    // The same as an ordinary user, for what root could do anyway.
    Result RunAsOrdinaryUser(const std::string& args) {
        // Only ExtractGoesOnPastAFailingEntryAndNamesItWithTheReason uses this, and only after
        // FindOrdinaryUser has succeeded.
        return RunTool(ToolAsOrdinaryUser(ZpackPath()), args);
    }
    static std::string ZpackPath() {
        const char* tool = std::getenv("ZPACK");
        // EXPECT_NE only records the failure, so the test goes on with "zpack" looked up on PATH.
        EXPECT_NE(nullptr, tool) << "ZPACK must name the zpack binary";
        return tool != nullptr ? tool : "zpack";
    }
    Result RunTool(const std::string& tool, const std::string& args) {
        const std::string out = Path("stdout").string(), err = Path("stderr").string();
        // args is pasted in unquoted, so callers wrap paths with Q. stdin is /dev/null so the tool
        // can never wait for input, and stderr is a file, not a terminal, which
        // ExtractWritesEverythingWithFoldersDatesAndModes relies on.
        const std::string cmd = tool + " " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
        const int rc = std::system(cmd.c_str());
        // A run killed by a signal gets status -1, which matches no expected status.
        Result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(out), ReadFile(err)};
        // The capture files are removed so each run starts without them.
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    static std::string Q(const std::string& s) { return "'" + s + "'"; }

    // Entry order matters: list indices 0, 1 and 2 are a.txt, empty and b.bin. The streams and
    // records indices used below follow the same order.
    TestArchive Sample() {
        TestArchive t;
        t.Add("a.txt", "./Top/", "alpha\n", 0640);
        t.Add("empty", "./Top/Sub/", "");
        t.Add("b.bin", "./Top/Sub/", std::string(3000, 'b'), 0755);
        return t;
    }
};

TEST_F(ZpackTest, UsageAndExitStatuses) {
    Result r = Run("--help");
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("zpack extract ARCHIVE [-C DIR] [NAME...]"));
    EXPECT_EQ(0, Run("extract --help").status);

    struct Row {
        const char* args;
        int status;
    };
    // Command-line mistakes must exit with 2, a missing archive with 1, and every case must say
    // something on stderr.
    const Row rows[] = {
        {"", 2},
        {"bogus", 2},
        {"list", 2},
        {"list a b", 2},
        {"verify", 2},
        {"extract", 2},
        {"extract a -C", 2},
        {"extract a -x", 2},
        {"list /nonexistent/x.zpk", 1},
    };
    for (const Row& row : rows) {
        r = Run(row.args);
        EXPECT_EQ(row.status, r.status) << row.args;
        EXPECT_FALSE(r.err.empty()) << row.args;
    }
}

TEST_F(ZpackTest, OneClearLineForFilesThatAreNoArchives) {
    zvtest::WriteFile(Path("text.txt").string(), zvtest::Bytes(100, 'x'));
    zvtest::Bytes damaged = Sample().Build();
    // Flips one byte, and the tool is expected to report this as a catalogue checksum mismatch.
    damaged[30] ^= 0xFF;
    const std::string bad = SaveBytes(damaged, "damaged.zpk");
    struct Row {
        std::string path;
        const char* says;
    };
    const Row rows[] = {
        {Path("missing.zpk").string(), "No such file"},
        {Path("text.txt").string(), "not a packed archive"},
        {bad, "damaged archive (catalogue checksum mismatch)"},
        {Path(".").string(), "not a packed archive"},
    };
    for (const Row& row : rows) {
        // list, verify and extract must each fail on every row with status 1 and the same reason.
        for (const char* cmd : {"list ", "verify ", "extract "}) {
            const Result r = Run(cmd + Q(row.path));
            EXPECT_EQ(1, r.status) << cmd << row.path;
            EXPECT_NE(std::string::npos, r.err.find(row.says)) << cmd << row.path << ": " << r.err;
            // Exactly one newline, so the whole complaint is one line.
            EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        }
    }
}

TEST_F(ZpackTest, ListShowsIdSizesAndPath) {
    TestArchive t = Sample();
    const Result r = Run("list " + Q(Save(t)));
    EXPECT_EQ(0, r.status);
    char line[200];
    std::string expected;
    const char* paths[] = {"Top/a.txt", "Top/Sub/empty", "Top/Sub/b.bin"};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each row is id in 6 columns, size and packed size in 12 each, two spaces, then the path
        // without its leading "./", so "./Top/" + "a.txt" is shown as "Top/a.txt".
        std::snprintf(line, sizeof line, "%6zu %12u %12u  %s\n", i, t.records[i].nSize,
                      t.records[i].nPackedSize, paths[i]);
        expected += line;
    }
    EXPECT_EQ(expected, r.out);
}

// A link to an archive is opened as the archive, the way open() follows it.
TEST_F(ZpackTest, ALinkToAnArchiveIsTheArchive) {
    const std::string archive = Save(Sample());
    fs::create_symlink(archive, Path("link.zpk"));
    for (const char* cmd : {"list ", "verify "}) {
        const Result r = Run(cmd + Q(Path("link.zpk").string()));
        EXPECT_EQ(0, r.status) << cmd << r.err;
        // Output through the link must match output for the archive itself, byte for byte.
        EXPECT_EQ(Run(cmd + Q(archive)).out, r.out) << cmd;
    }
}

TEST_F(ZpackTest, ListMasksControlCharactersAndBytesThatAreNotUtf8) {
    struct Row {
        const char* name;
        const char* outputPath;
        const char* shown;
    };
    const Row rows[] = {
        {"evil\x1b]0;title\x07.txt", "./\n/", "?/evil?]0;title?.txt"},
        {"c1\xc2\x9b"
         "2J",
         "./", "c1?2J"},                       // CSI as a C1 control
        {"c1\xc2\x80\xc2\x9f", "./", "c1??"},  // both ends of C1
        {"del\x7f", "./", "del?"},             // DEL
        {"bad\xff\xfe", "./", "bad??"},        // not UTF-8 at all
        {"cut\xe2\x82", "./", "cut??"},        // a sequence cut short
        {"long\xc0\xaf", "./", "long??"},      // an overlong "/"
        {"sur\xed\xa0\x80", "./", "sur???"},   // a surrogate
        {"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80", "./",
         "caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80"},
        {"\xc2\xa0nbsp", "./", "\xc2\xa0nbsp"},  // U+00A0 is printable
    };
    for (const Row& row : rows) {
        TestArchive t;
        t.Add(row.name, row.outputPath, "x");
        const Result r = Run("list " + Q(Save(t)));
        EXPECT_EQ(0, r.status);
        // The two spaces are list's column separator, so the match anchors on the path column.
        EXPECT_NE(std::string::npos, r.out.find(std::string("  ") + row.shown + "\n")) << r.out;
        // Neither a raw escape byte nor the two-byte C1 CSI may appear anywhere in the output.
        EXPECT_EQ(std::string::npos, r.out.find('\x1b'));
        EXPECT_EQ(std::string::npos, r.out.find("\xc2\x9b"));
    }
}

TEST_F(ZpackTest, ExtractWritesEverythingWithFoldersDatesAndModes) {
    const std::string archive = Save(Sample());
    const std::string out = OutDir();
    const Result r = Run("extract " + Q(archive) + " -C " + Q(out));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);  // no progress line when stderr is not a terminal
    EXPECT_EQ("alpha\n", ReadFile(out + "Top/a.txt"));
    EXPECT_EQ(std::string(3000, 'b'), ReadFile(out + "Top/Sub/b.bin"));
    ASSERT_TRUE(fs::is_regular_file(out + "Top/Sub/empty"));
    EXPECT_EQ(0u, fs::file_size(out + "Top/Sub/empty"));
    struct stat st;
    ASSERT_EQ(0, stat((out + "Top/Sub/b.bin").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ(3660779045LL - 2082844800LL, static_cast<long long>(st.st_mtime));
    ASSERT_EQ(0, stat((out + "Top/a.txt").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(ZpackTest, ExtractDefaultsToTheCurrentFolder) {
    const std::string archive = Save(Sample());
    const std::string out = OutDir();
    // Reads ZPACK directly instead of through ZpackPath, and runs without -C from inside out so
    // the current folder is the target.
    const std::string tool = std::getenv("ZPACK") ? std::getenv("ZPACK") : "zpack";
    const std::string cmd =
        "cd " + Q(out) + " && " + Q(tool) + " extract " + Q(archive) + " >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    EXPECT_EQ("alpha\n", ReadFile(out + "Top/a.txt"));
}

TEST_F(ZpackTest, ExtractGoesOnPastAFailingEntryAndNamesItWithTheReason) {
    TestArchive t = Sample();
    t.Add("c.txt", "./Top/", "gamma");
    // Entries added after Sample get indices 3 to 7, so streams[2] below is still b.bin.
    t.Add("inside", "../", "x");
    t.Add("evil", "./Top/../../", "x");
    t.Add("through", "./Top/link/", "x");
    t.Add("locked", "./Top/Ro/", "x");
    t.streams[2][4] ^= 1;  // b.bin damaged
    const std::string out = OutDir();
    fs::create_directories(out + "Top/Ro");
    // The link points at Path("elsewhere"), which does not exist; writing through it would create
    // that folder, which the last check rules out.
    fs::create_directory_symlink(Path("elsewhere"), out + "Top/link");
    // Owner may read and enter Top/Ro but not write, so creating locked there must fail with
    // EACCES.
    fs::permissions(out + "Top/Ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (!zvtest::FindOrdinaryUser()) {
        GTEST_SKIP() << "no ordinary user here to run zpack as";
    }
    // As an ordinary user: root would write into the read-only folder.
    const Result r = RunAsOrdinaryUser("extract " + Q(Save(t)) + " -C " + Q(out));
    // Write access is given back right after the run, before any check, so the folder is writable
    // again whatever the results.
    fs::permissions(out + "Top/Ro", fs::perms::owner_all);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("zpack: Top/Sub/b.bin: damaged\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("zpack: ../inside: unsafe name")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("zpack: Top/../../evil: unsafe name")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("zpack: Top/link/through: is a link")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("zpack: Top/Ro/locked: Permission denied")) << r.err;
    // Five newlines: one line for each of the five failing entries and nothing else.
    EXPECT_EQ(5, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_EQ("alpha\n", ReadFile(out + "Top/a.txt"));
    EXPECT_EQ("gamma", ReadFile(out + "Top/c.txt"));
    EXPECT_TRUE(fs::exists(out + "Top/Sub/empty"));
    // The damaged entry must leave no file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(out + "Top/Sub/b.bin"));
    EXPECT_FALSE(fs::exists(Path("inside")));
    EXPECT_FALSE(fs::exists(Path("evil")));
    EXPECT_FALSE(fs::exists(Path("elsewhere")));
}

TEST_F(ZpackTest, ExtractOnlyTheNamedEntries) {
    const std::string archive = Save(Sample());
    const std::string out = OutDir();
    // Names are matched against entry names, not whole paths, so "b.bin" selects Top/Sub/b.bin.
    Result r = Run("extract " + Q(archive) + " -C " + Q(out) + " b.bin empty");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fs::exists(out + "Top/Sub/b.bin"));
    EXPECT_TRUE(fs::exists(out + "Top/Sub/empty"));
    EXPECT_FALSE(fs::exists(out + "Top/a.txt"));

    // -C may come before the archive. An unknown name fails the run with 1, but the named entries
    // that do exist are still extracted.
    r = Run("extract -C " + Q(out) + " " + Q(archive) + " nothing a.txt");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("nothing: not in archive"));
    EXPECT_TRUE(fs::exists(out + "Top/a.txt"));

    // A missing -C folder is not created; the run fails instead.
    r = Run("extract " + Q(archive) + " -C " + Q(Path("no-such-dir").string()));
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("no such folder"));
}

TEST_F(ZpackTest, VerifyNamesEachDamagedEntry) {
    TestArchive t = Sample();
    Result r = Run("verify " + Q(Save(t)));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("3 entries checked, 0 damaged\n", r.out);

    // Damages entry 0's data and makes entry 2's recorded size disagree with its stream. Entry 1
    // is left intact, so exactly two are reported and "entry 1" must not appear.
    t.streams[0][3] ^= 1;
    t.records[2].nSize += 1;
    r = Run("verify " + Q(Save(t)));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("3 entries checked, 2 damaged\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find("entry 0 damaged: Top/a.txt"));
    EXPECT_NE(std::string::npos, r.err.find("entry 2 damaged: Top/Sub/b.bin"));
    EXPECT_EQ(std::string::npos, r.err.find("entry 1"));

    // An archive with no entries verifies with status 0 and a zero count.
    r = Run("verify " + Q(Save(TestArchive())));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("0 entries checked, 0 damaged\n", r.out);
}

}  // namespace
