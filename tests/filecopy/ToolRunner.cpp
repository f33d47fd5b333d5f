/*
 * Runs programs from the build tree in a child process and collects what they did. Paths are built
 * under ZV_BINARY_DIR, or the current directory when it is unset. In the child, stdout and stderr
 * are redirected to files in a scratch directory, a 30-second alarm is set, the optional hook
 * runs, and the program starts with an empty environment. The parent waits, then returns the exit
 * status, the ending signal and both captured outputs.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "../copyengine/CopyTestSupport.h"

namespace filecopytest {

namespace {

constexpr unsigned kAlarmSeconds = 30;

std::string BinaryDir() {
    const char* binary = std::getenv("ZV_BINARY_DIR");
    return binary != nullptr ? binary : ".";
}

}  // namespace

std::string BinPath(const std::string& name) {
    return BinaryDir() + "/bin/" + name;
}

std::string TestProgramPath(const std::string& name) {
    return BinaryDir() + "/tests/" + name;
}

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::function<void()>& beforeExec) {
    // outputs stays alive until both files have been read into the result.
    const copytest::ScratchDir outputs;
    const std::string outPath = outputs / "stdout.txt";
    const std::string errPath = outputs / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, 1);
        dup2(err, 2);
        // Set before beforeExec; the alarm survives execve, so a program that hangs is ended by
        // SIGALRM, which the parent reports as its signal.
        alarm(kAlarmSeconds);
        if (beforeExec) {
            beforeExec();
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        // An empty environment: the program sees no variables from the test run.
        char* envp[] = {nullptr};
        execve(program.c_str(), argv.data(), envp);
        // 99 marks an execve that failed.
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Ended by a signal: status is -1 and signal holds its number; otherwise signal is 0.
    return ToolResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                      WIFSIGNALED(status) ? WTERMSIG(status) : 0, copytest::ReadFile(outPath),
                      copytest::ReadFile(errPath)};
}

ToolResult RunFileCopy(const std::vector<std::string>& args,
                       const std::function<void()>& beforeExec) {
    return RunProgram(BinPath("FileCopy"), args, beforeExec);
}

int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) {
        // Counts newline characters only, so a last line without one is not counted: "a\nb" gives
        // 1.
        n += c == '\n';
    }
    return n;
}

}  // namespace filecopytest
