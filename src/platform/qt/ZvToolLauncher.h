// ZvToolLauncher: runs a command-line tool and waits for it, either with the
// user's own rights or with administrator rights.
//
// With administrator rights, a process that already runs as root runs the
// program itself, with an environment that holds nothing but a fixed PATH.
// Any other process asks polkit through pkexec, called by its absolute path
// (pkexec too hands the program a clean environment). pkexec answers 126
// when the authentication prompt was dismissed and 127 when the right was
// refused or could not be asked for; a program can exit with those numbers
// too, so the launcher looks at which program the child process last ran
// when it ended (pkexec replaces itself with the program once the right is
// granted): if it is still pkexec, the program never ran. The program may be
// a shell that runs the actual tool as its own child: the child process is
// then the shell to the end, and its exit status is what the script makes
// of the tool's. The program's standard output goes through a pipe to the
// caller's sink; its standard input and error are the caller's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class ZvToolLauncher {
  public:
    enum class Outcome {
        Ran,         // the program was started; exitStatus is its status
        Dismissed,   // the authentication prompt was dismissed (cancel)
        Refused,     // the right was refused or could not be asked for
        NotStarted,  // the program (or pkexec) could not be started at all
    };

    struct Result {
        Outcome outcome = Outcome::NotStarted;
        // The program's exit status, or 128 + the signal that ended it; -1
        // when it did not run.
        int exitStatus = -1;
    };

    // Receives the program's standard output, in pieces of at most 512 bytes.
    using OutputSink = std::function<void(const char* bytes, std::size_t count)>;

    static constexpr const char* kPkexecPath = "/usr/bin/pkexec";

    // Runs tool (an absolute path) with args as the current user, its
    // standard streams those of the caller (standard error errorFd instead
    // when it is not -1), and waits until it has exited.
    static Result Run(const std::string& tool, const std::vector<std::string>& args,
                      int errorFd = -1);

    // As Run, with the tool's standard output handed to sink (null: read and
    // dropped) instead of going to the caller's.
    static Result RunWithOutput(const std::string& tool, const std::vector<std::string>& args,
                                const OutputSink& sink, int errorFd = -1);

    // Runs program (an absolute path) with args with administrator rights
    // and waits until it has exited, handing its standard output to sink
    // (null: the output is read and dropped); its standard error (and
    // pkexec's) goes to errorFd when that is not -1.
    static Result RunPrivileged(const std::string& program, const std::vector<std::string>& args,
                                const OutputSink& sink, int errorFd = -1);

    // Whether pkexec's standard error says it could not ask at all: no polkit
    // service to reach ("Error getting authority: ... Could not connect") or
    // no authentication agent. pkexec exits 127 for that as for a refusal;
    // only its words tell the two apart.
    static bool CouldNotAsk(const std::string& pkexecErrors);

    // The whole environment of a program run as root without pkexec.
    static constexpr const char* kPrivilegedEnvironment = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

    // Test seam: use this program in place of pkexec, even when the process
    // runs as root. An empty path restores the product's behaviour.
    static void SetPkexecPathForTests(const std::string& path);
};
