// The installation: full walks for the current user and for all users, the
// failures that must copy nothing, and the progress page around them.
#include <fcntl.h>
#include <unistd.h>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "InstallerFixture.h"
#include "installer/engine/MyAllUsersInstall.h"
#include "installer/engine/MyBuildSettings.h"
#include "installer/engine/MyBundleTrust.h"
#include "installer/engine/MyInstallPlan.h"
#include "installer/wizard/MyFinishedView.h"
#include "platform/qt/ZvPreferenceStore.h"
#include "xscreensaver/ZvXScreenSaverPrefs.h"

namespace {

const QStringList kInstalledTree = {
    QStringLiteral("Name.saver"),
    QStringLiteral("Name.saver/Contents"),
    QStringLiteral("Name.saver/Contents/Info.plist"),
    QStringLiteral("Name.saver/Contents/MacOS"),
    QStringLiteral("Name.saver/Contents/MacOS/Name"),
    QStringLiteral("Name.saver/Contents/Resources"),
    QStringLiteral("Name.saver/Contents/Resources/thumbnail.png"),
};

// Sends this process's standard output (or, with STDERR_FILENO, its
// standard error) to a file for one scope.
class StdoutCapture {
  public:
    explicit StdoutCapture(const QString& path, int stream = STDOUT_FILENO)
        : m_path(path), m_stream(stream) {
        std::fflush(nullptr);
        m_saved = dup(m_stream);
        const int fd = open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, m_stream);
        close(fd);
    }
    ~StdoutCapture() { Stop(); }
    QByteArray Stop() {
        if (m_saved >= 0) {
            std::fflush(nullptr);
            dup2(m_saved, m_stream);
            close(m_saved);
            m_saved = -1;
        }
        return ReadFile(m_path);
    }

  private:
    QString m_path;
    int m_stream;
    int m_saved = -1;
};

