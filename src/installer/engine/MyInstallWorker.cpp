#include "installer/engine/MyInstallWorker.h"

#include <cstdlib>

#include <cstdio>

#include <algorithm>

#include <pthread.h>
#include <signal.h>

#include "installer/engine/MyRunLog.h"

MyInstallWorker::~MyInstallWorker() {
    Join();
}

bool MyInstallWorker::Start(bool allUsers) {
    if (m_worker.joinable()) {
        return false;
    }
    m_bInstallAllUser.store(allUsers, std::memory_order_relaxed);
    if (!m_bPlanSet) {
        m_plan = MyInstallPlan::Make();
        m_bPlanSet = true;
    }
    // The new thread inherits the blocked set, and the tool it starts keeps
    // it across exec, so a Ctrl-C or a hang-up on the terminal (sent to the
    // whole process group) reaches the installer only and never cuts a copy
    // short. SIGTERM is sent to one process; the tool keeps its own.
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    m_worker = std::thread(&MyInstallWorker::FileExtractFunction, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void MyInstallWorker::Join() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

double MyInstallWorker::ProgressPercent() const {
    if (IsExtractFinished() && IsInstallNoErr()) {
        return 100.0;
    }
    // Short of the end the bar stops just below 100, so that a full bar
    // always means an installed module.
    constexpr double kBeforeTheEnd = 99.9;
    const std::uint64_t total = m_nBytesTotal.load(std::memory_order_relaxed);
    double share = 0.0;
    if (total > 0) {
        const std::uint64_t unpacked =
            std::min(m_nBytesUnpacked.load(std::memory_order_relaxed), total);
        const std::uint64_t copied =
            std::min(m_nBytesCopied.load(std::memory_order_relaxed), total);
        share = (static_cast<double>(unpacked) + static_cast<double>(copied)) /
                (2.0 * static_cast<double>(total));
    } else {
        // A module of empty files only: by entries, unpacking being half.
        const std::int32_t files = m_nFilesNum.load(std::memory_order_relaxed);
        const std::int32_t done = m_nExtractedNum.load(std::memory_order_relaxed);
        share = files > 0 ? static_cast<double>(done) / files / 2.0 : 0.0;
    }
    return std::min(share * 100.0, kBeforeTheEnd);
}

void MyInstallWorker::TakeToolOutput(const char* bytes, std::size_t count) {
    static constexpr char kProgress[] = "FileCopy: progress ";
    constexpr std::size_t kLongestLine = 4096;  // a longer line is passed on in pieces
    for (std::size_t i = 0; i < count; ++i) {
        m_toolLine.push_back(bytes[i]);
        if (bytes[i] != '\n' && m_toolLine.size() < kLongestLine) {
            continue;
        }
        if (m_toolLine.rfind(kProgress, 0) == 0) {
            const std::uint64_t copied =
                std::strtoull(m_toolLine.c_str() + sizeof kProgress - 1, nullptr, 10);
            if (copied > m_nBytesCopied.load(std::memory_order_relaxed)) {
                m_nBytesCopied.store(copied, std::memory_order_relaxed);
            }
        } else {
            std::fwrite(m_toolLine.data(), 1, m_toolLine.size(), stdout);
            std::fflush(stdout);
        }
        m_toolLine.clear();
    }
}

bool MyInstallWorker::Fail(const std::string& reason) {
    return Fail(Cause::Other, std::string(), reason, reason);
}

bool MyInstallWorker::Fail(Cause cause, const std::string& subject, const std::string& detail,
                           const std::string& reason) {
    if (m_failure.empty()) {
        m_failure = reason;
        m_cause = cause;
        m_subject = subject;
        m_detail = detail;
        MyRunLog::Write("failed: " + reason);
    }
    return false;
}

void MyInstallWorker::FailBeforeStart(Cause cause, const std::string& subject,
                                      const std::string& detail, const std::string& reason) {
    if (IsStarted() || IsExtractFinished()) {
        return;
    }
    Fail(cause, subject, detail, reason);
    m_bInstallNoErr.store(false, std::memory_order_relaxed);
    m_bExtractFinished.store(true, std::memory_order_release);
}

bool MyInstallWorker::StopHere() {
    if (!IsStopRequested()) {
        return false;
    }
    if (!m_bStopped) {
        m_bStopped = true;
        MyRunLog::Write("stopped at a safe point, as asked; nothing was copied");
    }
    return true;
}
