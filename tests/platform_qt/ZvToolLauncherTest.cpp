#include "platform/qt/ZvToolLauncher.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "platform_qt/ZvTestEnv.h"

namespace {

using Outcome = ZvToolLauncher::Outcome;

// A tool named like the real one, which records its arguments, prints a line
// and exits with the status given in its folder's "status" file.
class ZvToolLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_tool = Path("FileCopy");
        // With no status file, cat fails and the script exits 0. The folder is taken from $0, so
        // its files sit beside the script.
        ASSERT_TRUE(WriteScript(QString::fromStdString(m_tool),
                                "d=$(dirname \"$0\")\n"
                                "printf '%s\\n' \"$@\" > \"$d/tool-args\"\n"
                                "echo \"copied $1\"\n"
                                "exit $(cat \"$d/status\" 2>/dev/null || echo 0)\n"));
    }
    void TearDown() override { ZvToolLauncher::SetPkexecPathForTests(std::string()); }

    std::string Path(const char* name) const {
        return (m_dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }
    void SetToolStatus(int status) {
        ASSERT_TRUE(WriteFile(QString::fromStdString(Path("status")), QByteArray::number(status)));
    }
    // A stand-in for pkexec with the given body, used from now on.
    void UsePkexec(const QByteArray& body) {
        const std::string pkexec = Path("pkexec");
        ASSERT_TRUE(WriteScript(QString::fromStdString(pkexec), body));
        ZvToolLauncher::SetPkexecPathForTests(pkexec);
    }
    bool ToolRan() const { return QFileInfo::exists(QString::fromStdString(Path("tool-args"))); }
    QByteArray ToolArgs() const { return ReadFile(QString::fromStdString(Path("tool-args"))); }

    ZvToolLauncher::Result RunPrivileged() {
        m_output.clear();
        // The first argument holds a space, which shows it arrives as a single argument.
        return ZvToolLauncher::RunPrivileged(m_tool, {"/src dir/Name.saver", "/dst/Name.saver"},
                                             [this](const char* bytes, std::size_t count) {
                                                 // Each chunk handed to the sink is at most 512
                                                 // bytes.
                                                 EXPECT_LE(count, 512u);
                                                 m_output.append(bytes, count);
                                             });
    }

    QTemporaryDir m_dir;
    std::string m_tool;
    std::string m_output;
};

TEST_F(ZvToolLauncherTest, RunPassesArgumentsAndAnswersTheExitStatus) {
    SetToolStatus(7);
    // The tool's status 7 comes back as exitStatus with outcome Ran, and "a b" stays one argument.
    const ZvToolLauncher::Result result = ZvToolLauncher::Run(m_tool, {"a b", "c"});
    EXPECT_EQ(result.outcome, Outcome::Ran);
    EXPECT_EQ(result.exitStatus, 7);
    EXPECT_EQ(ToolArgs(), QByteArray("a b\nc\n"));
}

TEST_F(ZvToolLauncherTest, RunOfAMissingToolDoesNotStart) {
    const ZvToolLauncher::Result result = ZvToolLauncher::Run(Path("nothing-here"), {"a"});
    EXPECT_EQ(result.outcome, Outcome::NotStarted);
    // -1 stands for no status, since nothing ran.
    EXPECT_EQ(result.exitStatus, -1);
}

TEST_F(ZvToolLauncherTest, RunReportsASignalAs128PlusItsNumber) {
    const std::string tool = Path("killer");
    ASSERT_TRUE(WriteScript(QString::fromStdString(tool), "kill -TERM $$\n"));
    const ZvToolLauncher::Result result = ZvToolLauncher::Run(tool, {});
    EXPECT_EQ(result.outcome, Outcome::Ran);
    // SIGTERM is 15, so a signalled tool is reported as 128 + 15 = 143.
    EXPECT_EQ(result.exitStatus, 128 + 15);
}

