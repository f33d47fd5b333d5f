// Tests of `zpack create`, run as a program: a tree survives create, list,
// verify and extract byte for byte with its modes and modification times;
// single files take the output path; usage errors and missing paths change
// nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "ArchiveFixture.h"
#include "support/OrdinaryUser.h"

namespace fs = std::filesystem;
using zvtest::ReadFile;

namespace {

struct Result {
    int status;
    std::string out, err;
};

class ZpackCreateTest : public zvtest::ArchiveFixture {
  protected:
    // Runs "cd scratch && zpack args" (args shell-quoted where needed).
    Result Run(const std::string& args) { return RunTool("'" + ZpackPath() + "'", args); }
    // The same as an ordinary user, for what root could do anyway.
    Result RunAsOrdinaryUser(const std::string& args) {
        return RunTool(ToolAsOrdinaryUser(ZpackPath()), args);
    }
    static std::string ZpackPath() {
        const char* tool = std::getenv("ZPACK");
        EXPECT_NE(nullptr, tool) << "ZPACK must name the zpack binary";
        return tool != nullptr ? tool : "zpack";
    }
    Result RunTool(const std::string& tool, const std::string& args) {
        const std::string out = Path("stdout").string(), err = Path("stderr").string();
        const std::string cmd = "cd '" + m_dir.string() + "' && " + tool + " " + args + " >'" +
                                out + "' 2>'" + err + "' </dev/null";
        const int rc = std::system(cmd.c_str());
        Result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(out), ReadFile(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    void Put(const std::string& rel, const std::string& data, mode_t mode, long sec, long nsec) {
        const fs::path p = Path(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
        chmod(p.c_str(), mode);
        const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
        utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
};

struct FileFacts {
    std::string data;
    mode_t mode;
    struct timespec mtime;
};

// Every file below root by its path relative to root.
std::map<std::string, FileFacts> Files(const fs::path& root) {
    std::map<std::string, FileFacts> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            struct stat st;
            lstat(e.path().c_str(), &st);
            files[fs::relative(e.path(), root).string()] = {ReadFile(e.path().string()),
                                                            st.st_mode & 07777, st.st_mtim};
        }
    }
    return files;
}

TEST_F(ZpackCreateTest, TreeSurvivesCreateListVerifyAndExtract) {
    std::mt19937 gen(7);
    std::string noise(300000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(gen());
    }
    Put("Top/readme.txt", "read me\n", 0644, 1600000000, 0);
    Put("Top/run.sh", "#!/bin/sh\necho hi\n", 0755, 1600000001, 500000000);
    Put("Top/empty", "", 0600, 1500000000, 250000000);
    Put("Top/Sub/noise.bin", noise, 0640, 1700000000, 123456789);
    Put("Top/Sub/Deeper/words.txt", std::string(100000, 'w') + "end", 0444, 1234567890, 0);
    Put("Top/.DS_Store", "finder", 0644, 1600000000, 0);
    // Hidden files and folders, names that differ only by a leading dot,
    // empty files and names that are not ASCII come back exactly.
    Put("Top/.x", "hidden x", 0600, 1600000002, 0);
    Put("Top/x", "plain x", 0644, 1600000003, 0);
    Put("Top/..x", "two dots", 0644, 1600000003, 0);
    Put("Top/.config/settings", "", 0644, 1600000004, 0);
    Put("Top/config/settings", "not hidden", 0644, 1600000004, 0);
    Put("Top/.config/.inner/.deep", "deep", 0644, 1600000005, 0);
    Put("Top/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt", "nihon", 0644, 1600000006, 0);
    Put("Top/\xc3\xa9t\xc3\xa9/.\xc3\xa9", "", 0644, 1600000006, 0);
    fs::create_directories(Path("Top/EmptyFolder"));
    fs::create_directories(Path("Top/.empty-hidden"));

    Result r = Run("create out.zpk Top");
    ASSERT_EQ(0, r.status) << r.err;
    // The format holds no folders: each empty folder is named as left out.
    EXPECT_NE(std::string::npos, r.err.find("zpack: Top/EmptyFolder: empty folder left out"));
    EXPECT_NE(std::string::npos, r.err.find("zpack: Top/.empty-hidden: empty folder left out"));
    EXPECT_EQ(2, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;

    r = Run("list out.zpk");
    ASSERT_EQ(0, r.status) << r.err;
    // list shows exactly the paths that extract writes.
    for (const auto& [rel, facts] : Files(Path("Top"))) {
        if (rel != ".DS_Store") {
            EXPECT_NE(std::string::npos, r.out.find("  Top/" + rel + "\n")) << rel;
        }
    }
    EXPECT_EQ(std::string::npos, r.out.find(".DS_Store"));
    EXPECT_EQ(0, Run("verify out.zpk").status);

    fs::create_directories(Path("dst"));
    r = Run("extract out.zpk -C dst");
    ASSERT_EQ(0, r.status) << r.err;
    auto source = Files(Path("Top"));
    source.erase(".DS_Store");
    const auto copy = Files(Path("dst/Top"));
    ASSERT_EQ(source.size(), copy.size());
    for (const auto& [rel, want] : source) {
        SCOPED_TRACE(rel);
        const auto it = copy.find(rel);
        ASSERT_NE(copy.end(), it);
        EXPECT_TRUE(want.data == it->second.data);
        EXPECT_EQ(want.mode, it->second.mode);
        EXPECT_EQ(want.mtime.tv_sec, it->second.mtime.tv_sec);
        // Dates are kept in 1/65536 s.
        EXPECT_NEAR(static_cast<double>(want.mtime.tv_nsec),
                    static_cast<double>(it->second.mtime.tv_nsec), 1e9 / 65536 + 1);
    }
    // Folders are no entries: an empty folder leaves no trace.
    EXPECT_FALSE(fs::exists(Path("dst/Top/EmptyFolder")));
    EXPECT_FALSE(fs::exists(Path("dst/Top/.empty-hidden")));
}

TEST_F(ZpackCreateTest, SingleFilesTakeTheOutputPath) {
    Put("a.txt", "alpha", 0644, 1600000000, 0);
    Put("Dir/b.txt", "beta", 0644, 1600000000, 0);
    const struct {
        std::string args, listed;
    } rows[] = {
        {"create s.zpk a.txt", "a.txt"},
        {"create s.zpk a.txt --output-path ./Docs/", "Docs/a.txt"},
        {"create s.zpk --output-path=Docs a.txt", "Docs/a.txt"},
        {"create s.zpk a.txt Dir --output-path ./P/", "Dir/b.txt"},  // folders ignore it
        {"create s.zpk ./Dir/", "Dir/b.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        Result r = Run(row.args);
        ASSERT_EQ(0, r.status) << r.err;
        r = Run("list s.zpk");
        ASSERT_EQ(0, r.status);
        EXPECT_NE(std::string::npos, r.out.find("  " + row.listed + "\n")) << r.out;
    }
}

TEST_F(ZpackCreateTest, ReplacesAnExistingArchiveAndLeavesItselfOut) {
    Put("Top/a.txt", "first", 0644, 1600000000, 0);
    ASSERT_EQ(0, Run("create Top/self.zpk Top").status);
    Put("Top/a.txt", "second", 0644, 1600000000, 0);
    const Result r = Run("create Top/self.zpk Top");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("left out"));
    fs::create_directories(Path("dst"));
    ASSERT_EQ(0, Run("extract Top/self.zpk -C dst").status);
    EXPECT_EQ("second", ReadFile(Path("dst/Top/a.txt").string()));
    EXPECT_FALSE(fs::exists(Path("dst/Top/self.zpk")));
    // a.txt and the archive, nothing else.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(Path("Top")), fs::directory_iterator()));
}

TEST_F(ZpackCreateTest, ErrorsLeaveNoArchive) {
    Put("a.txt", "alpha", 0644, 1600000000, 0);
    const struct {
        const char* args;
        int status;
    } rows[] = {
        {"create", 2},
        {"create x.zpk", 2},
        {"create x.zpk a.txt --output-path", 2},
        {"create x.zpk a.txt --bogus", 2},
        {"create x.zpk a.txt --output-path ../up/", 2},
        {"create x.zpk a.txt --output-path /abs/", 2},
        {"create x.zpk a.txt missing.txt", 1},
        {"create nowhere/x.zpk a.txt", 1},
    };
    for (const auto& row : rows) {
        const Result r = Run(row.args);
        EXPECT_EQ(row.status, r.status) << row.args;
        EXPECT_FALSE(r.err.empty()) << row.args;
        EXPECT_FALSE(fs::exists(Path("x.zpk"))) << row.args;
    }
    EXPECT_NE(std::string::npos, Run("create x.zpk missing.txt").err.find("missing.txt"));
    // A failed create leaves an existing archive as it was.
    ASSERT_EQ(0, Run("create x.zpk a.txt").status);
    const std::string before = ReadFile(Path("x.zpk").string());
    EXPECT_EQ(1, Run("create x.zpk a.txt missing.txt").status);
    EXPECT_EQ(before, ReadFile(Path("x.zpk").string()));
    EXPECT_NE(std::string::npos, Run("--help").out.find("zpack create ARCHIVE PATH..."));
}

}  // namespace

namespace {

// Nothing is left out without a word: each of these fails create with the
// object named and the reason, and leaves the archive already there alone.
TEST_F(ZpackCreateTest, WhatCannotBeStoredFailsTheCommandAndKeepsTheOldArchive) {
    Put("keep.txt", "kept", 0644, 1600000000, 0);
    ASSERT_EQ(0, Run("create old.zpk keep.txt").status);
    const std::string before = ReadFile(Path("old.zpk").string());
    const std::string deep = "Long/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                             std::string(200, 'f') + "/" + std::string(200, 'g') + "/" +
                             std::string(200, 'h');
    struct Row {
        const char* label;
        std::function<void()> make;  // builds Src (or what the args name)
        std::string args;
        std::string says;
        bool asOrdinaryUser;
    };
    const Row rows[] = {
        {"unreadable folder",
         [&] {
             Put("Src/a.txt", "a", 0644, 1600000000, 0);
             fs::create_directories(Path("Src/Locked"));
             Put("Src/Locked/secret", "s", 0644, 1600000000, 0);
             chmod(Path("Src/Locked").c_str(), 0);
         },
         "create old.zpk Src", "zpack: Src/Locked: cannot be read: Permission denied", true},
        {"path too long", [&] { Put(deep + "/file", "x", 0644, 1600000000, 0); },
         "create old.zpk Long", "path longer than 1023 bytes", false},
        {"link to a file",
         [&] {
             Put("Src/a.txt", "a", 0644, 1600000000, 0);
             fs::create_symlink("a.txt", Path("Src/lib.so"));
         },
         "create old.zpk Src", "zpack: Src/lib.so: is a link", false},
        {"link given as a path", [&] { fs::create_symlink("keep.txt", Path("given")); },
         "create old.zpk given", "zpack: given: is a link", false},
        {"-L and a link out of the folder",
         [&] {
             Put("Src/a.txt", "a", 0644, 1600000000, 0);
             fs::create_symlink(Path("keep.txt"), Path("Src/out"));
         },
         "create old.zpk -L Src", "zpack: Src/out: link points outside the source folder", false},
        {"-L and a dangling link",
         [&] {
             fs::create_directories(Path("Src"));
             fs::create_symlink("gone", Path("Src/d"));
         },
         "create old.zpk --dereference Src", "zpack: Src/d: link leads nowhere", false},
        {"-L and a loop",
         [&] {
             Put("Src/Sub/a", "a", 0644, 1600000000, 0);
             fs::create_directory_symlink("..", Path("Src/Sub/up"));
         },
         "create old.zpk -L Src", "zpack: Src/Sub/up: link loop", false},
        {"FIFO",
         [&] {
             fs::create_directories(Path("Src"));
             mkfifo(Path("Src/pipe").c_str(), 0644);
         },
         "create old.zpk Src", "zpack: Src/pipe: is a FIFO", false},
        {"archive is the source", [] {}, "create old.zpk old.zpk",
         "zpack: old.zpk: the archive to create is also a source", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.asOrdinaryUser && !zvtest::FindOrdinaryUser()) {
            ADD_FAILURE() << "no ordinary user here to run zpack as";
            continue;
        }
        row.make();
        // root reads every folder: such a row runs as an ordinary user.
        const Result r = row.asOrdinaryUser ? RunAsOrdinaryUser(row.args) : Run(row.args);
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(row.says)) << r.err;
        EXPECT_EQ(before, ReadFile(Path("old.zpk").string()));
        if (fs::exists(Path("Src/Locked"))) {
            chmod(Path("Src/Locked").c_str(), 0755);
        }
        std::error_code ec;
        fs::remove_all(Path("Src"), ec);
        fs::remove_all(Path("Long"), ec);
        fs::remove(Path("given"), ec);
    }
}

// With -L a link inside the folder is stored as what it points to: a file's
// bytes and mode, a folder's files under the link's own name.
TEST_F(ZpackCreateTest, DereferenceStoresWhatALinkPointsTo) {
    Put("Src/lib/libx.so.1", "library", 0755, 1600000000, 0);
    fs::create_symlink("libx.so.1", Path("Src/lib/libx.so"));
    fs::create_directory_symlink("lib", Path("Src/lib64"));
    Result r = Run("create out.zpk -L Src");
    ASSERT_EQ(0, r.status) << r.err;
    fs::create_directories(Path("dst"));
    r = Run("extract out.zpk -C dst");
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* rel : {"lib/libx.so.1", "lib/libx.so", "lib64/libx.so.1", "lib64/libx.so"}) {
        SCOPED_TRACE(rel);
        const fs::path p = Path(std::string("dst/Src/") + rel);
        EXPECT_FALSE(fs::is_symlink(p));
        EXPECT_EQ("library", ReadFile(p.string()));
        struct stat st;
        ASSERT_EQ(0, stat(p.c_str(), &st));
        EXPECT_EQ(0755u, st.st_mode & 07777);
    }
}

// A file-size limit makes create fail as a write error would: exit 1, the
// old archive as it was, no temporary file left beside it.
TEST_F(ZpackCreateTest, AFileSizeLimitIsAWriteError) {
    Put("small.txt", "small", 0644, 1600000000, 0);
    ASSERT_EQ(0, Run("create old.zpk small.txt").status);
    const std::string before = ReadFile(Path("old.zpk").string());
    std::mt19937 gen(3);
    std::string noise(400000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(gen());
    }
    Put("big.bin", noise, 0644, 1600000000, 0);
    // ulimit -f counts 1024-byte blocks here (bash) or 512 (sh): both well
    // below the 400 kB archive.
    const std::string tool = std::getenv("ZPACK") ? std::getenv("ZPACK") : "zpack";
    const std::string cmd = "cd '" + m_dir.string() + "' && ulimit -f 100 && '" + tool +
                            "' create old.zpk big.bin 2>stderr.txt";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "killed by signal " << WTERMSIG(rc);
    EXPECT_EQ(1, WEXITSTATUS(rc));
    EXPECT_NE(std::string::npos, ReadFile(Path("stderr.txt").string()).find("old.zpk"));
    EXPECT_EQ(before, ReadFile(Path("old.zpk").string()));
    for (const auto& e : fs::directory_iterator(m_dir)) {
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("zrpk-tmp")) << e.path();
    }
}

}  // namespace

