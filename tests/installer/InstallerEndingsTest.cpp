// How the wizard ends: the exit status of every ending, Escape, closing the
// window during the installation (asked, then a stop at a safe point),
// SIGTERM, and the note about a module that is already installed.
#include <signal.h>

#include <QDir>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "InstallerFixture.h"
#include "installer/engine/MyExitStatus.h"
#include "platform/qt/ZvApplication.h"

namespace {

using Mode = MyInstallerWindow::Mode;

class InstallerEndingsTest : public InstallerFixture {
  public:
    // For the cases' actions.
    using InstallerFixture::Button2;
    using InstallerFixture::Press1;
    using InstallerFixture::Window;
    void PressEscape() {
        // Shortcuts reach the active window only, and a table's earlier
        // windows may have kept that role.
        Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        QTest::keyClick(Window(), Qt::Key_Escape);
    }
    // Waits until the program has been told to end, or 10 s have passed.
    bool WaitForTermination() {
        return QTest::qWaitFor([this] { return m_terminations > 0; }, 10000);
    }

  protected:
    void SetUp() override {
        InstallerFixture::SetUp();
        AddWholeBundle();
    }
    void TearDown() override {
        MyInstallerWindow::SetCloseConfirmationForTests(nullptr);
        InstallerFixture::TearDown();
    }
    QString Savers() const { return UserLibrary() + QStringLiteral("/Screen Savers"); }
    // A module of many entries, so that its unpacking takes a while.
    void AddBigModule(int entries) {
        std::vector<ModuleFile> files = {
            {"Info.plist", "./Name.saver/Contents/", "<plist><dict/></plist>\n"}};
        for (int i = 0; i < entries; ++i) {
            files.push_back({"f" + std::to_string(i), "./Name.saver/Contents/Resources/",
                             std::string(2000, static_cast<char>('a' + i % 26))});
        }
        AddModule(files);
    }
    // Calls action once, on the first value of the bar above 0 and below 100.
    void OnFirstProgress(std::function<void()> action) {
        auto* bar = Child<QProgressBar>("idProgressIndicator");
        ASSERT_NE(bar, nullptr);
        auto done = std::make_shared<bool>(false);
        QObject::connect(bar, &QProgressBar::valueChanged, Window(), [bar, done, action](int v) {
            if (!*done && v > bar->minimum() && v < bar->maximum()) {
                *done = true;
                action();
            }
        });
    }
};

// Every ending outside the installation, with its exit status.
TEST_F(InstallerEndingsTest, EveryEndingHasItsExitStatus) {
    struct Case {
        const char* name;
        bool licence;
        bool plugin;
        std::function<void(InstallerEndingsTest&)> act;
        int status;  // -1: the program goes on
    };
    const auto walkTo = [](Mode mode) {
        return [mode](InstallerEndingsTest& t) {
            while (t.Window()->CurrentMode() != mode) {
                t.Press1();
            }
        };
    };
    const Case cases[] = {
        {"Disagree", true, true,
         [&](InstallerEndingsTest& t) {
             walkTo(MyInstallerWindow::kModeAgreement)(t);
             t.Button2()->click();
         },
         kExitCancelled},
        {"Cancel", false, true,
         [&](InstallerEndingsTest& t) {
             walkTo(MyInstallerWindow::kModeChooseUser)(t);
             t.Button2()->click();
         },
         kExitCancelled},
        {"Escape on the licence page", true, true,
         [&](InstallerEndingsTest& t) {
             walkTo(MyInstallerWindow::kModeAgreement)(t);
             t.PressEscape();
         },
         kExitCancelled},
        {"Escape on the user-choice page", false, true,
         [&](InstallerEndingsTest& t) {
             walkTo(MyInstallerWindow::kModeChooseUser)(t);
             t.PressEscape();
         },
         kExitCancelled},
        {"Escape on the welcome page (no secondary button)", false, true,
         [](InstallerEndingsTest& t) { t.PressEscape(); }, -1},
        {"window closed on the welcome page", false, true,
         [](InstallerEndingsTest& t) { t.Window()->close(); }, kExitCancelled},
        {"window closed on the licence page", true, true,
         [&](InstallerEndingsTest& t) {
             walkTo(MyInstallerWindow::kModeAgreement)(t);
             t.Window()->close();
         },
         kExitCancelled},
        {"Quit on the no-plug-in page", false, false, [](InstallerEndingsTest& t) { t.Press1(); },
         kExitFailed},
        {"SIGTERM on the welcome page", false, true,
         [](InstallerEndingsTest& t) {
             ::raise(SIGTERM);
             EXPECT_TRUE(t.WaitForTermination());
         },
         kExitCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Resources() + QStringLiteral("/EULA.rtf"));
        if (c.licence) {
            AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1 Terms\\par}");
        }
        QFile::remove(Resources() + QStringLiteral("/requirements.txt"));
        if (!c.plugin) {
            AddRequirements("no-such-program-zv\n");  // the module's need is not met
        }
        m_terminations = 0;
        ASSERT_NE(Load(), nullptr);
        c.act(*this);
        if (c.status < 0) {
            EXPECT_EQ(m_terminations, 0);
        } else {
            EXPECT_EQ(m_terminations, 1);
            EXPECT_EQ(ZvApplication::LastTerminateStatus(), c.status);
        }
    }
}

