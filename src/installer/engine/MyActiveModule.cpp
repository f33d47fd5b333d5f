/*
 * Makes an installed module the session's screen saver. Make stores the module's name and path in
 * the screen-saver preference domain, resolves its executable, and hands it to the host chosen for
 * the session through ZvScreenSaverUse. Without a host it adds the module to the applications menu
 * instead and reports the result only through the outcome's reason. Finished recognises that
 * fallback by comparing the reason with the same fixed sentence.
 */
#include "installer/engine/MyActiveModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include "hosts/ZvHostChoice.h"
#include "hosts/ZvHostEnvironment.h"
#include "installer/engine/MyModuleExecutable.h"
#include "platform/qt/ZvPreferenceStore.h"

namespace {

const char kScreenSaverDomain[] = "com.apple.screensaver";
// Make stores exactly this text as the reason and Finished compares against it, so a change here
// changes both.
const char kAddedToMenu[] = "added to the applications menu";

// The installed module as the hosts know it; false, with the reason, when
// its property list names no executable or the executable cannot run.
bool ModuleForHosts(const char* moduleName, const char* installedPath,
                    ZvScreenSaverHost::Module* module, QString* reason) {
    const QString folder = QString::fromUtf8(installedPath);
    const QString executable = MyModuleExecutable::Find(folder, reason);
    if (executable.isEmpty()) {
        return false;
    }
    if (!QFileInfo(executable).isExecutable()) {
        *reason = executable + QStringLiteral(" is not an executable");
        return false;
    }
    module->name = moduleName;
    module->folderName = QFileInfo(folder).fileName().toStdString();
    module->executable = QFileInfo(executable).absoluteFilePath().toStdString();
    return true;
}

// The kit's screen-saver runner: on PATH, else beside the installer.
std::string RunnerProgram(const ZvHostEnvironment& env) {
    const char kRunner[] = "zorvane-saver-run";
    std::string runner = env.FindProgram(kRunner);
    // applicationDirPath needs a QCoreApplication, so without one the runner is only looked up on
    // PATH and may come back empty.
    if (runner.empty() && QCoreApplication::instance() != nullptr) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kRunner);
        if (QFileInfo(beside).isExecutable()) {
            runner = beside.toStdString();
        }
    }
    return runner;
}

}  // namespace

ZvUseOutcome MyActiveModule::Make(const char* moduleName, const char* installedPath,
                                  bool allUsers) {
    // The preferences are written before the module is checked, so they are recorded even when
    // Make returns the failure below.
    ZvPreferenceStore store(QString::fromLatin1(kScreenSaverDomain));
    store.SetValue(QStringLiteral("moduleName"), QString::fromUtf8(moduleName));
    store.SetValue(QStringLiteral("modulePath"), QString::fromUtf8(installedPath));

    ZvUseOutcome outcome;
    ZvScreenSaverHost::Module module;
    QString reason;
    if (!ModuleForHosts(moduleName, installedPath, &module, &reason)) {
        outcome.reason = reason.toStdString();
        return outcome;
    }
    const ZvHostEnvironment env = ZvHostEnvironment::FromProcess();
    const auto host = ZvHostChoice::ForSession(env);
    outcome = ZvScreenSaverUse::UseWith(
        host.get(), module,
        allUsers ? ZvScreenSaverHost::Scope::kAllUsers : ZvScreenSaverHost::Scope::kCurrentUser,
        env);
    // The fallback keeps kind kNoHost and reports the menu result only in reason, which
    // FailureText then quotes in parentheses.
    if (outcome.kind == ZvUseOutcome::Kind::kNoHost) {
        const auto added =
            ZvScreenSaverUse::AddToMenu(module, RunnerProgram(env), installedPath, env);
        outcome.reason = added.Ok() ? std::string(kAddedToMenu)
                                    : "not added to the applications menu: " + added.reason;
    }
    return outcome;
}

std::string MyActiveModule::FailureText(const ZvUseOutcome& outcome, const char* moduleName) {
    const std::string name = moduleName;
    switch (outcome.kind) {
        case ZvUseOutcome::Kind::kMadeCurrent:
            return {};
        case ZvUseOutcome::Kind::kNoHost:
            return "this desktop has no screen saver that runs modules, so " + name +
                   " was not made the screen saver (" + outcome.reason + ")";
        case ZvUseOutcome::Kind::kNotPossible:
            return outcome.host + " cannot run " + name + " installed this way (" + outcome.reason +
                   "): install it for all users, or use XScreenSaver where it is installed";
        case ZvUseOutcome::Kind::kFailed:
            break;
    }
    return name + " was not made the screen saver" +
           (outcome.host.empty() ? std::string() : " of " + outcome.host) + ": " + outcome.reason;
}

// A kNoHost outcome whose menu addition failed has the longer "not added…" reason, so it does not
// count as finished.
bool MyActiveModule::Finished(const ZvUseOutcome& outcome) {
    return outcome.Ok() ||
           (outcome.kind == ZvUseOutcome::Kind::kNoHost && outcome.reason == kAddedToMenu);
}
