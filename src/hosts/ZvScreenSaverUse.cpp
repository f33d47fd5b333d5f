/*
 * Carries out "use it as my screen saver" and its undoing. UseWith registers the module with a
 * host and then makes it current, mapping the host's Result onto a ZvUseOutcome. AddToMenu writes
 * an applications-menu desktop entry built from the host entry text, with its own Exec line.
 * Forget runs Undo on a host of each kind in ZvHostChoice::kAll and then deletes the menu entry.
 */
#include "hosts/ZvScreenSaverUse.h"

#include <sys/stat.h>
#include <unistd.h>

#include "hosts/ZvDesktopEntryHost.h"
#include "hosts/ZvHostChoice.h"
#include "hosts/ZvHostFiles.h"

namespace {

// One quoted argument of an Exec line ('"', '`', '$', '\' escaped, '%'
// doubled), then the backslashes doubled for the entry's string value.
std::string ExecArgument(const std::string& argument) {
    // Two layers of escaping: first the Exec quoting, then the desktop-entry string escaping. For
    // example, the argument a$b%c becomes "a\$b%%c" and then "a\\$b%%c". The percent sign is
    // doubled so it is not read as a field code.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return value;
}

}  // namespace

std::string ZvScreenSaverUse::MenuEntryPath(const ZvScreenSaverHost::Module& module,
                                            const ZvHostEnvironment& env) {
    // An empty data home gives an empty path, which AddToMenu reports as not possible.
    return env.dataHome.empty() ? std::string()
                                : env.dataHome + "/applications/" + module.EntryId() + ".desktop";
}

std::string ZvScreenSaverUse::MenuEntryText(const ZvScreenSaverHost::Module& module,
                                            const std::string& runner,
                                            const std::string& moduleFolder) {
    // The module's names and descriptions as its host entry has them; the
    // menu entry differs in what it runs and where it shows.
    std::string entry = ZvDesktopEntryHost::EntryText(module, runner);
    // Only the text before the first "Exec=" is kept, and the new Exec line and menu keys are
    // appended after it. With no "Exec=", npos keeps the whole text.
    entry = entry.substr(0, entry.find("Exec="));
    return entry + "Exec=" + ExecArgument(runner) + " " + ExecArgument(moduleFolder) +
           "\nCategories=Graphics;Screensaver;\nStartupNotify=false\nTerminal=false\n";
}

ZvScreenSaverHost::Result ZvScreenSaverUse::AddToMenu(const ZvScreenSaverHost::Module& module,
                                                      const std::string& runner,
                                                      const std::string& moduleFolder,
                                                      const ZvHostEnvironment& env) {
    const std::string path = MenuEntryPath(module, env);
    if (path.empty() || runner.empty()) {
        return ZvScreenSaverHost::NotPossible("the screen-saver runner is not installed");
    }
    // The applications folder is made world-readable (0755), so the menu entry can be found.
    if (!ZvHostFiles::MakeFolders(path.substr(0, path.rfind('/')), 0755) ||
        !ZvHostFiles::WriteAtomically(path, MenuEntryText(module, runner, moduleFolder), 0644)) {
        return ZvScreenSaverHost::Failed(path + " could not be written");
    }
    return ZvScreenSaverHost::Done();
}

ZvUseOutcome ZvScreenSaverUse::Use(const ZvScreenSaverHost::Module& module,
                                   ZvScreenSaverHost::Scope scope, const ZvHostEnvironment& env) {
    const auto host = ZvHostChoice::ForSession(env);
    return UseWith(host.get(), module, scope, env);
}

ZvUseOutcome ZvScreenSaverUse::UseWith(ZvScreenSaverHost* host,
                                       const ZvScreenSaverHost::Module& module,
                                       ZvScreenSaverHost::Scope scope,
                                       const ZvHostEnvironment& env) {
    using Status = ZvScreenSaverHost::Status;
    ZvUseOutcome outcome;
    if (host == nullptr) {
        outcome.kind = ZvUseOutcome::Kind::kNoHost;
        return outcome;
    }
    outcome.host = host->Name();
    auto result = host->Register(module, scope, env);
    // MakeCurrent runs only when Register answered kDone or kUnchanged; otherwise the Register
    // result decides the outcome.
    if (result.Ok()) {
        result = host->MakeCurrent(module, env);
    }
    // Both kDone and kUnchanged count as made current. Only kNotPossible is told apart from other
    // failures.
    outcome.kind = result.Ok()                             ? ZvUseOutcome::Kind::kMadeCurrent
                   : result.status == Status::kNotPossible ? ZvUseOutcome::Kind::kNotPossible
                                                           : ZvUseOutcome::Kind::kFailed;
    outcome.reason = result.reason;
    return outcome;
}

std::vector<std::string> ZvScreenSaverUse::Forget(const ZvScreenSaverHost::Module& module,
                                                  const ZvHostEnvironment& env) {
    std::vector<std::string> lines;
    for (const auto kind : ZvHostChoice::kAll) {
        const auto host = ZvHostChoice::Make(kind);
        const auto result = host->Undo(module, env);
        // A host that had nothing to undo (kUnchanged) adds no line.
        if (result.status == ZvScreenSaverHost::Status::kDone) {
            lines.push_back(std::string(host->Name()) + ": registration undone");
        } else if (!result.Ok()) {
            lines.push_back(std::string(host->Name()) + ": " + result.reason);
        }
    }
    const std::string menuEntry = MenuEntryPath(module, env);
    struct stat info {};
    // lstat plus S_ISREG means only a regular file is removed, never a link or a folder at that
    // path.
    if (!menuEntry.empty() && lstat(menuEntry.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        unlink(menuEntry.c_str()) == 0) {
        lines.push_back("menu entry removed: " + menuEntry);
    }
    return lines;
}
