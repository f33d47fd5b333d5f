/*
 * Removes this bundle's installed module, for the current user or for all users, and then forgets
 * it as a screen saver. Run gets the install path from MyInstallPlan, takes the install lock for
 * the module folder, and refuses unless a module is found at that path. It reads the module's
 * executable before removal. It then removes the folder either as the user (renamed aside, then
 * deleted) or through pkexec with a root script, and checks that the path is gone. Every refusal
 * is printed and logged and gives status 1. Only after a confirmed removal are the hosts'
 * registrations and the preference store cleared.
 */
#include "installer/cli/MyUninstall.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/ZvHostEnvironment.h"
#include "hosts/ZvScreenSaverUse.h"
#include "installer/cli/MyCommandLine.h"
#include "installer/engine/MyAllUsersInstall.h"
#include "installer/engine/MyAllUsersUninstall.h"
#include "installer/engine/MyBuildSettings.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyInstallLock.h"
#include "installer/engine/MyInstallPlan.h"
#include "installer/engine/MyModuleExecutable.h"
#include "installer/engine/MyModuleLocation.h"
#include "installer/engine/MyRunLog.h"
#include "platform/qt/ZvPreferenceStore.h"
#include "platform/qt/ZvToolLauncher.h"

namespace {

const char kScreenSaverDomain[] = "com.apple.screensaver";

// Each failure of Run ends here: the reason on standard error and in the log, the log's path when
// known, and status 1.
int Refuse(const std::string& reason) {
    std::fprintf(stderr, "installer: %s\n", reason.c_str());
    MyRunLog::Write("refused: " + reason);
    const std::string log = MyRunLog::Path();
    if (!log.empty()) {
        std::fprintf(stderr, "installer: the log of this run is %s\n", log.c_str());
    }
    MyRunLog::Write("outcome: exit status 1");
    return kExitFailed;
}

// Examples: "/a/b" gives "/a", "/a" gives "/", and a path without any slash also gives "/".
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool Writable(const std::string& path) {
    // access checks with the process's real user and group, so it answers for the person running
    // the installer.
    return ::access(path.c_str(), W_OK) == 0;
}

// A folder above folder that the user may write into, or "".
std::string WritableAncestor(const std::string& folder) {
    // Starts one level above folder and climbs up to "/", testing "/" itself last. For
    // "/usr/share/x" it tests "/usr/share", then "/usr", then "/".
    for (std::string path = ParentOf(folder);; path = ParentOf(path)) {
        if (Writable(path)) {
            return path;
        }
        if (path == "/") {
            return std::string();
        }
    }
}

// Renames the module folder out of the way, then removes it with everything
// in it (links inside are removed, not followed).
bool RemoveAsUser(const std::string& path, std::string& reason) {
    const std::string parent = ParentOf(path);
    // The name is what follows the parent's slash; for "/a/b" it is "b".
    const std::string name = path.substr(parent.size() + 1);
    std::string hidden;
    // Up to 100 names of the form "<parent>/.<name>.removing-<pid>-<n>" are tried, and the first
    // one that does not exist is used; the pid keeps names from different runs apart. If all 100
    // exist, the last one is used.
    for (int n = 0; n < 100; ++n) {
        hidden = parent + "/." + name + ".removing-" + std::to_string(::getpid()) + "-" +
                 std::to_string(n);
        if (::access(hidden.c_str(), F_OK) != 0) {
            break;
        }
    }
    // The rename takes the module off its path in one step within the same folder. Even if
    // deleting its contents fails below, nothing is left at the install path.
    if (std::rename(path.c_str(), hidden.c_str()) != 0) {
        reason = path + " cannot be moved away: " + std::strerror(errno);
        return false;
    }
    std::error_code error;
    // With an error_code, remove_all reports failure through error instead of throwing.
    std::filesystem::remove_all(hidden, error);
    if (error) {
        reason = "the module was moved to " + hidden +
                 " but cannot be removed there: " + error.message();
        return false;
    }
    return true;
}

// pkexec's and the script's standard error, kept for the reason and passed
// on to the caller's.
class ErrorCapture {
  public:
    // tmpfile gives an unnamed file that disappears when closed. If it cannot be made, Fd answers
    // -1 and Text an empty string.
    ErrorCapture() : m_file(std::tmpfile()) {}
    ~ErrorCapture() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    // Copying is deleted so that the file is closed exactly once.
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    int Fd() const { return m_file != nullptr ? fileno(m_file) : -1; }
    // Everything written, also copied to standard error.
    std::string Text() const {
        std::string text;
        // Rewinds to the start, because the child wrote through the descriptor and the stream
        // position is not at the beginning.
        if (m_file == nullptr || std::fseek(m_file, 0, SEEK_SET) != 0) {
            return text;
        }
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) {
            text.append(buffer, n);
        }
        // Each call echoes what it read to standard error, so calling Text once keeps that output
        // single.
        std::fputs(text.c_str(), stderr);
        return text;
    }

