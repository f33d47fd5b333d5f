// A replace that is interrupted, by the file-size limit (SIGXFSZ) or by
// SIGKILL at named points, never leaves a part of the new copy at the
// destination, never blocks a later replace of another object in the same
// folder, and is completed by the next run, which leaves nothing beside the
// destination. A tree holding a locked, non-empty folder is replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../copyengine/CopyTestSupport.h"
#include "ToolRunner.h"

using namespace copytest;
using namespace filecopytest;

namespace {

// A module folder: a large file, attributes, a sub-folder with files and a
// link. seed tells the old and the new one apart.
void BuildModule(const std::string& top, unsigned seed) {
    MakeDir(top);
    WriteFile(top + "/saver", RandomBytes(300000, seed), 0755);
    SetXattr(top + "/saver", "user.note", "module " + std::to_string(seed));
    MakeDir(top + "/Resources");
    for (unsigned i = 0; i < 4; ++i) {
        WriteFile(top + "/Resources/r" + std::to_string(i), RandomBytes(20000, seed + i), 0644);
    }
    MakeLink("../saver", top + "/Resources/link");
}

class InterruptedReplace : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildModule(dir / "new", 1);
        MakeDir(dir / "Screen Savers");
        BuildModule(dir / "Screen Savers/module", 2);
        BuildModule(dir / "Screen Savers/sibling", 3);
        newSnap = Snap(dir / "new");
        oldSnap = Snap(dir / "Screen Savers/module");
    }

    // What the interrupted run must have left at the destination name: the
    // complete old module or the complete new one.
    void ExpectOldOrNewWhole() {
        const Snapshot now = Snap(dir / "Screen Savers/module");
        EXPECT_TRUE(Diff(oldSnap, now).empty() || Diff(newSnap, now).empty())
            << "old: " << Diff(oldSnap, now) << "\nnew: " << Diff(newSnap, now);
    }

    // After the interruption: a replace of the sibling works, the rerun
    // succeeds, and both leave nothing but the two modules.
    void ExpectLaterRunsComplete() {
        ToolResult r = RunFileCopy({dir / "new", dir / "Screen Savers/sibling"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Diff(newSnap, Snap(dir / "Screen Savers/sibling")), "");

        r = RunFileCopy({dir / "new", dir / "Screen Savers/module"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Diff(newSnap, Snap(dir / "Screen Savers/module")), "");
        EXPECT_EQ(List(dir / "Screen Savers"), (std::vector<std::string>{"module", "sibling"}));
    }

    ScratchDir dir;
    Snapshot newSnap;
    Snapshot oldSnap;
};

TEST_F(InterruptedReplace, ByTheFileSizeLimit) {
    const ToolResult r = RunFileCopy({dir / "new", dir / "Screen Savers/module"}, [] {
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.signal, SIGXFSZ) << r.err;
    ExpectOldOrNewWhole();
    ExpectLaterRunsComplete();
}

struct KillPoint {
    const char* name;
    const char* operation;  // the platform call at which the process dies
    unsigned nth;
};

class KilledReplace : public InterruptedReplace, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledReplace, AtANamedPoint) {
    const ToolResult r = RunProgram(TestProgramPath("filecopy_kill_driver"),
                                    {"kill", GetParam().operation, std::to_string(GetParam().nth),
                                     dir / "new", dir / "Screen Savers/module"});
    ASSERT_EQ(r.signal, SIGKILL) << "the run was not interrupted: " << r.status << " " << r.err;
    ExpectOldOrNewWhole();
    ExpectLaterRunsComplete();
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledReplace,
    ::testing::Values(KillPoint{"WhileCreatingTheFirstFile", "FSCreateUnnamedFile", 1},
                      KillPoint{"WhileWritingData", "FSWriteFork", 3},
                      KillPoint{"WhileCreatingTheLastFiles", "FSCreateUnnamedFile", 5},
                      KillPoint{"WhileNamingAFile", "FSLinkUnnamedFile", 2},
                      KillPoint{"WhileWritingALink", "FSCreateFileUnicode", 1},
                      KillPoint{"BeforeTheExchange", "FSExchangeObjects", 1},
                      KillPoint{"RightAfterTheExchange", "FSDeleteObject", 1},
                      KillPoint{"WhileDeletingTheOldCopy", "FSDeleteObject", 4}),
    [](const auto& test) { return std::string(test.param.name); });

// When part of the old module cannot be deleted, the new one stands, the
// message says what is left and where, and the next run removes it.
TEST_F(InterruptedReplace, WhatIsLeftOfTheOldCopyIsReportedAndRemovedNextTime) {
    const ToolResult r =
        RunProgram(TestProgramPath("filecopy_kill_driver"),
                   {"fail", "FSDeleteObject", "3", dir / "new", dir / "Screen Savers/module"});
    EXPECT_EQ(r.status, 1);
    const std::string left = dir / "Screen Savers/.zv-swap-module";
    EXPECT_NE(
        r.err.find("copied folder " + (dir / "new") + " to " + (dir / "Screen Savers/module") +
                   ", but the old copy could not be deleted in full: " + left +
                   ": permission denied; what is left of it is at " + left),
        std::string::npos)
        << r.err;
    EXPECT_EQ(Lines(r.err), 1);
    EXPECT_EQ(Diff(newSnap, Snap(dir / "Screen Savers/module")), "");
    EXPECT_TRUE(Exists(left));
    ExpectLaterRunsComplete();
}

// An older version set the old module aside as ".DeleteMe" and built the new
// one under the final name; what it left when interrupted no longer blocks.
TEST_F(InterruptedReplace, LeftoversOfTheOlderSchemeAreCleared) {
    BuildModule(dir / "Screen Savers/.DeleteMe", 4);
    ExpectLaterRunsComplete();
}

TEST_F(InterruptedReplace, ATreeWithALockedNonEmptyFolderIsReplaced) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "setting the immutable flag needs root; run the tests as root";
    }
    if (!SetLocked(dir / "Screen Savers/module/Resources", true)) {
        GTEST_SKIP() << "this file system does not support the immutable flag";
    }
    ASSERT_TRUE(SetLocked(dir / "Screen Savers/module/saver", true));
    const ToolResult r = RunFileCopy({dir / "new", dir / "Screen Savers/module"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Diff(newSnap, Snap(dir / "Screen Savers/module")), "");
    EXPECT_EQ(List(dir / "Screen Savers"), (std::vector<std::string>{"module", "sibling"}));
}

}  // namespace
