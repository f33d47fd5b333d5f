#include "installer/MyInstallWorker.h"

#include <pthread.h>
#include <signal.h>

#include "installer/MyRunLog.h"

MyInstallWorker::~MyInstallWorker() {
    Join();
}

bool MyInstallWorker::Start(bool allUsers) {
    if (m_worker.joinable()) {
        return false;
    }
    m_bInstallAllUser.store(allUsers, std::memory_order_relaxed);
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
    const std::int32_t files = m_nFilesNum.load(std::memory_order_relaxed);
    const std::int32_t done = m_nExtractedNum.load(std::memory_order_relaxed);
    if (files <= 0) {
        return 0.0;
    }
    const double value = static_cast<double>(done) / files * 100.0;
    return value > 100.0 ? 100.0 : value;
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