// pkexec's own answers and the tool's exit statuses, told apart.
TEST_F(ZvToolLauncherTest, PrivilegedOutcomesAreToldApartFromTheToolsStatus) {
    struct Case {
        const char* name;
        QByteArray pkexec;
        int toolStatus;
        Outcome outcome;
        int exitStatus;
        bool toolRuns;
    };
    const QByteArray grant = "exec \"$@\"\n";
    // pkexec's own 126 and 127 mean dismissed and refused. A granted tool that exits 126 or 127 is
    // still Ran with that status. Any other pkexec failure, even being killed, is Refused. In each
    // case that is not Ran, no tool-args file appears and the sink gets nothing.
    const Case cases[] = {
        {"granted", grant, 0, Outcome::Ran, 0, true},
        {"granted, tool fails", grant, 3, Outcome::Ran, 3, true},
        {"granted, tool exits 126", grant, 126, Outcome::Ran, 126, true},
        {"granted, tool exits 127", grant, 127, Outcome::Ran, 127, true},
        {"dismissed", "echo 'Request dismissed' >&2\nexit 126\n", 0, Outcome::Dismissed, -1, false},
        {"refused", "echo 'Not authorized' >&2\nexit 127\n", 0, Outcome::Refused, -1, false},
        {"pkexec fails otherwise", "exit 1\n", 0, Outcome::Refused, -1, false},
        {"pkexec killed", "kill -KILL $$\n", 0, Outcome::Refused, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so ToolRan reflects only this case.
        QFile::remove(QString::fromStdString(Path("tool-args")));
        UsePkexec(c.pkexec);
        SetToolStatus(c.toolStatus);
        const ZvToolLauncher::Result result = RunPrivileged();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(ToolRan(), c.toolRuns);
        EXPECT_EQ(m_output, c.toolRuns ? "copied /src dir/Name.saver\n" : "");
    }
}

// The program asked for may be a shell that runs the tool as its child: the
// child process stays the shell, whatever the tool does, so a granted right
// is still told from pkexec's own answers, and the shell's status (here the
// tool's, passed on) is the result even when it is 126 or 127.
TEST_F(ZvToolLauncherTest, AShellThatRunsTheToolIsToldFromARefusal) {
    struct Case {
        const char* name;
        QByteArray pkexec;
        int toolStatus;
        Outcome outcome;
        int exitStatus;
    };
    const QByteArray grant = "exec \"$@\"\n";
    const Case cases[] = {
        {"granted", grant, 0, Outcome::Ran, 0},
        {"granted, tool exits 126", grant, 126, Outcome::Ran, 126},
        {"granted, tool exits 127", grant, 127, Outcome::Ran, 127},
        {"dismissed", "exit 126\n", 0, Outcome::Dismissed, -1},
        {"refused", "exit 127\n", 0, Outcome::Refused, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(Path("tool-args")));
        UsePkexec(c.pkexec);
        SetToolStatus(c.toolStatus);
        std::string output;
        // The shell runs the tool, keeps its status, prints done and exits with that status, so a
        // tool's 126 or 127 becomes the shell's own exit.
        const ZvToolLauncher::Result result = ZvToolLauncher::RunPrivileged(
            "/bin/sh",
            {"-c", "\"$1\" \"$2\"\nstatus=$?\necho done\nexit $status\n", "shell", m_tool, "/a"},
            [&output](const char* bytes, std::size_t count) { output.append(bytes, count); });
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // Only a granted run writes tool-args and output ending with the shell's done line.
        EXPECT_EQ(ToolRan(), c.outcome == Outcome::Ran);
        EXPECT_EQ(output, c.outcome == Outcome::Ran ? "copied /a\ndone\n" : "");
    }
}

TEST_F(ZvToolLauncherTest, PkexecGetsTheToolByAbsolutePathThenItsArguments) {
    UsePkexec("d=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/pkexec-args\"\nexec \"$@\"\n");
    ASSERT_EQ(RunPrivileged().outcome, Outcome::Ran);
    // pkexec gets the tool's absolute path first, then the two arguments unchanged.
    const QByteArray expected =
        QByteArray::fromStdString(m_tool) + "\n/src dir/Name.saver\n/dst/Name.saver\n";
    EXPECT_EQ(ReadFile(QString::fromStdString(Path("pkexec-args"))), expected);
    EXPECT_EQ(ToolArgs(), QByteArray("/src dir/Name.saver\n/dst/Name.saver\n"));
}

TEST_F(ZvToolLauncherTest, MissingPkexecDoesNotStart) {
    // A pkexec path naming no file gives NotStarted, and the tool never runs.
    ZvToolLauncher::SetPkexecPathForTests(Path("no-pkexec"));
    const ZvToolLauncher::Result result = RunPrivileged();
    EXPECT_EQ(result.outcome, Outcome::NotStarted);
    EXPECT_FALSE(ToolRan());
}

TEST_F(ZvToolLauncherTest, LongOutputReachesTheSinkWhole) {
    const std::string tool = Path("talker");
    // 4000 lines make several tens of kilobytes, far more than one chunk, so the sink must get
    // every piece in order.
    ASSERT_TRUE(WriteScript(QString::fromStdString(tool),
                            "i=0\nwhile [ $i -lt 4000 ]; do echo \"line $i of the copy\"; "
                            "i=$((i+1)); done\n"));
    UsePkexec("exec \"$@\"\n");
    std::string output;
    const ZvToolLauncher::Result result = ZvToolLauncher::RunPrivileged(
        tool, {}, [&output](const char* bytes, std::size_t count) { output.append(bytes, count); });
    ASSERT_EQ(result.outcome, Outcome::Ran);
    std::string expected;
    for (int i = 0; i < 4000; ++i) {
        expected += "line " + std::to_string(i) + " of the copy\n";
    }
    EXPECT_EQ(output, expected);
}

TEST_F(ZvToolLauncherTest, RootRunsTheToolItselfWithoutPkexec) {
    // Runs only as root, where the empty pkexec path shows that no pkexec is needed for the tool
    // to run.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    ZvToolLauncher::SetPkexecPathForTests(std::string());
    SetToolStatus(4);
    const ZvToolLauncher::Result result = RunPrivileged();
    EXPECT_EQ(result.outcome, Outcome::Ran);
    EXPECT_EQ(result.exitStatus, 4);
    EXPECT_EQ(m_output, "copied /src dir/Name.saver\n");
}

// What root runs gets nothing of the caller's environment but a fixed PATH.
TEST_F(ZvToolLauncherTest, RootRunsTheProgramWithAFixedEnvironment) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    ZvToolLauncher::SetPkexecPathForTests(std::string());
    // A caller variable and a PATH holding the test folder, neither of which may reach the
    // program.
    ScopedEnv secret("ZV_LAUNCHER_SECRET", QStringLiteral("from the caller"));
    ScopedEnv path("PATH", m_dir.path() + QStringLiteral(":/usr/bin:/bin"));
    std::string output;
    const ZvToolLauncher::Result result = ZvToolLauncher::RunPrivileged(
        "/usr/bin/env", {},
        [&output](const char* bytes, std::size_t count) { output.append(bytes, count); });
    ASSERT_EQ(result.outcome, Outcome::Ran);
    EXPECT_EQ(result.exitStatus, 0);
    // env prints one line per variable, so output equal to kPrivilegedEnvironment and one newline
    // shows nothing else was passed.
    EXPECT_EQ(output, std::string(ZvToolLauncher::kPrivilegedEnvironment) + "\n");
}

}  // namespace
