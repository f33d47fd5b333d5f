// Kept folders: the calls of the thread that keeps a folder reach the objects
// inside it through the folder opened at the start, never through a link put
// in its place later; references and paths stay as they are; StillInPlace
// tells what a walk of the folder's path finds now.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/KeptFolder.h"
#include "platform/files.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"
#include "test_support.h"

using platform_test::Name;
using platform_test::OpenDescriptorCount;
using platform_test::RefOf;
using zvtest::Exists;
using zvtest::ReadFile;
using zvtest::ScratchDir;
using zvtest::WriteFile;

namespace {

// The data fork of ref, or the status of opening it.
std::string ReadData(const FSRef& ref, OSErr* status) {
    FSIORefNum fork = 0;
    *status = FSOpenFork(&ref, 0, nullptr, kFSReadPerm, &fork);
    if (*status != kNoErr) {
        return "";
    }
    char buffer[64] = {};
    std::uint32_t got = 0;
    (void)FSReadFork(fork, kFSFromStart, 0, sizeof buffer - 1, buffer, &got);
    EXPECT_EQ(FSCloseFork(fork), kNoErr);
    return std::string(buffer, got);
}

void WriteAttrFork(const FSRef& ref, const std::string& name, const std::string& value) {
    const HFSUniStr255 fork = Name(name);
    ASSERT_EQ(FSCreateFork(&ref, fork.length, fork.unicode), kNoErr);
    FSIORefNum number = 0;
    ASSERT_EQ(FSOpenFork(&ref, fork.length, fork.unicode, kFSWritePerm, &number), kNoErr);
    EXPECT_EQ(FSWriteFork(number, kFSFromStart, 0, static_cast<std::uint32_t>(value.size()),
                          value.data(), nullptr),
              kNoErr);
    EXPECT_EQ(FSCloseFork(number), kNoErr);
}

std::string Attr(const std::string& path, const char* name) {
    char value[64] = {};
    const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

class KeptFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mkdir((dir / "box").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
        WriteFile(dir / "box/a", "inside");
        WriteFile(dir / "elsewhere/a", "elsewhere");
    }

    // The kept folder goes aside and a link to "elsewhere" takes its name.
    void SwapBoxForLink() {
        ASSERT_EQ(rename((dir / "box").c_str(), (dir / "box.moved").c_str()), 0);
        ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "box").c_str()), 0);
    }

    ScratchDir dir;
};

TEST_F(KeptFolderTest, CallsInsideReachTheOpenedFolderNeverALinkInItsPlace) {
    const FSRef box = RefOf(dir / "box");
    const FSRef a = RefOf(dir / "box/a");
    auto kept = std::make_unique<KeptFolder>(&box);
    ASSERT_TRUE(kept->IsKept());
    SwapBoxForLink();

    OSErr status = kNoErr;
    EXPECT_EQ(ReadData(a, &status), "inside");
    EXPECT_EQ(status, kNoErr);
    FSCatalogInfo info{};
    FSRef parent{};
    ASSERT_EQ(FSGetCatalogInfo(&a, kCatInfoDataSizes, &info, nullptr, nullptr, &parent), kNoErr);
    EXPECT_EQ(info.dataLogicalSize, 6u);
    EXPECT_STREQ(parent.path, (dir / "box").c_str()) << "references keep their paths";

    const HFSUniStr255 name = Name("new");
    FSRef made{};
    ASSERT_EQ(FSCreateFileUnicode(&box, name.length, name.unicode, 0, nullptr, &made, nullptr),
              kNoErr);
    EXPECT_STREQ(made.path, (dir / "box/new").c_str());
    EXPECT_TRUE(Exists(dir / "box.moved/new"));
    EXPECT_FALSE(Exists(dir / "elsewhere/new")) << "nothing is made through the link";

    WriteAttrFork(a, "tag", "kept");
    EXPECT_EQ(Attr(dir / "box.moved/a", "user.tag"), "kept");
    EXPECT_EQ(Attr(dir / "elsewhere/a", "user.tag"), "<none>");
    ForkIterator forks{};
    HFSUniStr255 forkName{};
    ASSERT_EQ(FSIterateForks(&a, &forks, &forkName, nullptr, nullptr), kNoErr);  // data
    ASSERT_EQ(FSIterateForks(&a, &forks, &forkName, nullptr, nullptr), kNoErr);
    EXPECT_EQ(platform_test::Utf8(forkName), "tag");

    ASSERT_EQ(FSDeleteObject(&made), kNoErr);
    EXPECT_FALSE(Exists(dir / "box.moved/new"));
    EXPECT_EQ(kept->StillInPlace(), kErrParam) << "a link now lies on the folder's path";

    // Another thread's calls walk the path, and the walk refuses the link; so
    // do this thread's once the folder is no longer kept.
    std::thread([&] {
        OSErr other = kNoErr;
        ReadData(a, &other);
        EXPECT_EQ(other, kErrParam);
    }).join();
    kept.reset();
    ReadData(a, &status);
    EXPECT_EQ(status, kErrParam);
}

