#include "InstallerFixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <map>

#include "bundlefiles/BundleManifest.h"
#include "installer/engine/MyBuildSettings.h"
#include "installer/wizard/MyUiLoader.h"
#include "platform/places.h"
#include "platform/qt/ZvApplication.h"
#include "platform/qt/ZvToolLauncher.h"

namespace {

// Both paths come from build-time macros: SetUp copies installer.ui and the string tables from the
// first, and AddRealFileCopy reads the real copy tool from the second.
const QString kBuildResources = QStringLiteral(ZV_INSTALLER_RESOURCES_DIR);
const QString kFileCopy = QStringLiteral(ZV_FILECOPY_PATH);

std::string Md5Of(const QByteArray& bytes) {
    return zvtest::Md5Of(bytes.toStdString());
}

}  // namespace

// Unknown keys give an empty QString, not the key itself.
QString English(const char* key) {
    static const std::map<std::string, const char*> texts = {
        {"titleWelcome", "Welcome"},
        {"titleAgreement", "Licence Agreement"},
        {"titleChooseUser", "Who Will Use the Screen Saver?"},
        {"titleProgress", "Installing…"},
        {"titleFinished", "The Installation Is Complete"},
        {"titleNoFinished", "The Installation Failed"},
        {"reasonDamagedFile",
         "The installer's own file %1 is missing or damaged. Download the installer again."},
        {"reasonRightRefused", "The administrator right was refused."},
        {"reasonRightCancelled", "The administrator password prompt was cancelled."},
        {"reasonRightUnavailable", "The administrator right could not be asked for (%1)."},
        {"reasonRightHint", "Installing for the current user needs no administrator right."},
        {"reasonCopyFailed", "The module could not be copied: %1"},
        {"reasonNoSpace",
         "There is not enough free space in %1. Free some space, then run this installer "
         "again."},
        {"titleNoFlash", "Something This Screen Saver Needs Is Missing"},
        {"textNoFlash",
         "This screen saver needs software that is not installed on this computer. Install it, "
         "then run this installer again."},
        {"textNoFlashBanner", "Click the picture below to find out how to get it."},
        {"goNext", "&Continue"},
        {"agree", "&Agree"},
        {"notAgree", "&Disagree"},
        {"abort", "C&ancel"},
        {"finished", "&Done"},
        {"quit", "&Quit"},
        {"textCurrUser", "Install for &me only"},
        {"textAllUsers",
         "Install for a&ll users of this computer (needs an administrator password)"},
        {"textSetSaver", "Use it as my &screen saver now"},
        {"textShowReadme", "Show the &Read Me"},
    };
    const auto found = texts.find(key);
    return found != texts.end() ? QString::fromUtf8(found->second) : QString();
}

// The manifest covers only what the bundle holds at this call, so files added afterwards are not
// in it.
void InstallerFixture::SealBundle() {
    std::string manifest;
    const zvbundle::BundleResult made =
        zvbundle::BundleManifest::Make(Bundle().toStdString(), &manifest);
    ASSERT_TRUE(made.Ok()) << made.reason;
    ASSERT_TRUE(
        zvtest::WriteFile(Bundle().toStdString() + "/" + zvbundle::kManifestPath, manifest));
}