namespace {

// A save that fails names the archive and the system's reason.
// Run as an ordinary user: root may write into a read-only folder.
TEST_F(ZpackCreateTest, AFailedSaveNamesTheSystemsReason) {
    if (!zvtest::FindOrdinaryUser()) {
        GTEST_SKIP() << "no ordinary user here to run zpack as";
    }
    Put("a.txt", "alpha", 0644, 1600000000, 0);
    fs::create_directories(Path("ro"));
    chmod(Path("ro").c_str(), 0555);
    const Result r = RunAsOrdinaryUser("create ro/x.zpk a.txt");
    chmod(Path("ro").c_str(), 0755);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("x.zpk: cannot create a file beside the archive "
                                            "(permission denied)"))
        << r.err;
    EXPECT_FALSE(fs::exists(Path("ro/x.zpk")));
}

}  // namespace

namespace {

// ZPACK_SEED fixes the archive's key and temporary name: the same seed gives
// the same bytes, another seed another key; without it, keys differ.
TEST_F(ZpackCreateTest, SeedFromTheEnvironmentFixesTheBytes) {
    Put("tree/a.txt", "alpha\n", 0644, 1600000000, 0);
    Put("tree/sub/b.txt", std::string(5000, 'b'), 0600, 1600000000, 0);
    // A first read moves the files' access times (which the catalogue
    // stores) once; later reads leave them.
    ASSERT_EQ(0, Run("create warm.zpk tree").status);
    struct Row {
        const char* seed;  // null: unset
        const char* name;
    };
    const Row rows[] = {{"7", "s7a.zpk"},
                        {"7", "s7b.zpk"},
                        {"8", "s8.zpk"},
                        {nullptr, "n1.zpk"},
                        {nullptr, "n2.zpk"}};
    for (const Row& row : rows) {
        if (row.seed) {
            setenv("ZPACK_SEED", row.seed, 1);
        } else {
            unsetenv("ZPACK_SEED");
        }
        EXPECT_EQ(0, Run(std::string("create ") + row.name + " tree").status) << row.name;
    }
    unsetenv("ZPACK_SEED");
    EXPECT_EQ(ReadFile(Path("s7a.zpk").string()), ReadFile(Path("s7b.zpk").string()));
    EXPECT_NE(ReadFile(Path("s7a.zpk").string()), ReadFile(Path("s8.zpk").string()));
    EXPECT_NE(ReadFile(Path("n1.zpk").string()), ReadFile(Path("n2.zpk").string()));
}

}  // namespace

