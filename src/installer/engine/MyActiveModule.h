// MyActiveModule: makes an installed module the current user's screen saver:
// it records the module in the user's screen-saver preferences and registers
// it with XScreenSaver. Used by the finishing page and by --use-now.
#pragma once

class MyActiveModule {
  public:
    // Makes the module at installedPath (named moduleName) the current
    // user's screen saver. Answers whether both were recorded; a failure to
    // register is told on standard error.
    static bool Make(const char* moduleName, const char* installedPath);
};
