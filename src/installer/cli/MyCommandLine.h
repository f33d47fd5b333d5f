// MyCommandLine: the installer's options.
//
//   installer                          the wizard (needs a display)
//   installer --help | --version
//   installer --show-license           the licence as plain text
//   installer --unattended --for me|all [--accept-license] [--use-now] [--quiet]
//   installer --uninstall [--for me|all] [--quiet]
//
// Options of Qt itself (one dash, e.g. "-platform offscreen") are left to
// the wizard. Anything else is wrong usage (exit status 2).
#pragma once

#include <string>
#include <vector>

struct MyCommandLine {
    enum class Mode { Wizard, Help, Version, ShowLicense, Unattended, Uninstall };

    Mode mode = Mode::Wizard;
    bool allUsers = false;
    bool forGiven = false;
    bool acceptLicense = false;
    bool useNow = false;
    bool quiet = false;
    // Why the arguments are wrong; empty when they are right.
    std::string error;

    // Reads argv[1..argc-1].
    static MyCommandLine Parse(int argc, char** argv);

    // The text of --help, exit statuses included.
    static std::string HelpText(const char* program);
    // The text of --version: the product's version and that of the module
    // in the bundle's saver.bin (from its Info.plist).
    static std::string VersionText();

    // Why the wizard cannot open a window here (no display for the Qt
    // platform that would be used); empty when it looks possible.
    static std::string DisplayProblem(int argc, char** argv);
};
