// ZvHostEnvironment: where a screen-saver host's files and programs are for
// one user, and how its commands run. Filled from the process by
// FromProcess(); tests fill it with a private home, a private settings store
// and stand-in programs.
#pragma once

#include <string>
#include <vector>

struct ZvHostEnvironment {
    std::string home;            // $HOME
    std::string dataHome;        // $XDG_DATA_HOME, default ~/.local/share
    std::string stateHome;       // $XDG_STATE_HOME, default ~/.local/state
    std::string path;            // $PATH, where the hosts' programs are looked up
    std::string systemRoot;      // put before every system folder; empty on a real system
    std::string currentDesktop;  // $XDG_CURRENT_DESKTOP
    std::string sessionType;     // $XDG_SESSION_TYPE
    bool isRoot = false;         // the effective user is root

    static ZvHostEnvironment FromProcess();

    // A system folder (e.g. "/usr/lib/xscreensaver") under systemRoot.
    std::string System(const std::string& folder) const { return systemRoot + folder; }
    // The absolute path of program found on path; empty when none.
    std::string FindProgram(const std::string& program) const;

    // Runs argv (argv[0] found on path), waits for it and answers its exit
    // status (-1 when it could not start or did not exit); its standard
    // output goes to output when given (and then its standard error is
    // dropped). Standard input is /dev/null.
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // Starts argv and does not wait for it (it is not left a zombie).
    bool StartDetached(const std::vector<std::string>& argv) const;
};
