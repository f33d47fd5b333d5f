// MyInstallWorker::FileExtractFunction: the installation, on the worker
// thread. It unpacks the module archive into a private temporary folder,
// checks "fc.bin" against the built-in digest, unpacks the copy tool from
// exactly the bytes it checked, and runs the tool to copy the module folder
// into the "Screen Savers" folder of the chosen Library folder: the user's
// own, or for all users the one fixed when the installer was built, through
// the privileged script of MyAllUsersInstall. It touches no interface
// object; the main thread sees its progress and results only through the
// shared fields.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/CZPackedFile.h"
#include "bundlefiles/BundleFileReader.h"
#include "bundlefiles/BundleManifest.h"
#include "copyengine/CopyToolStatus.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "filelib/zrmFile.h"
#include "installer/engine/MyAllUsersInstall.h"
#include "installer/engine/MyBuildSettings.h"
#include "installer/engine/MyBundleTrust.h"
#include "installer/engine/MyInstallLock.h"
#include "installer/engine/MyInstallWorker.h"
#include "installer/engine/MyModuleLocation.h"
#include "installer/engine/MyRunLog.h"
#include "installer/engine/MyTempFolder.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/qt/ZvToolLauncher.h"

namespace {

constexpr std::size_t kModuleNameSize = MyModuleLocation::kModuleNameSize;

bool WriteNewFile(const char* path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path, "wbx");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string HexOf(const std::array<unsigned char, 32>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

// Copies the regular file source to a new file copy (never following a link,
// never waiting on a FIFO); "" on success, else why not.
std::string CopyRegularFile(const char* source, const char* copy) {
    const int in = open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        return std::string(source) + ": " + std::strerror(errno);
    }
    struct stat st;
    std::string why;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = std::string(source) + ": not a regular file";
    }
    const int out = why.empty() ? open(copy, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (why.empty() && out < 0) {
        why = std::string(copy) + ": " + std::strerror(errno);
    }
    std::vector<char> buffer(1 << 20);
    while (why.empty()) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        if (got < 0 || write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
            why = std::string(got < 0 ? source : copy) + ": " + std::strerror(errno);
        }
    }
    if (out >= 0 && close(out) != 0 && why.empty()) {
        why = std::string(copy) + ": " + std::strerror(errno);
    }
    close(in);
    return why;
}

}  // namespace

namespace {

// Checks fc.bin against the built-in digest and unpacks FileCopy from exactly
// the bytes it checked: they are copied into a fresh private folder first, so
// no other user can swap the archive between the check and the unpacking, or
// the tool between its unpacking and its run. The installing user's own
// processes can; that is why, for all users, root runs only its own copy of
// the tool after checking that copy's SHA-256 (MyAllUsersInstall).
enum class ToolUnpack { Done, Damaged, NoTempFolder, Failed };

ToolUnpack UnpackCheckedTool(const MyInstallPlan& plan, char* toolFolder, char* toolPath) {
    const std::vector<unsigned char> toolBytes = MyReadWholeFile(plan.toolArchive.c_str());
    if (!plan.settings.IsValidFCBytes(toolBytes)) {
        return ToolUnpack::Damaged;
    }
    zrLib::File::CFile::CreateDirInTemp(toolFolder);
    if (toolFolder[0] == '\0') {
        return ToolUnpack::NoTempFolder;
    }
    char checkedArchive[kPathBufSize];
    zrCatPath(checkedArchive, toolFolder, "fc.bin");
    if (!WriteNewFile(checkedArchive, toolBytes)) {
        return ToolUnpack::Failed;
    }
    zorvane::CZPackedFile tool;
    if (!tool.Open(checkedArchive)) {
        return ToolUnpack::Damaged;
    }
    if (!tool.OutputFile("FileCopy", toolFolder, nullptr, false)) {
        return tool.GetFileId("FileCopy") < 0 || !tool.CheckAllData() ? ToolUnpack::Damaged
                                                                      : ToolUnpack::Failed;
    }
    zrCatPath(toolPath, toolFolder, "FileCopy");
    return toolPath[0] != '\0' ? ToolUnpack::Done : ToolUnpack::Failed;
}

// Why folder (absolute) cannot be made: the system's reason for the first
// component on the way that is no folder or cannot be created; empty once
// it is a folder.
std::string MakeFolders(const std::string& folder) {
    std::size_t pos = 1;
    while (pos <= folder.size()) {
        std::size_t end = folder.find('/', pos);
        end = end == std::string::npos ? folder.size() : end;
        const std::string prefix = folder.substr(0, end);
        pos = end + 1;
        if (prefix.empty() || prefix.back() == '/') {
            continue;
        }
        struct stat st;
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return prefix + ": " + std::strerror(ENOTDIR);
            }
        } else if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return prefix + ": " + std::strerror(errno);
        }
    }
    return std::string();
}

