// Tests of the writer that extraction uses to stay beneath its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestArchive.h"
#include "platform/BeneathWriter.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch root with two folders: "target", the only folder the writer is
// given, and "outside", a sibling where any escape through a link or ".." would show up.
class BeneathWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = m_scratch.path();
        fs::create_directories(m_root / "target");
        fs::create_directories(m_root / "outside");
    }
    fs::path Target() const { return m_root / "target"; }
    fs::path Outside() const { return m_root / "outside"; }
    // Opens a new writer for every call, so no folder kept from one write can carry over to the
    // next. The open status is checked, but WriteFile still runs after a failed open and its
    // result is returned.
    OSErr Write(const std::string& rel, const std::string& data, bool createDirs = true) {
        BeneathWriter w(Target().c_str());
        EXPECT_EQ(kNoErr, w.OpenStatus());
        return w.WriteFile(rel.c_str(), data.data(), data.size(), createDirs);
    }

    zvtest::ScratchDir m_scratch{"beneath-writer"};
    fs::path m_root;
};

TEST_F(BeneathWriterTest, WritesNestedFilesAndMakesFolders) {
    EXPECT_EQ(kNoErr, Write("Foo/Sub/a.txt", "abc"));
    EXPECT_EQ("abc", zvtest::ReadFile((Target() / "Foo/Sub/a.txt").string()));
    // Empty and "." components are skipped; a leading "/" stays beneath.
    EXPECT_EQ(kNoErr, Write("/./Foo//b.txt", "b"));
    EXPECT_EQ("b", zvtest::ReadFile((Target() / "Foo/b.txt").string()));
    // An empty buffer still makes a zero-length regular file; it does not skip the write.
    EXPECT_EQ(kNoErr, Write("empty", ""));
    EXPECT_TRUE(fs::is_regular_file(Target() / "empty"));
    EXPECT_EQ(0u, fs::file_size(Target() / "empty"));
}

TEST_F(BeneathWriterTest, ReplacesAnExistingFileWithoutTouchingItsOtherLinks) {
    // f in the target and keep outside are one inode under two names. The write must give f new
    // content and leave the 100 bytes seen through keep as they were, so the old inode is not
    // written through.
    zvtest::WriteFile((Outside() / "keep").string(), zvtest::Bytes(100, 'k'));
    fs::create_hard_link(Outside() / "keep", Target() / "f");
    EXPECT_EQ(kNoErr, Write("f", "short"));
    EXPECT_EQ("short", zvtest::ReadFile((Target() / "f").string()));
    EXPECT_EQ(std::string(100, 'k'), zvtest::ReadFile((Outside() / "keep").string()));
}

TEST_F(BeneathWriterTest, RefusesPathsThatLeaveOrNameNothing) {
    struct Row {
        const char* rel;
        OSErr expected;
    };
    // A single component of 256 bytes counts as a bad name, like the paths that climb out or name
    // only the folder itself.
    const std::string longName(256, 'n');
    // "a/.." never leaves the target but names the target itself. "", "./" and "//" have no
    // component left once empty and "." parts are dropped.
    const Row rows[] = {
        {"../escape", kErrBadName},
        {"a/../../escape", kErrBadName},
        {"a/..", kErrBadName},
        {"", kErrBadName},
        {"./", kErrBadName},
        {"//", kErrBadName},
        {longName.c_str(), kErrBadName},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.expected, Write(row.rel, "x")) << row.rel;
    }
    // Nothing was made, not even folder "a" from "a/../../escape", so the whole path is judged
    // before createDirs makes any folder.
    EXPECT_FALSE(fs::exists(m_root / "escape"));
    EXPECT_TRUE(fs::is_empty(Target()));
}

