#include "installer/engine/MyBundleCheck.h"

#include <vector>

#include "archive/CZPackedFile.h"
#include "filelib/zrPath.h"
#include "filelib/zrmFile.h"
#include "installer/engine/MyBuildSettings.h"
#include "installer/engine/MyModuleLocation.h"
#include "installer/engine/MyRunLog.h"
#include "platform/files.h"
#include "platform/places.h"

namespace {

using Cause = MyInstallWorker::Cause;

MyBundleCheck::Result Damaged(const char* file, const std::string& what) {
    MyBundleCheck::Result result;
    result.cause = Cause::DamagedFile;
    result.subject = file;
    result.reason = std::string("the installer's file ") + file + " " + what;
    return result;
}

std::string PathIn(const std::string& folder, const char* name) {
    char path[kPathBufSize];
    zrCatPath(path, folder.c_str(), name);
    return path;
}

bool Exists(const std::string& path) {
    FSRef ref;
    return FSPathMakeRef(path.c_str(), &ref, nullptr) == kNoErr;
}

// Opens the archive and reads every stream; bad ids counted into what.
bool ArchiveIsWhole(const std::string& path, zorvane::CZPackedFile& archive, std::string* what) {
    if (!archive.Open(path.c_str())) {
        *what = "is missing or cannot be read as an archive";
        return false;
    }
    std::vector<unsigned long> bad;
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
    FSRef ref;
    char resources[kPathBufSize];
    if (!zrmGetResourcesPath(&ref, nullptr) ||
        FSRefMakePath(&ref, resources, sizeof(resources)) != kNoErr) {
        return Damaged("Resources", "folder cannot be found");
    }
    return Run(resources);
}

MyBundleCheck::Result MyBundleCheck::Run(const std::string& resources) {
    std::string what;
    {
        zorvane::CZPackedFile module;
        if (!ArchiveIsWhole(PathIn(resources, "saver.bin"), module, &what)) {
            return Damaged("saver.bin", what);
        }
        char folder[MyModuleLocation::kModuleNameSize];
        if (!MyModuleLocation::ModuleFolderName(module, folder)) {
            return Damaged("saver.bin", "names no module folder");
        }
    }
    if (!MyBuildSettings::Current().IsValidFCArchive(PathIn(resources, "fc.bin").c_str())) {
        return Damaged("fc.bin",
                       "is missing or is not the copy tool this installer was built with");
    }
    const std::string background = PathIn(resources, "bg.bin");
    if (Exists(background)) {
        zorvane::CZPackedFile archive;
        if (!ArchiveIsWhole(background, archive, &what)) {
            return Damaged("bg.bin", what);
        }
    }
    Result passed;
    passed.passed = true;
    return passed;
}

void MyBundleCheck::Start() {
    if (IsStarted()) {
        return;
    }
    m_thread = std::thread([this] {
        m_result = Run();
        MyRunLog::Write("bundle check: " +
                        (m_result.passed ? std::string("saver.bin, fc.bin and bg.bin are whole")
                                         : "failed: " + m_result.reason));
        m_done.store(true, std::memory_order_release);
    });
}

const MyBundleCheck::Result& MyBundleCheck::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (!m_done.load(std::memory_order_acquire)) {
        m_result = Result();
        m_result.cause = Cause::Other;
        m_result.reason = "the bundle was not checked";
    }
    return m_result;
}
