// The shared test support keeps its promises: a scratch folder is fresh and
// goes away whole, without following links out of it; the file helpers
// report failures; random data repeats by seed; run-in-scratch gives a
// command its own temporary folder, keeps its status and removes the folder.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/RandomBytes.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Sets the immutable flag; false where the file system or our rights refuse.
bool Lock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

TEST(ScratchDir, IsFreshEmptyAndUnderTheTemporaryFolder) {
    const zvtest::ScratchDir a("one");
    const zvtest::ScratchDir b("one");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(zvtest::IsFolder(a.path()));
    EXPECT_TRUE(fs::is_empty(a.path()));
    EXPECT_EQ(fs::path(a.path()).parent_path(), fs::temp_directory_path().lexically_normal());
    EXPECT_EQ(a / "x", a.path() + "/x");
}

TEST(ScratchDir, RemovesEverythingButNeverFollowsALinkOut) {
    const zvtest::ScratchDir outside("outside");
    ASSERT_TRUE(zvtest::WriteFile(outside / "keep", "kept"));
    std::string path;
    {
        const zvtest::ScratchDir dir("removed");
        path = dir.path();
        fs::create_directories(dir / "a/b");
        ASSERT_TRUE(zvtest::WriteFile(dir / "a/b/file", "data"));
        ASSERT_EQ(symlink(outside.path().c_str(), (dir / "a/out").c_str()), 0);
        ASSERT_EQ(symlink("/", (dir / "root").c_str()), 0);
        ASSERT_EQ(chmod((dir / "a/b").c_str(), 0), 0);
        ASSERT_EQ(chmod((dir / "a").c_str(), 0500), 0);
    }
    EXPECT_FALSE(zvtest::Exists(path));
    EXPECT_EQ(zvtest::ReadFile(outside / "keep"), "kept");
}

TEST(ScratchDir, UnlocksALockedFileToRemoveIt) {
    std::string path;
    {
        const zvtest::ScratchDir dir("locked");
        path = dir.path();
        ASSERT_TRUE(zvtest::WriteFile(dir / "locked", "locked"));
        if (!Lock(dir / "locked")) {
            GTEST_SKIP() << "this file system or these rights allow no immutable flag";
        }
    }
    EXPECT_FALSE(zvtest::Exists(path));
}

TEST(TestFiles, ReportWhatIsThereAndWhatFailed) {
    const zvtest::ScratchDir dir;
    EXPECT_TRUE(zvtest::WriteFile(dir / "f", std::string("a\0b", 3)));
    EXPECT_EQ(zvtest::ReadFile(dir / "f"), std::string("a\0b", 3));
    EXPECT_TRUE(zvtest::WriteFile(dir / "f", std::vector<unsigned char>{'x'}));
    EXPECT_EQ(zvtest::ReadFile(dir / "f"), "x") << "a write replaces the whole file";
    EXPECT_EQ(zvtest::SizeOf(dir / "f"), 1);
    EXPECT_FALSE(zvtest::IsFolder(dir / "f"));

    EXPECT_FALSE(zvtest::WriteFile(dir / "missing/f", "x"));
    EXPECT_EQ(zvtest::ReadFile(dir / "missing/f"), "");
    EXPECT_EQ(zvtest::SizeOf(dir / "missing/f"), -1);

    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_TRUE(zvtest::Exists(dir / "dangling")) << "a link counts as itself";
    EXPECT_FALSE(zvtest::IsFolder(dir / "dangling"));
}

TEST(RandomBytes, RepeatsBySeed) {
    EXPECT_EQ(zvtest::RandomBytes(1000, 7), zvtest::RandomBytes(1000, 7));
    EXPECT_NE(zvtest::RandomBytes(1000, 7), zvtest::RandomBytes(1000, 8));
    EXPECT_EQ(zvtest::RandomBytes(0, 7), "");
    EXPECT_EQ(zvtest::RandomBytes(10, 7), zvtest::RandomBytes(1000, 7).substr(0, 10));
}

// run-in-scratch, run as CTest runs it: the command sees a TMPDIR of its own
// (inside the caller's), its status comes back, and the folder is gone after,
// a locked-down folder inside it included.
TEST(RunInScratch, GivesAFolderKeepsTheStatusAndRemovesTheFolder) {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "ZV_SOURCE_DIR names the source tree";
    const zvtest::ScratchDir caller("caller");
    const std::string seen = caller / "seen";
    const std::string command = "TMPDIR='" + caller.path() + "' '" + source +
                                "/tests/support/run-in-scratch' sh -c 'echo \"$TMPDIR\" > " + seen +
                                "; mkdir \"$TMPDIR/closed\"; touch \"$TMPDIR/closed/f\"; " +
                                "chmod 0 \"$TMPDIR/closed\"; exit 3'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::string folder = zvtest::ReadFile(seen);
    ASSERT_FALSE(folder.empty());
    folder.pop_back();  // the line's end
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(caller.path()));
    EXPECT_FALSE(zvtest::Exists(folder));
}

}  // namespace