  private:
    std::FILE* m_file;
};

// Trailing newlines are dropped first, so "a\nb\n\n" gives "b"; text without any newline is
// returned whole.
std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Root checks the way and the module itself before it removes anything
// (MyAllUsersUninstall).
bool RemoveAsAdministrator(const std::string& folder, std::string& reason) {
    const std::vector<std::string> args =
        MyAllUsersUninstall::ShellArguments(MyBuildSettings::Current().allUsersLibrary, folder);
    // The log shows the command with the script replaced by a placeholder and the third argument
    // in quotes.
    MyRunLog::Write(std::string("running with administrator rights: ") + MyAllUsersInstall::kShell +
                    " -c <removal script> '" + args[2] + "'");
    const ErrorCapture errors;
    // The tool's standard output goes to the log chunk by chunk. Its standard error goes to the
    // capture file, whose last line becomes the reason.
    const ZvToolLauncher::Result result = ZvToolLauncher::RunPrivileged(
        MyAllUsersInstall::kShell, args,
        [](const char* bytes, std::size_t count) {
            MyRunLog::Write("tool output: " + std::string(bytes, count));
        },
        errors.Fd());
    const std::string message = LastLine(errors.Text());
    if (!message.empty()) {
        MyRunLog::Write("standard error: " + message);
    }
    // Each outcome maps to its own reason. NotStarted leaves the switch and takes the reason given
    // after it.
    switch (result.outcome) {
        case ZvToolLauncher::Outcome::Ran:
            if (result.exitStatus == 0) {
                return true;
            }
            reason = message.empty() ? "the removal failed (exit status " +
                                           std::to_string(result.exitStatus) + ")"
                                     : message;
            return false;
        case ZvToolLauncher::Outcome::Dismissed:
            reason = "the administrator password prompt was cancelled";
            return false;
        case ZvToolLauncher::Outcome::Refused:
            // CouldNotAsk judges from the error text whether the right could not be asked for at
            // all, or was asked for and refused.
            reason = ZvToolLauncher::CouldNotAsk(message)
                         ? "the administrator right could not be asked for: " + message
                         : "the administrator right was refused";
            return false;
        case ZvToolLauncher::Outcome::NotStarted:
            break;
    }
    reason = std::string("the administrator right could not be asked for: ") +
             ZvToolLauncher::kPkexecPath + " cannot be started";
    return false;
}

}  // namespace