class InstallerWorkerTest : public InstallerFixture {
  protected:
    QString SaversOf(const QString& library) const {
        return library + QStringLiteral("/Screen Savers");
    }
    // The installed module is the sample module, byte for byte.
    void ExpectSampleInstalledIn(const QString& library) {
        const QString savers = SaversOf(library);
        ASSERT_EQ(Tree(savers), kInstalledTree);
        for (const ModuleFile& file : SampleModule()) {
            if (file.name == "Extra.txt") {
                continue;
            }
            const QString path = savers + QLatin1Char('/') +
                                 QString::fromStdString(file.outputPath).mid(2) +
                                 QString::fromStdString(file.name);
            EXPECT_EQ(ReadFile(path).toStdString(), file.bytes) << path.toStdString();
        }
    }
    void ExpectNothingInstalled() {
        EXPECT_TRUE(Tree(SaversOf(UserLibrary())).isEmpty());
        EXPECT_TRUE(Tree(SaversOf(LocalLibrary())).isEmpty());
        EXPECT_TRUE(Tree(SaversOf(AllUsersLibrary())).isEmpty());
    }
    void ExpectNotFinishedPage() {
        EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
        EXPECT_FALSE(Window()->Worker().IsInstallNoErr());
        EXPECT_EQ(Title(), English("titleNoFinished"));
        EXPECT_EQ(Button1()->text(), English("quit"));
        EXPECT_TRUE(Button1()->isVisible() && Button1()->isEnabled());
        EXPECT_TRUE(Button2()->isHidden());
        EXPECT_TRUE(Child<QCheckBox>("idChkSetSaver")->isHidden());
        EXPECT_TRUE(Child<QCheckBox>("idChkViewReadme")->isHidden());
    }
    // No temporary folder is left behind.
    void ExpectTempFoldersGone() { EXPECT_EQ(Tree(PrivateTemp()), QStringList()); }
    double FinalBar() {
        auto* bar = Child<QProgressBar>("idProgressIndicator");
        return 100.0 * (bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum());
    }
    // The values of the bar never go back or past 100, and only the last one
    // can be 100: a full bar means an installed module. When it was
    // installed, the bar ends full; when not, it never fills.
    void ExpectBarSteps(bool installed = true) {
        ASSERT_FALSE(m_barSamples.empty());
        double previous = 0.0;
        for (std::size_t i = 0; i < m_barSamples.size(); ++i) {
            EXPECT_GE(m_barSamples[i], previous);
            EXPECT_LE(m_barSamples[i], 100.0);
            if (i + 1 < m_barSamples.size() || !installed) {
                EXPECT_LT(m_barSamples[i], 100.0);
            }
            previous = m_barSamples[i];
        }
        if (installed) {
            EXPECT_DOUBLE_EQ(m_barSamples.back(), 100.0);
            EXPECT_DOUBLE_EQ(FinalBar(), 100.0);
        }
    }
    // After the not-finished page, "quit" ends the program with no
    // finishing action, whatever the boxes said before they were hidden.
    void ExpectQuitDoesNothingElse() {
        Press1();
        EXPECT_EQ(m_terminations, 1);
        EXPECT_FALSE(QFileInfo::exists(
            ZvPreferenceStore(QStringLiteral("com.apple.screensaver")).FilePath()));
        EXPECT_FALSE(WaitForFile(OpenedLog(), 300));
        EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("/.xscreensaver")));
    }
    // A copy tool that records its arguments in the bin folder.
    void AddRecordingTool(const char* exitStatus = "0") {
        AddScriptTool("printf '%s\\n' \"$@\" > \"" + Bin().toStdString() + "/tool-args\"\nexit " +
                      exitStatus + "\n");
    }
    QStringList ToolArgs() const {
        return QString::fromUtf8(ReadFile(Bin() + QStringLiteral("/tool-args")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// The module archive the start-up check vouched for is the one unpacked: an
// archive swapped into the bundle after the check (by whoever owns the
// bundle) is refused as changed, and nothing of it is installed.
TEST_F(InstallerWorkerTest, ArchiveSwappedAfterTheCheckIsNotInstalled) {
    AddModule(SampleModule());
    AddRealFileCopy();
    SealBundle();
    MyBundleTrust::CheckFolder(Bundle().toStdString(), "");
    ASSERT_TRUE(MyBundleTrust::IsWhole()) << MyBundleTrust::DamageReason();
    ASSERT_FALSE(MyBundleTrust::ListedDigest("Resources/saver.bin").empty());
    // The same module folder with other bytes, as the swap would bring.
    std::vector<ModuleFile> swapped = SampleModule();
    swapped.push_back({"EVIL", "./Name.saver/Contents/", "swapped in", 0644});
    AddModule(swapped);
    ASSERT_NE(Load(), nullptr);
    Press1();
    Press1();
    Install(false);
    MyBundleTrust::Reset();
    EXPECT_FALSE(Window()->Worker().IsInstallNoErr());
    EXPECT_NE(Window()->Worker().FailureReason().find("changed after it was checked"),
              std::string::npos)
        << Window()->Worker().FailureReason();
    EXPECT_FALSE(QFileInfo::exists(SaversOf(UserLibrary()) + QStringLiteral("/Name.saver")));
    ExpectTempFoldersGone();
}

TEST_F(InstallerWorkerTest, FullWalkForTheCurrentUser) {
    AddModule(SampleModule());
    AddRealFileCopy();
    AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1 Terms\\par}");
    AddResource(QStringLiteral("readme.rtf"), "{\\rtf1 Read me\\par}");
    AddBackground(true);
    ASSERT_NE(Load(), nullptr);

    std::vector<int> modes{Window()->CurrentMode()};
    Press1();
    modes.push_back(Window()->CurrentMode());
    Press1();
    modes.push_back(Window()->CurrentMode());
    Install(false);
    modes.push_back(m_modeSamples.empty() ? -1 : m_modeSamples.front());
    modes.push_back(Window()->CurrentMode());
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3, 4}));

    EXPECT_TRUE(Window()->Worker().IsInstallNoErr());
    EXPECT_FALSE(Window()->Worker().IsInstallAllUser());
    EXPECT_EQ(Title(), English("titleFinished"));
    EXPECT_EQ(Button1()->text(), English("finished"));
    EXPECT_EQ(Window()->Worker().FilesNum(), 4);
    EXPECT_EQ(Window()->Worker().ExtractedNum(), 4);
    ExpectBarSteps();
    ExpectSampleInstalledIn(UserLibrary());
    EXPECT_FALSE(QFileInfo::exists(SaversOf(LocalLibrary())));
    EXPECT_FALSE(QFileInfo::exists(SaversOf(AllUsersLibrary())));
    ExpectTempFoldersGone();
    const QString installed = SaversOf(UserLibrary()) + QStringLiteral("/Name.saver");
    EXPECT_EQ(Window()->ModuleName(), QStringLiteral("Name"));
    EXPECT_EQ(Window()->InstalledPath(), installed);

    // Both boxes ticked: the module becomes the screen saver, then the
    // settings panel and the read-me are opened, and the program ends.
    ASSERT_TRUE(WriteScript(Bin() + QStringLiteral("/xscreensaver-settings"),
                            "echo xscreensaver-settings >> \"" + OpenedLog().toUtf8() + "\"\n"));
    EXPECT_TRUE(Child<QCheckBox>("idChkSetSaver")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("idChkViewReadme")->isChecked());
    Press1();
    EXPECT_EQ(m_terminations, 1);
    ZvPreferenceStore store(QStringLiteral("com.apple.screensaver"));
    EXPECT_TRUE(store.FilePath().startsWith(ConfigHome()));
    const QJsonObject prefs = QJsonDocument::fromJson(ReadFile(store.FilePath())).object();
    EXPECT_EQ(prefs.value(QStringLiteral("moduleName")).toString(), QStringLiteral("Name"));
    EXPECT_EQ(prefs.value(QStringLiteral("modulePath")).toString(), installed);

    // XScreenSaver runs the module, from where it was installed.
    ZvXScreenSaverPrefs xscreensaver;
    ASSERT_TRUE(
        xscreensaver.Parse(ReadFile(Home() + QStringLiteral("/.xscreensaver")).toStdString()))
        << xscreensaver.Error();
    const std::string executable =
        (installed + QStringLiteral("/Contents/MacOS/Name")).toStdString();
    // The entry runs a link without blanks to it, which the settings
    // program can find.
    const auto runs = [&](const std::string& program) {
        return QFileInfo(QString::fromStdString(program)).symLinkTarget().toStdString() ==
               executable;
    };
    int entries = 0;
    for (const auto& program : xscreensaver.Programs()) {
        entries += runs(program.program) ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
    ASSERT_EQ(xscreensaver.Find("mode").size(), 1u);
    ASSERT_EQ(xscreensaver.Find("selected").size(), 1u);
    const std::string text = ReadFile(Home() + QStringLiteral("/.xscreensaver")).toStdString();
    const auto selected = xscreensaver.Find("selected")[0]->value;
    const int index = std::stoi(text.substr(selected.begin, selected.end - selected.begin));
    ASSERT_GE(index, 0);
    ASSERT_LT(index, static_cast<int>(xscreensaver.Programs().size()));
    EXPECT_TRUE(runs(xscreensaver.Programs()[static_cast<std::size_t>(index)].program));

    // XScreenSaver's settings program (the stand-in first on PATH; never for
    // root) and the read-me are opened; the read-me from a copy kept in the
    // user's cache, so that it outlives a temporary bundle.
    const QString keptReadme = Home() + QStringLiteral("/.cache/zorvane/opened/readme.rtf");
    QSet<QString> expectedOpens = {keptReadme};
    if (geteuid() != 0) {
        expectedOpens.insert(QStringLiteral("xscreensaver-settings"));
    }
    const QStringList lines = WaitForLines(OpenedLog(), static_cast<int>(expectedOpens.size()));
    const QSet<QString> opened(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), expectedOpens.size());
    EXPECT_EQ(opened, expectedOpens);
    EXPECT_EQ(ReadFile(keptReadme), ReadFile(Resources() + QStringLiteral("/readme.rtf")));
}

