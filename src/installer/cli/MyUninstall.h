// MyUninstall: --uninstall removes the module this bundle installs.
//
// The module folder name comes from the bundle's own module archive; the
// folder of that name in the chosen "Screen Savers" folder is removed only
// when it is a module folder (a real folder holding Contents/Info.plist):
// nothing installed, a link in its place, a plain file or a folder without
// the module layout are refused and left alone (exit status 1).
//
// For the current user, and for all users when the "Screen Savers" folder is
// writable by the user anyway, the folder is first renamed to a hidden name
// beside it (so no half-removed module is ever seen under its name) and then
// removed, and XScreenSaver's entry for it leaves the user's list.
// Otherwise the removal runs with administrator rights through the
// tool launcher (pkexec), as `/bin/rm -rf --one-file-system -- <folder>`: no
// copy tool is involved. It is refused when a folder above "Screen Savers" is
// writable by the user, who could then swap the path under the
// administrator's removal.
#pragma once

#include <string>

struct MyCommandLine;

class MyUninstall {
  public:
    static constexpr const char* kRemoveTool = "/bin/rm";

    // Answers the program's exit status (MyExitStatus).
    static int Run(const MyCommandLine& options, int argc, char** argv);

    // Removes what registers the module at installedPath (whose executable
    // was executable) as the current user's screen saver: its entries in
    // XScreenSaver's list and the current-saver preference; the single place
    // where an uninstallation undoes a registration.
    static void ForgetScreenSaverRegistration(const std::string& moduleName,
                                              const std::string& installedPath,
                                              const std::string& executable);
};