TEST_F(BeneathWriterTest, NeverFollowsALink) {
    // There are three links: one to the sibling folder, one to a file there, and one to the
    // file-system root. Each must be refused as access denied, whether it sits mid-path or at the
    // final name.
    fs::create_directory_symlink(Outside(), Target() / "out");
    fs::create_symlink(Outside() / "victim", Target() / "file-link");
    zvtest::WriteFile((Outside() / "victim").string(), zvtest::Bytes(3, 'v'));
    fs::create_directory_symlink("/", Target() / "root");

    EXPECT_EQ(kErrAccessDenied, Write("out/new.txt", "x"));
    EXPECT_EQ(kErrAccessDenied, Write("out/deeper/new.txt", "x"));
    EXPECT_EQ(kErrAccessDenied, Write("file-link", "x"));
    EXPECT_EQ(kErrAccessDenied, Write("root/tmp/zv-beneath-escape", "x"));
    EXPECT_FALSE(fs::exists(Outside() / "new.txt"));
    EXPECT_FALSE(fs::exists(Outside() / "deeper"));
    EXPECT_FALSE(fs::exists("/tmp/zv-beneath-escape"));
    EXPECT_EQ("vvv", zvtest::ReadFile((Outside() / "victim").string()));
    // Unlike the hard link in the earlier test, a symbolic link at the final name is neither
    // written through nor replaced: it is still a link, and its target still holds "vvv".
    EXPECT_TRUE(fs::is_symlink(Target() / "file-link"));
}

TEST_F(BeneathWriterTest, ReportsWhatStandsInTheWay) {
    fs::create_directories(Target() / "dir");
    zvtest::WriteFile((Target() / "plain").string(), zvtest::Bytes(1, 'p'));
    // A folder at the final name is reported as not a file, and a plain file mid-path as not a
    // folder.
    EXPECT_EQ(kErrNotAFile, Write("dir", "x"));
    EXPECT_EQ(kErrNotAFolder, Write("plain/x", "x"));
    // With createDirs false, a missing folder is reported as not found and is not made, while an
    // existing folder is still entered.
    EXPECT_EQ(kErrNotFound, Write("missing/x", "x", false));
    EXPECT_FALSE(fs::exists(Target() / "missing"));
    EXPECT_EQ(kNoErr, Write("dir/x", "x", false));
}