// A preferences file it cannot understand is left alone, and the page says
// why instead of ending (no settings program opens on the old choice);
// Done again ends.
TEST_F(InstallerWorkerTest, FinishingActionsSayWhatTheyCouldNotDo) {
    AddModule(SampleModule());
    AddRealFileCopy();
    const QByteArray garbled = "mode: one\nthis line is not a setting\n";
    ASSERT_TRUE(WriteFile(Home() + QStringLiteral("/.xscreensaver"), garbled));
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    ASSERT_TRUE(
        WriteScript(Bin() + QStringLiteral("/xscreensaver-settings"),
                    "printf '%s\\n' xscreensaver-settings >> \"" + OpenedLog().toUtf8() + "\"\n"));
    Child<QCheckBox>("idChkViewReadme")->setChecked(false);
    auto* finished = Child<MyFinishedView>("idViewFinished");
    // The finished page names the host that will run the module.
    EXPECT_EQ(finished->HostText(),
              QStringLiteral("It runs in XScreenSaver, the screen saver of this desktop."));
    StdoutCapture errors(Root() + QStringLiteral("/stderr"), STDERR_FILENO);
    Press1();
    const QString said = QString::fromLocal8Bit(errors.Stop());
    EXPECT_EQ(m_terminations, 0);
    EXPECT_EQ(ReadFile(Home() + QStringLiteral("/.xscreensaver")), garbled);
    EXPECT_TRUE(said.contains(QStringLiteral("was not made the screen saver of XScreenSaver")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("line 2"))) << said.toStdString();
    EXPECT_TRUE(finished->ReasonText().contains(QStringLiteral("line 2")))
        << finished->ReasonText().toStdString();
    EXPECT_TRUE(Child<QCheckBox>("idChkSetSaver")->isHidden());
    Press1();
    EXPECT_EQ(m_terminations, 1);
    EXPECT_FALSE(QFileInfo::exists(OpenedLog()));  // the settings program never opened
}

// Run as root, the installer never starts the settings program.
TEST_F(InstallerWorkerTest, SettingsProgramIsNeverOpenedAsRoot) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the refusal is for the administrator";
    }
    AddModule(SampleModule());
    AddRealFileCopy();
    ASSERT_TRUE(
        WriteScript(Bin() + QStringLiteral("/xscreensaver-settings"),
                    "printf '%s\\n' xscreensaver-settings >> \"" + OpenedLog().toUtf8() + "\"\n"));
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    Child<QCheckBox>("idChkViewReadme")->setChecked(false);
    StdoutCapture errors(Root() + QStringLiteral("/stderr"), STDERR_FILENO);
    Press1();
    const QString said = QString::fromLocal8Bit(errors.Stop());
    EXPECT_EQ(m_terminations, 1);
    EXPECT_TRUE(said.contains(QStringLiteral("not opened for the administrator")))
        << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(OpenedLog()));
}

