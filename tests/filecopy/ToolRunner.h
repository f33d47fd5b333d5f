// Runs a program of the build as a child process with no environment, its
// output captured, and an alarm that ends it if it ever hangs (a regression
// that makes it block fails the test instead of stalling it).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace filecopytest {

struct ToolResult {
    int status;  // exit status; -1 when ended by a signal
    int signal;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// build/bin/<name>, or build/tests/<name> for test programs.
std::string BinPath(const std::string& name);
std::string TestProgramPath(const std::string& name);

// beforeExec runs in the child just before the program starts (limits,
// dropping rights).
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::function<void()>& beforeExec = {});

// FileCopy with the arguments.
ToolResult RunFileCopy(const std::vector<std::string>& args,
                       const std::function<void()>& beforeExec = {});

int Lines(const std::string& text);

}  // namespace filecopytest
