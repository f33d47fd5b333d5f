// The program as a process: options, exit statuses, the unattended
// installation on a machine without a display, the uninstallation and its
// refusals, stops by SIGTERM, and the log of each run.
#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "InstallerFixture.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyModuleLocation.h"
#include "installer/engine/MyRunLog.h"
#include "platform/qt/ZvPreferenceStore.h"

namespace {

// Holds what Run gathered from one finished process. The status stays at -1 when the process timed
// out or did not end normally, so any check on the status then fails as well.
struct RunResult {
    int status = -1;
    QString out;
    QString err;
};

// Runs the built installer as a separate process from a bundle the fixture lays out, in an
// environment with no display and with state files kept under the fixture's root. Each test starts
// with the versioned sample module added to the bundle.
class InstallerCommandLineTest : public InstallerFixture {
  public:
    using InstallerFixture::Root;
    // The per-user Screen Savers folder under the fixture's user Library. Installed is the module
    // folder that the program is expected to create or remove there.
    QString Savers() const { return UserLibrary() + QStringLiteral("/Screen Savers"); }
    QString Installed() const { return Savers() + QStringLiteral("/Name.saver"); }

  protected:
    // Order matters: the fixture's SetUp lays out the bundle first, then fc.bin and the program
    // are copied into it, and the module is added last. Without ZV_FC_BIN_PATH every test of this
    // fixture is skipped with that reason.
    void SetUp() override {
        InstallerFixture::SetUp();
#ifndef ZV_FC_BIN_PATH
        GTEST_SKIP() << "no fc.bin in this build (the demo bundle is not configured)";
#else
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ZV_FC_BIN_PATH), Resources() + QStringLiteral("/fc.bin")));
#endif
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZV_INSTALLER_PATH), Program()));
        // Gives the program's copy exactly owner read and execute, whatever modes the built file
        // had.
        ASSERT_TRUE(
            QFile::setPermissions(Program(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The default module carries version 1.2.3, which the --version case of
        // HelpVersionAndWrongUsage looks for.
        AddModule(VersionedModule());
    }
    QString Program() const {
        return Bundle() + QStringLiteral("/installer");
    }
    QString LogFolder() const {
        // Equals the XDG_STATE_HOME that Environment sets, plus a zorvane folder, so each run's
        // log lands here and not in the real home.
        return Root() + QStringLiteral("/state/zorvane");
    }
    static std::vector<ModuleFile> VersionedModule() {
        // Replaces only the first entry's bytes, with a property list that names the executable
        // MacOS/Name and has a Version key. The other entries stay as they are, including the
        // executable at index 1 that later tests compare against or change.
        std::vector<ModuleFile> files = SampleModule();
        files[0].bytes =
            "<plist><dict><key>Name</key><string>Name</string>"
            "<key>Executable</key><string>MacOS/Name</string>"
            "<key>Version</key><string>1.2.3</string></dict></plist>\n";
        return files;
    }
    // A module of many entries, so that its unpacking takes a while.
    void AddBigModule(int entries) {
        std::vector<ModuleFile> files = VersionedModule();
        // Each extra entry is 3000 bytes of one letter, cycling through a to z, and is placed
        // under Contents/Resources. For 3000 entries, SigtermStopsAtSeveralPoints expects 3006
        // entries in the installed tree.
        for (int i = 0; i < entries; ++i) {
            files.push_back({"f" + std::to_string(i), "./Name.saver/Contents/Resources/",
                             std::string(3000, static_cast<char>('a' + i % 26))});
        }
        AddModule(files);
    }

    // No display at all: no DISPLAY, no WAYLAND_DISPLAY, no Qt platform.
    QProcessEnvironment Environment() const {
        // Starts from this process's environment, then removes every display variable.
        // XDG_STATE_HOME is pointed under the fixture root so that run logs go to LogFolder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Root() + QStringLiteral("/state"));
        return env;
    }
    void Start(QProcess& process, const QStringList& args, const QProcessEnvironment& extra = {}) {
        // Seals the bundle before each launch, then lays extra over the no-display environment, so
        // a caller's key replaces the default of the same name. It does not wait for the process,
        // which the signal test relies on.
        SealBundle();
        QProcessEnvironment env = Environment();
        for (const QString& key : extra.keys()) {
            env.insert(key, extra.value(key));
        }
        process.setProcessEnvironment(env);
        process.start(Program(), args);
    }
    RunResult Run(const QStringList& args, const QProcessEnvironment& extra = {}) {
        QProcess process;
        Start(process, args, extra);
        RunResult result;
        // Waits up to 60 seconds. On a timeout or a crash it reports a failure, kills and reaps
        // the process, and returns a result with status -1 and empty output. Both streams are read
        // only after the process has ended, so they are complete.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "the program did not end normally";
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.status = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    QStringList Logs() const {
        // Sorted by name. With names that begin with the run's date and time, as in the MyRunLog
        // test, the last name is the newest run.
        QStringList names = QDir(LogFolder()).entryList(QDir::Files, QDir::Name);
        return names;
    }
    QString NewestLog() const {
        const QStringList names = Logs();
        // Empty when no log exists, so a contains check on it fails instead of reading a missing
        // file.
        return names.isEmpty()
                   ? QString()
                   : QString::fromUtf8(ReadFile(LogFolder() + QLatin1Char('/') + names.back()));
    }
    // Every run that ends, whether it installed, failed or was stopped, must leave the private
    // temporary folder with no entries.
    void ExpectTempEmpty() {
        EXPECT_EQ(Tree(PrivateTemp()), QStringList());
    }
};

// Each case gives an argument list, its expected status and a text to find. That no usage error
// installed anything is checked once, after all the cases.
TEST_F(InstallerCommandLineTest, HelpVersionAndWrongUsage) {
    struct Case {
        QStringList args;
        int status;
        const char* text;  // in standard output (status 0) or error
    };
    // --for accepts the value me here. A missing value, everyone, or --for without --unattended
    // are all usage errors, as are --accept-license on its own and --uninstall combined with an
    // unattended install.
    const Case cases[] = {
        {{"--help"}, kExitInstalled, "Exit status"},
        {{"--version"}, kExitInstalled, "module Name.saver 1.2.3"},
        {{"--frobnicate"}, kExitUsage, "unknown argument"},
        {{"--unattended"}, kExitUsage, "--for"},
        {{"--unattended", "--for", "everyone"}, kExitUsage, "--for"},
        {{"--for", "me"}, kExitUsage, "--for"},
        {{"--accept-license"}, kExitUsage, "--unattended"},
        {{"--unattended", "--for", "me", "--uninstall"}, kExitUsage, "cannot be combined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Texts of cases with status 0 are looked for on standard output and all others on
        // standard error, so the kExitInstalled cases rely on that constant being 0.
        const QString& text = c.status == 0 ? r.out : r.err;
        EXPECT_TRUE(text.contains(QLatin1String(c.text))) << text.toStdString();
    }
    // The first line of --version names the program itself; the module's name and version appear
    // elsewhere in the same output.
    EXPECT_TRUE(Run({"--version"}).out.startsWith(QLatin1String("Zorvane installer ")));
    EXPECT_FALSE(QFileInfo::exists(Installed()));
}

// Without a display the wizard says so and ends with status 2, whatever the
// platform Qt would have tried.
TEST_F(InstallerCommandLineTest, WizardWithoutADisplayEndsWithStatusTwo) {
    // Both an empty argument list and a forced -platform xcb must end with the usage status and
    // point to --unattended.
    for (const QStringList& args : {QStringList{}, QStringList{"-platform", "xcb"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_TRUE(r.err.contains(QLatin1String("--unattended"))) << r.err.toStdString();
    }
    // A display that is named but cannot be reached: Qt finds no usable
    // platform plug-in, which ends the program with status 2 as well.
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X97"))) {
        // If an X server answers on :97, the check below would test nothing, so the test stops
        // here instead of failing.
        GTEST_SKIP() << "an X server answers on :97";
    }
    // Launched like Start does it, but with DISPLAY set to an unreachable :97 after Environment
    // has removed the variable.
    QProcess process;
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    process.setProcessEnvironment(env);
    SealBundle();
    process.start(Program(), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), kExitUsage);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("--unattended"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("reinstalling"))) << err.toStdString();
}

TEST_F(InstallerCommandLineTest, UnattendedInstallForTheCurrentUserWithoutADisplay) {
    // The installed executable's bytes must equal the sample module's entry at index 1, and no
    // Extra.txt may appear beside the module.
    const RunResult r = Run({"--unattended", "--for", "me"});
    ASSERT_EQ(r.status, kExitInstalled) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(Installed())) << r.out.toStdString();
    EXPECT_EQ(ReadFile(Installed() + QStringLiteral("/Contents/MacOS/Name")).toStdString(),
              SampleModule()[1].bytes);
    EXPECT_FALSE(QFileInfo::exists(Savers() + QStringLiteral("/Extra.txt")));
    ExpectTempEmpty();
    // Without --use-now the module is not made the current screen saver.
    EXPECT_FALSE(
        QFileInfo::exists(ZvPreferenceStore(QStringLiteral("com.apple.screensaver")).FilePath()));
}

TEST_F(InstallerCommandLineTest, LicenceMustBeAcceptedAndCanBeShown) {
    // The RTF is reduced to plain text: control words and braces are dropped and each \par ends a
    // line, so the output is "First term.\nSecond\n".
    AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1\\ansi First {\\b term}.\\par Second\\par}");
    const RunResult shown = Run({"--show-license"});
    EXPECT_EQ(shown.status, kExitInstalled);
    EXPECT_EQ(shown.out, QStringLiteral("First term.\nSecond\n"));

    // Once the bundle has a licence, an unattended install needs --accept-license. The refusal is
    // a usage error and installs nothing.
    const RunResult refused = Run({"--unattended", "--for", "me"});
    EXPECT_EQ(refused.status, kExitUsage);
    EXPECT_TRUE(refused.err.contains(QLatin1String("--accept-license")));
    EXPECT_FALSE(QFileInfo::exists(Installed()));

    // --quiet leaves standard output empty. --use-now records the installed folder as modulePath
    // in the com.apple.screensaver preference store.
    const RunResult accepted =
        Run({"--unattended", "--for", "me", "--accept-license", "--quiet", "--use-now"});
    EXPECT_EQ(accepted.status, kExitInstalled) << accepted.err.toStdString();
    EXPECT_EQ(accepted.out, QString());
    EXPECT_TRUE(QFileInfo::exists(Installed() + QStringLiteral("/Contents/Info.plist")));
    EXPECT_EQ(ZvPreferenceStore(QStringLiteral("com.apple.screensaver"))
                  .Value(QStringLiteral("modulePath")),
              Installed());
    ExpectTempEmpty();
}

