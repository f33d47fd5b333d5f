// Process-wide fault injection. One atomic flag keeps the unarmed path to a
// single relaxed load; everything else sits behind one mutex.
#include "platform/fault_injection.h"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>

namespace {

// Size of every per-operation table; kNames is checked against it below.
constexpr int kOpCount = static_cast<int>(PlatformOp::Count);

// Arming and counters of one operation; every field is read and written only while State::mutex is
// held.
struct OpState {
    std::uint32_t armedNth = 0;       // 0 = not armed
    bool armedFrom = false;           // fail the nth and every later call
    bool kill = false;                // end the process at the nth call
    void (*action)(void*) = nullptr;  // run at the nth call, which then goes on
    void* actionData = nullptr;
    OSErr status = kNoErr;
    // Calls seen since the last arming, compared with armedNth in Check; DoArm sets it back to 0.
    std::uint32_t seenSinceArmed = 0;
    // Calls seen while the facility is active, cleared by StartCounting and Reset; calls made
    // while g_active is false are never seen.
    std::uint32_t calls = 0;
};

struct State {
    std::mutex mutex;
    std::array<OpState, kOpCount> ops;
    bool counting = false;
    // Injected failures returned since Reset; kills and actions do not add to it.
    std::uint32_t fired = 0;
};

// True while counting or while any operation is armed. Check returns at once when it is false, so
// such calls go uncounted.
std::atomic<bool> g_active{false};

State& GetState() {
    // Built on first use, so it exists whenever any call first reaches it.
    static State state;
    return state;
}

// Recomputes the fast-path flag; the caller holds the mutex.
void UpdateActive(const State& state) {
    bool active = state.counting;
    for (const OpState& op : state.ops) {
        active = active || op.armedNth != 0;
    }
    g_active.store(active, std::memory_order_relaxed);
}

// Out-of-range operations are ignored. The arming replaces the old one and restarts
// seenSinceArmed, so nth counts from this call onward: Arm(op, 2, s) fails the second call made
// after it.
void DoArm(PlatformOp op, std::uint32_t nth, OSErr status, bool from, bool kill = false) {
    int index = static_cast<int>(op);
    if (index < 0 || index >= kOpCount) {
        return;
    }
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    OpState& s = state.ops[static_cast<std::size_t>(index)];
    s.armedNth = nth;
    s.armedFrom = from;
    s.kill = kill;
    s.status = status;
    s.seenSinceArmed = 0;
    UpdateActive(state);
}

// One name per operation, in the order of PlatformOp.
constexpr const char* kNames[] = {
    "FSPathMakeRef",
    "FSRefMakePath",
    "FSMakeFSRefUnicode",
    "FSCompareFSRefs",
    "FSpMakeFSRef",
    "FSGetCatalogInfo",
    "FSSetCatalogInfo",
    "FSSetBusyMark",
    "FSClearBusyMark",
    "FSCreateFileUnicode",
    "FSCreateDirectoryUnicode",
    "FSDeleteObject",
    "FSMoveObject",
    "FSRenameUnicode",
    "FSIterateForks",
    "FSCreateFork",
    "FSDeleteFork",
    "FSOpenFork",
    "FSReadFork",
    "FSWriteFork",
    "FSAllocateFork",
    "FSSetForkSize",
    "FSGetForkSize",
    "FSCloseFork",
    "FSOpenIterator",
    "FSCloseIterator",
    "FSGetCatalogInfoBulk",
    "FSGetVolumeRefNum",
    "PBHGetVolParmsSync",
    "PBHCopyFileSync",
    "PBHGetDirAccessSync",
    "FSFindFolder",
    "FSFindFolderPath",
    "BundleGetMainBundle",
    "BundleGetResourcesFolder",
    "BundleGetApplicationFolder",
    "NewPtr",
    "ConvertLocalTimeToUTC",
    "FSFlushObject",
    "FSRenameOverUnicode",
    "SeedRandomFromSystem",
    "FSExchangeObjects",
    "FSCreateFifoUnicode",
    "FSCopyForkPiece",
    "FSFindForkData",
    "FSCreateUnnamedFile",
    "FSLinkUnnamedFile",
    "FSMakeHardLink",
    "FSCopyAccessLists",
};
static_assert(std::size(kNames) == kOpCount, "every PlatformOp needs its name here");

}  // namespace

