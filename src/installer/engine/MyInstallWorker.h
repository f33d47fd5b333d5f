// MyInstallWorker: the installation itself, shared by the wizard window and
// by the unattended command line. It holds no interface object, so it runs
// under a plain QCoreApplication (or none) as well as under the wizard.
//
// FileExtractFunction runs on a thread of its own (Start); the thread that
// started it reads the counters, the flags and the two strings below. The
// worker writes the finished flag last (release); the other thread reads the
// results only after it has seen it (acquire).
//
// RequestStop asks the worker to stop at its next safe point: between two
// entries of the module archive, and before the copy tool is run. Once the
// tool runs it is not interrupted (the tool replaces the destination only with
// a complete copy), so a stop asked for then leaves the new module installed.
// Either way the temporary folders are removed before the finished flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "installer/engine/MyInstallPlan.h"
#include "platform/qt/ZvToolLauncher.h"
#include "platform/types.h"

namespace zorvane {
class CZPackedFile;
}

class MyInstallWorker {
  public:
    // Why an installation failed, for the not-finished page to put in the
    // user's language; FailureSubject and FailureDetail fill it in.
    enum class Cause {
        None,
        DamagedFile,       // subject: the installer's own file ("saver.bin", "fc.bin", "bg.bin")
        Destination,       // subject: the folder that cannot be made or written; detail: why
        RightRefused,      // the administrator right was refused
        RightCancelled,    // the password prompt was dismissed
        RightUnavailable,  // the right could not be asked for (no agent, no pkexec); detail: why
        CopyFailed,        // detail: the copy tool's own message
        NoSpace,           // subject: the folder that lacks space
        Other,             // detail: the English reason
    };

    MyInstallWorker() = default;
    // Waits for a worker thread that is still running.
    ~MyInstallWorker();
    MyInstallWorker(const MyInstallWorker&) = delete;
    MyInstallWorker& operator=(const MyInstallWorker&) = delete;

    // Starts FileExtractFunction on a new thread, once per object; answers
    // false when it had already been started. The thread starts with SIGINT
    // and SIGHUP blocked, and so does the copy tool it runs: a terminal's
    // interrupt or hang-up asks the installer to stop, and never cuts a copy
    // short.
    // Without a plan set before, the plan is made here, once.
    bool Start(bool allUsers);
    // The plan the installation follows (the one the bundle check read);
    // set before Start.
    void SetPlan(const MyInstallPlan& plan) {
        m_plan = plan;
        m_bPlanSet = true;
    }
    bool IsStarted() const { return m_worker.joinable(); }
    // Waits for the worker thread to end (nothing when none was started).
    void Join();

    // The installation; runs on the worker thread only.
    void FileExtractFunction();

    // A check that must pass before anything is copied into place, run on
    // the worker thread once the module is unpacked (the command line checks
    // the bundle beside the unpacking instead of before it). It answers
    // whether the installation may go on; when not, it fills in the cause,
    // the subject and the reason of the failure. Set before Start.
    using CopyGate = std::function<bool(Cause* cause, std::string* subject, std::string* reason)>;
    void SetCopyGate(CopyGate gate) { m_copyGate = std::move(gate); }

    // Asks the worker to stop at its next safe point; safe from any thread
    // and from a signal handler's caller.
    void RequestStop() { m_bStopRequested.store(true, std::memory_order_relaxed); }
    bool IsStopRequested() const { return m_bStopRequested.load(std::memory_order_relaxed); }

