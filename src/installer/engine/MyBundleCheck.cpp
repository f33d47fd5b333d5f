/*
 * Checks that the bundled archives are present and whole before installing, either directly
 * through Run or on a thread through Start and Wait. Check stops at the first failure, in order:
 * resources and plan usability, module archive and folder name, copy tool digest, then the
 * optional background archive. Finish stores and logs the result before setting m_done with
 * release order. Wait joins the thread, then reads m_done with acquire order before using the
 * result.
 */
#include "installer/engine/MyBundleCheck.h"

#include <vector>

#include "archive/CZPackedFile.h"
#include "installer/engine/MyBuildSettings.h"
#include "installer/engine/MyRunLog.h"
#include "platform/files.h"
#include "platform/places.h"

namespace {

using Cause = MyInstallWorker::Cause;

MyBundleCheck::Result DamagedFileResult(const char* file, const std::string& what) {
    MyBundleCheck::Result result;
    result.cause = Cause::DamagedFile;
    result.subject = file;
    result.reason = std::string("the installer's file ") + file + " " + what;
    return result;
}

bool Exists(const std::string& path) {
    FSRef ref;
    // Any error from FSPathMakeRef counts as absent, which makes the background archive optional
    // below.
    return FSPathMakeRef(path.c_str(), &ref, nullptr) == kNoErr;
}

// Opens the archive and reads every stream; bad ids counted into what.
bool ArchiveIsWhole(const std::string& path, zorvane::CZPackedFile& archive, std::string* what) {
    if (!archive.Open(path.c_str())) {
        *what = "is missing or cannot be read as an archive";
        return false;
    }
    std::vector<unsigned long> bad;
    // bad collects the failing entry ids, but only its size reaches the message, e.g. "is damaged
    // (2 of 40 entries fail their check)".
    if (!archive.CheckAllData(&bad)) {
        *what = "is damaged (" + std::to_string(bad.size()) + " of " +
                std::to_string(archive.GetFileImageNum()) + " entries fail their check)";
        return false;
    }
    return true;
}

}  // namespace

MyBundleCheck::~MyBundleCheck() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

MyBundleCheck::Result MyBundleCheck::Run() {
    return Run(MyInstallPlan::Make());
}

MyBundleCheck::Result MyBundleCheck::Run(const std::string& resources) {
    return Run(MyInstallPlan::ForResources(resources));
}

MyBundleCheck::Result MyBundleCheck::Run(const MyInstallPlan& plan) {
    Result result = Check(plan);
    result.plan = plan;
    return result;
}

MyBundleCheck::Result MyBundleCheck::Check(const MyInstallPlan& plan) {
    // A missing resources folder is reported as a damaged file, while every other plan problem
    // becomes Other with the plan's own text.
    if (plan.problem == MyInstallPlan::kNoResources) {
        return DamagedFileResult("Resources", "folder cannot be found");
    }
    if (!plan.IsUsable()) {
        Result refused;
        refused.cause = Cause::Other;
        refused.reason = plan.problem;
        return refused;
    }
    std::string what;
    {
        zorvane::CZPackedFile module;
        if (!ArchiveIsWhole(plan.moduleArchive, module, &what)) {
            return DamagedFileResult("saver.bin", what);
        }
        if (plan.moduleFolder.empty()) {
            return DamagedFileResult("saver.bin", "names no module folder");
        }
    }
    if (!plan.settings.IsValidFCArchive(plan.toolArchive.c_str())) {
        return DamagedFileResult(
            "fc.bin", "is missing or is not the copy tool this installer was built with");
    }
    const std::string& background = plan.backgroundArchive;
    if (Exists(background)) {
        zorvane::CZPackedFile archive;
        if (!ArchiveIsWhole(background, archive, &what)) {
            return DamagedFileResult("bg.bin", what);
        }
    }
    Result passed;
    passed.passed = true;
    return passed;
}

void MyBundleCheck::Start() {
    if (!IsStarted()) {
        // Starts a thread only while IsStarted is false. The lambda captures this, so the
        // destructor joins the thread before the members go away.
        m_thread = std::thread([this] { Finish(Run()); });
    }
}

void MyBundleCheck::Start(const MyInstallPlan& plan) {
    if (!IsStarted()) {
        // plan is copied into the lambda, so the caller's plan may go away once Start returns.
        m_thread = std::thread([this, plan] { Finish(Run(plan)); });
    }
}

void MyBundleCheck::Finish(Result result) {
    m_result = std::move(result);
    MyRunLog::Write("bundle check: " + (m_result.passed
                                            ? std::string("saver.bin, fc.bin and bg.bin are whole")
                                            : "failed: " + m_result.reason));
    m_done.store(true, std::memory_order_release);
}

const MyBundleCheck::Result& MyBundleCheck::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // m_done stays false when no thread ever reached Finish. Wait then answers a fixed Other
    // result rather than an empty one.
    if (!m_done.load(std::memory_order_acquire)) {
        m_result = Result();
        m_result.cause = Cause::Other;
        m_result.reason = "the bundle was not checked";
    }
    return m_result;
}