// A failure: status 1, its reason and the log's path on standard error, the
// temporary folders gone, nothing installed.
TEST_F(InstallerCommandLineTest, FailureGivesItsReasonAndTheLog) {
    // Other bytes in place of fc.bin make the run fail. The reason names fc.bin, exactly one log
    // is written, and its full path is printed on standard error.
    AddResource(QStringLiteral("fc.bin"), "not the tool that was built");
    const RunResult r = Run({"--unattended", "--for", "me"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(r.err.contains(QLatin1String("fc.bin"))) << r.err.toStdString();
    ASSERT_EQ(Logs().size(), 1);
    EXPECT_TRUE(r.err.contains(LogFolder() + QLatin1Char('/') + Logs().front()));
    EXPECT_FALSE(QFileInfo::exists(Installed()));
    ExpectTempEmpty();
}

// The log: one file per run, mode 0600 in a folder of mode 0700, holding the
// paths used, what was checked and the outcome with its reason.
TEST_F(InstallerCommandLineTest, LogOfARun) {
    ASSERT_EQ(Run({"--unattended", "--for", "me"}).status, kExitInstalled);
    ASSERT_EQ(Logs().size(), 1);
    struct stat info {};
    ASSERT_EQ(::stat((LogFolder() + QLatin1Char('/') + Logs().front()).toUtf8().constData(), &info),
              0);
    // Masking with 07777 compares only the permission bits, including setuid, setgid and sticky,
    // and ignores the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(LogFolder().toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const QString log = NewestLog();
    // The log must name the arguments, the passed requirement check, the archive saver.bin under
    // Resources, the destination, the temporary folder, the fc.bin check, the copy tool's output
    // and result, and exit status 0.
    for (const QString& part :
         {QStringLiteral("--unattended"), QStringLiteral("requirement check: passed"),
          Resources() + QStringLiteral("/saver.bin"), Installed(),
          QStringLiteral("temporary folder: ") + PrivateTemp(),
          QStringLiteral("fc.bin: digest checked"),
          QStringLiteral("output: FileCopy: copied folder"), QStringLiteral("copy tool: succeeded"),
          QStringLiteral("outcome: exit status 0")}) {
        EXPECT_TRUE(log.contains(part)) << part.toStdString() << "\n" << log.toStdString();
    }
    // A damaged saver.bin makes a second run fail. It adds a second log instead of overwriting the
    // first, and the newest log holds the archive error.
    AddResource(QStringLiteral("saver.bin"), "damaged");
    ASSERT_EQ(Run({"--unattended", "--for", "me"}).status, kExitFailed);
    ASSERT_EQ(Logs().size(), 2);
    EXPECT_TRUE(
        NewestLog().contains(QLatin1String("saver.bin is missing or cannot be read as an archive")))
        << NewestLog().toStdString();
}

// SIGTERM (and SIGINT, SIGHUP) at several points of the unpacking: the run
// ends with status 3, nothing is installed, and the temporary folder is
// empty.
TEST_F(InstallerCommandLineTest, SigtermStopsAtSeveralPoints) {
    // 3000 extra entries make the unpacking slow enough to be caught at several thresholds.
    // Removing the module before each case and checking the temporary folder after it keep the
    // cases independent.
    AddBigModule(3000);
    struct Case {
        int signal;
        int threshold;  // files unpacked before the signal
    };
    int stopped = 0;
    for (const Case& c : {Case{SIGTERM, 1}, Case{SIGTERM, 500}, Case{SIGTERM, 2000},
                          Case{SIGINT, 300}, Case{SIGHUP, 300}}) {
        SCOPED_TRACE(std::to_string(c.signal) + " after " + std::to_string(c.threshold));
        const int threshold = c.threshold;
        // An earlier case may have ended installed: each case starts without
        // the module, so that a stopped run is seen to install nothing.
        QDir(Installed()).removeRecursively();
        QProcess process;
        Start(process, {"--unattended", "--for", "me", "--quiet"});
        ASSERT_TRUE(process.waitForStarted());
        // Wait until that many files are unpacked in the temporary folder.
        QElapsedTimer clock;
        clock.start();
        // The threshold is compared with the size of Tree(PrivateTemp()), so a threshold of 1
        // signals as soon as anything appears and 2000 signals late. The loop also stops after 30
        // seconds, or once the program has ended on its own.
        while (Tree(PrivateTemp()).size() < threshold && clock.elapsed() < 30000 &&
               process.state() == QProcess::Running) {
            QThread::msleep(2);
        }
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Only two outcomes pass: the whole module with all 3006 entries and status
        // kExitInstalled, or no module at all with kExitCancelled. A partial install fails one of
        // the two branches.
        if (process.exitCode() == kExitInstalled) {
            // The signal came after the copy had begun: the module is whole.
            EXPECT_EQ(Tree(Installed()).size(), 3006);
        } else {
            EXPECT_EQ(process.exitCode(), kExitCancelled) << err.toStdString();
            ++stopped;
            EXPECT_TRUE(err.contains(QLatin1String("stopped"))) << err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(Installed()));
        }
        ExpectTempEmpty();
    }
    // The unpacking takes long enough for most signals to stop it.
    EXPECT_GE(stopped, 3);
}

// --use-now that cannot make the module the screen saver: installed all the
// same, exit status 4, and standard error says why.
TEST_F(InstallerCommandLineTest, UseNowSaysWhyTheModuleIsNotTheScreenSaver) {
    // The MATE case only makes sense where mate-screensaver can be found, so it is skipped
    // otherwise instead of failing.
    const bool mateInstalled =
        !QStandardPaths::findExecutable(QStringLiteral("mate-screensaver")).isEmpty();
    struct Case {
        const char* name;
        std::function<void(std::vector<ModuleFile>&)> change;
        std::vector<std::pair<const char*, const char*>> env;
        const char* why;
        bool skip;
    };
    // Each case either changes the module's files or sets desktop variables. Every case must still
    // install the module, yet end with kExitNotMadeCurrent and the given reason on standard error.
    const Case cases[] = {
        {"no executable named",
         [](std::vector<ModuleFile>& files) {
             // A property list that has no Executable key.
             files[0].bytes = "<plist><dict><key>Name</key><string>Name</string></dict></plist>\n";
         },
         {},
         "names no executable",
         false},
        {"no execute bit",
         [](std::vector<ModuleFile>& files) { files[1].mode = 0644; },
         {},
         "is not an executable",
         false},
        {"a desktop without a host",
         nullptr,
         {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"XDG_SESSION_TYPE", "wayland"}},
         "no screen saver that runs modules",
         false},
        {"mate-screensaver for the current user",
         nullptr,
         {{"XDG_CURRENT_DESKTOP", "MATE"}, {"XDG_SESSION_TYPE", "x11"}},
         "mate-screensaver cannot run Name installed this way",
         !mateInstalled},
    };
    // Each case installs afresh and ends with --uninstall, so the next case starts without the
    // module. GSETTINGS_BACKEND=keyfile and XDG_CONFIG_HOME keep any settings write under the
    // fixture root, which the glib-2.0 check relies on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skip) {
            continue;
        }
        std::vector<ModuleFile> files = VersionedModule();
        if (c.change) {
            c.change(files);
        }
        AddModule(files);
        QProcessEnvironment env;
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Root() + QStringLiteral("/config"));
        for (const auto& [key, value] : c.env) {
            env.insert(QLatin1String(key), QLatin1String(value));
        }
        const RunResult r = Run({"--unattended", "--for", "me", "--use-now"}, env);
        EXPECT_EQ(r.status, kExitNotMadeCurrent) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.why))) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Installed() + QStringLiteral("/Contents/Info.plist")));
        // No host's settings changed: no ~/.xscreensaver, no MATE settings.
        EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("/.xscreensaver")));
        EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/config/glib-2.0")));
        ASSERT_EQ(Run({"--uninstall"}, env).status, kExitInstalled);
    }
}

