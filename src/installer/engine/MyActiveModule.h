// MyActiveModule: makes an installed module the current user's screen saver:
// it records the module in the user's screen-saver preferences and registers
// it with the session's screen-saver host (ZvScreenSaverUse); where the
// desktop has none, it adds the module to the applications menu instead.
// Used by the finishing page and by --use-now.
#pragma once

#include <string>

#include "hosts/ZvScreenSaverUse.h"

class MyActiveModule {
  public:
    // Makes the module at installedPath (named moduleName, installed for all
    // users or not) the current user's screen saver. A module whose property
    // list names no executable, or whose executable cannot run, is kFailed
    // with the reason.
    static ZvUseOutcome Make(const char* moduleName, const char* installedPath, bool allUsers);
    // The sentence (English) for an outcome that is not kMadeCurrent.
    static std::string FailureText(const ZvUseOutcome& outcome, const char* moduleName);
    // Whether the wizard may end after outcome: made current, or, without a
    // host, added to the applications menu.
    static bool Finished(const ZvUseOutcome& outcome);
};