    // State, for the finishing actions, the command line and tests.
    std::int32_t FilesNum() const { return m_nFilesNum.load(std::memory_order_relaxed); }
    std::int32_t ExtractedNum() const { return m_nExtractedNum.load(std::memory_order_relaxed); }
    bool IsExtractFinished() const { return m_bExtractFinished.load(std::memory_order_acquire); }
    bool IsInstallNoErr() const { return m_bInstallNoErr.load(std::memory_order_relaxed); }
    bool IsInstallAllUser() const { return m_bInstallAllUser.load(std::memory_order_relaxed); }
    // True when the worker ended because a stop was asked for, before the
    // copy: nothing was installed.
    bool WasStopped() const { return IsExtractFinished() && m_bStopped; }
    // The reason of a failure, in plain English for the log and the terminal;
    // empty after a success or before the worker has finished.
    std::string FailureReason() const { return IsExtractFinished() ? m_failure : std::string(); }
    // The same failure as a cause and its details, for a translated text;
    // None and empty strings until the worker has finished with a failure.
    Cause FailureCause() const { return IsExtractFinished() ? m_cause : Cause::None; }
    std::string FailureSubject() const { return IsExtractFinished() ? m_subject : std::string(); }
    std::string FailureDetail() const { return IsExtractFinished() ? m_detail : std::string(); }
    // The module's name and installed path (UTF-8); empty until the worker
    // has finished.
    const char* ModuleNameUtf8() const { return IsExtractFinished() ? m_szModuleName : ""; }
    const char* InstalledPathUtf8() const { return IsExtractFinished() ? m_szInstalledPath : ""; }
    // What the worker is doing now, for the status line under the bar.
    enum class Phase : std::int32_t { Starting, Unpacking, Copying, Done };
    // Once it reads Copying, ModuleFolderUtf8 is final.
    Phase CurrentPhase() const {
        return static_cast<Phase>(m_nPhase.load(std::memory_order_acquire));
    }
    // The module folder's name (UTF-8), once CurrentPhase has reached Copying.
    const char* ModuleFolderUtf8() const {
        return CurrentPhase() >= Phase::Copying ? m_szModuleFolder : "";
    }
    // The share of the work done so far, 0 to 100, by bytes: unpacking the
    // module's file data is the first half, copying it into place (as the
    // copy tool reports it) the second. It reaches 100 only once the worker
    // has finished with the module installed, and never goes back.
    double ProgressPercent() const;
    // The module's file data in bytes, and how much of it the current phase
    // has unpacked or copied so far.
    std::uint64_t BytesTotal() const { return m_nBytesTotal.load(std::memory_order_relaxed); }
    std::uint64_t BytesDoneInPhase() const {
        return CurrentPhase() == Phase::Copying ? m_nBytesCopied.load(std::memory_order_relaxed)
                                                : m_nBytesUnpacked.load(std::memory_order_relaxed);
    }

    // Records a failure found before the worker ran (the bundle check) and
    // marks the worker finished, so the pages and the exit status see it.
    void FailBeforeStart(Cause cause, const std::string& subject, const std::string& detail,
                         const std::string& reason);

  private:
    bool InstallModule(char* tempFolder, char* toolFolder);
    bool UnpackModule(const char* destinationFolder, char* tempFolder, char* moduleFolder);
    bool TakePrivateArchive(const char* tempFolder, std::string* archivePath);
    bool RunCopyTool(const char* toolPath, const char* source, const char* moduleFolder);
    // Reads the copy tool's output: its progress lines move the bar, the
    // rest goes on to standard output.
    void TakeToolOutput(const char* bytes, std::size_t count);
    bool ToolSucceeded(const ZvToolLauncher::Result& result, const std::string& message);
    bool CopyToolFailed(int exitStatus, const std::string& message);
    bool PrepareDestination(const char* destinationFolder);
    bool CheckSpace(const zorvane::CZPackedFile& archive, const char* destinationFolder);
    bool SpaceOrFail(const std::string& path, const std::string& reason);
    // Records why the installation failed (the first reason wins) and answers
    // false, for `return Fail("...")`.
    bool Fail(const std::string& reason);
    // The same with its cause, subject and detail for the page.
    bool Fail(Cause cause, const std::string& subject, const std::string& detail,
              const std::string& reason);
    // True, with the stop recorded, when a stop was asked for.
    bool StopHere();

    // Shared between the worker thread and the thread that started it.
    std::atomic<std::int32_t> m_nPhase{0};
    std::atomic<std::uint64_t> m_nBytesTotal{0};     // file data in the module archive
    std::atomic<std::uint64_t> m_nBytesUnpacked{0};  // of it, unpacked so far
    std::atomic<std::uint64_t> m_nBytesCopied{0};    // of it, copied into place so far
    std::atomic<std::int32_t> m_nFilesNum{0};
    std::atomic<std::int32_t> m_nExtractedNum{0};
    std::atomic<bool> m_bExtractFinished{false};
    std::atomic<bool> m_bInstallNoErr{false};
    std::atomic<bool> m_bInstallAllUser{false};
    std::atomic<bool> m_bStopRequested{false};
    char m_szModuleName[kPathBufSize] = {};
    char m_szInstalledPath[kPathBufSize] = {};
    char m_szModuleFolder[kPathBufSize] = {};  // written before the phase Copying (release)

    // Written by the worker before the finished flag.
    bool m_bStopped = false;
    std::string m_toolLine;  // the copy tool's output line being read
    std::string m_failure;
    Cause m_cause = Cause::None;
    std::string m_subject;
    std::string m_detail;
    std::thread m_worker;
    CopyGate m_copyGate;
    MyInstallPlan m_plan;  // set before the thread runs
    bool m_bPlanSet = false;
};