TEST_F(InstallerCommandLineTest, UninstallRemovesTheInstalledModule) {
    // The user's XScreenSaver list, with a module of their own.
    const QString prefs = Home() + QStringLiteral("/.xscreensaver");
    // A hand-written file in XScreenSaver's layout: tab-separated keys, random mode, selected
    // index 0, and a programs list continued with backslashes that holds one entry, "mine -root".
    ASSERT_TRUE(WriteFile(prefs,
                          "mode:\t\trandom\nselected:\t0\nprograms:\t\t\t\t\t\\\n"
                          "\t\t\t\tmine -root\t\t\t\t\t\\n\\\n\n"));
    // --use-now adds an entry that runs a link and switches the mode to one. Uninstalling must
    // undo both and bring back random mode with index 0 selected.
    ASSERT_EQ(Run({"--unattended", "--for", "me", "--use-now"}).status, kExitInstalled);
    ASSERT_TRUE(QFile::exists(Installed() + QStringLiteral("/Contents/Info.plist")));
    const QByteArray executable = (Installed() + QStringLiteral("/Contents/MacOS/Name")).toUtf8();
    // XScreenSaver's entry runs a link without blanks to the executable.
    const QString link = UserLibrary() + QStringLiteral("/zorvane/savers/zorvane-name");
    ASSERT_TRUE(ReadFile(prefs).contains(link.toUtf8())) << ReadFile(prefs).toStdString();
    // The link must point straight at the installed executable's path.
    ASSERT_EQ(QFileInfo(link).symLinkTarget().toUtf8(), executable);
    ASSERT_TRUE(ReadFile(prefs).contains("mode:\t\tone")) << ReadFile(prefs).toStdString();
    const RunResult r = Run({"--uninstall"});
    EXPECT_EQ(r.status, kExitInstalled) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Installed()));
    EXPECT_EQ(Tree(Savers()), QStringList());  // no hidden leftovers
    EXPECT_EQ(ZvPreferenceStore(QStringLiteral("com.apple.screensaver"))
                  .Value(QStringLiteral("modulePath")),
              QString());
    // XScreenSaver no longer runs the removed module; the user's own stays,
    // and the list is shown at random again.
    const QByteArray after = ReadFile(prefs);
    EXPECT_FALSE(after.contains(link.toUtf8())) << after.toStdString();
    EXPECT_FALSE(QFileInfo::exists(link)) << "the link goes with the entry";
    EXPECT_TRUE(after.contains("mine -root")) << after.toStdString();
    EXPECT_TRUE(after.contains("mode:\t\trandom")) << after.toStdString();
    // The user's earlier choice is back: their own module, selected.
    EXPECT_TRUE(after.contains("selected:\t0")) << after.toStdString();
    // Once more: nothing is installed now.
    EXPECT_EQ(Run({"--uninstall", "--for", "me"}).status, kExitFailed);
}

