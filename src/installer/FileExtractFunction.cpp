// MyInstallWorker::FileExtractFunction: the installation, on the worker
// thread. It unpacks the module archive into a private temporary folder,
// checks "fc.bin" against the built-in digest, unpacks the copy tool from
// exactly the bytes it checked, and runs the tool to copy the module folder
// into the "Screen Savers" folder of the chosen Library folder: the user's
// own, or for all users the one fixed when the installer was built, through
// the privileged script of MyAllUsersInstall. It touches no interface
// object; the main thread sees its progress and results only through the
// shared fields.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/CZPackedFile.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "filelib/zrmFile.h"
#include "installer/MyAllUsersInstall.h"
#include "installer/MyAllUsersLibrary.h"
#include "installer/MyInstallWorker.h"
#include "installer/MyModuleLocation.h"
#include "installer/MyRunLog.h"
#include "installer/MyTempFolder.h"
#include "installer/MyValidFCDigest.h"
#include "md5/md5.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/qt/ZvToolLauncher.h"

namespace {

constexpr std::size_t kResourcesPathSize = 260;  // 259 bytes and the NUL
constexpr std::size_t kModuleNameSize = MyModuleLocation::kModuleNameSize;

std::mutex g_digestMutex;
bool g_digestOverridden = false;
unsigned char g_digestOverride[16];
std::string g_toolSha256 = s_ValidFCToolSHA256;
std::string g_allUsersLibrary = s_AllUsersLibraryFolder;

// The whole content of the file at path; empty when it cannot be read.
std::vector<unsigned char> ReadWholeFile(const char* path) {
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return bytes;
    }
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof(chunk)) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        bytes.clear();
    }
    return bytes;
}

bool WriteNewFile(const char* path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path, "wbx");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool HasValidDigest(const std::vector<unsigned char>& bytes) {
    md5_record state;
    md5_init(&state);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - offset, INT32_MAX);
        md5_append(&state, bytes.data() + offset, static_cast<int32_t>(piece));
        offset += piece;
    }
    unsigned char digest[16];
    md5_finish(&state, digest);

    unsigned char valid[16];
    MyInstallWorker::GetValidFCDigest(valid);
    for (std::size_t i = 0; i < sizeof(valid); ++i) {
        if (digest[i] != valid[i]) {
            return false;
        }
    }
    return true;
}

// The main bundle's Resources folder, at most 259 bytes.
bool FindResourcesFolder(char (&resources)[kResourcesPathSize]) {
    FSRef ref;
    return zrmGetResourcesPath(&ref, nullptr) &&
           FSRefMakePath(&ref, resources, sizeof(resources)) == kNoErr;
}

// Checks fc.bin against the built-in digest and unpacks FileCopy from exactly
// the bytes it checked: they are copied into a fresh private folder first, so
// no other user can swap the archive between the check and the unpacking, or
// the tool between its unpacking and its run. The installing user's own
// processes can; that is why, for all users, root runs only its own copy of
// the tool after checking that copy's SHA-256 (MyAllUsersInstall).
bool UnpackCheckedTool(const char* resources, char* toolFolder, char* toolPath) {
    char toolArchive[1024];
    zrCatPath(toolArchive, resources, "fc.bin");
    const std::vector<unsigned char> toolBytes = ReadWholeFile(toolArchive);
    if (!HasValidDigest(toolBytes)) {
        return false;
    }
    zrLib::File::CFile::CreateDirInTemp(toolFolder);
    if (toolFolder[0] == '\0') {
        return false;
    }
    char checkedArchive[1024];
    zrCatPath(checkedArchive, toolFolder, "fc.bin");
    if (!WriteNewFile(checkedArchive, toolBytes)) {
        return false;
    }
    zorvane::CZPackedFile tool;
    if (!tool.Open(checkedArchive) || !tool.OutputFile("FileCopy", toolFolder, nullptr, false)) {
        return false;
    }
    zrCatPath(toolPath, toolFolder, "FileCopy");
    return toolPath[0] != '\0';
}

// Why the tool's run did not install the module; empty when it did.
std::string ToolFailure(const ZvToolLauncher::Result& result) {
    switch (result.outcome) {
        case ZvToolLauncher::Outcome::Ran:
            return result.exitStatus == 0 ? std::string()
                                          : "the copy tool failed (exit status " +
                                                std::to_string(result.exitStatus) + ")";
        case ZvToolLauncher::Outcome::Dismissed:
            return "the administrator password prompt was cancelled";
        case ZvToolLauncher::Outcome::Refused:
            return "the administrator right was refused or could not be asked for";
        case ZvToolLauncher::Outcome::NotStarted:
            break;
    }
    return "the copy tool could not be started";
}

}  // namespace