namespace {

// A sparse file comes back sparse: the extracted file takes about the blocks
// of the original, not its length.
TEST_F(ZpackCreateTest, SparseFileExtractsWithItsHoles) {
    const fs::path file = Path("tree/sparse.bin");
    fs::create_directories(file.parent_path());
    const std::string head = zvtest::RandomBytes(1 << 20, 3), tail = "tail";
    { std::ofstream(file, std::ios::binary) << head; }
    const off_t tailAt = (1 << 20) + (16 << 20);
    const int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(tail.size()), pwrite(fd, tail.data(), tail.size(), tailAt));
    close(fd);
    ASSERT_EQ(0, Run("create a.zpk tree").status);
    fs::create_directories(Path("out"));
    ASSERT_EQ(0, Run("extract a.zpk -C out").status);
    const fs::path back = Path("out/tree/sparse.bin");
    struct stat original {
    }, extracted{};
    ASSERT_EQ(0, stat(file.c_str(), &original));
    ASSERT_EQ(0, stat(back.c_str(), &extracted));
    EXPECT_EQ(original.st_size, extracted.st_size);
    EXPECT_TRUE(ReadFile(file.string()) == ReadFile(back.string()));
    if (original.st_blocks * 512 >= original.st_size) {
        GTEST_SKIP() << "this file system stores no holes";
    }
    EXPECT_LE(extracted.st_blocks, original.st_blocks + 128);  // 64 KiB of slack
}

}  // namespace