// In a kept folder a new file's creation descriptor stays open after its
// data is written, and setting the file's information goes through it; when
// another file has taken the name meanwhile, the information goes to the
// object at the name, as it does by path. Either way the descriptor goes.
TEST_F(KeptFolderTest, NewFileInformationGoesToTheObjectAtItsName) {
    const FSRef box = RefOf(dir / "box");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "still the new file");
        KeptFolder kept(&box);
        const int before = OpenDescriptorCount();
        FSCatalogInfo info{};
        info.finderInfo.fileType = 0x627A7920;  // 'bzy '
        info.permissions.userID = geteuid();
        info.permissions.groupID = getegid();
        info.permissions.mode = 0700;
        const HFSUniStr255 name = Name("n");
        FSRef made{};
        ASSERT_EQ(
            FSCreateFileUnicode(&box, name.length, name.unicode,
                                kCatInfoFinderInfo | kCatInfoPermissions, &info, &made, nullptr),
            kNoErr);
        FSIORefNum fork = 0;
        ASSERT_EQ(FSOpenFork(&made, 0, nullptr, kFSWritePerm, &fork), kNoErr);
        EXPECT_EQ(FSWriteFork(fork, kFSFromStart, 0, 4, "ours", nullptr), kNoErr);
        EXPECT_EQ(FSCloseFork(fork), kNoErr);
        EXPECT_EQ(OpenDescriptorCount(), before + 1) << "kept for the information";
        if (replaced) {
            WriteFile(dir / "box/other", "theirs");
            ASSERT_EQ(rename((dir / "box/other").c_str(), made.path), 0);
        }
        info.finderInfo.fileType = 0;
        info.permissions.mode = 0640;
        info.contentModDate = UTCDateTime{0, 3'000'000'000u, 0};
        ASSERT_EQ(FSSetCatalogInfo(
                      &made, kCatInfoFinderInfo | kCatInfoPermissions | kCatInfoContentMod, &info),
                  kNoErr);
        EXPECT_EQ(OpenDescriptorCount(), before);
        struct stat st;
        ASSERT_EQ(lstat(made.path, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtime, static_cast<time_t>(3'000'000'000 - 2'082'844'800));
        EXPECT_EQ(Attr(made.path, "user.zorvane\xC0.finderinfo"), "<none>");
        EXPECT_EQ(ReadFile(made.path), replaced ? "theirs" : "ours");
        ASSERT_EQ(unlink(made.path), 0);
    }
}

// In a kept folder the forks of a file whose data fork was just read are
// listed and read through that file's descriptor, so they describe the file
// whose data was read even when another file takes the name in between; the
// next object made lets the descriptor go. Outside a kept folder they are
// looked up by name.
TEST_F(KeptFolderTest, OtherForksOfAFileJustReadComeFromThatFile) {
    ASSERT_EQ(setxattr((dir / "box/a").c_str(), "user.tag", "mine", 4, 0), 0);
    const FSRef box = RefOf(dir / "box");
    const FSRef a = RefOf(dir / "box/a");
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        std::unique_ptr<KeptFolder> kept;
        if (keep) {
            kept = std::make_unique<KeptFolder>(&box);
        }
        const int before = OpenDescriptorCount();
        OSErr status = kNoErr;
        EXPECT_EQ(ReadData(a, &status), "inside");
        // Another file with another attribute takes the name.
        WriteFile(dir / "box/other", "other");
        ASSERT_EQ(setxattr((dir / "box/other").c_str(), "user.note", "theirs", 6, 0), 0);
        ASSERT_EQ(rename((dir / "box/a").c_str(), (dir / "box/a.old").c_str()), 0);
        ASSERT_EQ(rename((dir / "box/other").c_str(), (dir / "box/a").c_str()), 0);
        ForkIterator forks{};
        HFSUniStr255 forkName{};
        std::int64_t size = 0;
        ASSERT_EQ(FSIterateForks(&a, &forks, &forkName, &size, nullptr), kNoErr);  // data
        ASSERT_EQ(FSIterateForks(&a, &forks, &forkName, &size, nullptr), kNoErr);
        EXPECT_EQ(platform_test::Utf8(forkName), keep ? "tag" : "note");
        EXPECT_EQ(size, keep ? 4 : 6);
        EXPECT_EQ(OpenDescriptorCount(), before + (keep ? 1 : 0));
        const HFSUniStr255 made = Name("made");
        ASSERT_EQ(FSCreateDirectoryUnicode(&box, made.length, made.unicode, 0, nullptr, nullptr,
                                           nullptr, nullptr),
                  kNoErr);
        EXPECT_EQ(OpenDescriptorCount(), before) << "the next object made lets it go";
        // Back to the starting point.
        ASSERT_EQ(rmdir((dir / "box/made").c_str()), 0);
        ASSERT_EQ(rename((dir / "box/a.old").c_str(), (dir / "box/a").c_str()), 0);
    }
}