// path itself when it exists, else its nearest existing folder.
std::string NearestExisting(std::string path) {
    struct stat st;
    while (path.size() > 1 && stat(path.c_str(), &st) != 0) {
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
    return path;
}

// Bytes free for this user on the file system that holds path (or would
// hold it); UINT64_MAX when it cannot be told.
std::uint64_t FreeBytesAt(const std::string& path) {
    struct statvfs vfs;
    if (statvfs(NearestExisting(path).c_str(), &vfs) != 0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

dev_t DeviceOf(const std::string& path) {
    struct stat st;
    return stat(NearestExisting(path).c_str(), &st) == 0 ? st.st_dev : 0;
}

// A file without a name in a folder, for the copy tool's standard error:
// nobody can swap it or read it by path while the tool runs, and it goes
// with its descriptor.
class UnnamedFile {
  public:
    explicit UnnamedFile(const char* folder) {
        m_fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {  // a file system without unnamed files
            char path[kPathBufSize];
            zrCatPath(path, folder, "stderr.txt");
            m_fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                ::unlink(path);
            }
        }
    }
    ~UnnamedFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UnnamedFile(const UnnamedFile&) = delete;
    UnnamedFile& operator=(const UnnamedFile&) = delete;

    int Fd() const { return m_fd; }
    // What was written, at most 64 KiB, without its trailing newlines.
    std::string Text() const {
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while (m_fd >= 0 && text.size() < 65536 &&
               (got = ::pread(m_fd, buffer, sizeof(buffer), static_cast<off_t>(text.size()))) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }

  private:
    int m_fd = -1;
};

// The last line of text, the tool's own message.
std::string LastLine(const std::string& text) {
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

void MyInstallWorker::FileExtractFunction() {
    m_bInstallNoErr.store(false, std::memory_order_relaxed);
    char tempFolder[kPathBufSize] = {};
    char toolFolder[kPathBufSize] = {};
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
    const bool allUsers = m_bInstallAllUser.load(std::memory_order_relaxed);
    if (m_plan.problem == MyInstallPlan::kNoResources) {
        return Fail(Cause::DamagedFile, "Resources", "missing",
                    "the installer's Resources folder cannot be found");
    }
    if (!m_plan.IsUsable()) {
        return Fail(Cause::Other, std::string(), m_plan.problem, m_plan.problem);
    }
    const char* destinationFolder = m_plan.Destination(allUsers).c_str();
    if (destinationFolder[0] == '\0') {
        return Fail(Cause::Destination, m_plan.saversFolderName, "its path cannot be worked out",
                    "the \"" + m_plan.saversFolderName + "\" folder cannot be worked out");
    }
    const char* resources = m_plan.resources.c_str();
    // One installation or removal of this module at a time for the user.
    MyInstallLock lock(m_plan.moduleFolder);
    if (!lock.Acquire()) {
        return Fail(Cause::Other, std::string(), lock.BusyReason(), lock.BusyReason());
    }
    MyRunLog::Write(std::string("installing for ") + (allUsers ? "all users" : "the current user"));
    MyRunLog::Write(std::string("Resources folder: ") + resources);
    MyRunLog::Write(std::string("destination folder: ") + destinationFolder);
    if (!allUsers && !PrepareDestination(destinationFolder)) {
        return false;
    }
    char moduleFolder[kModuleNameSize];
    if (!UnpackModule(destinationFolder, tempFolder, moduleFolder)) {
        return false;
    }
    char source[kPathBufSize];
    MyModuleLocation::JoinName(source, tempFolder, moduleFolder);
    char toolPath[kPathBufSize];
    switch (UnpackCheckedTool(m_plan, toolFolder, toolPath)) {
        case ToolUnpack::Done:
            break;
        case ToolUnpack::Damaged:
            return Fail(Cause::DamagedFile, "fc.bin", "missing or damaged",
                        "the copy tool fc.bin is missing or damaged");
        case ToolUnpack::NoTempFolder:
            return Fail("no private temporary folder can be made for the copy tool");
        case ToolUnpack::Failed:
            return SpaceOrFail(toolFolder, "the copy tool cannot be unpacked from fc.bin");
    }
    MyRunLog::Write(std::string("fc.bin: digest checked, tool unpacked to ") + toolPath);
    if (m_copyGate) {
        Cause cause = Cause::Other;
        std::string subject;
        std::string reason;
        if (!m_copyGate(&cause, &subject, &reason)) {
            return Fail(cause, subject, std::string(), reason);
        }
    }
    if (StopHere()) {
        return false;
    }
    return RunCopyTool(toolPath, source, moduleFolder);
}

// For the current user: makes the "Screen Savers" folder when it is missing
// and checks that this user can write into it, before anything is unpacked.
bool MyInstallWorker::PrepareDestination(const char* destinationFolder) {
    const std::string why = MakeFolders(destinationFolder);
    if (!why.empty()) {
        return Fail(Cause::Destination, destinationFolder, why,
                    std::string("the folder ") + destinationFolder + " cannot be made: " + why);
    }
    if (access(destinationFolder, W_OK | X_OK) != 0) {
        const std::string reason = std::strerror(errno);
        return Fail(
            Cause::Destination, destinationFolder, reason,
            std::string("the folder ") + destinationFolder + " cannot be written: " + reason);
    }
    return true;
}

// Fails for lack of space when the file system of path has less than a
// megabyte left, else with reason: a write that failed there most likely
// found it full.
bool MyInstallWorker::SpaceOrFail(const std::string& path, const std::string& reason) {
    constexpr std::uint64_t kNearlyFull = 1024 * 1024;
    if (!path.empty() && FreeBytesAt(path) < kNearlyFull) {
        return Fail(Cause::NoSpace, NearestExisting(path), std::string(),
                    "not enough space left in " + NearestExisting(path) + " (" + reason + ")");
    }
    return Fail(reason);
}

// Whether the temporary folder and the destination have room for the
// unpacked module (twice over when they are on the same file system, and
// at the destination for all users).
bool MyInstallWorker::CheckSpace(const zorvane::CZPackedFile& archive,
                                 const char* destinationFolder) {
    std::uint64_t needed = 0;
    for (unsigned long i = 0; i < archive.GetFileImageNum(); ++i) {
        needed += archive.GetFileImageSizeById(i) + 4096;  // a block for each entry at least
    }
    char temp[kPathBufSize] = {};
    FSRef tempRef;
    const bool haveTemp =
        FSFindFolder(kUserDomain, kTemporaryFolderType, true, &tempRef) == kNoErr &&
        FSRefMakePath(&tempRef, temp, sizeof(temp)) == kNoErr;
    const bool shared = haveTemp && DeviceOf(temp) == DeviceOf(destinationFolder);
    if (haveTemp && FreeBytesAt(temp) < (shared ? 2 * needed : needed)) {
        return Fail(Cause::NoSpace, NearestExisting(temp), std::to_string(needed),
                    "not enough space in " + std::string(temp) + " for the module (" +
                        std::to_string(needed) + " bytes needed)");
    }
    // For all users the module is read into a stage beside the destination
    // first, then copied from there: two copies at once.
    const std::uint64_t destNeeded =
        m_bInstallAllUser.load(std::memory_order_relaxed) ? 2 * needed : needed;
    if (FreeBytesAt(destinationFolder) < destNeeded) {
        return Fail(Cause::NoSpace, destinationFolder, std::to_string(destNeeded),
                    "not enough space in " + std::string(destinationFolder) + " for the module (" +
                        std::to_string(destNeeded) + " bytes needed)");
    }
    return true;
}

// The module archive the bundle check vouched for, as a private copy in
// tempFolder: the bundle's own file may belong to someone else (a bundle
// handed to an administrator) who could swap it between the check and the
// unpacking. The copy is checked against the digest the bundle's manifest
// lists; unpacking then reads only the copy. A bundle that was never
// checked (in-process tests) is read in place.
bool MyInstallWorker::TakePrivateArchive(const char* tempFolder, std::string* archivePath) {
    *archivePath = m_plan.moduleArchive;
    const std::string listed = MyBundleTrust::ListedDigest(zvbundle::kModuleArchivePath);
    if (!MyBundleTrust::IsChecked() || listed.empty()) {
        return true;
    }
    const std::string copy = std::string(tempFolder) + "/saver.bin";
    const std::string why = CopyRegularFile(m_plan.moduleArchive.c_str(), copy.c_str());
    if (!why.empty()) {
        return SpaceOrFail(tempFolder, "the module archive cannot be copied: " + why);
    }
    zvbundle::FileDigest digest;
    const zvbundle::BundleResult read =
        zvbundle::BundleFileReader(tempFolder)
            .Digest("saver.bin", zvbundle::FileKind::kArchive, &digest);
    if (!read.Ok() || HexOf(digest.sha256) != listed) {
        return Fail(Cause::DamagedFile, "saver.bin", "changed",
                    "the module archive changed after it was checked");
    }
    *archivePath = copy;
    return true;
}

// Opens saver.bin, takes the module folder's name from it, fills the module's
// name and installed path, and unpacks every entry into a fresh temporary
// folder while counting them for the bar.
bool MyInstallWorker::UnpackModule(const char* destinationFolder, char* tempFolder,
                                   char* moduleFolder) {
    std::memset(tempFolder, 0, kPathBufSize);
    zrLib::File::CFile::CreateDirInTemp(tempFolder);
    if (tempFolder[0] == '\0') {
        return Fail("no private temporary folder can be made");
    }
    MyRunLog::Write(std::string("temporary folder: ") + tempFolder);
    std::string privateArchive;
    if (!TakePrivateArchive(tempFolder, &privateArchive)) {
        return false;
    }
    const char* archivePath = privateArchive.c_str();
    auto archive = std::make_unique<zorvane::CZPackedFile>();
    MyRunLog::Write("module archive: " + m_plan.moduleArchive);
    if (privateArchive != m_plan.moduleArchive) {
        MyRunLog::Write("read from its checked private copy: " + privateArchive);
    }
    if (!archive->Open(archivePath)) {
        return Fail(Cause::DamagedFile, "saver.bin", "missing or damaged",
                    std::string("the module archive cannot be opened: ") + archivePath);
    }
    if (!MyModuleLocation::ModuleFolderName(*archive, moduleFolder)) {
        return Fail(Cause::DamagedFile, "saver.bin", "no module folder",
                    "the module archive names no module folder");
    }
    // The plan read the name before anything ran; the archive must still
    // name the same folder.
    if (m_plan.moduleFolder != moduleFolder) {
        return Fail(Cause::DamagedFile, "saver.bin", "changed",
                    "the module archive changed after it was checked");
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

    char installedPath[kPathBufSize];
    MyModuleLocation::JoinName(installedPath, destinationFolder, moduleFolder);
    if (installedPath[0] == '\0') {
        return Fail("the module's path is too long");
    }
    MyRunLog::Write(std::string("module destination: ") + installedPath);
    if (!CheckSpace(*archive, destinationFolder)) {
        return false;
    }
    std::memcpy(m_szInstalledPath, installedPath, sizeof(m_szInstalledPath));
    zrSplitFname(moduleFolder, m_szModuleName, nullptr);

    m_nExtractedNum.store(0, std::memory_order_relaxed);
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
                    (complete ? "" : ", some of them not"));
    if (complete) {
        return true;
    }
    if (!archive->CheckAllData()) {
        return Fail(Cause::DamagedFile, "saver.bin", "damaged",
                    "the module archive is damaged: some entries could not be unpacked");
    }
    return SpaceOrFail(tempFolder, std::string("some entries of the module archive could not be "
                                               "written into ") +
                                       tempFolder);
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
    // The tool's (and pkexec's) standard error goes to an unnamed file in
    // the tool's private folder, for the reason and the log.
    char toolFolder[kPathBufSize];
    zrSplitPath(toolPath, toolFolder, nullptr);
    const UnnamedFile errorFile(toolFolder);
    const int errorFd = errorFile.Fd();
    ZvToolLauncher::Result result;
    std::strncpy(m_szModuleFolder, moduleFolder, sizeof(m_szModuleFolder) - 1);
    m_nPhase.store(static_cast<std::int32_t>(Phase::Copying), std::memory_order_release);
    const ZvToolLauncher::OutputSink sink = [this](const char* bytes, std::size_t count) {
        TakeToolOutput(bytes, count);
    };
    if (!m_bInstallAllUser.load(std::memory_order_relaxed)) {
        result = ZvToolLauncher::RunWithOutput(toolPath, {"--progress", source, m_szInstalledPath},
                                               sink, errorFd);
    } else if (!MyAllUsersInstall::IsModuleFolderName(moduleFolder)) {
        return Fail(std::string("the module folder name is not a plain name: ") + moduleFolder);
    } else {
        result = ZvToolLauncher::RunPrivileged(
            MyAllUsersInstall::kShell,
            MyAllUsersInstall::ShellArguments(toolPath, m_plan.settings.fcToolSha256, source,
                                              m_plan.settings.allUsersLibrary,
                                              m_plan.saversFolderName, moduleFolder),
            sink, errorFd);
    }
    TakeToolOutput("\n", m_toolLine.empty() ? 0 : 1);  // a last line without its end
    const std::string errors = errorFile.Text();
    if (!errors.empty()) {
        MyRunLog::Write("copy tool's standard error: " + errors);
    }
    return ToolSucceeded(result, LastLine(errors));
}

// Records why the tool's run failed, from its exit status (CopyToolStatus.h
// and the privileged script's own); message is its last line, for the page
// and the log.
bool MyInstallWorker::CopyToolFailed(int exitStatus, const std::string& message) {
    const std::string status = " (exit status " + std::to_string(exitStatus) + ")";
    const std::string detail =
        message.empty() ? "the copy tool ended with exit status " + std::to_string(exitStatus)
                        : message;
    char folder[kPathBufSize];
    zrSplitPath(m_szInstalledPath, folder, nullptr);
    switch (exitStatus) {
        case kCopyToolNoSpace:
            return Fail(Cause::NoSpace, folder, detail,
                        "not enough space" + status + ": " + detail);
        case MyAllUsersInstall::kExitNoTempSpace:
            return Fail(
                Cause::NoSpace, "/tmp", detail,
                "not enough space in /tmp for the privileged copy" + status + ": " + detail);
        case kCopyToolRefused:
            return Fail(Cause::CopyFailed, std::string(), detail,
                        "the copy was refused" + status + ": " + detail);
        case kCopyToolBadInput:
            return Fail(Cause::CopyFailed, std::string(), detail,
                        "the module to copy was damaged or changed" + status + ": " + detail);
        default:
            return Fail(Cause::CopyFailed, std::string(), detail,
                        "the copy tool failed" + status + (message.empty() ? "" : ": " + message));
    }
}

// Whether the tool's run installed the module; records why not.
bool MyInstallWorker::ToolSucceeded(const ZvToolLauncher::Result& result,
                                    const std::string& message) {
    switch (result.outcome) {
        case ZvToolLauncher::Outcome::Ran:
            if (result.exitStatus == 0) {
                MyRunLog::Write("copy tool: succeeded");
                return true;
            }
            return CopyToolFailed(result.exitStatus, message);
        case ZvToolLauncher::Outcome::Dismissed:
            return Fail(Cause::RightCancelled, std::string(), message,
                        "the administrator password prompt was cancelled");
        case ZvToolLauncher::Outcome::Refused:
            if (ZvToolLauncher::CouldNotAsk(message)) {
                return Fail(Cause::RightUnavailable, std::string(), message,
                            "the administrator right could not be asked for: " + message);
            }
            return Fail(Cause::RightRefused, std::string(), message,
                        "the administrator right was refused" +
                            (message.empty() ? std::string() : ": " + message));
        case ZvToolLauncher::Outcome::NotStarted:
            break;
    }
    if (m_bInstallAllUser.load(std::memory_order_relaxed)) {
        return Fail(Cause::RightUnavailable, std::string(), ZvToolLauncher::kPkexecPath,
                    std::string("the administrator right could not be asked for: ") +
                        ZvToolLauncher::kPkexecPath + " cannot be started");
    }
    return Fail(Cause::CopyFailed, std::string(), "the copy tool could not be started",
                "the copy tool could not be started");
}