void MyInstallWorker::GetValidFCDigest(unsigned char digest[16]) {
    std::lock_guard<std::mutex> lock(g_digestMutex);
    std::memcpy(digest, g_digestOverridden ? g_digestOverride : s_ValidFCDigest, 16);
}

void MyInstallWorker::SetValidFCDigestForTests(const unsigned char* digest) {
    std::lock_guard<std::mutex> lock(g_digestMutex);
    g_digestOverridden = digest != nullptr;
    if (digest != nullptr) {
        std::memcpy(g_digestOverride, digest, sizeof(g_digestOverride));
    }
}

std::string MyInstallWorker::GetValidFCToolSHA256() {
    std::lock_guard<std::mutex> lock(g_digestMutex);
    return g_toolSha256;
}

void MyInstallWorker::SetValidFCToolSHA256ForTests(const char* hexDigest) {
    std::lock_guard<std::mutex> lock(g_digestMutex);
    g_toolSha256 = hexDigest != nullptr ? hexDigest : s_ValidFCToolSHA256;
}

std::string MyInstallWorker::AllUsersLibraryFolder() {
    std::lock_guard<std::mutex> lock(g_digestMutex);
    return g_allUsersLibrary;
}

void MyInstallWorker::SetAllUsersLibraryFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(g_digestMutex);
    g_allUsersLibrary = folder != nullptr ? folder : s_AllUsersLibraryFolder;
}

void MyInstallWorker::FileExtractFunction() {
    m_bInstallNoErr.store(false, std::memory_order_relaxed);
    char tempFolder[1024] = {};
    char toolFolder[1024] = {};
    const bool installed = InstallModule(tempFolder, toolFolder);
    m_bInstallNoErr.store(installed, std::memory_order_relaxed);
    MyRemoveTempFolder(toolFolder);
    MyRemoveTempFolder(tempFolder);
    m_nPhase.store(static_cast<std::int32_t>(Phase::Done), std::memory_order_release);
    m_bExtractFinished.store(true, std::memory_order_release);
}

// Everything up to and including the copy, in order; answers whether the
// module was installed. The temporary folders it makes are left in
// tempFolder and toolFolder for the caller to remove.
bool MyInstallWorker::InstallModule(char* tempFolder, char* toolFolder) {
    char destinationFolder[1024];
    char resources[kResourcesPathSize];
    const bool allUsers = m_bInstallAllUser.load(std::memory_order_relaxed);
    if (!MyModuleLocation::FindDestinationFolder(allUsers, destinationFolder)) {
        return Fail("the \"Screen Savers\" folder cannot be worked out");
    }
    if (!FindResourcesFolder(resources)) {
        return Fail("the installer's Resources folder cannot be found");
    }
    MyRunLog::Write(std::string("installing for ") + (allUsers ? "all users" : "the current user"));
    MyRunLog::Write(std::string("Resources folder: ") + resources);
    MyRunLog::Write(std::string("destination folder: ") + destinationFolder);
    char moduleFolder[kModuleNameSize];
    if (!UnpackModule(resources, destinationFolder, tempFolder, moduleFolder)) {
        return false;
    }
    char source[1024];
    MyModuleLocation::JoinName(source, tempFolder, moduleFolder);
    char toolPath[1024];
    if (!UnpackCheckedTool(resources, toolFolder, toolPath)) {
        return Fail("the copy tool fc.bin is missing, damaged or cannot be unpacked");
    }
    MyRunLog::Write(std::string("fc.bin: digest checked, tool unpacked to ") + toolPath);
    if (StopHere()) {
        return false;
    }
    return RunCopyTool(toolPath, source, moduleFolder);
}

