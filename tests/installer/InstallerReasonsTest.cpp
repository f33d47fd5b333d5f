// Why an installation did not finish, as the not-finished page says it: the
// bundle check at start (a damaged bundle ends the wizard before the licence
// page), and every cause the worker can meet afterwards, each with its
// sentence from the string table, the run's log named on the page, and exit
// status 1 on Quit.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QtTest/QTest>
#include <functional>

#include "InstallerFixture.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyRunLog.h"
#include "installer/wizard/MyFinishedView.h"
#include "platform/qt/ZvApplication.h"

namespace {

using Mode = MyInstallerWindow::Mode;

class InstallerReasonsTest : public InstallerFixture {
  protected:
    // The run's log, as the program's main opens it.
    void SetUp() override {
        InstallerFixture::SetUp();
        ASSERT_TRUE(MyRunLog::Open((Root() + QStringLiteral("/logs")).toStdString()));
    }
    void TearDown() override {
        MyRunLog::Close();
        InstallerFixture::TearDown();
    }
    // What the last page shows under its title (empty when hidden).
    QString Reason() const {
        const auto* view = Child<MyFinishedView>("idViewFinished");
        return view != nullptr ? view->ReasonText() : QString();
    }
    QString LogLine() const {
        const auto* view = Child<MyFinishedView>("idViewFinished");
        return view != nullptr ? view->LogText() : QString();
    }
    // The not-finished page with a reason that holds every part, the log
    // named (and holding the reason too), and Quit ending with status 1.
    void ExpectReason(const QStringList& parts) {
        ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
        EXPECT_FALSE(Window()->Worker().IsInstallNoErr());
        EXPECT_EQ(Title(), English("titleNoFinished"));
        const QString reason = Reason();
        for (const QString& part : parts) {
            EXPECT_TRUE(reason.contains(part))
                << "'" << part.toStdString() << "' not in: " << reason.toStdString();
        }
        const QString log = QString::fromStdString(MyRunLog::Path());
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(LogLine().contains(log.toHtmlEscaped())) << LogLine().toStdString();
        m_terminations = 0;
        Press1();
        EXPECT_EQ(m_terminations, 1);
        EXPECT_EQ(ZvApplication::LastTerminateStatus(), kExitFailed);
        EXPECT_TRUE(ReadFile(log).contains("outcome: exit status 1 ("))
            << "the log has no outcome with its reason: " << ReadFile(log).toStdString();
    }
    QString Savers() const { return UserLibrary() + QStringLiteral("/Screen Savers"); }
    QString ToolRan() const { return Bin() + QStringLiteral("/tool-ran"); }
    void AddMarkingTool(const std::string& body) {
        AddScriptTool("touch '" + ToolRan().toStdString() + "'\n" + body);
    }
};

QString Sentence(const char* key, const QString& arg = QString()) {
    QString text = English(key);
    return arg.isEmpty() ? text : text.arg(arg);
}

// A damaged bundle is found while the welcome page shows: the next button
// leads to the not-finished page, never to the licence, and nothing runs.
TEST_F(InstallerReasonsTest, DamagedBundleEndsBeforeTheLicence) {
    struct Case {
        const char* name;
        const char* file;  // the file the page names
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"module archive missing", "saver.bin",
         [this] { QFile::remove(Resources() + QStringLiteral("/saver.bin")); }},
        {"module archive not an archive", "saver.bin",
         [this] { AddResource(QStringLiteral("saver.bin"), "junk"); }},
        {"one stream of the module changed", "saver.bin",
         [this] {
             zvtest::TestArchive archive;
             for (const ModuleFile& file : SampleModule()) {
                 archive.Add(file.name, file.outputPath, file.bytes, file.mode);
             }
             archive.streams[2][7] = static_cast<char>(archive.streams[2][7] ^ 0x20);
             WriteArchive(QStringLiteral("saver.bin"), archive);
         }},
        {"module archive names no module folder", "saver.bin",
         [this] {
             AddModule({{"loose.txt", "./", "x"}});
         }},
        {"tool archive changed", "fc.bin",
         [this] {
             QByteArray bytes = ReadFile(Resources() + QStringLiteral("/fc.bin"));
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
             ASSERT_TRUE(WriteFile(Resources() + QStringLiteral("/fc.bin"), bytes));
         }},
        {"tool archive missing", "fc.bin",
         [this] { QFile::remove(Resources() + QStringLiteral("/fc.bin")); }},
        {"background archive damaged", "bg.bin",
         [this] { AddResource(QStringLiteral("bg.bin"), "junk"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ToolRan());
        AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1 Terms\\par}");
        AddModule(SampleModule());
        AddMarkingTool("exit 0\n");
        QFile::remove(Resources() + QStringLiteral("/bg.bin"));
        c.damage();
        ASSERT_NE(Load(), nullptr);
        // The welcome page shows at once, whatever the check finds.
        ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeWelcome);
        Press1();
        EXPECT_NE(Window()->CurrentMode(), MyInstallerWindow::kModeAgreement);
        ExpectReason({Sentence("reasonDamagedFile", QString::fromLatin1(c.file))});
        EXPECT_FALSE(QFileInfo::exists(ToolRan()));
        EXPECT_FALSE(QFileInfo::exists(Savers() + QStringLiteral("/Name.saver")));
        EXPECT_EQ(Tree(PrivateTemp()), QStringList());
    }
}

