// A source folder that is replaced by a link while it is being copied: the
// copy never reads through the link. This is what a user can try against a
// copy made with administrator rights of a tree that the user owns. The same
// for a destination folder: nothing is written through the link.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>

#include "CopyTestSupport.h"
#include "copyengine/ObjectCopy.h"
#include "platform/files.h"

using namespace copytest;

namespace {

constexpr const char* kSecret = "secret contents";

struct Swap {
    std::string folder;  // the source folder to replace
    std::string target;  // what the link points to
    bool done = false;
};

// After the first object copied inside the folder, the folder becomes a link.
OSErr SwapAfterFirstChild(bool, std::uint32_t, OSErr status, FSCatalogInfo*, const FSRef* ref,
                          const FSSpec*, const HFSUniStr255*, void* data) {
    auto* swap = static_cast<Swap*>(data);
    const std::string path = ref->path;
    if (!swap->done && path.find("/dst/top/sub/") != std::string::npos) {
        swap->done = true;
        std::rename(swap->folder.c_str(), (swap->folder + ".moved").c_str());
        MakeLink(swap->target, swap->folder);
    }
    return status;
}

// src/top/sub holds four files; the copy of src/top into dst swaps a folder
// for a link after the first object copied inside dst/top/sub.
class LinkSwap : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDir(dir / "src");
        MakeDir(dir / "src/top");
        MakeDir(dir / "src/top/sub");
        MakeDir(dir / "dst");
        for (const char* name : {"a", "b", "c", "d"}) {
            WriteFile(dir / "src/top/sub/" + name, "harmless");
        }
    }

    // Copies src/top into dst, its status in *status; folder becomes a link
    // to target during the copy. False when the swap never happened.
    bool CopySwapping(const std::string& folder, const std::string& target, OSErr* status) {
        Swap swap{folder, target};
        FSRef src = Ref(dir / "src/top");
        FSRef dst = Ref(dir / "dst");
        *status = FSCopyObject(&src, &dst, 0, kCatInfoNone, kDupActionStandard, nullptr, false,
                               false, SwapAfterFirstChild, &swap, nullptr, nullptr);
        return swap.done;
    }

    ScratchDir dir;
};

TEST_F(LinkSwap, AFolderReplacedByALinkDuringTheCopyIsNeverReadThrough) {
    MakeDir(dir / "secret", 0700);
    for (const char* name : {"a", "b", "c", "d"}) {
        WriteFile(dir / "secret/" + name, kSecret, 0600);
    }
    OSErr status = kNoErr;
    ASSERT_TRUE(CopySwapping(dir / "src/top/sub", dir / "secret", &status));
    EXPECT_NE(status, kNoErr);
    EXPECT_TRUE(List(dir / "dst").empty());
    EXPECT_EQ(ReadFile(dir / "secret/a"), kSecret);
}

// The destination folder being filled goes aside and a link takes its name.
TEST_F(LinkSwap, ADestinationFolderReplacedByALinkDuringTheCopyIsNeverWrittenThrough) {
    MakeDir(dir / "target", 0700);
    OSErr status = kNoErr;
    ASSERT_TRUE(CopySwapping(dir / "dst/top/sub", dir / "target", &status));
    EXPECT_NE(status, kNoErr);
    EXPECT_TRUE(List(dir / "dst").empty()) << "the failed copy leaves nothing";
    EXPECT_TRUE(List(dir / "target").empty()) << "nothing was written through the link";
}

}  // namespace
