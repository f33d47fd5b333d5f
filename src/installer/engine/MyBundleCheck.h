// MyBundleCheck: the bundle's own archives, checked before the user is asked
// anything: every stream of the module archive "saver.bin" (read, digest,
// length) and the module folder it names, the digest of the tool archive
// "fc.bin", and every stream of the background archive "bg.bin" when the
// bundle has one (it is optional).
//
// The wizard starts it on a thread of its own once the welcome page shows,
// and waits for it before it leaves that page; the unattended install runs
// it first. The thread only reads files and writes the result, which the
// other thread reads after it has seen the done flag (release / acquire).
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "installer/engine/MyInstallPlan.h"
#include "installer/engine/MyInstallWorker.h"

class MyBundleCheck {
  public:
    struct Result {
        bool passed = false;
        MyInstallWorker::Cause cause = MyInstallWorker::Cause::None;
        std::string subject;  // the damaged file's name
        std::string reason;   // in plain English, for the log and the terminal
        MyInstallPlan plan;   // the plan that was checked
    };

    MyBundleCheck() = default;
    ~MyBundleCheck();
    MyBundleCheck(const MyBundleCheck&) = delete;
    MyBundleCheck& operator=(const MyBundleCheck&) = delete;

    // Checks the Resources folder of the running bundle, on this thread.
    static Result Run();
    // The same for the archives in resources (a folder path).
    static Result Run(const std::string& resources);
    // The same for the archives the plan names; a plan that cannot be made
    // fails the check with its problem.
    static Result Run(const MyInstallPlan& plan);

    // Starts Run() (or Run(plan)) on a new thread, once.
    void Start();
    void Start(const MyInstallPlan& plan);
    bool IsStarted() const { return m_thread.joinable() || m_done.load(std::memory_order_acquire); }
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // Waits for the thread and answers the result (a failed result when the
    // check was never started).
    const Result& Wait();

  private:
    static Result Check(const MyInstallPlan& plan);
    // Records the result (on the check's thread) and sets the done flag.
    void Finish(Result result);

    std::thread m_thread;
    std::atomic<bool> m_done{false};
    Result m_result;
};