namespace {

// What an archive cannot keep is named on stderr by kind, the archive made
// all the same; --strict refuses it and writes nothing. A date before 1904
// is stored as 1904-01-01, never as the time of extraction.
TEST_F(ZpackCreateTest, WhatCannotBeKeptIsNamedAndStrictRefusesIt) {
    struct Row {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: not possible here
        const char* says;                           // null: nothing to say
    };
    const std::vector<Row> rows = {
        {"plain file", [](const fs::path&) { return true; }, nullptr},
        {"extended attribute",
         [](const fs::path& f) { return setxattr(f.c_str(), "user.note", "x", 1, 0) == 0; },
         "1 file with extended attributes or ACLs"},
        {"hard link",
         [](const fs::path& f) {
             std::error_code ec;
             fs::create_hard_link(f, f.string() + ".twin", ec);
             return !ec;
         },
         "2 files with hard links, stored as separate copies"},
        {"date before 1904",
         [](const fs::path& f) {
             const struct timespec times[2] = {{-2100000000, 0}, {-2100000000, 0}};
             return utimensat(AT_FDCWD, f.c_str(), times, 0) == 0;
         },
         "1 file with dates before 1904, stored as 1904-01-01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Path("tree"));
        fs::remove_all(Path("out"));
        fs::remove(Path("a.zpk"));
        Put("tree/f.txt", "data", 0644, 1600000000, 0);
        if (!row.make(Path("tree/f.txt"))) {
            std::printf("%s: not possible on this file system, row skipped\n", row.name);
            continue;
        }
        const Result strict = Run("create --strict a.zpk tree");
        EXPECT_EQ(row.says ? 1 : 0, strict.status) << strict.err;
        EXPECT_EQ(!row.says, fs::exists(Path("a.zpk")));
        const Result made = Run("create a.zpk tree");
        EXPECT_EQ(0, made.status) << made.err;
        if (row.says) {
            EXPECT_NE(std::string::npos, strict.err.find(row.says)) << strict.err;
            EXPECT_NE(std::string::npos, strict.err.find("refused (--strict)")) << strict.err;
            EXPECT_NE(std::string::npos, made.err.find(row.says)) << made.err;
            EXPECT_NE(std::string::npos, made.err.find("tree/f.txt")) << made.err;
        } else {
            EXPECT_EQ("", made.err);
        }
        fs::create_directories(Path("out"));
        ASSERT_EQ(0, Run("extract a.zpk -C out").status);
        EXPECT_EQ("data", ReadFile(Path("out/tree/f.txt").string()));
        struct stat st {};
        ASSERT_EQ(0, stat(Path("out/tree/f.txt").c_str(), &st));
        if (std::string(row.name) == "date before 1904") {
            EXPECT_EQ(-2082844800, st.st_mtim.tv_sec);  // 1904-01-01 00:00:00 UTC
        } else {
            EXPECT_EQ(1600000000, st.st_mtim.tv_sec);
        }
    }
}

}  // namespace