void InstallerFixture::SetUp() {
    ASSERT_TRUE(m_root.isValid());
    for (const QString& dir :
         {Resources(), UserLibrary(), LocalLibrary(), AllUsersLibrary(), SystemLibrary(),
          ConfigHome(), Root() + QStringLiteral("/tmp"), Root() + QStringLiteral("/home"), Bin()}) {
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    // QFile::copy does not overwrite, so this only succeeds in a fresh Resources folder, as SetUp
    // provides.
    for (const char* name : {"installer.ui", "Localizable_en.qm", "Localizable_ja.qm"}) {
        ASSERT_TRUE(QFile::copy(kBuildResources + QLatin1Char('/') + QLatin1String(name),
                                Resources() + QLatin1Char('/') + QLatin1String(name)))
            << name;
    }
    // Each ScopedEnv lives in m_env until TearDown resets it, so the variables keep these values
    // for the whole test. Slots 0 to 8 fill all nine places of the array.
    m_env[0] = std::make_unique<ScopedEnv>("XDG_DATA_HOME", UserLibrary());
    m_env[1] = std::make_unique<ScopedEnv>("XDG_DATA_DIRS",
                                           LocalLibrary() + QLatin1Char(':') + SystemLibrary());
    m_env[2] = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", ConfigHome());
    m_env[3] = std::make_unique<ScopedEnv>("TMPDIR", Root() + QStringLiteral("/tmp"));
    m_env[4] = std::make_unique<ScopedEnv>("HOME", Root() + QStringLiteral("/home"));
    m_env[5] = std::make_unique<ScopedEnv>("PATH",
                                           Bin() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    m_env[6] = std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP");
    m_env[7] = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", Home() + QStringLiteral("/.cache"));
    m_env[8] = std::make_unique<ScopedEnv>("XDG_SESSION_TYPE");
    // The session's screen-saver host is XScreenSaver, installed (a stand-in
    // daemon first on PATH) on a desktop that names none.
    ASSERT_TRUE(WriteScript(Bin() + QStringLiteral("/xscreensaver"), "exit 0\n"));
    // Each URL the installer opens is appended as one line to OpenedLog(), which tests can read
    // back.
    ASSERT_TRUE(WriteScript(Bin() + QStringLiteral("/xdg-open"),
                            "printf '%s\\n' \"$1\" >> \"" + OpenedLog().toUtf8() + "\"\n"));

    // This makes Bundle() the running bundle; MoveBundleTo repeats the call for a new location and
    // TearDown clears it.
    BundleSetMainBundlePath(Bundle().toUtf8().constData());
    MyBuildSettings::SetAllUsersLibraryFolder(AllUsersLibrary().toUtf8().constData());
    // This only holds because TMPDIR was pointed below Root() above; otherwise the
    // Tree(PrivateTemp()) checks in tests would look at a real temporary folder.
    ASSERT_TRUE(PrivateTemp().startsWith(Root() + QStringLiteral("/tmp/")));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The handler captures this; TearDown removes it before the fixture goes away, and tests read
    // m_terminations to see whether and how often the program was told to end.
    ZvApplication::SetTerminateHandler([this] { ++m_terminations; });
    // Without a pkexec stand-in, the privileged launch must not reach a real
    // pkexec (nor run the tool as root).
    UsePkexec("echo 'no right in tests' >&2\nexit 127\n");
}

void InstallerFixture::TearDown() {
    // This must come first: the worker may still use the bundle path, the build-setting overrides
    // and the environment that the following lines reset.
    m_window.reset();  // waits for a worker that is still running
    ZvApplication::SetTerminateHandler(nullptr);
    ZvToolLauncher::SetPkexecPathForTests(std::string());
    MyBuildSettings::SetValidFCDigestForTests(nullptr);
    MyBuildSettings::SetValidFCToolSHA256ForTests(nullptr);
    MyBuildSettings::SetAllUsersLibraryFolder(nullptr);
    BundleSetMainBundlePath(nullptr);
    QLocale::setDefault(QLocale::system());
    // Resetting each ScopedEnv restores that variable as it was before SetUp.
    for (auto& env : m_env) {
        env.reset();
    }
}

QString InstallerFixture::PrivateTemp() const {
    // On any lookup failure the result is an empty QString.
    char path[1024];
    if (FSFindFolderPath(kUserDomain, kTemporaryFolderType, path, sizeof(path)) != kNoErr) {
        return QString();
    }
    return QString::fromUtf8(path);
}

// The parent folder is created first because the rename needs it. Setting m_bundle makes Bundle()
// and Resources() follow the move.
void InstallerFixture::MoveBundleTo(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(QDir().rename(Bundle(), path)) << path.toStdString();
    m_bundle = path;
    BundleSetMainBundlePath(path.toUtf8().constData());
}

void InstallerFixture::WriteArchive(const QString& name, const zvtest::TestArchive& archive) {
    ASSERT_TRUE(
        zvtest::WriteFile((Resources() + QLatin1Char('/') + name).toStdString(), archive.Build()));
}

void InstallerFixture::AddModule(const std::vector<ModuleFile>& files) {
    zvtest::TestArchive archive;
    for (const ModuleFile& file : files) {
        archive.Add(file.name, file.outputPath, file.bytes, file.mode);
    }
    WriteArchive(QStringLiteral("saver.bin"), archive);
}

// Extra.txt lies outside Name.saver, so it is in the archive but not in the module.
std::vector<ModuleFile> InstallerFixture::SampleModule() {
    return {
        {"Info.plist", "./Name.saver/Contents/",
         "<plist><dict><key>Name</key><string>Name</string>"
         "<key>Executable</key><string>MacOS/Name</string></dict></plist>\n"},
        {"Name", "./Name.saver/Contents/MacOS/", RandomBytes(300000, 7), 0755},
        {"thumbnail.png", "./Name.saver/Contents/Resources/", RandomBytes(5000, 11)},
        {"Extra.txt", "./", "not part of the module\n"},
    };
}

// The MD5 is taken over the fc.bin file as written, so it matches whatever TestArchive::Build
// produced. The SHA-256 is taken over the tool's own bytes, as hex.
void InstallerFixture::AddToolArchive(const std::string& toolBytes) {
    zvtest::TestArchive archive;
    archive.Add("FileCopy", "./", toolBytes, 0755);
    WriteArchive(QStringLiteral("fc.bin"), archive);
    const QByteArray written = ReadFile(Resources() + QStringLiteral("/fc.bin"));
    const std::string digest = Md5Of(written);
    MyBuildSettings::SetValidFCDigestForTests(
        reinterpret_cast<const unsigned char*>(digest.data()));
    const QByteArray sha256 =
        QCryptographicHash::hash(QByteArray::fromStdString(toolBytes), QCryptographicHash::Sha256)
            .toHex();
    MyBuildSettings::SetValidFCToolSHA256ForTests(sha256.constData());
}

void InstallerFixture::AddRealFileCopy() {
    const QByteArray tool = ReadFile(kFileCopy);
    ASSERT_FALSE(tool.isEmpty()) << kFileCopy.toStdString();
    AddToolArchive(tool.toStdString());
}

// The loop drops --progress and keeps the other arguments in order. For example, "--progress src
// dst" gives three iterations, each shifting one original argument and appending the kept ones,
// which leaves $1=src and $2=dst for body.
void InstallerFixture::AddScriptTool(const std::string& body) {
    // The installer asks the tool for progress lines with --progress; the
    // stand-ins print none, and take their paths without it.
    AddToolArchive(
        "#!/bin/sh\nfor a; do shift; [ \"$a\" = --progress ] || set -- \"$@\" \"$a\"; "
        "done\n" +
        body);
}

void InstallerFixture::AddWholeBundle() {
    AddModule(SampleModule());
    AddScriptTool("exit 0\n");
}

// With withPicture false, bg.bin is still written, as an archive with no entries.
void InstallerFixture::AddBackground(bool withPicture) {
    zvtest::TestArchive archive;
    if (withPicture) {
        QImage picture(620, 440, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 200));
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "TIFF"));
        archive.Add("bg.tif", "./", tiff.toStdString());
    }
    WriteArchive(QStringLiteral("bg.bin"), archive);
}

