// The privileged script of an all-users installation, run as a process with
// the current user's rights (what it does as root is the end-to-end test's
// part): it runs only a private copy of the tool with the built-in digest,
// composes the destination itself, refuses what is not a plain file or a
// plain name, passes the tool's output and status on and leaves nothing.
#include "installer/engine/MyAllUsersInstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <vector>

#include "platform_qt/ZvTestEnv.h"

namespace {

struct ScriptRun {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// Runs /bin/sh with args, the standard output and error into files of
// folder; kills it after 20 seconds.
ScriptRun RunShell(const std::vector<std::string>& args, const QString& folder,
                   const char* pkexecUid = nullptr) {
    const std::string outPath = (folder + QStringLiteral("/out")).toStdString();
    const std::string errPath = (folder + QStringLiteral("/err")).toStdString();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>("/bin/sh")};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        if (freopen(outPath.c_str(), "w", stdout) == nullptr ||
            freopen(errPath.c_str(), "w", stderr) == nullptr) {
            _exit(99);
        }
        if (pkexecUid != nullptr) {
            setenv("PKEXEC_UID", pkexecUid, 1);
        } else {
            unsetenv("PKEXEC_UID");
        }
        alarm(20);
        execv("/bin/sh", argv.data());
        _exit(98);
    }
    ScriptRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(QString::fromStdString(outPath)).toStdString();
    run.err = ReadFile(QString::fromStdString(errPath)).toStdString();
    return run;
}

class AllUsersInstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("user")));
        // The tool records its arguments and where it was run from, prints
        // a line and exits 5.
        m_toolBytes =
            "printf '%s\\n' \"$0\" \"$@\" > '" + Path("user").toUtf8() +
            "/../tool-ran'\neval \"source=\\${$(($# - 1))}\"\necho \"copied $source\"\nexit 5\n";
        ASSERT_TRUE(WriteScript(Tool(), m_toolBytes));
        m_digest = QCryptographicHash::hash("#!/bin/sh\n" + m_toolBytes, QCryptographicHash::Sha256)
                       .toHex();
    }

    QString Path(const char* name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString Tool() const { return Path("user/FileCopy"); }
    QStringList ToolRan() const {
        return QString::fromUtf8(ReadFile(Path("tool-ran")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    ScriptRun Install(const QString& tool, const std::string& digest, const std::string& name,
                      const std::string& library = "/lib/all",
                      const std::string& savers = "Screen Savers",
                      const char* pkexecUid = nullptr) {
        return RunShell(MyAllUsersInstall::ShellArguments(tool.toStdString(), digest,
                                                          "/src/x.saver", library, savers, name),
                        m_dir.path(), pkexecUid);
    }
    // The script stopped with a clear message before running any tool.
    void ExpectRefused(const ScriptRun& run, const char* words) {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_TRUE(ToolRan().isEmpty());
    }

    QTemporaryDir m_dir;
    QByteArray m_toolBytes;
    QByteArray m_digest;
};

TEST(AllUsersInstallNameTest, OnlyPlainNamesAreModuleFolders) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"Name.saver", true}, {"A B.saver", true},  {"..saver", true},  {"", false},
        {".", false},         {"..", false},        {"a/b", false},     {"/", false},
        {"a\nb", false},      {"tab\there", false}, {"del\x7f", false}, {"\xc3\xa9t\xc3\xa9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyAllUsersInstall::IsModuleFolderName(c.name), c.plain) << c.name;
    }
}

// The prompt shows the command line: its first words say what is asked.
TEST(AllUsersInstallNameTest, CommandLineStartsWithWhatIsAuthorised) {
    const std::vector<std::string> args = MyAllUsersInstall::ShellArguments(
        "/t/FileCopy", "ab", "/s/N.saver", "/lib", "Screen Savers", "N.saver");
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0], "-c");
    EXPECT_EQ(args[1].rfind("# Install a screen-saver module for all users", 0), 0u) << args[1];
    EXPECT_EQ(args[2], "install N.saver for all users into /lib/Screen Savers");
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()),
              (std::vector<std::string>{"/t/FileCopy", "ab", "/s/N.saver", "/lib", "Screen Savers",
                                        "N.saver"}));
}

// The built tool runs from a private copy, with --owner-root and the
// destination composed from the Library folder and the name; its output
// and status come back, and the private copy is gone afterwards.
TEST_F(AllUsersInstallTest, RunsAPrivateCopyOfTheBuiltTool) {
    const ScriptRun run = Install(Tool(), m_digest.toStdString(), "x.saver");
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(run.out, "copied /src/x.saver\n");
    const QStringList ran = ToolRan();
    ASSERT_EQ(ran.size(), 6);
    EXPECT_NE(ran[0], Tool());
    EXPECT_TRUE(ran[0].startsWith(QStringLiteral("/tmp/zorvane-root."))) << ran[0].toStdString();
    EXPECT_EQ(ran.mid(1), (QStringList{QStringLiteral("--owner-root"), QStringLiteral("--module"),
                                       QStringLiteral("--progress"), QStringLiteral("/src/x.saver"),
                                       QStringLiteral("/lib/all/Screen Savers/x.saver")}));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ran[0]).path()));
}

// The user pkexec names is the one whose rights read the module; a value
// that is no user id stops the script.
TEST_F(AllUsersInstallTest, ReadsWithTheRightsOfTheUserWhoAsked) {
    const ScriptRun asUser =
        Install(Tool(), m_digest.toStdString(), "x.saver", "/lib/all", "Screen Savers", "1000");
    EXPECT_EQ(asUser.status, 5) << asUser.err;
    EXPECT_EQ(ToolRan().mid(1, 4),
              (QStringList{QStringLiteral("--owner-root"), QStringLiteral("--module"),
                           QStringLiteral("--read-as"), QStringLiteral("1000")}));
    QFile::remove(Path("tool-ran"));
    ExpectRefused(
        Install(Tool(), m_digest.toStdString(), "x.saver", "/lib/all", "Screen Savers", "10 00"),
        "the invoking user's id is not a number");
}

