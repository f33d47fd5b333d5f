// zorvane-saver-run: shows a screen-saver module full screen, as a
// screen-saver host would, until a key is pressed or the pointer moves.
//
//   zorvane-saver-run [--display DISPLAY] MODULE [ARGUMENT...]
//
// MODULE is a module folder (its Contents/Info.plist names the program) or
// a program. The program runs in a process group of its own, draws into the
// window it is handed ($XSCREENSAVER_WINDOW and "-window-id ID", as
// XScreenSaver hands its window over) and is ended with its whole group on
// input. The pointer is hidden over the window.
//
// Exit statuses: 0 ended by input (or the module ended by itself with 0);
// 1 the module could not start or ended with a failure; 2 wrong usage;
// 3 no X display.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ModuleProgram.h"
#include "SaverWindow.h"

namespace {

enum ExitStatus { kExitEnded = 0, kExitModuleFailed = 1, kExitUsage = 2, kExitNoDisplay = 3 };

const char kUsage[] =
    "usage: zorvane-saver-run [--display DISPLAY] MODULE [ARGUMENT...]\n"
    "Shows the screen-saver module MODULE (a module folder or a program) full\n"
    "screen until a key is pressed or the pointer moves.\n"
    "Exit statuses: 0 ended by input, 1 the module could not start or failed,\n"
    "2 wrong usage, 3 no X display.\n";

int g_signalPipe[2] = {-1, -1};

void OnSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t put = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool InstallSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(number, &action, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

pid_t StartModule(const std::string& program, const std::vector<std::string>& extra,
                  unsigned long window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    std::vector<std::string> args = {program, "-window-id", id};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        signal(SIGCHLD, SIG_DFL);
        setenv("XSCREENSAVER_WINDOW", id, 1);
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "zorvane-saver-run: %s cannot be started: %s\n", program.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    if (child > 0) {
        setpgid(child, child);
    }
    return child;
}

// Waits for child for at most milliseconds; true when it has ended.
bool Reap(pid_t child, int milliseconds, int* status) {
    for (int waited = 0;; waited += 20) {
        const pid_t got = waitpid(child, status, WNOHANG);
        if (got == child || (got < 0 && errno == ECHILD)) {
            return true;
        }
        if (waited >= milliseconds) {
            return false;
        }
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Ends the module and everything it started in its group: asked first,
// then forced.
void EndModule(pid_t child) {
    int status = 0;
    kill(-child, SIGTERM);
    if (!Reap(child, 2000, &status)) {
        kill(-child, SIGKILL);
        Reap(child, 5000, &status);
    }
    kill(-child, SIGKILL);  // whatever of the group is left
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = nullptr;
    int first = 1;
    if (first < argc &&
        (std::strcmp(argv[first], "--help") == 0 || std::strcmp(argv[first], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kExitEnded;
    }
    if (first + 1 < argc && std::strcmp(argv[first], "--display") == 0) {
        display = argv[first + 1];
        first += 2;
    }
    if (first >= argc) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::string reason;
    const std::string program = ModuleProgram::Find(argv[first], &reason);
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        std::fprintf(
            stderr, "zorvane-saver-run: %s\n",
            program.empty() ? reason.c_str() : (program + " is not an executable program").c_str());
        return kExitModuleFailed;
    }
    const std::vector<std::string> extra(argv + first + 1, argv + argc);

    SaverWindow window;
    if (!window.Open(display, &reason)) {
        std::fprintf(stderr, "zorvane-saver-run: %s\n", reason.c_str());
        return kExitNoDisplay;
    }
    if (!InstallSignals()) {
        std::fprintf(stderr, "zorvane-saver-run: %s\n", std::strerror(errno));
        return kExitModuleFailed;
    }
    const pid_t child = StartModule(program, extra, window.Id());
    if (child < 0) {
        std::fprintf(stderr, "zorvane-saver-run: cannot start %s: %s\n", program.c_str(),
                     std::strerror(errno));
        return kExitModuleFailed;
    }
    for (;;) {
        if (window.HandleEvents()) {
            EndModule(child);
            return kExitEnded;
        }
        pollfd waits[2] = {{window.Fd(), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            EndModule(child);
            return kExitModuleFailed;
        }
        char number = 0;
        while (read(g_signalPipe[0], &number, 1) == 1) {
            if (number != SIGCHLD) {
                EndModule(child);
                return 128 + number;
            }
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                kill(-child, SIGKILL);  // what it left behind in its group
                return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kExitEnded
                                                                     : kExitModuleFailed;
            }
        }
        if ((waits[0].revents & (POLLHUP | POLLERR)) != 0) {
            EndModule(child);
            return kExitNoDisplay;
        }
    }
}