// Only a module folder of this bundle's name is ever removed.
TEST_F(InstallerCommandLineTest, UninstallRefusesAnythingButAModuleFolder) {
    // Each case puts something at the module's place that is not a module folder. Uninstalling
    // must fail with the given reason and leave the Screen Savers tree exactly as it was.
    struct Case {
        const char* name;
        std::function<void(InstallerCommandLineTest&)> make;
        const char* why;
    };
    const Case cases[] = {
        {"nothing installed", [](InstallerCommandLineTest&) {}, "nothing is installed"},
        {"a folder without the module layout",
         [](InstallerCommandLineTest& t) {
             ASSERT_TRUE(QDir().mkpath(t.Installed() + QStringLiteral("/Contents")));
             ASSERT_TRUE(WriteFile(t.Installed() + QStringLiteral("/Contents/keep"), "mine"));
         },
         "without a module"},
        {"a plain file",
         [](InstallerCommandLineTest& t) {
             ASSERT_TRUE(WriteFile(t.Installed(), "a file of that name"));
         },
         "not a folder"},
        {"a link in its place",
         [](InstallerCommandLineTest& t) {
             // The link's target looks like a real module, with an Info.plist. That file must
             // still exist after all the cases, which shows the link was not followed.
             const QString target = t.Root() + QStringLiteral("/elsewhere/Name.saver/Contents");
             ASSERT_TRUE(QDir().mkpath(target));
             ASSERT_TRUE(WriteFile(target + QStringLiteral("/Info.plist"), "<plist/>"));
             ASSERT_TRUE(
                 QFile::link(t.Root() + QStringLiteral("/elsewhere/Name.saver"), t.Installed()));
         },
         "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Savers and the elsewhere folder are cleared before each case, so nothing left by an
        // earlier case changes the outcome.
        QDir(Savers()).removeRecursively();
        QDir(Root() + QStringLiteral("/elsewhere")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Savers()));
        c.make(*this);
        const QStringList before = Tree(Savers());
        const RunResult r = Run({"--uninstall", "--for", "me"});
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.why))) << r.err.toStdString();
        EXPECT_EQ(Tree(Savers()), before);
    }
    EXPECT_TRUE(
        QFileInfo::exists(Root() + QStringLiteral("/elsewhere/Name.saver/Contents/Info.plist")));
}