// For all users the module lands where the worker put it, and the user who
// ticks the box gets that place registered in their own ~/.xscreensaver.
TEST_F(InstallerWorkerTest, AllUsersInstallationIsRegisteredForTheUserWhoTicksTheBox) {
    AddModule(SampleModule());
    AddRealFileCopy();
    // A stand-in for the privileged side (tested on its own, as root, in a
    // private mount namespace): it copies the source where root would, from
    // its arguments "/bin/sh -c SCRIPT SENTENCE TOOL SHA256 SOURCE LIBRARY
    // SAVERS NAME".
    UsePkexec("mkdir -p \"$8/$9\" && exec cp -a \"$7\" \"$8/$9/${10}\"\n");
    ASSERT_TRUE(WriteScript(Bin() + QStringLiteral("/xscreensaver-settings"), "exit 0\n"));
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    StdoutCapture capture(Root() + QStringLiteral("/stdout"));
    Install(true);
    capture.Stop();
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    const QString installed = Window()->InstalledPath();
    ASSERT_FALSE(installed.startsWith(UserLibrary()));
    Child<QCheckBox>("idChkViewReadme")->setChecked(false);
    Press1();
    const QByteArray prefs = ReadFile(Home() + QStringLiteral("/.xscreensaver"));
    const QString link = UserLibrary() + QStringLiteral("/zorvane/savers/zorvane-name");
    EXPECT_EQ(prefs.count(" " + link.toUtf8() + " -root"), 1) << prefs.toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), installed + QStringLiteral("/Contents/MacOS/Name"));
    EXPECT_TRUE(prefs.contains("\nmode:\t\tone\n"));
}

TEST_F(InstallerWorkerTest, UntickedBoxesDoNothingButEnd) {
    AddModule(SampleModule());
    AddRealFileCopy();
    AddResource(QStringLiteral("readme.rtf"), "{\\rtf1 Read me\\par}");
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    Child<QCheckBox>("idChkSetSaver")->setChecked(false);
    Child<QCheckBox>("idChkViewReadme")->setChecked(false);
    ExpectQuitDoesNothingElse();
}

