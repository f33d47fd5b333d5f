// ZvScreenSaverUse: the finishing action "use it as my screen saver now"
// and its undoing on uninstall, through the host of the session
// (ZvHostChoice). The installer's wizard, its command line and its
// uninstaller all come here, so they agree on what happened.
#pragma once

#include <string>
#include <vector>

#include "hosts/ZvHostEnvironment.h"
#include "hosts/ZvScreenSaverHost.h"

struct ZvUseOutcome {
    enum class Kind {
        kMadeCurrent,  // the host runs the module now
        kNoHost,       // this desktop has no screen saver that runs modules
        kNotPossible,  // the host cannot run a module installed this way
        kFailed,       // registering or choosing it failed
    };
    Kind kind = Kind::kFailed;
    std::string host;    // the host's name; empty for kNoHost
    std::string reason;  // why not, for kNotPossible and kFailed
    bool Ok() const { return kind == Kind::kMadeCurrent; }
};

class ZvScreenSaverUse {
  public:
    // Registers module (installed with scope) with the session's host and
    // makes it the current screen saver.
    static ZvUseOutcome Use(const ZvScreenSaverHost::Module& module, ZvScreenSaverHost::Scope scope,
                            const ZvHostEnvironment& env);
    // The same with a given host (null: no host).
    static ZvUseOutcome UseWith(ZvScreenSaverHost* host, const ZvScreenSaverHost::Module& module,
                                ZvScreenSaverHost::Scope scope, const ZvHostEnvironment& env);
    // Where no host runs modules: an entry of the user's applications menu,
    // <data home>/applications/<entry id>.desktop, that starts the module
    // folder with runner (zorvane-saver-run) full screen.
    static std::string MenuEntryPath(const ZvScreenSaverHost::Module& module,
                                     const ZvHostEnvironment& env);
    static std::string MenuEntryText(const ZvScreenSaverHost::Module& module,
                                     const std::string& runner, const std::string& moduleFolder);
    static ZvScreenSaverHost::Result AddToMenu(const ZvScreenSaverHost::Module& module,
                                               const std::string& runner,
                                               const std::string& moduleFolder,
                                               const ZvHostEnvironment& env);

    // Undoes module's registration with every host, whichever the session
    // runs now, and removes its menu entry; answers one line per host that
    // changed something or failed.
    static std::vector<std::string> Forget(const ZvScreenSaverHost::Module& module,
                                           const ZvHostEnvironment& env);
};
