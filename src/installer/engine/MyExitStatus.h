// MyExitStatus: the installer's exit statuses, the same for the wizard and
// for the command line.
#pragma once

enum MyExitStatus : int {
    kExitInstalled = 0,       // installed (or uninstalled); --help and --version
    kExitFailed = 1,          // the installation or removal failed, or was refused
    kExitUsage = 2,           // wrong usage, or no display for the wizard
    kExitCancelled = 3,       // declined or cancelled: Disagree, Cancel, the window
                              // closed before the end, an interrupting signal
    kExitNotMadeCurrent = 4,  // installed, but --use-now could not make it the
                              // screen saver (no executable, no host, ...)
};
