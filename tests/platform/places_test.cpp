// The private temporary folder, the Library folders and the bundle.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/places.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"
#include "test_support.h"

using zvtest::Exists;
using zvtest::ScratchDir;
using zvtest::WriteFile;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // Records whether the variable was set, and its old text, before changing it, so the
    // destructor can tell "unset" apart from "set to empty". A null value unsets the variable for
    // the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    // Puts back the exact earlier state: the saved text if the variable existed, otherwise no
    // variable at all. Only the name pointer is kept, so the name must outlive this object.
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    bool had_;
    std::string old_;
};

// TMPDIR points at a fresh scratch folder, so the private temporary folder is looked for inside
// it. dir is declared before tmpdir, so it already exists when tmpdir's initializer reads its
// path, and tmpdir is destroyed first.
class TempFolderTest : public ::testing::Test {
  protected:
    // The expected private folder is the TMPDIR folder joined with "zorvane-" and the effective
    // uid. For example, uid 1000 gives dir/zorvane-1000.
    std::string Private() const { return dir / ("zorvane-" + std::to_string(geteuid())); }
    ScratchDir dir;
    ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
};

TEST_F(TempFolderTest, MadePrivateWhenMissing) {
    FSRef ref{};
    // Without the create flag, a missing folder is reported as not found and nothing is made.
    EXPECT_EQ(FSFindFolder(kUserDomain, kTemporaryFolderType, false, &ref), kErrNotFound);
    EXPECT_FALSE(Exists(Private()));
    ASSERT_EQ(FSFindFolder(kUserDomain, kTemporaryFolderType, true, &ref), kNoErr);
    EXPECT_STREQ(ref.path, Private().c_str());
    struct stat st;
    ASSERT_EQ(lstat(ref.path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may read, write or search the new folder; group and others get no bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    FSRef again{};
    // A second request finds the folder already made and returns the same path instead of failing
    // on the existing entry.
    EXPECT_EQ(FSFindFolder(kUserDomain, kTemporaryFolderType, true, &again), kNoErr);
    EXPECT_STREQ(again.path, ref.path);
}

// Each case plants something at the private path that must be refused with access denied. The ref
// must stay untouched, and nothing may be written into the planted folder or through a link.
TEST_F(TempFolderTest, RefusesWhatIsNotOurPrivateFolder) {
    struct Case {
        const char* label;
        void (*prepare)(const std::string& place, const std::string& scratch);
        bool needsRoot;
    };
    const Case cases[] = {
        {"open to group and others",
         [](const std::string& place, const std::string&) { mkdir(place.c_str(), 0755); }, false},
        {"open to others only",
         [](const std::string& place, const std::string&) {
             mkdir(place.c_str(), 0700);
             chmod(place.c_str(), 0701);
         },
         false},
        {"a symbolic link to a private folder",
         [](const std::string& place, const std::string& scratch) {
             mkdir((scratch + "/elsewhere").c_str(), 0700);
             symlink((scratch + "/elsewhere").c_str(), place.c_str());
         },
         false},
        {"a regular file",
         [](const std::string& place, const std::string&) { WriteFile(place, ""); }, false},
        {"owned by someone else",
         [](const std::string& place, const std::string&) {
             mkdir(place.c_str(), 0700);
             if (chown(place.c_str(), 65534, 65534) != 0) {
                 ADD_FAILURE() << "chown failed";
             }
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Handing a folder to another owner needs root, so that case is skipped for other users.
        if (c.needsRoot && geteuid() != 0) {
            continue;
        }
        std::error_code ec;
        // Clears what the previous case left behind. Errors are ignored because the paths are
        // often absent.
        std::filesystem::remove_all(Private(), ec);
        std::filesystem::remove_all(dir / "elsewhere", ec);
        c.prepare(Private(), dir.path());
        FSRef ref{};
        // A sentinel that shows a refused call wrote nothing into the ref.
        std::strcpy(ref.path, "untouched");
        EXPECT_EQ(FSFindFolder(kUserDomain, kTemporaryFolderType, true, &ref), kErrAccessDenied);
        EXPECT_STREQ(ref.path, "untouched");
        // Only the symbolic-link case makes "elsewhere". Its target must stay empty, so nothing
        // was created through the link.
        if (Exists(dir / "elsewhere")) {
            EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
        }
        struct stat st;
        // lstat keeps a link from counting as a folder here, so only a real folder at the private
        // path is checked for being empty.
        if (lstat(Private().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            EXPECT_TRUE(std::filesystem::is_empty(Private())) << "nothing is made in it";
        }
    }
}

TEST_F(TempFolderTest, RelativeTmpdirFallsBackToTmp) {
    // A relative TMPDIR is not used, and the lookup falls back to /tmp with the same per-user
    // name. This override is undone before the fixture's own TMPDIR is restored.
    ScopedEnv relative("TMPDIR", "relative/tmp");
    const std::string fallback = "/tmp/zorvane-" + std::to_string(geteuid());
    const bool existed = Exists(fallback);
    char path[1024];
    ASSERT_EQ(FSFindFolderPath(kUserDomain, kTemporaryFolderType, path, sizeof path), kNoErr);
    EXPECT_EQ(std::string(path), fallback);
    // The folder is removed only if this test made it. rmdir also leaves it alone if it is not
    // empty.
    if (!existed) {
        rmdir(fallback.c_str());  // made by this test: leave /tmp as it was
    }
}

// Each case sets the three variables (null unsets one) and checks one domain's Library folder. The
// user domain uses XDG_DATA_HOME, or HOME/.local/share when that is missing or relative. The local
// domain uses the first absolute entry of XDG_DATA_DIRS, and the system domain uses the last. A
// trailing slash is dropped. For example, "rel:/a/:/b:/c" gives "/a" for the local domain.
TEST(LibraryFolders, FollowTheXdgVariables) {
    struct Case {
        const char* label;
        const char* dataHome;
        const char* dataDirs;
        const char* home;
        std::int16_t domain;
        std::string expected;
    };
    const Case cases[] = {
        {"user, XDG_DATA_HOME", "/xdg/home/", nullptr, "/h", kUserDomain, "/xdg/home"},
        {"user, default", nullptr, nullptr, "/h", kUserDomain, "/h/.local/share"},
        {"user, relative XDG_DATA_HOME ignored", "rel", nullptr, "/h", kUserDomain,
         "/h/.local/share"},
        {"local, default", nullptr, nullptr, "/h", kLocalDomain, "/usr/local/share"},
        {"system, default", nullptr, nullptr, "/h", kSystemDomain, "/usr/share"},
        {"local, first entry", nullptr, "rel:/a/:/b:/c", "/h", kLocalDomain, "/a"},
        {"system, last entry", nullptr, "/a:/b:/c:rel", "/h", kSystemDomain, "/c"},
        {"only relative entries", nullptr, "x:y", "/h", kSystemDomain, "/usr/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv a("XDG_DATA_HOME", c.dataHome);
        ScopedEnv b("XDG_DATA_DIRS", c.dataDirs);
        ScopedEnv h("HOME", c.home);
        char path[1024];
        ASSERT_EQ(FSFindFolderPath(c.domain, kLibraryFolderType, path, sizeof path), kNoErr);
        EXPECT_EQ(std::string(path), c.expected);
    }
    // A 4-byte buffer cannot hold "/usr/share" and its terminator, so the call fails with a
    // parameter error instead of truncating.
    char small[4];
    EXPECT_EQ(FSFindFolderPath(kSystemDomain, kLibraryFolderType, small, sizeof small), kErrParam);
    // An unknown folder type also gives a parameter error.
    EXPECT_EQ(FSFindFolderPath(kUserDomain, 0x12345678, small, sizeof small), kErrParam);
}

// Only the user domain folder is created on request. The local and system folders are reported
// only if they already exist.
TEST(LibraryFolders, UserFolderIsMadeOnRequestOthersNever) {
    ScratchDir dir;
    ScopedEnv home("XDG_DATA_HOME", (dir / "data/share").c_str());
    // XDG_DATA_DIRS lists dir/local then dir/system, so local is the first entry and system the
    // last.
    ScopedEnv dirs("XDG_DATA_DIRS", (dir / "local:" + dir / "system").c_str());
    FSRef ref{};
    EXPECT_EQ(FSFindFolder(kUserDomain, kLibraryFolderType, false, &ref), kErrNotFound);
    ASSERT_EQ(FSFindFolder(kUserDomain, kLibraryFolderType, true, &ref), kNoErr);
    EXPECT_STREQ(ref.path, (dir / "data/share").c_str());
    // The create flag does not apply to the local domain: the folder is still not found and
    // nothing is made.
    EXPECT_EQ(FSFindFolder(kLocalDomain, kLibraryFolderType, true, &ref), kErrNotFound);
    EXPECT_FALSE(Exists(dir / "local"));
    ASSERT_EQ(mkdir((dir / "system").c_str(), 0755), 0);
    ASSERT_EQ(FSFindFolder(kSystemDomain, kLibraryFolderType, false, &ref), kNoErr);
    EXPECT_STREQ(ref.path, (dir / "system").c_str());
}

// With no chosen path, the main bundle is the folder holding the running executable, as read from
// /proc/self/exe.
TEST(Bundle, ExecutableFolderOrTheChosenOne) {
    FSRef bundle{};
    ASSERT_EQ(BundleGetMainBundle(&bundle), kNoErr);
    char exe[1024];
    // readlink does not add a terminator, so one byte is kept free for the one written next.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    EXPECT_EQ(std::string(bundle.path), std::filesystem::path(exe).parent_path().string());

    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "App.bundle").c_str(), 0755), 0);
    // The chosen path has a trailing slash, which the stored bundle path drops, as the next checks
    // show.
    BundleSetMainBundlePath((dir / "App.bundle/").c_str());
    FSRef resources{};
    FSRef app{};
    EXPECT_EQ(BundleGetMainBundle(&bundle), kNoErr);
    EXPECT_STREQ(bundle.path, (dir / "App.bundle").c_str());
    // The Resources folder must really exist; it is reported as not found until it is made.
    EXPECT_EQ(BundleGetResourcesFolder(&resources), kErrNotFound);
    ASSERT_EQ(mkdir((dir / "App.bundle/Resources").c_str(), 0755), 0);
    EXPECT_EQ(BundleGetResourcesFolder(&resources), kNoErr);
    EXPECT_STREQ(resources.path, (dir / "App.bundle/Resources").c_str());
    // The application folder is the bundle's parent folder.
    EXPECT_EQ(BundleGetApplicationFolder(&app), kNoErr);
    EXPECT_STREQ(app.path, dir.path().c_str());
    // Null clears the chosen path, so the bundle goes back to the executable's folder.
    BundleSetMainBundlePath(nullptr);
    EXPECT_EQ(BundleGetMainBundle(&bundle), kNoErr);
    EXPECT_EQ(std::string(bundle.path), std::filesystem::path(exe).parent_path().string());
}

}  // namespace