// Only the ten newest run logs are kept; other files are left alone.
TEST(MyRunLog, KeepsTheTenNewestRuns) {
    // Twelve old logs, dated days 10 to 21, plus the new one make thirteen. Keeping kKeep of them
    // leaves day 13 first, so the three oldest, days 10 to 12, are removed, and the current run's
    // log sorts last.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/zorvane");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int day = 10; day < 22; ++day) {
        ASSERT_TRUE(
            WriteFile(folder + QStringLiteral("/run-200001%1-000000-1.log").arg(day), "old"));
    }
    // notes.txt does not match run-*.log, so it must survive the pruning.
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/notes.txt"), "mine"));
    ASSERT_TRUE(MyRunLog::Open(folder.toStdString()));
    const QString current = QString::fromStdString(MyRunLog::Path());
    MyRunLog::Write("a line");
    MyRunLog::Close();
    const QStringList runs =
        QDir(folder).entryList({QStringLiteral("run-*.log")}, QDir::Files, QDir::Name);
    ASSERT_EQ(runs.size(), MyRunLog::kKeep);
    EXPECT_EQ(runs.front(), QStringLiteral("run-20000113-000000-1.log"));
    EXPECT_EQ(folder + QLatin1Char('/') + runs.back(), current);
    EXPECT_TRUE(ReadFile(current).endsWith(" a line\n"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
    // After Close, writes go nowhere, not even into the file that was just closed.
    MyRunLog::Write("after closing: nowhere");
    EXPECT_FALSE(ReadFile(current).contains("nowhere"));
}

}  // namespace