// Opens saver.bin, takes the module folder's name from it, fills the module's
// name and installed path, and unpacks every entry into a fresh temporary
// folder while counting them for the bar.
bool MyInstallWorker::UnpackModule(const char* resources, const char* destinationFolder,
                                   char* tempFolder, char* moduleFolder) {
    char archivePath[1024];
    zrMakePath(archivePath, resources, "saver", "bin");
    auto archive = std::make_unique<zorvane::CZPackedFile>();
    MyRunLog::Write(std::string("module archive: ") + archivePath);
    if (!archive->Open(archivePath)) {
        return Fail(std::string("the module archive cannot be opened: ") + archivePath);
    }
    if (!MyModuleLocation::ModuleFolderName(*archive, moduleFolder)) {
        return Fail("the module archive names no module folder");
    }
    const unsigned long count = archive->GetFileImageNum();
    std::uint64_t totalBytes = 0;
    for (unsigned long i = 0; i < count; ++i) {
        totalBytes += archive->GetFileImageSizeById(i);
    }
    m_nBytesTotal.store(totalBytes, std::memory_order_relaxed);
    m_nPhase.store(static_cast<std::int32_t>(Phase::Unpacking), std::memory_order_relaxed);
    m_nFilesNum.store(count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count),
                      std::memory_order_relaxed);
    m_nExtractedNum.store(0, std::memory_order_relaxed);

    char installedPath[1024];
    MyModuleLocation::JoinName(installedPath, destinationFolder, moduleFolder);
    if (installedPath[0] == '\0') {
        return Fail("the module's path is too long");
    }
    MyRunLog::Write(std::string("module destination: ") + installedPath);
    std::memcpy(m_szInstalledPath, installedPath, sizeof(m_szInstalledPath));
    zrSplitFname(moduleFolder, m_szModuleName, nullptr);

    std::memset(tempFolder, 0, 1024);
    zrLib::File::CFile::CreateDirInTemp(tempFolder);
    m_nExtractedNum.store(0, std::memory_order_relaxed);
    if (tempFolder[0] == '\0') {
        return Fail("no private temporary folder can be made");
    }
    MyRunLog::Write(std::string("temporary folder: ") + tempFolder);
    // Every entry is counted, written or not, so the bar runs to its end; but
    // a module with an entry that could not be written is incomplete and is
    // not installed.
    bool complete = true;
    for (unsigned long i = 0; i < archive->GetFileImageNum() && i <= INT_MAX; ++i) {
        const int id = static_cast<int>(i);
        const bool written = archive->GetFileImageSizeById(i) == 0
                                 ? archive->OutputEmptyFileById(id, tempFolder, "", true)
                                 : archive->OutputFileById(id, tempFolder, "", true);
        complete = complete && written;
        m_nBytesUnpacked.fetch_add(archive->GetFileImageSizeById(i), std::memory_order_relaxed);
        m_nExtractedNum.fetch_add(1, std::memory_order_relaxed);
        if (StopHere()) {
            return false;
        }
    }
    MyRunLog::Write(std::to_string(archive->GetFileImageNum()) + " entries unpacked" +
                    (complete ? "" : ", some of them damaged"));
    return complete || Fail("the module archive is damaged: some entries could not be unpacked");
}

// Runs the tool with the module folder and its destination. For all users
// it needs the administrator right, and root runs the privileged script,
// which copies the tool out of the user's reach, checks it and composes the
// destination from the fixed Library folder and the module folder's name; a
// refusal or a dismissed prompt fails before anything is copied. The
// installation is done when the tool ran and reported success (exit status
// 0): the tool replaces the destination only with a complete copy, so any
// other status means nothing was installed.
bool MyInstallWorker::RunCopyTool(const char* toolPath, const char* source,
                                  const char* moduleFolder) {
    ZvToolLauncher::Result result;
    std::strncpy(m_szModuleFolder, moduleFolder, sizeof(m_szModuleFolder) - 1);
    m_nPhase.store(static_cast<std::int32_t>(Phase::Copying), std::memory_order_release);
    const ZvToolLauncher::OutputSink sink = [this](const char* bytes, std::size_t count) {
        TakeToolOutput(bytes, count);
    };
    if (!m_bInstallAllUser.load(std::memory_order_relaxed)) {
        result = ZvToolLauncher::RunWithOutput(toolPath, {"--progress", source, m_szInstalledPath},
                                               sink);
    } else if (!MyAllUsersInstall::IsPlainName(moduleFolder)) {
        return Fail(std::string("the module folder name is not a plain name: ") + moduleFolder);
    } else {
        result = ZvToolLauncher::RunPrivileged(
            MyAllUsersInstall::kShell,
            MyAllUsersInstall::ShellArguments(toolPath, GetValidFCToolSHA256(), source,
                                              AllUsersLibraryFolder(), moduleFolder),
            sink);
    }
    TakeToolOutput("\n", m_toolLine.empty() ? 0 : 1);  // a last line without its end
    const std::string failure = ToolFailure(result);
    MyRunLog::Write("copy tool: " + (failure.empty() ? std::string("succeeded") : failure));
    return failure.empty() || Fail(failure);
}