// All users: the right is asked for with pkexec, for the system shell with
// the privileged script; only a granted right and a tool with the built-in
// SHA-256 run the tool, as "FileCopy --owner-root --module SOURCE DESTINATION" with
// the destination in the fixed all-users Library folder ($XDG_DATA_DIRS
// names another one), and its output is echoed to standard output.
TEST_F(InstallerWorkerTest, AllUsersNeedTheAdministratorRightAndTheBuiltTool) {
    struct Case {
        const char* name;
        QByteArray pkexec;
        bool toolMatches;
        bool toolRuns;
    };
    const QByteArray recordArgs = "printf '%s\\0' \"$@\" > \"$(dirname \"$0\")/pkexec-args\"\n";
    const Case cases[] = {
        {"granted", recordArgs + "exec \"$@\"\n", true, true},
        {"granted, another tool", recordArgs + "exec \"$@\"\n", false, false},
        {"refused", recordArgs + "echo 'Not authorized' >&2\nexit 127\n", true, false},
        {"cancelled", recordArgs + "echo 'Request dismissed' >&2\nexit 126\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(SaversOf(AllUsersLibrary())).removeRecursively();
        QFile::remove(Bin() + QStringLiteral("/tool-args"));
        m_terminations = 0;
        AddModule(SampleModule());
        AddScriptTool("printf '%s\\n' \"$@\" > \"" + Bin().toStdString() +
                      "/tool-args\"\nmkdir -p \"$4\"\necho \"copied $3\"\n");
        if (!c.toolMatches) {
            MyBuildSettings::SetValidFCToolSHA256ForTests(std::string(64, 'a').c_str());
        }
        UsePkexec(c.pkexec);
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();
        StdoutCapture capture(Root() + QStringLiteral("/stdout"));
        Install(true);
        const QByteArray echoed = capture.Stop();

        EXPECT_TRUE(Window()->Worker().IsInstallAllUser());
        ExpectTempFoldersGone();
        const QString destination = SaversOf(AllUsersLibrary()) + QStringLiteral("/Name.saver");
        EXPECT_EQ(Window()->InstalledPath(), destination);
        // pkexec was asked to run the shell by absolute path with the fixed
        // script, then the sentence for the prompt, the tool and the module
        // folder in the private temporary folder, the digest, the fixed
        // Library folder, the "Screen Savers" folder's name and the module
        // folder's name.
        const QList<QByteArray> args = ReadFile(Bin() + QStringLiteral("/pkexec-args")).split('\0');
        ASSERT_EQ(args.size(), 11);  // ten arguments and what follows the last NUL
        EXPECT_EQ(args[0], QByteArray("/bin/sh"));
        EXPECT_EQ(args[1], QByteArray("-c"));
        EXPECT_EQ(args[2], QByteArray(MyAllUsersInstall::Script()));
        EXPECT_EQ(
            QString::fromUtf8(args[3]),
            QStringLiteral("install Name.saver for all users into ") + SaversOf(AllUsersLibrary()));
        const QString tool = QString::fromUtf8(args[4]);
        EXPECT_TRUE(tool.startsWith(PrivateTemp() + QLatin1Char('/')));
        EXPECT_TRUE(tool.endsWith(QStringLiteral("/FileCopy")));
        EXPECT_EQ(args[5].size(), 64);
        const QString source = QString::fromUtf8(args[6]);
        EXPECT_TRUE(source.startsWith(PrivateTemp() + QLatin1Char('/')));
        EXPECT_TRUE(source.endsWith(QStringLiteral("/Name.saver")));
        EXPECT_EQ(QString::fromUtf8(args[7]), AllUsersLibrary());
        EXPECT_EQ(args[8], QByteArray("Screen Savers"));
        EXPECT_EQ(args[9], QByteArray("Name.saver"));
        if (c.toolRuns) {
            EXPECT_EQ(Title(), English("titleFinished"));
            EXPECT_EQ(ToolArgs(), (QStringList{QStringLiteral("--owner-root"),
                                               QStringLiteral("--module"), source, destination}));
            EXPECT_EQ(echoed, "copied " + source.toUtf8() + "\n");
            EXPECT_TRUE(QFileInfo(destination).isDir());
            QDir(SaversOf(AllUsersLibrary())).removeRecursively();
        } else {
            ExpectNotFinishedPage();
            EXPECT_TRUE(ToolArgs().isEmpty());
            EXPECT_TRUE(echoed.isEmpty()) << echoed.toStdString();
            ExpectQuitDoesNothingElse();
        }
        ExpectNothingInstalled();
        EXPECT_FALSE(QFileInfo::exists(SaversOf(LocalLibrary())));
    }
}

TEST_F(InstallerWorkerTest, DamagedToolArchiveFailsAfterTheWholeModuleIsUnpacked) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"digest differs",
         [this] {
             QByteArray bytes = ReadFile(Resources() + QStringLiteral("/fc.bin"));
             bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x55);
             ASSERT_TRUE(WriteFile(Resources() + QStringLiteral("/fc.bin"), bytes));
         }},
        {"missing", [this] { QFile::remove(Resources() + QStringLiteral("/fc.bin")); }},
        {"right digest, not an archive",
         [this] {
             const QByteArray junk("not an archive at all");
             ASSERT_TRUE(WriteFile(Resources() + QStringLiteral("/fc.bin"), junk));
             const std::string digest = zvtest::Md5Of(junk.toStdString());
             MyBuildSettings::SetValidFCDigestForTests(
                 reinterpret_cast<const unsigned char*>(digest.data()));
         }},
        {"right digest, no FileCopy entry",
         [this] {
             zvtest::TestArchive other;
             other.Add("Other", "./", "#!/bin/sh\nexit 0\n", 0755);
             WriteArchive(QStringLiteral("fc.bin"), other);
             const std::string digest =
                 zvtest::Md5Of(ReadFile(Resources() + QStringLiteral("/fc.bin")).toStdString());
             MyBuildSettings::SetValidFCDigestForTests(
                 reinterpret_cast<const unsigned char*>(digest.data()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_terminations = 0;
        AddModule(SampleModule());
        AddRecordingTool();
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();  // the bundle check has passed
        c.damage();          // the file changes before the installation starts
        Install(false);
        EXPECT_EQ(Window()->Worker().FilesNum(), 4);
        EXPECT_EQ(Window()->Worker().ExtractedNum(), 4);
        ExpectBarSteps(false);
        ExpectNotFinishedPage();
        ExpectNothingInstalled();
        ExpectTempFoldersGone();
        EXPECT_TRUE(ToolArgs().isEmpty());
        ExpectQuitDoesNothingElse();
    }
}

// base followed by folders of at most 100 bytes, length bytes (ASCII) in all.
QString PathOfLength(const QString& base, qsizetype length) {
    QString path = base;
    while (path.size() < length) {
        qsizetype take = std::min<qsizetype>(length - path.size(), 101);  // "/" and the name
        if (length - path.size() - take == 1) {
            --take;  // leave room for a "/" and a name of one byte at least
        }
        path += QLatin1Char('/') + QString(take - 1, QLatin1Char('d'));
    }
    return path;
}

// One path limit holds for the bundle's files: the platform's. A bundle whose
// Resources folder is 300 bytes long installs, and so does one whose
// saver.bin is near the limit; one past it is refused by the bundle check
// with the reason, from the welcome page.
TEST_F(InstallerWorkerTest, ResourcesPathsUpToThePlatformsLimitInstall) {
    struct Case {
        const char* name;
        qsizetype resourcesLength;
        bool installs;
    };
    const Case cases[] = {
        {"300 bytes", 300, true},
        // Resources/saver.bin one byte short of the limit, and one past it.
        {"saver.bin within the limit", static_cast<qsizetype>(kPathMaxLen) - 11, true},
        {"saver.bin past the limit", static_cast<qsizetype>(kPathMaxLen) - 9, false},
        {"Resources past the limit", static_cast<qsizetype>(kPathMaxLen) + 1, false},
    };
    const QString suffix = QStringLiteral("/Resources");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(SaversOf(UserLibrary())).removeRecursively();
        QFile::remove(Bin() + QStringLiteral("/tool-args"));
        const QString base = Root() + QStringLiteral("/long-") + QString::number(c.resourcesLength);
        ASSERT_LT(base.size() + 2, c.resourcesLength - suffix.size());
        MoveBundleTo(PathOfLength(base, c.resourcesLength - suffix.size()));
        ASSERT_EQ(Resources().toUtf8().size(), c.resourcesLength);
        AddModule(SampleModule());
        AddRecordingTool();
        ASSERT_NE(Load(), nullptr);
        if (c.installs) {
            WalkToChooseUser();
            Install(false);
            EXPECT_TRUE(Window()->Worker().IsInstallNoErr()) << Window()->Worker().FailureReason();
            EXPECT_EQ(Window()->InstalledPath(),
                      SaversOf(UserLibrary()) + QStringLiteral("/Name.saver"));
            continue;
        }
        if (Window()->CurrentMode() == MyInstallerWindow::kModeWelcome) {
            Press1();
        }
        EXPECT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeFinished);
        EXPECT_FALSE(Window()->Worker().IsStarted());
        EXPECT_FALSE(Window()->Worker().IsInstallNoErr());
        EXPECT_NE(Window()->Worker().FailureReason().find("longer than the 1023 bytes"),
                  std::string::npos)
            << Window()->Worker().FailureReason();
        ExpectNothingInstalled();
        EXPECT_TRUE(ToolArgs().isEmpty());
    }
}