int MyUninstall::Run(const MyCommandLine& options, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MyRunLog::Write(std::string("uninstallation for ") +
                    (options.allUsers ? "all users" : "the current user"));
    const MyInstallPlan plan = MyInstallPlan::Make();
    // Without a module folder nothing can be removed. When the plan itself is usable, the
    // unreadable archive is named as the cause; otherwise the plan's problem is reported.
    if (plan.moduleFolder.empty()) {
        return Refuse(
            plan.IsUsable()
                ? "the module archive saver.bin cannot be read, so the module is not known"
                : plan.problem);
    }
    const std::string& folder = plan.moduleFolder;
    const std::string path = plan.InstalledPath(options.allUsers);
    if (path.empty()) {
        return Refuse("the \"Screen Savers\" folder cannot be worked out");
    }
    MyRunLog::Write("module folder: " + path);
    // The lock is taken before the path is examined; when it is busy, the run is refused with the
    // lock's own reason.
    MyInstallLock lock(folder);
    if (!lock.Acquire()) {
        return Refuse(lock.BusyReason());
    }
    const MyModuleLocation::Kind kind = MyModuleLocation::KindAt(path);
    MyRunLog::Write(std::string("found: ") + MyModuleLocation::KindName(kind));
    // Only an actual module is removed. A missing path, or anything else found there, is refused
    // with its kind.
    if (kind != MyModuleLocation::Kind::Module) {
        return Refuse("nothing removed: " + path + ": " + MyModuleLocation::KindName(kind));
    }

    // The executable the registration names, read before the module goes.
    QString unused;
    // Read now because it cannot be read once the module folder is gone; the error text is not
    // used.
    const std::string executable =
        MyModuleExecutable::Find(QString::fromStdString(path), &unused).toStdString();

    const std::string parent = ParentOf(path);
    std::string reason;
    bool removed = false;
    // A per-user removal, or an all-users one whose parent folder the user can already write,
    // needs no administrator right.
    if (!options.allUsers || Writable(parent)) {
        removed = RemoveAsUser(path, reason);
    } else if (const std::string unsafe = WritableAncestor(parent); !unsafe.empty()) {
        reason = unsafe + " is writable by you, so removing " + path +
                 " with administrator rights is not safe";
    } else {
        removed = RemoveAsAdministrator(folder, reason);
    }
    // The result is checked on disk: a removal reported as done still fails if anything remains at
    // the path.
    if (removed && MyModuleLocation::KindAt(path) != MyModuleLocation::Kind::Missing) {
        removed = false;
        reason = path + " is still there after the removal";
    }
    if (!removed) {
        return Refuse("the module was not removed: " + reason);
    }
    // The module name is the folder name up to its last dot, so "Foo.saver" gives "Foo"; a name
    // with no dot is used whole.
    ForgetScreenSaverRegistration(folder.substr(0, folder.rfind('.')), path, executable);
    if (!options.quiet) {
        std::printf("Removed %s\n", path.c_str());
    }
    MyRunLog::Write("outcome: exit status 0 (removed)");
    // Status 0, named kExitInstalled, also means removed.
    return kExitInstalled;
}

void MyUninstall::ForgetScreenSaverRegistration(const std::string& moduleName,
                                                const std::string& installedPath,
                                                const std::string& executable) {
    // Every host's registration of this installed copy, and the user's
    // earlier choice put back where the host kept it.
    const std::size_t slash = installedPath.rfind('/');
    // The module is described by its name, the last component of its installed path and its
    // executable, with the last field left empty.
    const ZvScreenSaverHost::Module module{
        moduleName,
        slash == std::string::npos ? installedPath : installedPath.substr(slash + 1),
        executable,
        {}};
    // Each line Forget answers is written to the log.
    for (const auto& line : ZvScreenSaverUse::Forget(module, ZvHostEnvironment::FromProcess())) {
        MyRunLog::Write("screen-saver hosts: " + line);
    }
    // The module is the current screen saver only when the preferences name
    // exactly this installed copy.
    ZvPreferenceStore store(QString::fromLatin1(kScreenSaverDomain));
    // A preference that names another copy, for example the same module installed for all users,
    // is left alone.
    if (store.Value(QStringLiteral("modulePath")) != QString::fromStdString(installedPath)) {
        return;
    }
    // Both keys are set to empty strings rather than removed.
    store.SetValue(QStringLiteral("moduleName"), QString());
    store.SetValue(QStringLiteral("modulePath"), QString());
    MyRunLog::Write("no longer the current screen saver: " + moduleName);
}