const char* PlatformOpName(PlatformOp op) {
    int index = static_cast<int>(op);
    if (index < 0 || index >= kOpCount) {
        return "?";
    }
    return kNames[index];
}

void FaultInjection::Arm(PlatformOp op, std::uint32_t nth, OSErr status) {
    DoArm(op, nth, status, false);
}

void FaultInjection::ArmFrom(PlatformOp op, std::uint32_t nth, OSErr status) {
    DoArm(op, nth, status, true);
}

void FaultInjection::ArmKill(PlatformOp op, std::uint32_t nth) {
    DoArm(op, nth, kNoErr, false, true);
}

// The action is stored in a second locked step after DoArm has armed the operation with status
// kNoErr.
void FaultInjection::ArmAction(PlatformOp op, std::uint32_t nth, void (*action)(void*),
                               void* data) {
    DoArm(op, nth, kNoErr, false);
    const int index = static_cast<int>(op);
    if (index < 0 || index >= kOpCount) {
        return;
    }
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.ops[static_cast<std::size_t>(index)].action = action;
    state.ops[static_cast<std::size_t>(index)].actionData = data;
}

// Clears only the call counts; armings and FiredCount stay.
void FaultInjection::StartCounting() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.counting = true;
    for (OpState& op : state.ops) {
        op.calls = 0;
    }
    UpdateActive(state);
}

std::uint32_t FaultInjection::CallCount(PlatformOp op) {
    int index = static_cast<int>(op);
    if (index < 0 || index >= kOpCount) {
        return 0;
    }
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.ops[static_cast<std::size_t>(index)].calls;
}

std::uint32_t FaultInjection::TotalCallCount() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::uint32_t total = 0;
    for (const OpState& op : state.ops) {
        total += op.calls;
    }
    return total;
}

std::uint32_t FaultInjection::FiredCount() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.fired;
}

// OpState{} restores each default: unarmed, no action, counts 0.
void FaultInjection::Reset() {
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.ops.fill(OpState{});
    state.counting = false;
    state.fired = 0;
    UpdateActive(state);
}

// Example: after Arm(op, 3, s) the first two calls answer 0, and the third answers s and disarms.
// After ArmFrom(op, 2, s) the second and every later call answer s, each adding to fired.
OSErr FaultInjection::Check(PlatformOp op) {
    if (!g_active.load(std::memory_order_relaxed)) {
        return kNoErr;
    }
    int index = static_cast<int>(op);
    if (index < 0 || index >= kOpCount) {
        return kNoErr;
    }
    State& state = GetState();
    std::unique_lock<std::mutex> lock(state.mutex);
    OpState& s = state.ops[static_cast<std::size_t>(index)];
    // Counted before the armed test, so counting alone still records the call.
    ++s.calls;
    if (s.armedNth == 0) {
        return kNoErr;
    }
    ++s.seenSinceArmed;
    bool hit = s.seenSinceArmed == s.armedNth || (s.armedFrom && s.seenSinceArmed > s.armedNth);
    if (!hit) {
        return kNoErr;
    }
    if (s.kill) {
        // SIGKILL cannot be caught, so the process ends here with the lock held and nothing after
        // this runs.
        std::raise(SIGKILL);
    }
    // The action is one-shot: it is disarmed and the flag recomputed first, then run unlocked so
    // that its own platform calls can enter Check without deadlock. The call then goes on with 0,
    // and fired is left alone.
    if (s.action != nullptr) {
        void (*action)(void*) = s.action;
        void* data = s.actionData;
        s.action = nullptr;
        s.armedNth = 0;
        UpdateActive(state);
        lock.unlock();
        action(data);  // without the lock: it may make platform calls
        return kNoErr;
    }
    ++state.fired;
    OSErr status = s.status;
    // A single arming ends at its hit; ArmFrom stays armed and keeps failing.
    if (!s.armedFrom) {
        s.armedNth = 0;
        UpdateActive(state);
    }
    return status;
}
