// Fault injection: arming, counting, enumerating every call of a procedure,
// and use from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"
#include "test_support.h"

using platform_test::Name;
using zvtest::ScratchDir;

namespace {

class FaultInjectionTest : public ::testing::Test {
  protected:
    // Reset after each test so an armed fault or a running count never carries into the next one.
    void TearDown() override { FaultInjection::Reset(); }
};

// A small procedure: create a file, write 3 bytes, close it. Answers the
// first failing status.
OSErr WriteSmallFile(const std::string& folder, const char* name) {
    FSRef parent;
    OSErr err = FSPathMakeRef(folder.c_str(), &parent, nullptr);
    if (err != kNoErr) {
        return err;
    }
    HFSUniStr255 uname = Name(name);
    FSRef file;
    err = FSCreateFileUnicode(&parent, uname.length, uname.unicode, 0, nullptr, &file, nullptr);
    if (err != kNoErr) {
        return err;
    }
    FSIORefNum fork = 0;
    err = FSOpenFork(&file, 0, nullptr, kFSWritePerm, &fork);
    // The fork is closed even when the write failed. The write's error takes precedence, and a
    // close error is answered only when the write succeeded.
    if (err == kNoErr) {
        err = FSWriteFork(fork, kFSFromStart, 0, 3, "abc", nullptr);
        OSErr closeErr = FSCloseFork(fork);
        err = err != kNoErr ? err : closeErr;
    }
    // Any failure after creation deletes the file, so a failed call leaves nothing under name. The
    // delete's own status is ignored.
    if (err != kNoErr) {
        FSDeleteObject(&file);
    }
    return err;
}

TEST_F(FaultInjectionTest, NthCallFailsOnceWithTheChosenStatus) {
    ScratchDir dir;
    FSRef ref;
    // Arming call 2 fails only the second call of this op. The first and third succeed, and
    // FiredCount sees one injection.
    FaultInjection::Arm(PlatformOp::FSPathMakeRef, 2, kErrIO);
    EXPECT_EQ(FSPathMakeRef(dir.path().c_str(), &ref, nullptr), kNoErr);
    EXPECT_EQ(FSPathMakeRef(dir.path().c_str(), &ref, nullptr), kErrIO);
    EXPECT_EQ(FSPathMakeRef(dir.path().c_str(), &ref, nullptr), kNoErr);
    EXPECT_EQ(FaultInjection::FiredCount(), 1u);
}

TEST_F(FaultInjectionTest, ArmFromFailsEveryLaterCallAndOtherOpsAreUntouched) {
    ScratchDir dir;
    FSRef ref;
    // ArmFrom with 1 fails the first call and every later one until Reset. FSRefMakePath, a
    // different op, still succeeds.
    FaultInjection::ArmFrom(PlatformOp::FSPathMakeRef, 1, kErrNoMemory);
    EXPECT_EQ(FSPathMakeRef(dir.path().c_str(), &ref, nullptr), kErrNoMemory);
    EXPECT_EQ(FSPathMakeRef(dir.path().c_str(), &ref, nullptr), kErrNoMemory);
    char path[64];
    std::strcpy(ref.path, "/");
    EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), kNoErr);
    FaultInjection::Reset();
    EXPECT_EQ(FSPathMakeRef(dir.path().c_str(), &ref, nullptr), kNoErr);
}

TEST_F(FaultInjectionTest, NewPtrFailureShowsInMemError) {
    // The injected failure makes NewPtr return null and sets MemError. The next allocation
    // succeeds, sets MemError back to kNoErr and is zero-filled; its last byte is checked.
    FaultInjection::Arm(PlatformOp::NewPtr, 1, kErrNoMemory);
    EXPECT_EQ(NewPtr(16), nullptr);
    EXPECT_EQ(MemError(), kErrNoMemory);
    void* block = NewPtrClear(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemError(), kNoErr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
    DisposePtr(block);
}

TEST_F(FaultInjectionTest, EveryCallOfAProcedureCanBeFailedAndNothingIsLeftBehind) {
    ScratchDir dir;
    // An unarmed run counts how often each op is called: once each, five calls in all.
    FaultInjection::StartCounting();
    ASSERT_EQ(WriteSmallFile(dir.path(), "probe"), kNoErr);
    const PlatformOp ops[] = {PlatformOp::FSPathMakeRef, PlatformOp::FSCreateFileUnicode,
                              PlatformOp::FSOpenFork, PlatformOp::FSWriteFork,
                              PlatformOp::FSCloseFork};
    std::vector<std::uint32_t> counts;
    for (PlatformOp op : ops) {
        counts.push_back(FaultInjection::CallCount(op));
        EXPECT_EQ(counts.back(), 1u) << PlatformOpName(op);
    }
    EXPECT_EQ(FaultInjection::TotalCallCount(), 5u);
    FaultInjection::Reset();

    // Each call number of each op is then failed in turn, five runs here. Each run must answer
    // kErrDiskFull, fire exactly once and leave no "victim" file.
    for (std::size_t k = 0; k < std::size(ops); ++k) {
        for (std::uint32_t n = 1; n <= counts[k]; ++n) {
            SCOPED_TRACE(PlatformOpName(ops[k]));
            FaultInjection::Arm(ops[k], n, kErrDiskFull);
            EXPECT_EQ(WriteSmallFile(dir.path(), "victim"), kErrDiskFull);
            EXPECT_EQ(FaultInjection::FiredCount(), 1u);
            FaultInjection::Reset();
            EXPECT_FALSE(zvtest::Exists(dir / "victim"));
        }
    }
}

TEST_F(FaultInjectionTest, InjectedCloseStillReleasesTheFork) {
    ScratchDir dir;
    zvtest::WriteFile(dir / "f", "x");
    FSRef file;
    ASSERT_EQ(FSPathMakeRef((dir / "f").c_str(), &file, nullptr), kNoErr);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&file, 0, nullptr, kFSReadPerm, &fork), kNoErr);
    FaultInjection::Arm(PlatformOp::FSCloseFork, 1, kErrIO);
    EXPECT_EQ(FSCloseFork(fork), kErrIO);
    // The failed close must already have released the fork, so a second close answers
    // kErrBadForkRef.
    EXPECT_EQ(FSCloseFork(fork), kErrBadForkRef) << "the fork is gone after the failed close";
}

TEST_F(FaultInjectionTest, CountsAreExactAcrossThreads) {
    ScratchDir dir;
    FaultInjection::StartCounting();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // 4 threads of 250 calls each make 1000 calls, and the count must be exact under
        // concurrency.
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                FSRef ref;
                if (FSPathMakeRef(dir.path().c_str(), &ref, nullptr) != kNoErr) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSPathMakeRef), 1000u);

    FaultInjection::Reset();
    // Arming the 500th call across all threads must fail exactly one of the next 1000 calls.
    // failures was 0 after the first phase, so the final 1 counts this phase alone.
    FaultInjection::Arm(PlatformOp::FSPathMakeRef, 500, kErrIO);
    threads.clear();
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                FSRef ref;
                if (FSPathMakeRef(dir.path().c_str(), &ref, nullptr) == kErrIO) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 1) << "exactly one call among all threads fails";
}

TEST_F(FaultInjectionTest, EveryOperationHasAName) {
    // Checks every op below PlatformOp::Count: each name must be non-null, non-empty and not "?".
    for (int i = 0; i < static_cast<int>(PlatformOp::Count); ++i) {
        const char* raw = PlatformOpName(static_cast<PlatformOp>(i));
        ASSERT_NE(raw, nullptr) << i;
        std::string name = raw;
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, "?");
    }
}

}  // namespace
