// File copy: the busy state while a file is written, what it gets afterwards,
// links, drop boxes, a name that is taken, and clean-up after a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "CopyTestSupport.h"
#include "copyengine/FileCopy.h"
#include "copyengine/ObjectCopy.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/memory.h"

using namespace copytest;

namespace {

constexpr OSType kTextType = 0x54455854;     // 'TEXT'
constexpr OSType kTextCreator = 0x74747874;  // 'ttxt'

// Reads the Finder information of the object at path. A failed read is only recorded by EXPECT_EQ,
// so the caller then gets the zero-initialised fields.
FinderInfo FinderOf(const std::string& path) {
    FSRef ref = Ref(path);
    FSCatalogInfo info{};
    EXPECT_EQ(FSGetCatalogInfo(&ref, kCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), kNoErr);
    return info.finderInfo;
}

// Writes only the type and creator, with every other Finder field passed as zero. The ASSERT_EQ
// returns from this helper alone, so the calling test still runs after a failure.
void SetType(const std::string& path, OSType type, OSType creator) {
    FSRef ref = Ref(path);
    FSCatalogInfo info{};
    info.finderInfo.fileType = type;
    info.finderInfo.fileCreator = creator;
    ASSERT_EQ(FSSetCatalogInfo(&ref, kCatInfoFinderInfo, &info), kNoErr);
}

// Each test gets a scratch folder with an empty dst inside it. Fault injection is reset before and
// after each test, so no armed fault carries over into the next test.
class FileCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDir(dir / "dst");
        FaultInjection::Reset();
    }
    void TearDown() override {
        FaultInjection::Reset();
        // Frees the buffer that Prepare allocated. Prepare frees the previous buffer itself, so a
        // test may call it many times.
        DisposePtr(context.copyBuffer);
    }
    // Sets up the context, the references and the source's information for
    // a copy of dir/name into dst.
    void Prepare(const std::string& name, bool dropBox = false) {
        // Freed before the context is cleared, otherwise the old buffer would be lost when Prepare
        // is called again.
        DisposePtr(context.copyBuffer);
        context = CopyContext{};
        context.copyBuffer = NewPtr(262144);
        // Must equal the size passed to NewPtr above, because the copy uses bufferSize as the
        // buffer's length.
        context.bufferSize = 262144;
        context.isLocalDestination = true;
        context.isDropBox = dropBox;
        src = Ref(dir / name);
        dst = Ref(dir / "dst");
        info = FSCatalogInfo{};
        // DoCopyFile receives these settable fields of the source as the information to copy.
        ASSERT_EQ(FSGetCatalogInfo(&src, kCatInfoSettableInfo, &info, nullptr, nullptr, nullptr),
                  kNoErr);
        // The copy keeps the source's name, so it always lands at dst/<name>.
        newName = Name(name);
    }
    // The reference to the new object is discarded; the tests look at the copy through its path.
    OSErr Run() {
        FSRef out{};
        return DoCopyFile(&src, &info, &dst, &newName, &context, &out, nullptr);
    }
    // DoCopyFile of dir/name into dst with an ordinary (or drop-box) context.
    OSErr Copy(const std::string& name, bool dropBox = false) {
        Prepare(name, dropBox);
        return Run();
    }
    FSRef src{};
    FSRef dst{};
    FSCatalogInfo info{};
    HFSUniStr255 newName{};
    ScratchDir dir;
    CopyContext context{};
};

TEST_F(FileCopyTest, WhileWrittenAFileIsBusyUnlockedAndOwnerWritable) {
    // Where the destination cannot make unnamed files: the first write fails
    // and the clean-up delete is refused, so the file stays as it was while
    // being written.
    FaultInjection::ArmFrom(PlatformOp::FSCreateUnnamedFile, 1, kErrUnimplemented);
    WriteFile(dir / "f", RandomBytes(5000, 1), 0444);
    SetType(dir / "f", kTextType, kTextCreator);
    if (!SetLocked(dir / "f", true)) {
        GTEST_SKIP() << "the immutable flag cannot be set here";
    }
    // The first data write fails, and the delete that would clean up is refused as busy. The
    // half-written file therefore stays in place and can be inspected.
    FaultInjection::Arm(PlatformOp::FSWriteFork, 1, kErrIO);
    FaultInjection::ArmFrom(PlatformOp::FSDeleteObject, 1, kErrBusy);
    EXPECT_EQ(Copy("f"), kErrIO);
    // Reset before the checks, so that reading the copy's information is not hit by an armed
    // fault.
    FaultInjection::Reset();
    ASSERT_TRUE(Exists(dir / "dst/f"));
    // While it is written, the type is the busy marker, but the creator is already the source's.
    EXPECT_EQ(FinderOf(dir / "dst/f").fileType, kBusyFileType);
    EXPECT_EQ(FinderOf(dir / "dst/f").fileCreator, kTextCreator);
    EXPECT_FALSE(IsLocked(dir / "dst/f"));
    // The source is 0444, yet the copy being written is 0744, so its owner can write into it.
    EXPECT_EQ(ModeOf(dir / "dst/f"), 0744u);
}

