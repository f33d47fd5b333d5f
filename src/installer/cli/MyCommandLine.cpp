/*
 * Turns the installer's arguments into one MyCommandLine. Parse walks argv once, choosing at most
 * one action and recording flags, and stops at the first error; CheckCombination then rejects
 * flags used with an action they do not belong to. Errors are kept as text in the result rather
 * than printed, so the caller decides what to show and which status to return. The file also makes
 * the --help and --version texts and, before the wizard starts, tells whether there is a display
 * for the Qt platform that would be chosen.
 */
#include "installer/cli/MyCommandLine.h"

#include <cstdlib>
#include <cstring>

#include "installer/engine/MyModuleLocation.h"

#ifndef ZV_PRODUCT_VERSION
#define ZV_PRODUCT_VERSION "unknown"
#endif

namespace {

// An unset variable and one set to an empty value count alike as unset.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Wizard is the starting mode, so the first action always takes effect. Repeating the same action
// is accepted, while a second, different one sets the error and leaves the mode as it was. Parse
// ignores the return value and relies on the error to stop its loop.
bool SetMode(MyCommandLine& line, MyCommandLine::Mode mode, const char* option) {
    if (line.mode != MyCommandLine::Mode::Wizard && line.mode != mode) {
        line.error = std::string(option) + " cannot be combined with the other action given";
        return false;
    }
    line.mode = mode;
    return true;
}

// The options that only go with one mode.
void CheckCombination(MyCommandLine& line) {
    using Mode = MyCommandLine::Mode;
    // An error from parsing is kept as it is, so only the first problem is reported.
    if (!line.error.empty()) {
        return;
    }
    // The checks run in this order and only the first that fails sets the error. For example,
    // "--quiet --accept-license" with no action reports the --accept-license rule, not the --quiet
    // one.
    if (line.forGiven && line.mode != Mode::Unattended && line.mode != Mode::Uninstall) {
        line.error = "--for goes with --unattended or --uninstall";
    } else if ((line.acceptLicense || line.useNow) && line.mode != Mode::Unattended) {
        line.error = "--accept-license and --use-now go with --unattended";
    } else if (line.quiet && line.mode != Mode::Unattended && line.mode != Mode::Uninstall) {
        line.error = "--quiet goes with --unattended or --uninstall";
    } else if (line.requireSignature && line.mode != Mode::Unattended) {
        line.error = "--require-signature goes with --unattended";
    } else if (!line.trustedKey.empty() && !line.requireSignature) {
        line.error = "--trusted-key goes with --require-signature";
    } else if (line.mode == Mode::Unattended && !line.forGiven) {
        line.error = "--unattended needs --for me or --for all";
    }
}

}  // namespace

MyCommandLine MyCommandLine::Parse(int argc, char** argv) {
    MyCommandLine line;
    // argv[0] is skipped, and the loop ends as soon as an error is recorded, so later arguments
    // are not examined.
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            SetMode(line, Mode::Help, "--help");
        } else if (arg == "--version") {
            SetMode(line, Mode::Version, "--version");
        } else if (arg == "--show-license") {
            SetMode(line, Mode::ShowLicense, "--show-license");
        } else if (arg == "--unattended") {
            SetMode(line, Mode::Unattended, "--unattended");
        } else if (arg == "--uninstall") {
            SetMode(line, Mode::Uninstall, "--uninstall");
        } else if (arg == "--for" || arg.rfind("--for=", 0) == 0) {
            std::string who;
            if (arg == "--for") {
                if (i + 1 >= argc) {
                    line.error = "--for needs \"me\" or \"all\"";
                    break;
                }
                who = argv[++i];
            } else {
                // substr(6) drops the six characters of "--for=", so "--for=me" gives "me" and
                // "--for=" gives an empty value, which is rejected below.
                who = arg.substr(6);
            }
            if (who != "me" && who != "all") {
                line.error = "--for takes \"me\" or \"all\", not \"" + who + "\"";
            } else if (line.forGiven) {
                line.error = "--for is given twice";
            }
            // These are set even when the value was rejected; because the error stops the loop,
            // the result is still marked as wrong.
            line.forGiven = true;
            line.allUsers = who == "all";
        } else if (arg == "--accept-license") {
            line.acceptLicense = true;
        } else if (arg == "--use-now") {
            line.useNow = true;
        } else if (arg == "--quiet" || arg == "-q") {
            line.quiet = true;
        } else if (arg == "--require-signature") {
            line.requireSignature = true;
        } else if (arg == "--trusted-key") {
            // An empty next argument is refused just like a missing one; a value that starts with
            // a dash is taken as the key file.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                line.error = "--trusted-key needs a public key file";
                break;
            }
            line.trustedKey = argv[++i];
        } else if (arg.rfind("--", 0) == 0 || arg.empty() || arg[0] != '-') {
            line.error = "unknown argument \"" + arg + "\"";
        } else if (i + 1 < argc && argv[i + 1][0] != '-') {
            ++i;  // a Qt option and its value ("-platform offscreen")
        }
        // Anything else with one dash is Qt's own (the wizard's) business.
    }
    // Runs even after a parse error, but returns at once in that case.
    CheckCombination(line);
    return line;
}

