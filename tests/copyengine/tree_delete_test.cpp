// Tree deletion: files, folders, locked items, links (never followed), and a
// failure part way.
#include <gtest/gtest.h>

#include "CopyTestSupport.h"
#include "copyengine/TreeDelete.h"
#include "platform/fault_injection.h"

using namespace copytest;

namespace {

// Each test gets its own ScratchDir, and every path in the tests below is built from it with
// operator/, so tests never share files.
class TreeDelete : public ::testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(TreeDelete, DeletesAPlainFileAndNothingElse) {
    WriteFile(dir / "a", "x");
    WriteFile(dir / "b", "y");
    FSRef ref = Ref(dir / "a");
    // The listing must be exactly {"b"}: the call removed the referenced file and left its sibling
    // in the same folder alone.
    EXPECT_EQ(FSDeleteObjects(&ref), kNoErr);
    EXPECT_EQ(List(dir.path()), (std::vector<std::string>{"b"}));
}

TEST_F(TreeDelete, DeletesANestedTreeWithLockedItemsFolderLast) {
    MakeDir(dir / "t");
    WriteFile(dir / "t/locked", "x");
    MakeDir(dir / "t/sub");
    WriteFile(dir / "t/sub/1", "1");
    WriteFile(dir / "t/sub/2", "2");
    MakeDir(dir / "t/sub/deeper");
    MakeDir(dir / "t/empty");
    // Locked folders with contents too: a lock keeps a folder's entries, so
    // it must go before they are deleted.
    if (!SetLocked(dir / "t/locked", true) || !SetLocked(dir / "t/sub/deeper", true) ||
        !SetLocked(dir / "t/sub", true) || !SetLocked(dir / "t", true)) {
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root and a file system "
                        "that has it)";
    }
    // The reference is taken after the locks are set, so the delete has to deal with every locked
    // file and folder in the tree, the top one included.
    FSRef ref = Ref(dir / "t");
    EXPECT_EQ(FSDeleteObjects(&ref), kNoErr);
    // Only the top is checked: once "t" itself is gone, nothing below it can remain.
    EXPECT_FALSE(Exists(dir / "t"));
}

TEST_F(TreeDelete, DeletesALockedFile) {
    WriteFile(dir / "locked", "x");
    if (!SetLocked(dir / "locked", true)) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    FSRef ref = Ref(dir / "locked");
    EXPECT_EQ(FSDeleteObjects(&ref), kNoErr);
    EXPECT_FALSE(Exists(dir / "locked"));
}

TEST_F(TreeDelete, EmptyFolder) {
    MakeDir(dir / "e");
    FSRef ref = Ref(dir / "e");
    // The test pins a contrast: FSDeleteFolder returns kNoErr on the empty folder yet leaves it in
    // place, while FSDeleteObjects on the same reference then removes it.
    EXPECT_EQ(FSDeleteFolder(&ref), kNoErr);
    EXPECT_TRUE(Exists(dir / "e"));
    EXPECT_EQ(FSDeleteObjects(&ref), kNoErr);
    EXPECT_FALSE(Exists(dir / "e"));
}

TEST_F(TreeDelete, RemovesLinksNeverWhatTheyPointTo) {
    MakeDir(dir / "outside");
    WriteFile(dir / "outside/keep", "precious");
    WriteFile(dir / "outfile", "precious");
    MakeDir(dir / "t");
    MakeLink(dir / "outside", dir / "t/dirlink");
    MakeLink(dir / "outfile", dir / "t/filelink");
    // A dangling link is included, so removing a link must not depend on its target existing.
    MakeLink("/nonexistent/target", dir / "t/dangling");
    // toplink is later the object passed in itself: deleting it must remove only the link, not the
    // "outside" folder it points to.
    MakeLink(dir / "outside", dir / "toplink");

    FSRef tree = Ref(dir / "t");
    EXPECT_EQ(FSDeleteObjects(&tree), kNoErr);
    FSRef top = Ref(dir / "toplink");
    EXPECT_EQ(FSDeleteObjects(&top), kNoErr);

    EXPECT_FALSE(Exists(dir / "t"));
    EXPECT_FALSE(Exists(dir / "toplink"));
    // Both targets keep their contents, so neither the folder link nor the file link was followed.
    EXPECT_EQ(ReadFile(dir / "outside/keep"), "precious");
    EXPECT_EQ(ReadFile(dir / "outfile"), "precious");
}

TEST_F(TreeDelete, NullReferences) {
    // Each entry point answers a null reference with kErrParam.
    EXPECT_EQ(FSDeleteObjects(nullptr), kErrParam);
    EXPECT_EQ(FSDeleteFolder(nullptr), kErrParam);
}

TEST_F(TreeDelete, FirstFailureStopsEverythingAndKeepsTheRest) {
    // Three files in one folder: the second delete fails. The first file is
    // gone, the others and the folder stay, and the status is the failure.
    MakeDir(dir / "t");
    for (const char* name : {"a", "b", "c"}) {
        WriteFile(dir / "t" + "/" + name, name);
    }
    FSRef ref = Ref(dir / "t");
    // Preset to 99, so the check below shows that the count was written, not merely left alone.
    std::uint32_t deleted = 99;
    {
        // The fault lives only in this scope; the listing below runs with normal platform calls.
        ScopedFault fault(PlatformOp::FSDeleteObject, 2, kErrBusy);
        EXPECT_EQ(FSDeleteObjectsCounted(&ref, &deleted), kErrBusy);
    }
    // One file deleted before the failure, two left in "t", and "t" itself kept: the first error
    // stopped the walk.
    EXPECT_EQ(deleted, 1u);
    EXPECT_EQ(List(dir / "t").size(), 2u);
}

TEST_F(TreeDelete, EveryCallThatFailsIsReported) {
    // A small tree; each platform call of the deletion fails once in turn.
    auto build = [&] {
        MakeDir(dir / "t");
        WriteFile(dir / "t/f", "f");
        MakeDir(dir / "t/s");
        WriteFile(dir / "t/s/g", "g");
    };
    build();
    FSRef ref = Ref(dir / "t");
    // A clean run with counting on records how many times each platform operation is called; every
    // one of those calls becomes a failure point below.
    FaultInjection::StartCounting();
    ASSERT_EQ(FSDeleteObjects(&ref), kNoErr);
    std::vector<std::pair<PlatformOp, std::uint32_t>> calls;
    for (int op = 0; op < static_cast<int>(PlatformOp::Count); ++op) {
        calls.emplace_back(static_cast<PlatformOp>(op),
                           FaultInjection::CallCount(static_cast<PlatformOp>(op)));
    }
    // Counting stops here, so the fault runs below are neither counted nor affected by it.
    FaultInjection::Reset();
    // An arbitrary status: the check shows the error of the failed call is passed up unchanged.
    const OSErr injected = -1999;
    for (const auto& [op, count] : calls) {
        for (std::uint32_t i = 1; i <= count; ++i) {
            // The tree is rebuilt each time, because the cleanup delete at the end of the previous
            // turn removed it.
            build();
            ref = Ref(dir / "t");
            {
                ScopedFault fault(op, i, injected);
                EXPECT_EQ(FSDeleteObjects(&ref), injected) << PlatformOpName(op) << " #" << i;
            }
            // Whichever call fails, the top folder must still exist, since the deletion takes it
            // last.
            EXPECT_TRUE(Exists(dir / "t")) << PlatformOpName(op) << " #" << i;
            // The cleanup must also succeed from whatever partial state the failure left.
            ASSERT_EQ(FSDeleteObjects(&ref), kNoErr);
        }
    }
}

}  // namespace