void InstallerFixture::AddResource(const QString& name, const QByteArray& bytes) {
    ASSERT_TRUE(WriteFile(Resources() + QLatin1Char('/') + name, bytes));
}

void InstallerFixture::AddRequirements(const QByteArray& list) {
    AddResource(QStringLiteral("requirements.txt"), list);
}

void InstallerFixture::UseDemoStringTables() {
    for (const char* name : {"Localizable_en.qm", "Localizable_ja.qm"}) {
        const QString target = Resources() + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(target);
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ZV_DEMO_RESOURCES_DIR "/") + QLatin1String(name), target))
            << name;
    }
}

void InstallerFixture::UsePkexec(const QByteArray& body) {
    const QString pkexec = Bin() + QStringLiteral("/pkexec");
    ASSERT_TRUE(WriteScript(pkexec, body));
    ZvToolLauncher::SetPkexecPathForTests(pkexec.toStdString());
}

// Tests may call this several times; reset destroys any previous window, which waits for its
// worker, before the new one is owned. An object that is not a MyInstallerWindow is deleted here
// and the call returns nullptr.
MyInstallerWindow* InstallerFixture::Load(bool launch) {
    QWidget* top = MyUiLoader::LoadFile(Resources() + QStringLiteral("/installer.ui"));
    auto* window = qobject_cast<MyInstallerWindow*>(top);
    if (window == nullptr) {
        delete top;
        ADD_FAILURE() << "installer.ui did not load as a MyInstallerWindow";
        return nullptr;
    }
    m_window.reset(window);
    if (launch) {
        ZvApplication::Send(window, "applicationDidFinishLaunching");
    }
    return window;
}

QAbstractButton* InstallerFixture::Button1() const {
    return Child<QAbstractButton>("idButton1");
}
QAbstractButton* InstallerFixture::Button2() const {
    return Child<QAbstractButton>("idButton2");
}

QString InstallerFixture::Title() const {
    const QLabel* title = Child<QLabel>("idTextPageTitle");
    return title != nullptr ? title->text() : QString();
}

// A failed ASSERT returns from this helper only; the calling test goes on unless it checks
// HasFatalFailure.
void InstallerFixture::Press1() {
    QAbstractButton* button = Button1();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << Title().toStdString();
    button->click();
}

// The licence page appears only when the bundle has a licence, so the second press happens only
// then.
void InstallerFixture::WalkToChooseUser() {
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeWelcome);
    Press1();
    if (Window()->CurrentMode() == MyInstallerWindow::kModeAgreement) {
        Press1();
    }
    ASSERT_EQ(Window()->CurrentMode(), MyInstallerWindow::kModeChooseUser);
}

// The choice is clicked before Install subscribes to the bar, so any bar changes from that click
// are not recorded.
void InstallerFixture::Install(bool allUsers) {
    auto* choice = Child<QAbstractButton>(allUsers ? "idChkAllUser" : "idChkCurrUser");
    ASSERT_NE(choice, nullptr);
    choice->click();
    auto* bar = Child<QProgressBar>("idProgressIndicator");
    ASSERT_NE(bar, nullptr);
    m_barSamples.clear();
    m_modeSamples.clear();
    // Every value the bar takes, with the page shown at that moment.
    const QMetaObject::Connection watch =
        QObject::connect(bar, &QProgressBar::valueChanged, [this, bar](int value) {
            const double span = bar->maximum() - bar->minimum();
            // For example, minimum 0, maximum 200 and value 50 give a span of 200 and a sample of
            // 25.0.
            m_barSamples.push_back(100.0 * (value - bar->minimum()) / span);
            m_modeSamples.push_back(Window()->CurrentMode());
        });
    Press1();
    QObject::disconnect(watch);
}

// The listing includes folders and hidden entries, not only files. Sorting makes the result
// independent of directory order, and a missing or empty folder gives an empty list.
QStringList InstallerFixture::Tree(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}