TEST_F(BeneathWriterTest, AppliesModeAndTimesThroughTheFile) {
    BeneathWriter w(Target().c_str());
    FSCatalogInfo info{};
    // The mode carries the regular-file type bits above 0604; only the permission bits are
    // compared after the write.
    info.permissions.mode = 0100604;
    info.permissions.userID = getuid();
    info.permissions.groupID = getgid();
    info.contentModDate = {0, 3000000000u, 0x8000};  // plus half a second
    // accessDate stays all zero: atime is left alone.
    ASSERT_EQ(kNoErr,
              w.WriteFile("d/f", "abc", 3, true,
                          kCatInfoPermissions | kCatInfoContentMod | kCatInfoAccessDate, &info));
    struct stat st;
    ASSERT_EQ(0, stat((Target() / "d/f").c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
    // The stored seconds come back as mtime less a fixed offset of 2082844800. The fraction 0x8000
    // out of 0x10000 becomes 500000000 ns.
    EXPECT_EQ(3000000000LL - 2082844800LL, static_cast<long long>(st.st_mtim.tv_sec));
    EXPECT_EQ(500000000L, st.st_mtim.tv_nsec);
    // kCatInfoAccessDate is set but the date is all zero, so atime must be a time from the write
    // itself.
    EXPECT_GT(st.st_atim.tv_sec, 1600000000L);
    // Without the bits nothing is applied.
    ASSERT_EQ(kNoErr, w.WriteFile("d/g", "x", 1, true, kCatInfoNone, &info));
    ASSERT_EQ(0, stat((Target() / "d/g").c_str(), &st));
    // mtime is the time of writing, not the stored date.
    EXPECT_GT(st.st_mtim.tv_sec, 1600000000L);
}

// The writer keeps the last folder it reached for the next file. Swapping
// that folder for a link afterwards must not lead the next file out.
TEST_F(BeneathWriterTest, AKeptFolderCannotBeSwappedForALink) {
    BeneathWriter w(Target().c_str());
    ASSERT_EQ(kNoErr, w.WriteFile("a/one", "1", 1, true));
    // The writer keeps "a" after the first write. Renaming it to "moved" and putting a link to
    // outside at "a" leaves the kept folder still the moved one, so "two" lands in moved and
    // outside stays empty.
    fs::rename(Target() / "a", Target() / "moved");
    fs::create_directory_symlink(Outside(), Target() / "a");
    EXPECT_EQ(kNoErr, w.WriteFile("a/two", "2", 1, true));
    EXPECT_TRUE(fs::is_empty(Outside()));
    EXPECT_EQ("2", zvtest::ReadFile((Target() / "moved/two").string()));
    // A fresh walk refuses the link.
    BeneathWriter fresh(Target().c_str());
    EXPECT_EQ(kErrAccessDenied, fresh.WriteFile("a/three", "3", 1, true));
    EXPECT_TRUE(fs::is_empty(Outside()));
}

TEST_F(BeneathWriterTest, MissingFolderFailsEveryWrite) {
    // A failed open sticks: the status and every later write report kErrNotFound.
    BeneathWriter w((m_root / "nowhere").c_str());
    EXPECT_EQ(kErrNotFound, w.OpenStatus());
    EXPECT_EQ(kErrNotFound, w.WriteFile("a", "a", 1, true));
    zvtest::WriteFile((m_root / "afile").string(), zvtest::Bytes(1, 'a'));
    // A regular file given as the folder fails at open as not a folder.
    BeneathWriter f((m_root / "afile").c_str());
    EXPECT_EQ(kErrNotAFolder, f.OpenStatus());
}

}  // namespace

namespace {

// Content handed over in blocks of a given size, as a streamed entry is.
class BlockContent : public BeneathWriter::Content {
  public:
    // m_data is held by reference, so the string must outlive this object; in the test it lives in
    // the rows vector.
    BlockContent(const std::string& data, std::size_t block) : m_data(data), m_block(block) {}
    OSErr WriteTo(BeneathWriter::Sink& sink) override {
        // Hands out m_block bytes at a time with a shorter last piece; for example, 2500 bytes in
        // blocks of 1000 go as 1000, 1000 and 500. The first Write that fails ends the loop, and
        // its error is returned.
        for (std::size_t at = 0; at < m_data.size(); at += m_block) {
            const std::size_t n = std::min(m_block, m_data.size() - at);
            if (OSErr err = sink.Write(m_data.data() + at, n); err != kNoErr) {
                return err;
            }
        }
        return kNoErr;
    }

  private:
    const std::string& m_data;
    std::size_t m_block;
};

// Long runs of zeros become holes, whether the bytes come in one buffer or
// in blocks that split the runs; short runs are written. The bytes read back
// are the bytes given in every case.
TEST_F(BeneathWriterTest, LongZeroRunsBecomeHoles) {
    constexpr std::size_t kMiB = 1 << 20;
    const std::string data = zvtest::RandomBytes(kMiB, 4);
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t allocatedAtMost;   // bytes of blocks the file may take
        std::size_t allocatedAtLeast;  // ... and must take
    };
    // Each row bounds the space the file may take: the random data must all be stored, long zero
    // runs may add at most 64 KiB of slack, and the 32 KiB run in the last row must take real
    // blocks.
    const std::vector<Row> rows = {
        {"hole in the middle", data + std::string(6 * kMiB, '\0') + data, 2 * kMiB + 64 * 1024,
         2 * kMiB},
        {"ends in a hole", data + std::string(8 * kMiB, '\0'), kMiB + 64 * 1024, kMiB},
        {"starts with a hole, unaligned data", std::string(3 * kMiB + 100, '\0') + data,
         kMiB + 64 * 1024, kMiB},
        {"only zeros", std::string(4 * kMiB, '\0'), 64 * 1024, 0},
        {"short run is written", data + std::string(32 * 1024, '\0') + data, 2 * kMiB + 96 * 1024,
         2 * kMiB + 32 * 1024},
    };
    for (const Row& row : rows) {
        // Each row is written whole, then in 1000-byte blocks whose edges fall inside the zero
        // runs, then in 256 KiB blocks.
        for (std::size_t block : {row.bytes.size(), std::size_t{1000}, std::size_t{256 * 1024}}) {
            SCOPED_TRACE(std::string(row.name) + ", blocks of " + std::to_string(block));
            const fs::path file = Target() / "sparse.bin";
            BeneathWriter w(Target().c_str());
            BlockContent content(row.bytes, block);
            // Every pass writes the same name, and the writer replaces the previous file.
            // createDirs is false because the target exists, and no catalogue flags or info are
            // given.
            ASSERT_EQ(kNoErr, w.WriteFile("sparse.bin", content, false, 0, nullptr));
            EXPECT_TRUE(zvtest::ReadFile(file.string()) == row.bytes);
            struct stat st {};
            ASSERT_EQ(0, stat(file.c_str(), &st));
            // st_blocks counts 512-byte units, so this is the space the file really takes; holes
            // take none.
            const auto allocated = static_cast<std::size_t>(st.st_blocks) * 512;
            EXPECT_LE(allocated, row.allocatedAtMost);
            EXPECT_GE(allocated, row.allocatedAtLeast);
        }
    }
}

}  // namespace