namespace {

// The version of a module's property list: "Version" first, then the two
// bundle keys; only keys of the top dictionary count.
TEST(MyModuleLocation, VersionOfAPropertyList) {
    // The expected values show that the version string is trimmed, and that an empty result means
    // no version. A non-string Version value or text that is not XML gives an empty result.
    struct Case {
        const char* name;
        const char* plist;
        const char* version;
    };
    const Case cases[] = {
        {"Version", "<plist><dict><key>Version</key><string> 1.2.0 </string></dict></plist>",
         "1.2.0"},
        {"Version wins",
         "<plist><dict><key>CFBundleVersion</key><string>7</string>"
         "<key>Version</key><string>2.0</string></dict></plist>",
         "2.0"},
        {"short version before bundle version",
         "<plist><dict><key>CFBundleVersion</key><string>7</string>"
         "<key>CFBundleShortVersionString</key><string>1.5</string></dict></plist>",
         "1.5"},
        {"nested dictionary does not count",
         "<plist><dict><key>Other</key><dict><key>Version</key><string>9</string></dict>"
         "</dict></plist>",
         ""},
        {"a key without a string value",
         "<plist><dict><key>Version</key><integer>3</integer>"
         "<key>Name</key><string>x</string></dict></plist>",
         ""},
        {"not XML", "Version = 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MyModuleLocation::VersionOfPlist(c.plist), c.version);
    }
}

}  // namespace

// The licence in the user's language where the bundle has one; the common one
// for any other language.
TEST_F(InstallerCommandLineTest, LicenceIsShownInTheUsersLanguage) {
    AddResource(QStringLiteral("EULA.rtf"), "{\\rtf1\\ansi Common terms\\par}");
    AddResource(QStringLiteral("EULA_ja.rtf"), "{\\rtf1\\ansi Japanese terms\\par}");
    struct Case {
        const char* locale;
        const char* expected;
    };
    for (const Case& c : {Case{"ja_JP.UTF-8", "Japanese terms\n"}, Case{"ja", "Japanese terms\n"},
                          Case{"en_US.UTF-8", "Common terms\n"}, Case{"C", "Common terms\n"}}) {
        // Run starts from this process's environment, so LC_ALL reaches the child. ja_JP.UTF-8 and
        // plain ja both pick EULA_ja.rtf, while en_US.UTF-8 and C fall back to EULA.rtf.
        ScopedEnv all("LC_ALL", QString::fromLatin1(c.locale));
        const RunResult shown = Run({"--show-license"});
        EXPECT_EQ(shown.status, kExitInstalled) << c.locale;
        EXPECT_EQ(shown.out, QString::fromUtf8(c.expected)) << c.locale;
    }
}