TEST_F(AllUsersInstallTest, RefusesAnyOtherToolOrName) {
    ASSERT_EQ(mkfifo(Path("user/fifo").toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(Tool(), Path("user/link")));
    ASSERT_TRUE(QDir().mkpath(Path("user/folder")));
    const std::string digest = m_digest.toStdString();
    struct Case {
        const char* name;
        QString tool;
        std::string digest;
        std::string module;
        std::string library;
        const char* words;
    };
    const Case cases[] = {
        {"another digest", Tool(), std::string(64, '0'), "x.saver", "/lib", "not the one"},
        {"empty digest", Tool(), "", "x.saver", "/lib", "not the one"},
        {"FIFO", Path("user/fifo"), digest, "x.saver", "/lib", "not a plain file"},
        {"link to the tool", Path("user/link"), digest, "x.saver", "/lib", "not a plain file"},
        {"folder", Path("user/folder"), digest, "x.saver", "/lib", "not a plain file"},
        {"missing", Path("user/none"), digest, "x.saver", "/lib", "not a plain file"},
        {"name with a slash", Tool(), digest, "../x.saver", "/lib", "not a plain name"},
        {"name ..", Tool(), digest, "..", "/lib", "not a plain name"},
        {"name .", Tool(), digest, ".", "/lib", "not a plain name"},
        {"empty name", Tool(), digest, "", "/lib", "not a plain name"},
        {"relative library", Tool(), digest, "x.saver", "lib", "not an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = Install(c.tool, c.digest, c.module, c.library);
        ExpectRefused(run, c.words);
        EXPECT_LT(run.seconds, 10.0);  // a FIFO is never waited on
    }
    // The "Screen Savers" folder's name comes as an argument, and is checked
    // as the module folder's is.
    for (const char* savers : {"", ".", "..", "a/b", "../../etc"}) {
        SCOPED_TRACE(savers);
        ExpectRefused(Install(Tool(), digest, "x.saver", "/lib", savers), "not a plain name");
    }
}

// The destination is composed from the Library folder, the "Screen Savers"
// folder's name and the module folder's name, all three from the arguments.
TEST_F(AllUsersInstallTest, DestinationIsComposedFromTheArguments) {
    ASSERT_EQ(Install(Tool(), m_digest.toStdString(), "y.saver", "/lib/other", "Savers").status, 5);
    const QStringList ran = ToolRan();
    ASSERT_FALSE(ran.isEmpty());
    EXPECT_EQ(ran.last(), QStringLiteral("/lib/other/Savers/y.saver"));
}

// The script's commands come from the system, not from the caller's PATH: a
// checksum program of the caller's that vouches for any tool changes nothing.
TEST_F(AllUsersInstallTest, CommandsComeFromTheSystem) {
    ASSERT_TRUE(QDir().mkpath(Path("bin")));
    ASSERT_TRUE(WriteScript(Path("bin/sha256sum"), "echo '" + QByteArray(64, '1') + "  -'\n"));
    ScopedEnv path("PATH", Path("bin") + QStringLiteral(":/usr/bin:/bin"));
    ExpectRefused(Install(Tool(), std::string(64, '1'), "x.saver"), "not the one");
}

// What the tool installed must be a real folder of files, folders and links;
// anything else is removed again and the installation fails.
TEST_F(AllUsersInstallTest, OnlyAFolderOfFilesFoldersAndLinksStaysInstalled) {
    struct Case {
        const char* name;
        QByteArray make;  // shell commands making "$dest", the destination
        int status;
        bool kept;
    };
    const Case cases[] = {
        {"folder", "mkdir -p \"$dest/sub\" && echo x > \"$dest/file\" && ln -s file \"$dest/link\"",
         0, true},
        {"link", "ln -s /tmp \"$dest\"", 1, false},
        {"file", "echo x > \"$dest\"", 1, false},
        {"folder with a FIFO", "mkdir -p \"$dest/sub\" && mkfifo \"$dest/sub/fifo\"", 1, false},
        {"tool fails", "mkdir \"$dest\" && exit 3", 3, true},
    };
    const QString savers = Path("lib/Screen Savers");
    const QString destination = savers + QStringLiteral("/x.saver");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(Path("lib")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(savers));
        // The destination is the tool's last argument.
        const QByteArray body = "eval \"dest=\\${$#}\"\n" + c.make + "\n";
        ASSERT_TRUE(WriteScript(Tool(), body));
        const std::string digest =
            QCryptographicHash::hash("#!/bin/sh\n" + body, QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
        const ScriptRun run = Install(Tool(), digest, "x.saver", Path("lib").toStdString());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(QFileInfo(destination).exists() || QFileInfo(destination).isSymLink(), c.kept);
        EXPECT_EQ(run.err.find("removed") != std::string::npos, !c.kept && c.status == 1)
            << run.err;
    }
}

TEST_F(AllUsersInstallTest, WrongNumberOfArgumentsRunsNothing) {
    std::vector<std::string> args =
        MyAllUsersInstall::ShellArguments(Tool().toStdString(), m_digest.toStdString(),
                                          "/src/x.saver", "/lib", "Screen Savers", "x.saver");
    args.push_back("extra");
    ExpectRefused(RunShell(args, m_dir.path()), "wrong number of arguments");
}

}  // namespace