// The source has an mtime with nanoseconds, a 0444 mode and owner 1234:5678 (which needs root). An
// empty Diff means the copy matches it in every field that a snapshot compares.
TEST_F(FileCopyTest, AFinishedCopyHasTheSourcesTypeLockPermissionsAndDates) {
    WriteFile(dir / "f", RandomBytes(5000, 1), 0444);
    SetType(dir / "f", kTextType, kTextCreator);
    SetMtime(dir / "f", 1500000000, 123456789);
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files another owner needs root";
    }
    ASSERT_EQ(lchown((dir / "f").c_str(), 1234, 5678), 0);
    // Records whether the lock could be set at all, so the lock check below also holds on file
    // systems without the immutable flag.
    const bool lockable = SetLocked(dir / "f", true);
    ASSERT_EQ(Copy("f"), kNoErr);
    EXPECT_EQ(Diff(Snap(dir / "f"), Snap(dir / "dst/f")), "");
    EXPECT_EQ(FinderOf(dir / "dst/f").fileType, kTextType);
    EXPECT_EQ(IsLocked(dir / "dst/f"), lockable);
}

TEST_F(FileCopyTest, AFileWithoutFinderInformationGetsNoneOfOurAttributes) {
    WriteFile(dir / "f", "plain");
    ASSERT_EQ(Copy("f"), kNoErr);
    // No type was ever set, so the snapshot's own entry must carry no extended attributes at all.
    EXPECT_TRUE(Snap(dir / "dst/f").at(".").xattrs.empty());
}

// Runs both creation paths: an unnamed file that is then linked in, and the fallback that creates
// the file under the busy type. Neither may open a fork for zero bytes, and only the fallback
// creates the data fork.
TEST_F(FileCopyTest, AnEmptyFileIsCreatedWithoutOpeningAnyFork) {
    WriteFile(dir / "e", "");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed first" : "busy type");
        // Removes the previous round's copy; otherwise the second copy would meet a taken name.
        // The first unlink finds nothing and fails without effect.
        unlink((dir / "dst/e").c_str());
        FaultInjection::StartCounting();
        if (!unnamed) {
            FaultInjection::ArmFrom(PlatformOp::FSCreateUnnamedFile, 1, kErrUnimplemented);
        }
        ASSERT_EQ(Copy("e"), kNoErr);
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSOpenFork), 0u);
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSCreateFork), unnamed ? 0u : 1u);
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSLinkUnnamedFile), unnamed ? 1u : 0u);
        FaultInjection::Reset();
        EXPECT_EQ(ReadFile(dir / "dst/e"), "");
    }
}

// Attribute forks are made by their first write; an empty one has none and
// must still be there in the copy, in both kinds of copy.
struct AttributeCase {
    // Becomes the suffix of the test's name.
    const char* name;
    // A map, so the comparison with the copy ignores order and also catches any extra attribute.
    std::map<std::string, std::string> attributes;
    bool dropBox;
};

// Takes the fixture's Copy and scratch folder and adds the attribute cases.
class AttributeCopy : public FileCopyTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeCopy, EveryAttributeArrivesWithItsValue) {
    WriteFile(dir / "f", "data");
    // An empty value is set as well, so the copy must create that attribute without writing to it.
    for (const auto& [name, value] : GetParam().attributes) {
        SetXattr(dir / "f", name, value);
    }
    ASSERT_EQ(Copy("f", GetParam().dropBox), kNoErr);
    EXPECT_EQ(Snap(dir / "dst/f").at(".").xattrs, GetParam().attributes);
    EXPECT_EQ(ReadFile(dir / "dst/f"), "data");
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, AttributeCopy,
    ::testing::Values(
        AttributeCase{"None", {}, false}, AttributeCase{"OneEmpty", {{"user.empty", ""}}, false},
        AttributeCase{"EmptyAndFull", {{"user.empty", ""}, {"user.full", "value"}}, false},
        AttributeCase{
            "EmptyAndFullIntoADropBox", {{"user.empty", ""}, {"user.full", "value"}}, true}),
    [](const auto& test) { return std::string(test.param.name); });

// Target "ABS" is a marker that the test replaces with the absolute path of dir/outside.
struct LinkCase {
    const char* name;
    const char* target;
};

