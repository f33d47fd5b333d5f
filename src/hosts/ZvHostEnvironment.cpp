/*
 * Gathers the process's environment into a ZvHostEnvironment and runs outside programs for the
 * hosts. FromProcess fills the home, data and state folders with fallbacks, plus the search path
 * and session facts. Run and StartDetached both resolve their program through FindProgram before
 * forking into ExecChild. Run waits for the program and may capture its standard output;
 * StartDetached leaves it running on its own.
 */
#include "hosts/ZvHostEnvironment.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give "".
    return value != nullptr ? std::string(value) : std::string();
}

// The child side of Run/StartDetached: standard input from /dev/null,
// standard output to outFd (or left alone when -1), then exec. A query
// (outFd given) has its complaints, such as "no such property", dropped.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& argv,
                            int outFd) {
    // O_CLOEXEC closes the original descriptors at exec, while the dup2 copies on 0, 1 and 2 carry
    // no such flag, so only the standard streams reach the program.
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
    }
    if (outFd >= 0) {
        dup2(outFd, STDOUT_FILENO);
        if (null >= 0) {
            const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
            // Standard error is silenced only for queries, and only when /dev/null could be opened
            // at all.
            dup2(sink, STDERR_FILENO);
        }
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // argv[0] reaches the program unchanged, while the resolved path is what gets executed.
    execv(program.c_str(), args.data());
    // _exit skips the exit handlers and stdio buffers the child inherited through fork; when execv
    // fails, Run sees 127 as the exit status.
    _exit(127);
}

}  // namespace

ZvHostEnvironment ZvHostEnvironment::FromProcess() {
    ZvHostEnvironment env;
    env.home = Env("HOME");
    if (env.home.empty()) {
        // Without HOME, the password entry of the effective user supplies the home folder.
        if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir) {
            env.home = entry->pw_dir;
        }
    }
    env.dataHome = Env("XDG_DATA_HOME");
    // A relative or unset value is ignored, as the XDG rules require, and replaced with the usual
    // folder under home; without a home both stay empty.
    if (env.dataHome.empty() || env.dataHome[0] != '/') {
        env.dataHome = env.home.empty() ? std::string() : env.home + "/.local/share";
    }
    env.stateHome = Env("XDG_STATE_HOME");
    if (env.stateHome.empty() || env.stateHome[0] != '/') {
        env.stateHome = env.home.empty() ? std::string() : env.home + "/.local/state";
    }
    env.path = Env("PATH");
    env.currentDesktop = Env("XDG_CURRENT_DESKTOP");
    env.sessionType = Env("XDG_SESSION_TYPE");
    env.isRoot = geteuid() == 0;
    return env;
}

std::string ZvHostEnvironment::FindProgram(const std::string& program) const {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        // A name containing '/' is checked only for execute permission, against the current folder
        // when it is relative.
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    }
    std::size_t start = 0;
    // Empty and relative PATH entries are skipped, so the current folder is never searched, and a
    // trailing ':' only adds one more empty entry. With an empty PATH the loop runs once and finds
    // nothing.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string folder = path.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + program;
            struct stat info {};
            // A candidate must be a regular file (stat follows links) and executable; a folder
            // with execute permission is passed over.
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

int ZvHostEnvironment::Run(const std::vector<std::string>& argv, std::string* output) const {
    if (argv.empty()) {
        return -1;
    }
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        return -1;
    }
    int pipeFds[2] = {-1, -1};
    // The pipe is made even without output: its close-on-exec write end closes in the child at
    // exec, so the read loop still ends once the child has run exec or exited.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (child == 0) {
        ExecChild(program, argv, output != nullptr ? pipeFds[1] : -1);
    }
    // The parent must drop its own write end, or read would never see end of file.
    close(pipeFds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            if (output != nullptr) {
                output->append(buffer, static_cast<std::size_t>(got));
            }
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal also gives -1; a program that could not be executed gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ZvHostEnvironment::StartDetached(const std::vector<std::string>& argv) const {
    if (argv.empty()) {
        return false;
    }
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        return false;
    }
    // A middle child starts the program and ends at once, so the program is
    // handed to init and never waited for here.
    const pid_t middle = fork();
    if (middle < 0) {
        return false;
    }
    if (middle == 0) {
        // setsid puts the middle child, and so the program, in a new session without a controlling
        // terminal.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            ExecChild(program, argv, -1);
        }
        // The middle child answers 1 only when the second fork failed, so true from StartDetached
        // means the program's process was created, not that execv succeeded.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