// The last page's button and closing the window there give the outcome.
TEST_F(InstallerEndingsTest, LastPageEndsWithTheOutcome) {
    struct Case {
        const char* name;
        bool toolSucceeds;
        bool close;
        int status;
    };
    const Case cases[] = {
        {"Done", true, false, kExitInstalled},
        {"closed after success", true, true, kExitInstalled},
        {"Quit after a failure", false, false, kExitFailed},
        {"closed after a failure", false, true, kExitFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Savers()).removeRecursively();
        AddModule(SampleModule());
        AddRealFileCopy();
        if (!c.toolSucceeds) {
            AddScriptTool("exit 1\n");
        }
        m_terminations = 0;
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();
        Install(false);
        ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
        if (c.close) {
            Window()->close();
        } else {
            Press1();
        }
        EXPECT_EQ(m_terminations, 1);
        EXPECT_EQ(ZvApplication::LastTerminateStatus(), c.status);
        EXPECT_EQ(Tree(PrivateTemp()), QStringList());
    }
}

// Closing the window while the module is unpacked asks first; confirmed, the
// worker stops at its next safe point: nothing is copied, the temporary
// folders are gone, the status is 3, and no last page is shown.
TEST_F(InstallerEndingsTest, ConfirmedCloseDuringTheUnpackingStopsSafely) {
    AddBigModule(3000);
    AddRealFileCopy();
    int asked = 0;
    MyInstallerWindow::SetCloseConfirmationForTests([&asked] {
        ++asked;
        return true;
    });
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    OnFirstProgress([this] { EXPECT_FALSE(Window()->close()); });
    Install(false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_terminations, 1);
    EXPECT_EQ(ZvApplication::LastTerminateStatus(), kExitCancelled);
    EXPECT_TRUE(Window()->Worker().WasStopped());
    EXPECT_LT(Window()->Worker().ExtractedNum(), Window()->Worker().FilesNum());
    EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeProgress);
    EXPECT_FALSE(QFileInfo::exists(Savers() + QStringLiteral("/Name.saver")));
    EXPECT_EQ(Tree(PrivateTemp()), QStringList());
}

// Declining the question lets the installation go on to its last page.
TEST_F(InstallerEndingsTest, DeclinedCloseGoesOnInstalling) {
    AddBigModule(1500);
    AddRealFileCopy();
    MyInstallerWindow::SetCloseConfirmationForTests([] { return false; });
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    OnFirstProgress([this] { Window()->close(); });
    Install(false);
    EXPECT_EQ(m_terminations, 0);
    EXPECT_EQ(Title(), English("titleFinished"));
    EXPECT_TRUE(QFileInfo::exists(Savers() + QStringLiteral("/Name.saver/Contents/Info.plist")));
    EXPECT_EQ(Tree(PrivateTemp()), QStringList());
}

// SIGTERM during the unpacking stops like a confirmed close, without asking.
TEST_F(InstallerEndingsTest, SigtermDuringTheUnpackingStopsWithoutAsking) {
    AddBigModule(3000);
    AddRealFileCopy();
    int asked = 0;
    MyInstallerWindow::SetCloseConfirmationForTests([&asked] {
        ++asked;
        return false;
    });
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    OnFirstProgress([] { ::raise(SIGTERM); });
    Install(false);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(m_terminations, 1);
    EXPECT_EQ(ZvApplication::LastTerminateStatus(), kExitCancelled);
    EXPECT_FALSE(QFileInfo::exists(Savers() + QStringLiteral("/Name.saver")));
    EXPECT_EQ(Tree(PrivateTemp()), QStringList());
}

// A stop that comes while the copy tool runs does not cut the copy short: the
// tool finishes, the new module is complete and the program ends with the
// outcome, 0.
TEST_F(InstallerEndingsTest, StopDuringTheCopyLeavesTheCompleteNewModule) {
    AddModule(SampleModule());
    const std::string marker = (Bin() + QStringLiteral("/copying")).toStdString();
    // The tool copies only once the window has been closed.
    ScriptGate closed(Bin() + QStringLiteral("/closed"));
    ASSERT_TRUE(closed.IsValid());
    AddScriptTool("touch '" + marker + "'\n" + closed.ShellWait().toStdString() +
                  "mkdir -p \"$(dirname \"$2\")\"\ncp -a \"$1\" \"$2\"\n");
    MyInstallerWindow::SetCloseConfirmationForTests([] { return true; });
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileInfo::exists(QString::fromStdString(marker))) {
            poll.stop();
            Window()->close();
            EXPECT_TRUE(closed.Release());
        }
    });
    poll.start(10);
    Install(false);
    EXPECT_EQ(m_terminations, 1);
    EXPECT_EQ(ZvApplication::LastTerminateStatus(), kExitInstalled);
    EXPECT_TRUE(QFileInfo::exists(Savers() + QStringLiteral("/Name.saver/Contents/MacOS/Name")));
    EXPECT_EQ(Tree(PrivateTemp()), QStringList());
}

// The user-choice page names a module already installed for the chosen
// domain, with its version, and follows the choice.
TEST_F(InstallerEndingsTest, ChoicePageNamesAnInstalledCopyAndItsVersion) {
    AddModule(SampleModule());
    AddRealFileCopy();
    const QString installed = Savers() + QStringLiteral("/Name.saver/Contents");
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(WriteFile(installed + QStringLiteral("/Info.plist"),
                          "<plist><dict><key>Version</key><string>2.5.1</string></dict></plist>"));
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    const QString note = Window()->ExistingModuleNote();
    EXPECT_TRUE(note.contains(QStringLiteral("Name"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("2.5.1"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("replaced"))) << note.toStdString();
    Child<QAbstractButton>("idChkAllUser")->click();
    EXPECT_EQ(Window()->ExistingModuleNote(), QString());  // nothing for all users
    Child<QAbstractButton>("idChkCurrUser")->click();
    EXPECT_FALSE(Window()->ExistingModuleNote().isEmpty());

    // A folder of that name that is not a module is no installed copy.
    ASSERT_TRUE(QFile::remove(installed + QStringLiteral("/Info.plist")));
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    EXPECT_EQ(Window()->ExistingModuleNote(), QString());
}

}  // namespace