class LinkCopy : public FileCopyTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkCopy, IsALinkWithTheSameTargetNeverFollowed) {
    MakeDir(dir / "outside");
    WriteFile(dir / "outside/secret", "secret");
    const std::string target =
        std::string(GetParam().target) == "ABS" ? dir / "outside" : std::string(GetParam().target);
    // The link is made before the root check, but the ownership change below needs root.
    MakeLink(target, dir / "l");
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files another owner needs root";
    }
    // lchown changes the link itself and never the folder it points to.
    ASSERT_EQ(lchown((dir / "l").c_str(), 4321, 8765), 0);
    SetMtime(dir / "l", 1400000000, 500000000);
    for (bool dropBox : {false, true}) {
        SCOPED_TRACE(dropBox ? "drop box" : "ordinary");
        FaultInjection::StartCounting();
        ASSERT_EQ(Copy("l", dropBox), kNoErr);
        // The Finder information that makes it a link is a step of its own.
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSSetCatalogInfo), 2u);
        FaultInjection::Reset();
        Entry copy = Snap(dir / "dst/l").at(".");
        EXPECT_EQ(copy.type, 'l');
        EXPECT_EQ(copy.data, target);
        // The mtime must match in both kinds of copy, while the full snapshot comparison is made
        // only for the ordinary copy.
        EXPECT_EQ(copy.mtimeTicks, Snap(dir / "l").at(".").mtimeTicks);
        if (!dropBox) {
            EXPECT_EQ(Diff(Snap(dir / "l"), Snap(dir / "dst/l")), "");
        }
        EXPECT_EQ(List(dir / "dst"), (std::vector<std::string>{"l"}));
        // Frees the name for the next round.
        unlink((dir / "dst/l").c_str());
    }
    // The file behind the link still holds its contents, so nothing was written through the link.
    EXPECT_EQ(ReadFile(dir / "outside/secret"), "secret");
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkCopy,
                         ::testing::Values(LinkCase{"AbsoluteFolder", "ABS"},
                                           LinkCase{"Relative", "../x/y"},
                                           LinkCase{"Dangling", "/nonexistent/zz"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The source is 0444, locked where possible and typed. The result of SetLocked is ignored because
// the copy must end unlocked either way.
TEST_F(FileCopyTest, InADropBoxTheCopyKeepsOwnerRightsNoLockAndItsOwnType) {
    WriteFile(dir / "f", "data", 0444);
    SetType(dir / "f", kTextType, kTextCreator);
    SetLocked(dir / "f", true);
    FaultInjection::StartCounting();
    ASSERT_EQ(Copy("f", true), kNoErr);
    // The data fork was created and opened before its data was written.
    EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSOpenFork), 2u);
    FaultInjection::Reset();
    EXPECT_EQ(FinderOf(dir / "dst/f").fileType, kTextType);
    EXPECT_FALSE(IsLocked(dir / "dst/f"));
    EXPECT_EQ(ModeOf(dir / "dst/f"), 0744u);
    EXPECT_EQ(ReadFile(dir / "dst/f"), "data");
}

// The existing dst/f makes DoCopyFile return kErrNameTaken, and the old contents stay.
TEST_F(FileCopyTest, ATakenNameGivesMinus48AndLeavesTheObjectAlone) {
    WriteFile(dir / "f", "new");
    WriteFile(dir / "dst/f", "old");
    EXPECT_EQ(Copy("f"), kErrNameTaken);
    EXPECT_EQ(ReadFile(dir / "dst/f"), "old");
}

TEST_F(FileCopyTest, AFailureWhileWritingTheSecondForkRemovesTheNewFile) {
    WriteFile(dir / "f", "data");
    SetXattr(dir / "f", "user.second", "fork two");
    // The first write (the data fork) succeeds and the second (the user.second attribute) fails.
    // The new file must then be deleted.
    FaultInjection::Arm(PlatformOp::FSWriteFork, 2, kErrDiskFull);
    EXPECT_EQ(Copy("f"), kErrDiskFull);
    FaultInjection::Reset();
    EXPECT_TRUE(List(dir / "dst").empty());
}

// A clean run first counts the calls of each operation. Then every one of those calls is failed on
// its own in a fresh run: an operation called twice gives two runs, failing call 1 and then call
// 2. Each run must return exactly the injected status and leave dst empty.
TEST_F(FileCopyTest, EveryFailingCallLeavesNothingBehind) {
    WriteFile(dir / "f", RandomBytes(3000, 2));
    SetXattr(dir / "f", "user.a", "alpha");
    SetType(dir / "f", kTextType, kTextCreator);
    Prepare("f");
    FaultInjection::StartCounting();
    ASSERT_EQ(Run(), kNoErr);
    std::vector<std::uint32_t> counts;
    for (int op = 0; op < static_cast<int>(PlatformOp::Count); ++op) {
        counts.push_back(FaultInjection::CallCount(static_cast<PlatformOp>(op)));
    }
    FaultInjection::Reset();
    // Removes the clean run's copy, so each faulted run starts from an empty dst.
    unlink((dir / "dst/f").c_str());
    std::uint32_t runs = 0;
    for (std::size_t op = 0; op < counts.size(); ++op) {
        for (std::uint32_t i = 1; i <= counts[op]; ++i) {
            const auto which = static_cast<PlatformOp>(op);
            Prepare("f");
            FaultInjection::Arm(which, i, -1999);
            const OSErr status = Run();
            // Proves that the armed call was really reached in this run.
            EXPECT_EQ(FaultInjection::FiredCount(), 1u) << PlatformOpName(which) << " #" << i;
            FaultInjection::Reset();
            EXPECT_EQ(status, -1999) << PlatformOpName(which) << " #" << i;
            EXPECT_TRUE(List(dir / "dst").empty()) << PlatformOpName(which) << " #" << i;
            ++runs;
        }
    }
    // Guards against a counting phase that recorded too few calls to test anything.
    EXPECT_GT(runs, 15u);
}

}  // namespace
