// The installer's entry point. It seeds the generator that names its
// temporary folders. Without options it hands over to the
// application main, which loads "installer.ui" from the bundle's Resources
// folder and runs the wizard; the options (MyCommandLine) print help or
// versions, install without a window or uninstall. Every run that does
// something keeps a log (MyRunLog).
//
// Built for a bundle that fixes its own all-users Library folder
// (ZV_BUNDLE_ALL_USERS_LIBRARY), it installs for all users there instead of
// in the folder the installer library was built with.
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "installer/cli/MyCommandLine.h"
#include "installer/cli/MyUnattended.h"
#include "installer/cli/MyUninstall.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyOutputTee.h"
#include "installer/engine/MyRunLog.h"
#include "installer/wizard/MyUiLoader.h"
#include "platform/qt/ZvApplication.h"
#include "platform/random.h"
#ifdef ZV_BUNDLE_ALL_USERS_LIBRARY
#include "installer/MyAllUsersLibrary.h"
#include "installer/engine/MyBuildSettings.h"
#endif

namespace {

const char* g_program = "installer";
QtMessageHandler g_qtHandler = nullptr;

void NoWindow(const std::string& why) {
    std::fprintf(stderr,
                 "%s: cannot open the installer's window: %s.\n"
                 "Run it on a desktop, or install without a window:\n"
                 "  %s --unattended --for me [--accept-license]\n",
                 g_program, why.c_str(), g_program);
    MyRunLog::Write("no display: " + why);
    MyRunLog::Write("outcome: exit status 2");
}

// Qt ends a program that finds no usable platform plug-in with a fatal
// message; that is no display, exit status 2, not an abort.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        NoWindow("no usable Qt platform plug-in");
        std::fflush(stderr);
        std::_Exit(kExitUsage);
    }
    if (g_qtHandler != nullptr) {
        g_qtHandler(type, context, message);
    }
}

void LogStart(int argc, char** argv) {
    std::string line = "started:";
    for (int i = 0; i < argc; ++i) {
        line += std::string(" ") + argv[i];
    }
    MyRunLog::Write(line);
}

}  // namespace

int main(int argc, char* argv[]) {
    SeedRandomFromSystem();
#ifdef ZV_BUNDLE_ALL_USERS_LIBRARY
    MyBuildSettings::SetAllUsersLibraryFolder(s_AllUsersLibraryFolder);
#endif
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = std::strrchr(argv[0], '/');
        g_program = slash != nullptr ? slash + 1 : argv[0];
    }
    const MyCommandLine options = MyCommandLine::Parse(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", g_program, options.error.c_str(),
                     g_program);
        return kExitUsage;
    }
    switch (options.mode) {
        case MyCommandLine::Mode::Help:
            std::fputs(MyCommandLine::HelpText(g_program).c_str(), stdout);
            return kExitInstalled;
        case MyCommandLine::Mode::Version:
            std::fputs(MyCommandLine::VersionText().c_str(), stdout);
            return kExitInstalled;
        case MyCommandLine::Mode::ShowLicense:
            return MyUnattended::ShowLicense();
        default:
            break;
    }
    MyRunLog::Open();
    LogStart(argc, argv);
    if (options.mode == MyCommandLine::Mode::Unattended) {
        return MyUnattended::Install(options, argc, argv);
    }
    if (options.mode == MyCommandLine::Mode::Uninstall) {
        return MyUninstall::Run(options, argc, argv);
    }
    const std::string problem = MyCommandLine::DisplayProblem(argc, argv);
    if (!problem.empty()) {
        NoWindow(problem);
        return kExitUsage;
    }
    g_qtHandler = qInstallMessageHandler(OnQtMessage);
    const MyOutputTee tee(true);  // the copy tool's output into the log as well
    const int status =
        ZvApplication::Main(argc, argv, QStringLiteral("installer.ui"), &MyUiLoader::LoadFile);
    MyRunLog::Write("outcome: exit status " + std::to_string(status));
    return status;
}