// The check does not wait for the user: a damaged bundle shows the
// not-finished page on its own while the welcome page is up.
TEST_F(InstallerReasonsTest, DamagedBundleIsShownWithoutAClick) {
    AddModule(SampleModule());
    AddScriptTool("exit 0\n");
    AddResource(QStringLiteral("saver.bin"), "junk");
    ASSERT_NE(Load(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return Window()->CurrentMode() == MyInstallerWindow::kModeFinished; }, 5000));
    ExpectReason({Sentence("reasonDamagedFile", QStringLiteral("saver.bin"))});
}

// Every cause met after the check, with what its sentence must name.
TEST_F(InstallerReasonsTest, EveryCauseHasItsSentence) {
    struct Case {
        const char* name;
        bool allUsers;
        std::function<void()> arrange;
        std::function<QStringList()> parts;
    };
    const QString hint = English("reasonRightHint");
    const Case cases[] = {
        {"destination is a file", false,
         [this] {
             ASSERT_TRUE(QDir().mkpath(UserLibrary()));
             ASSERT_TRUE(WriteFile(Savers(), "a file"));
             AddMarkingTool("exit 0\n");
         },
         [this] {
             return QStringList{Savers(), QStringLiteral("Not a directory")};
         }},
        {"right refused", true,
         [this] {
             AddMarkingTool("exit 0\n");
             UsePkexec(
                 "echo 'Error executing command as another user: Not authorized' >&2\n"
                 "exit 127\n");
         },
         [hint] {
             return QStringList{English("reasonRightRefused"), hint};
         }},
        {"prompt cancelled", true,
         [this] {
             AddMarkingTool("exit 0\n");
             UsePkexec(
                 "echo 'Error executing command as another user: Request dismissed' >&2\n"
                 "exit 126\n");
         },
         [hint] {
             return QStringList{English("reasonRightCancelled"), hint};
         }},
        {"no authentication agent", true,
         [this] {
             AddMarkingTool("exit 0\n");
             UsePkexec(
                 "echo 'Error executing command as another user: No authentication "
                 "agent found.' >&2\nexit 127\n");
         },
         [hint] {
             return QStringList{English("reasonRightUnavailable").section(QLatin1Char('('), 0, 0),
                                QStringLiteral("No authentication agent found."), hint};
         }},
        {"copy tool fails with its message", false,
         [this] {
             AddMarkingTool(
                 "echo 'FileCopy: cannot write Name.saver: Read-only file system' "
                 ">&2\nexit 1\n");
         },
         [] {
             return QStringList{
                 Sentence("reasonCopyFailed",
                          QStringLiteral("FileCopy: cannot write Name.saver: Read-only file "
                                         "system"))};
         }},
        {"copy tool finds the disk full", false,
         [this] {
             AddMarkingTool(
                 "echo 'FileCopy: cannot write Name.saver/Contents/MacOS/Name: No "
                 "space left on device' >&2\nexit 1\n");
         },
         [] { return QStringList{English("reasonNoSpace").section(QLatin1Char('%'), 0, 0)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ToolRan());
        QFile::remove(Savers());
        QDir(Savers()).removeRecursively();
        AddModule(SampleModule());
        c.arrange();
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();
        Install(c.allUsers);
        ExpectReason(c.parts());
        EXPECT_FALSE(QFileInfo::exists(Savers() + QStringLiteral("/Name.saver")));
        EXPECT_EQ(Tree(PrivateTemp()), QStringList());
    }
}

// The page's log line opens the log with the desktop's program.
TEST_F(InstallerReasonsTest, LogNamedOnThePageOpens) {
    ASSERT_TRUE(QDir().mkpath(UserLibrary()));
    ASSERT_TRUE(WriteFile(Savers(), "a file"));
    AddModule(SampleModule());
    AddScriptTool("exit 0\n");
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
    auto* view = Child<MyFinishedView>("idViewFinished");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OpenLog());
    ASSERT_TRUE(WaitForFile(OpenedLog(), 5000));
    EXPECT_TRUE(ReadFile(OpenedLog()).contains(QString::fromStdString(MyRunLog::Path()).toUtf8()))
        << ReadFile(OpenedLog()).toStdString();
}

// A successful installation says how to uninstall, and gives no reason.
TEST_F(InstallerReasonsTest, FinishedPageSaysHowToUninstall) {
    AddModule(SampleModule());
    AddRealFileCopy();
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    EXPECT_EQ(Reason(), QString());
    const auto* hint = Child<QLabel>("idTextUninstall");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(hint->text().contains(QLatin1String("--uninstall"))) << hint->text().toStdString();
}

}  // namespace