std::string MyCommandLine::HelpText(const char* program) {
    // A null program name falls back to "installer".
    const std::string name = program != nullptr ? program : "installer";
    return "Usage: " + name +
           " [OPTION]...\n"
           "Installs this bundle's screen-saver module, with the wizard (the default)\n"
           "or without any window.\n"
           "\n"
           "  --unattended          install without a window; needs --for\n"
           "  --for me|all          install for the current user only, or for all users\n"
           "                        (all users: an administrator is asked through pkexec)\n"
           "  --accept-license      accept the licence; required by --unattended when the\n"
           "                        bundle has one\n"
           "  --show-license        print the licence as plain text and exit\n"
           "  --use-now             after an unattended installation, make the module the\n"
           "                        current user's screen saver, in the session's host:\n"
           "                        XScreenSaver, mate-screensaver or xfce4-screensaver\n"
           "                        (the last two run modules installed for all users\n"
           "                        only); without a host it is added to the\n"
           "                        applications menu, run by zorvane-saver-run\n"
           "  --quiet               print no progress (failures still go to stderr)\n"
           "  --require-signature   with --unattended: refuse a bundle that is not signed,\n"
           "                        or signed by a key not in ~/.config/zorvane/trusted-keys/\n"
           "                        or /etc/zorvane/trusted-keys/ (status 1)\n"
           "  --trusted-key FILE    with --require-signature: trust this public key too\n"
           "  --uninstall           remove the installed module of this bundle (with\n"
           "                        --for me, the default, or --for all); only a module\n"
           "                        folder of this bundle's name is ever removed\n"
           "  --version             print the product's and the module's versions\n"
           "  --help                print this help\n"
           "\n"
           "Exit status:\n"
           "  0  installed (or removed); --help, --version and --show-license\n"
           "  1  the installation or removal failed or was refused; the bundle is\n"
           "     damaged (download the installer again); with --require-signature,\n"
           "     the bundle is unsigned or its key is not trusted\n"
           "  2  wrong usage, or no display for the wizard\n"
           "  3  declined or cancelled: Disagree, Cancel, the window closed before the\n"
           "     end, or SIGINT, SIGTERM or SIGHUP\n"
           "  4  installed, but --use-now did not make it the screen saver: the module\n"
           "     names no executable or it cannot run, the session has no host that\n"
           "     runs modules, or the host cannot run it installed this way\n"
           "\n"
           "Every run writes a log into $XDG_STATE_HOME/zorvane/ (by default\n"
           "~/.local/state/zorvane/); the ten newest are kept.\n";
}

std::string MyCommandLine::VersionText() {
    std::string version;
    // BundleModuleFolder also fills version. An empty folder means the module archive could not be
    // read, and the version is then not used.
    const std::string folder = MyModuleLocation::BundleModuleFolder(&version);
    std::string text = std::string("Zorvane installer ") + ZV_PRODUCT_VERSION + "\n";
    if (folder.empty()) {
        text += "module: unknown (the module archive saver.bin cannot be read)\n";
    } else {
        // Example: folder "Foo.saver" with version "1.2" gives "module Foo.saver 1.2"; with no
        // version it gives "module Foo.saver (no version)".
        text += "module " + folder + " " + (version.empty() ? "(no version)" : version) + "\n";
    }
    return text;
}

std::string MyCommandLine::DisplayProblem(int argc, char** argv) {
    std::string platform;
    // Stopping before argc-1 keeps argv[i + 1] inside the arguments, so a trailing "-platform"
    // with no value is ignored. When the option appears more than once, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) {
            platform = argv[i + 1];
        }
    }
    // The environment is consulted only when no -platform argument was found.
    if (platform.empty() && IsSet("QT_QPA_PLATFORM")) {
        platform = std::getenv("QT_QPA_PLATFORM");
    }
    // The first platform of a list, without its options.
    platform = platform.substr(0, platform.find_first_of(";:"));
    const bool x11 = IsSet("DISPLAY");
    const bool wayland = IsSet("WAYLAND_DISPLAY");
    // Without a chosen platform, either display variable is enough.
    if (platform.empty()) {
        return x11 || wayland ? std::string() : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    if (platform == "xcb") {
        return x11 ? std::string() : "DISPLAY is not set";
    }
    // This is a prefix test, so "wayland-egl" is treated as Wayland too.
    if (platform.rfind("wayland", 0) == 0) {
        return wayland ? std::string() : "WAYLAND_DISPLAY is not set";
    }
    return std::string();  // offscreen, minimal, eglfs, vnc, ...: Qt will tell
}