// The plan keeps every path it makes to the platform's limit, and says why
// when it cannot.
TEST_F(InstallerWorkerTest, PlanPathsKeepToThePlatformsLimit) {
    AddModule(SampleModule());
    const MyInstallPlan plan = MyInstallPlan::Make();
    ASSERT_TRUE(plan.IsUsable()) << plan.problem;
    EXPECT_EQ(plan.moduleArchive, (Resources() + QStringLiteral("/saver.bin")).toStdString());
    EXPECT_EQ(plan.moduleFolder, "Name.saver");
    EXPECT_EQ(plan.InstalledPath(false),
              (SaversOf(UserLibrary()) + QStringLiteral("/Name.saver")).toStdString());
    EXPECT_EQ(plan.InstalledPath(true),
              (SaversOf(AllUsersLibrary()) + QStringLiteral("/Name.saver")).toStdString());

    struct Case {
        const char* name;
        std::size_t resourcesLength;
        bool usable;
    };
    const Case cases[] = {
        {"saver.bin at the limit", kPathMaxLen - 10, true},
        {"saver.bin past the limit", kPathMaxLen - 9, false},
        {"over the limit itself", kPathMaxLen + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MyInstallPlan other =
            MyInstallPlan::ForResources("/" + std::string(c.resourcesLength - 1, 'r'));
        EXPECT_EQ(other.IsUsable(), c.usable) << other.problem;
        EXPECT_EQ(other.problem.find("longer than") != std::string::npos, !c.usable)
            << other.problem;
    }
    MyInstallPlan deep = plan;
    deep.moduleFolder = std::string(kPathMaxLen - plan.userDestination.size(), 'n');
    EXPECT_EQ(deep.InstalledPath(false), "");
    deep.moduleFolder.pop_back();
    EXPECT_EQ(deep.InstalledPath(false).size(), kPathMaxLen);
}

// A full bar means an installed module: with nothing to unpack, the bar
// never moves.
TEST_F(InstallerWorkerTest, MissingModuleArchiveKeepsTheBarAtZero) {
    AddModule(SampleModule());
    AddRecordingTool();
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    ASSERT_TRUE(QFile::remove(Resources() + QStringLiteral("/saver.bin")));
    Install(false);
    EXPECT_EQ(m_barSamples, std::vector<double>{});
    EXPECT_DOUBLE_EQ(FinalBar(), 0.0);
    EXPECT_EQ(Window()->Worker().FilesNum(), 0);
    EXPECT_EQ(Window()->Worker().ExtractedNum(), 0);
    ExpectNotFinishedPage();
    ExpectTempFoldersGone();
    EXPECT_TRUE(ToolArgs().isEmpty());
}

// An archive without a usable module folder name would have the tool copy
// the temporary folder over the whole "Screen Savers" folder: it fails, and
// nothing there changes.
TEST_F(InstallerWorkerTest, ArchiveWithoutAModuleFolderNameCopiesNothing) {
    struct Case {
        const char* name;
        std::vector<ModuleFile> files;
    };
    const Case cases[] = {
        {"no entries", {}},
        {"entry 0 at ./", {{"loose.txt", "./", "x"}, {"b", "./Name.saver/", "y"}}},
        {"entry 0 at the empty path", {{"loose.txt", "", "x"}}},
        {"entry 0 at dots and slashes", {{"loose.txt", "./.././/", "x"}}},
    };
    const QString other = SaversOf(UserLibrary()) + QStringLiteral("/Other.saver/file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(other, "kept"));
        AddModule(SampleModule());
        AddRecordingTool();
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();
        AddModule(c.files);  // swapped in after the bundle check
        Install(false);
        ExpectNotFinishedPage();
        EXPECT_EQ(Tree(SaversOf(UserLibrary())),
                  (QStringList{QStringLiteral("Other.saver"), QStringLiteral("Other.saver/file")}));
        EXPECT_EQ(ReadFile(other), QByteArray("kept"));
        EXPECT_TRUE(ToolArgs().isEmpty());
        ExpectTempFoldersGone();
    }
}

TEST_F(InstallerWorkerTest, ModuleFolderNameComesFromTheFirstEntry) {
    struct Case {
        const char* outputPath;
        const char* folder;
        const char* module;
    };
    const Case cases[] = {
        {"./Name.saver/Contents/", "Name.saver", "Name"},
        {"./A.B.saver/", "A.B.saver", "A.B"},
        {"Plain/x/", "Plain", "Plain"},
        {"/abs.saver/", "abs.saver", "abs"},
        {"./.hidden.saver/", ".hidden.saver", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputPath);
        QFile::remove(Bin() + QStringLiteral("/tool-args"));
        AddModule({{"file", c.outputPath, "data"}, {"Extra.txt", "./", "extra"}});
        AddRecordingTool();
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();
        Install(false);
        ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
        const QString folder = QString::fromLatin1(c.folder);
        const QString installed = SaversOf(UserLibrary()) + QLatin1Char('/') + folder;
        EXPECT_EQ(Window()->ModuleName(), QString::fromLatin1(c.module));
        EXPECT_EQ(Window()->InstalledPath(), installed);
        const QStringList args = ToolArgs();
        ASSERT_EQ(args.size(), 2);
        EXPECT_TRUE(args[0].startsWith(PrivateTemp() + QLatin1Char('/')));
        EXPECT_TRUE(args[0].endsWith(QLatin1Char('/') + folder));
        EXPECT_EQ(args[1], installed);
    }
}

// Only a tool that ran and reported success finishes the installation; the
// tool replaces nothing unless its copy is complete.
TEST_F(InstallerWorkerTest, OnlyASuccessfulToolRunFinishes) {
    struct Case {
        const char* name;
        std::string tool;
        bool finished;
    };
    const Case cases[] = {
        {"tool succeeds", "#!/bin/sh\nexit 0\n", true},
        {"tool fails", "#!/bin/sh\nexit 1\n", false},
        {"tool exits 127", "#!/bin/sh\nexit 127\n", false},
        {"tool killed", "#!/bin/sh\nkill -TERM $$\n", false},
        {"not a program",
         std::string("\x7f"
                     "ELF garbage",
                     12),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddModule(SampleModule());
        AddToolArchive(c.tool);
        ASSERT_NE(Load(), nullptr);
        WalkToChooseUser();
        Install(false);
        EXPECT_EQ(Window()->Worker().IsInstallNoErr(), c.finished);
        EXPECT_EQ(Title(), English(c.finished ? "titleFinished" : "titleNoFinished"));
        ExpectTempFoldersGone();
    }
}

TEST_F(InstallerWorkerTest, GrantedRightWithAFailingToolDoesNotFinishButEchoes) {
    AddModule(SampleModule());
    AddScriptTool("echo 'cannot copy'\nexit 1\n");
    UsePkexec("exec \"$@\"\n");
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    StdoutCapture capture(Root() + QStringLiteral("/stdout"));
    Install(true);
    EXPECT_EQ(capture.Stop(), QByteArray("cannot copy\n"));
    ExpectNotFinishedPage();
}

// A module entry that cannot be unpacked leaves an incomplete module, which
// is not installed; empty files are part of the module like any other.
TEST_F(InstallerWorkerTest, IncompleteModuleIsNotInstalledAndEmptyFilesAre) {
    AddModule(SampleModule());
    AddRealFileCopy();
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    {  // the module archive is damaged after the bundle check
        zvtest::TestArchive archive;
        for (const ModuleFile& file : SampleModule()) {
            archive.Add(file.name, file.outputPath, file.bytes);
        }
        archive.streams[1][0] = static_cast<char>(archive.streams[1][0] ^ 0x01);
        WriteArchive(QStringLiteral("saver.bin"), archive);
    }
    Install(false);
    EXPECT_EQ(Window()->Worker().FilesNum(), 4);
    EXPECT_EQ(Window()->Worker().ExtractedNum(), 4);
    ExpectBarSteps(false);
    ExpectNotFinishedPage();
    ExpectNothingInstalled();
    ExpectTempFoldersGone();

    std::vector<ModuleFile> withEmpty = SampleModule();
    withEmpty.push_back({"empty", "./Name.saver/Contents/", ""});
    AddModule(withEmpty);
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    Install(false);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    const QString empty = SaversOf(UserLibrary()) + QStringLiteral("/Name.saver/Contents/empty");
    EXPECT_TRUE(QFileInfo(empty).isFile());
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

}  // namespace

// The bar moves with the bytes: unpacking is its first half, the copy into
// place (as the tool reports it) its second. Sampled whenever the bar moves,
// it never goes back, says what is happening under it, and reaches 100 only
// once the installation is done.
TEST_F(InstallerWorkerTest, ProgressFollowsTheBytesThroughTheCopyAndFillsOnlyAtTheEnd) {
    std::vector<ModuleFile> files = SampleModule();
    files.push_back({"big.bin", "./Name.saver/Contents/Resources/", RandomBytes(2000000, 3)});
    for (int i = 0; i < 50; ++i) {
        files.push_back({"small" + std::to_string(i), "./Name.saver/Contents/Resources/Small/",
                         RandomBytes(1000, static_cast<unsigned>(i))});
    }
    AddModule(files);
    std::uint64_t total = 0;
    for (const ModuleFile& f : files) {
        total += f.bytes.size();
    }
    // A tool that reports a third of the bytes, then all of them, each
    // report standing until the bar has shown it, then copies.
    ScriptGate shown(Bin() + QStringLiteral("/shown"));
    ASSERT_TRUE(shown.IsValid());
    AddScriptTool("echo \"FileCopy: progress " + std::to_string(total / 3) + "\"\n" +
                  shown.ShellWait().toStdString() + "echo \"FileCopy: progress " +
                  std::to_string(total) + "\"\n" + shown.ShellWait().toStdString() +
                  "mkdir -p \"$(dirname \"$2\")\"\ncp -a \"$1\" \"$2\"\n");
    ASSERT_NE(Load(), nullptr);
    WalkToChooseUser();
    auto* bar = Child<QProgressBar>("idProgressIndicator");
    ASSERT_NE(bar, nullptr);
    const double aThirdCopied = 100.0 * (1.0 + 1.0 / 3) / 2;
    std::vector<std::pair<double, QString>> seen;
    int releases = 0;
    const QMetaObject::Connection watch =
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            auto* status = Window()->findChild<QLabel*>(QStringLiteral("idTextStatus"));
            const double percent = 100.0 * value / bar->maximum();
            seen.emplace_back(percent, status != nullptr ? status->text() : QString());
            // The tool goes on once the bar shows its report: a third of
            // the copy, then all of it (just below a full bar).
            if ((releases == 0 && std::abs(percent - aThirdCopied) < 1.0) ||
                (releases == 1 && percent > 99.0 && percent < 100.0)) {
                ++releases;
                EXPECT_TRUE(shown.Release());
            }
        });
    Install(false);
    QObject::disconnect(watch);
    ASSERT_TRUE(Window()->Worker().IsInstallNoErr());
    EXPECT_EQ(releases, 2) << "the bar did not show each of the tool's reports";

    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back().first, 100.0);
    std::vector<QString> statuses;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
        if (i + 1 < seen.size()) {
            EXPECT_LT(seen[i].first, 100.0);
        }
        if (statuses.empty() || statuses.back() != seen[i].second) {
            statuses.push_back(seen[i].second);
        }
    }
    // While the tool copies, the bar stands in its second half, at the marks
    // the tool reported: a third of the copy (about two thirds of the bar)
    // stands long enough to be seen.
    const QString copyingName = QStringLiteral("Copying Name.saver\u2026");
    bool sawAThirdCopied = false;
    for (const auto& [value, status] : seen) {
        if (status == copyingName) {
            EXPECT_GE(value, 50.0);
            sawAThirdCopied = sawAThirdCopied || std::abs(value - aThirdCopied) < 1.0;
        }
    }
    EXPECT_TRUE(sawAThirdCopied);
    // Unpacking, when it lasts long enough to be seen, comes before the copy,
    // the full bar says the installation is done, and nothing else is said.
    const QString unpacking = QStringLiteral("Unpacking\u2026");
    const QString copyingText = QStringLiteral("Copying Name.saver\u2026");
    const QString done = QStringLiteral("Done");
    EXPECT_EQ(seen.back().second, done);
    statuses.erase(std::remove(statuses.begin(), statuses.end(), QString()), statuses.end());
    EXPECT_TRUE(statuses == (std::vector<QString>{copyingText, done}) ||
                statuses == (std::vector<QString>{unpacking, copyingText, done}))
        << QStringList(statuses.begin(), statuses.end()).join(QLatin1Char('|')).toStdString();
}