TEST_F(KeptFolderTest, StillInPlaceTellsWhatAWalkOfThePathFindsNow) {
    ASSERT_EQ(mkdir((dir / "outer").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string folder;                              // the folder kept
        std::function<void(const std::string&)> change;  // done while it is kept
        OSErr expected;
    };
    const std::string box = dir / "box";
    const auto moveAway = [](const std::string& path) {
        ASSERT_EQ(rename(path.c_str(), (path + ".moved").c_str()), 0);
    };
    const Case cases[] = {
        {"left alone", box, [](const std::string&) {}, kNoErr},
        {"moved away and back", box,
         [&](const std::string& path) {
             moveAway(path);
             ASSERT_EQ(rename((path + ".moved").c_str(), path.c_str()), 0);
         },
         kNoErr},
        {"moved away", box, moveAway, kErrNotFound},
        {"replaced by another folder", box,
         [&](const std::string& path) {
             moveAway(path);
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         },
         kErrNotFound},
        {"replaced by a link", box,
         [&](const std::string& path) {
             moveAway(path);
             ASSERT_EQ(symlink((path + ".moved").c_str(), path.c_str()), 0);
         },
         kErrParam},
        {"replaced by a file", box,
         [&](const std::string& path) {
             moveAway(path);
             WriteFile(path, "");
         },
         kErrNotAFolder},
        {"a folder on the way replaced by a link", dir / "outer/inner",
         [&](const std::string&) {
             moveAway(dir / "outer");
             ASSERT_EQ(symlink((dir / "outer.moved").c_str(), (dir / "outer").c_str()), 0);
         },
         kErrParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)mkdir(c.folder.c_str(), 0755);
        const FSRef ref = RefOf(c.folder);
        KeptFolder kept(&ref);
        ASSERT_TRUE(kept.IsKept());
        c.change(c.folder);
        EXPECT_EQ(kept.StillInPlace(), c.expected);
        // Back to the starting point for the next case.
        for (const std::string& path : {box, dir / "outer"}) {
            if (Exists(path + ".moved")) {
                std::filesystem::remove_all(path);
                ASSERT_EQ(rename((path + ".moved").c_str(), path.c_str()), 0);
            }
        }
    }
}

TEST_F(KeptFolderTest, WhatCannotBeKeptIsReachedByItsPath) {
    ASSERT_EQ(symlink((dir / "box").c_str(), (dir / "link").c_str()), 0);
    FSRef root{};
    std::strcpy(root.path, "/");
    FSRef missing{};
    std::strcpy(missing.path, (dir / "missing").c_str());
    FSRef link = RefOf(dir / "link");
    for (const FSRef* ref : {&root, &missing, &link}) {
        SCOPED_TRACE(ref->path);
        KeptFolder kept(ref);
        EXPECT_FALSE(kept.IsKept());
        EXPECT_EQ(kept.StillInPlace(), kNoErr);
    }
    // A file inside a link is not reached through the link, kept or not.
    FSRef throughLink{};
    std::strcpy(throughLink.path, (dir / "link/a").c_str());
    KeptFolder kept(&link);
    OSErr status = kNoErr;
    ReadData(throughLink, &status);
    EXPECT_EQ(status, kErrParam);
}

TEST_F(KeptFolderTest, NestedFoldersServeTheirOwnObjectsWhicheverEndsFirst) {
    ASSERT_EQ(mkdir((dir / "box/inner").c_str(), 0755), 0);
    WriteFile(dir / "box/inner/b", "deeper");
    const FSRef box = RefOf(dir / "box");
    const FSRef inner = RefOf(dir / "box/inner");
    const FSRef a = RefOf(dir / "box/a");
    const FSRef b = RefOf(dir / "box/inner/b");
    auto outer = std::make_unique<KeptFolder>(&box);
    KeptFolder innerKept(&inner);
    SwapBoxForLink();
    OSErr status = kNoErr;
    EXPECT_EQ(ReadData(a, &status), "inside");
    EXPECT_EQ(ReadData(b, &status), "deeper");
    outer.reset();  // the outer one ends first
    EXPECT_EQ(ReadData(b, &status), "deeper");
    ReadData(a, &status);
    EXPECT_EQ(status, kErrParam) << "the outer folder's objects are walked to again";
    EXPECT_EQ(innerKept.StillInPlace(), kErrParam);
}

}  // namespace
