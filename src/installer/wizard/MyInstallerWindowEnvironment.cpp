// MyInstallerWindow: the start-up background, the requirement and licence
// checks and the finishing actions. All of them run on the main thread.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstring>
#include <memory>

#include "archive/CZPackedFile.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyLocalizedResource.h"
#include "installer/engine/MyModuleExecutable.h"
#include "installer/engine/MyRequirementCheck.h"
#include "installer/engine/MyTempFolder.h"
#include "installer/wizard/MyInstallerWindow.h"
#include "platform/files.h"
#include "platform/qt/ZvBundle.h"
#include "platform/qt/ZvBundleFile.h"
#include "platform/qt/ZvDocumentOpener.h"
#include "platform/qt/ZvPreferenceStore.h"
#include "widgets/ZRImageBgView.h"
#include "xscreensaver/ZvXScreenSaverRegistration.h"

namespace {

const char kScreenSaverDomain[] = "com.apple.screensaver";

// The module's requirements, as zv_add_installer_bundle writes them.
const char kRequirementsName[] = "requirements.txt";

// Larger than any list of requirements.
constexpr qint64 kMaxRequirementsSize = 65536;

// The programs that show XScreenSaver's settings, newest first.
const char* const kSettingsPrograms[] = {"xscreensaver-settings", "xscreensaver-demo"};

// Makes the installed module the one XScreenSaver runs for the current
// user. A failure is told on standard error.
// Makes the module at installedPath the one XScreenSaver runs; answers
// whether it did, with the reason on standard error when not.
bool RegisterWithXScreenSaver(const char* moduleName, const char* installedPath) {
    const QString folder = QString::fromUtf8(installedPath);
    QString reason;
    const QString executable = MyModuleExecutable::Find(folder, &reason);
    if (!executable.isEmpty() && !QFileInfo(executable).isExecutable()) {
        reason = executable + QStringLiteral(" is not an executable");
    }
    if (reason.isEmpty()) {
        const ZvXScreenSaverRegistration::Module module{
            moduleName, QFileInfo(folder).fileName().toStdString(),
            QFileInfo(executable).absoluteFilePath().toStdString()};
        const auto result = ZvXScreenSaverRegistration::Register(
            ZvXScreenSaverRegistration::UserPrefsPath(),
            ZvXScreenSaverRegistration::SystemDefaultsPaths(), module);
        reason = QString::fromStdString(result.reason);
    }
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "installer: %s was not made the screen saver of XScreenSaver: %s\n",
                     moduleName, reason.toLocal8Bit().constData());
    }
    return reason.isEmpty();
}

}  // namespace

void MyInstallerWindow::awakeFromNib() {
    ConnectOutlets();
    char tempFolder[kPathBufSize] = {};
    zrLib::File::CFile::CreateDirInTemp(tempFolder);
    const QByteArray resources = ZvBundle::ResourcesPath().toUtf8();
    // Without a temporary folder or a Resources folder there is nowhere safe
    // to unpack into, and no archive to unpack: no background.
    if (tempFolder[0] == '\0' || resources.isEmpty()) {
        MyRemoveTempFolder(tempFolder);
        return;
    }
    char archivePath[kPathBufSize];
    zrCatPath(archivePath, resources.constData(), "bg.bin");

    auto archive = std::make_unique<zorvane::CZPackedFile>();
    if (archive->Open(archivePath)) {
        if (!archive->OutputAllFile(tempFolder, "", false)) {
            // An archive that opens but cannot be unpacked ends the program,
            // after its temporary folder has been removed.
            MyRemoveTempFolder(tempFolder);
            Terminate(kExitFailed);
            return;
        }
        char picturePath[kPathBufSize];
        zrCatPath(picturePath, tempFolder, "bg.tif");
        const QImage picture(QString::fromUtf8(picturePath));

        QWidget* content = takeCentralWidget();
        auto* background = new ZRImageBgView;
        background->setImage(picture);
        setCentralWidget(background);
        if (content != nullptr) {
            background->resize(content->size());
            auto* layout = new QVBoxLayout(background);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(content);
            content->show();
        }
    }
    MyRemoveTempFolder(tempFolder);
}

bool MyInstallerWindow::CheckFlashPlugin() {
    const QString list = ZvBundle::FindResource(QString::fromLatin1(kRequirementsName));
    if (list.isEmpty()) {
        return true;  // the module needs nothing
    }
    QByteArray requirements;
    if (!ZvBundleFile::Read(list, &requirements) || requirements.size() > kMaxRequirementsSize) {
        return false;  // what is needed cannot be told, so it cannot be there
    }
    return MyRequirementCheck::IsSatisfied(
        std::string_view(requirements.constData(), static_cast<std::size_t>(requirements.size())),
        ZvBundle::LibraryPath(kLocalDomain).toStdString(),
        qEnvironmentVariable("PATH").toStdString());
}

bool MyInstallerWindow::IsExistingEULA() {
    return !MyLocalizedResource(QStringLiteral("EULA.rtf")).isEmpty();
}

void MyInstallerWindow::SetPreference() {
    // The worker's name and path are final only once it has finished.
    if (IsExtractFinished()) {
        MakeActiveModule(m_szModuleName, m_szInstalledPath);
    }
    openPrefPanel();
}

bool MyInstallerWindow::MakeActiveModule(const char* moduleName, const char* installedPath) {
    ZvPreferenceStore store(QString::fromLatin1(kScreenSaverDomain));
    const bool name = store.SetValue(QStringLiteral("moduleName"), QString::fromUtf8(moduleName));
    const bool path =
        store.SetValue(QStringLiteral("modulePath"), QString::fromUtf8(installedPath));
    const bool registered = RegisterWithXScreenSaver(moduleName, installedPath);
    return name && path && registered;
}

void MyInstallerWindow::openPrefPanel() {
    for (const char* name : kSettingsPrograms) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty() && QProcess::startDetached(program, {})) {
            return;
        }
    }
    std::fprintf(stderr,
                 "installer: XScreenSaver's settings cannot be opened: neither "
                 "xscreensaver-settings nor xscreensaver-demo is installed\n");
}

void MyInstallerWindow::showReadme() {
    // "readme.rtf" and "Readme.rtf" name one resource; it is found under
    // either spelling, in the user's language where the bundle has it.
    QString readme = MyLocalizedResource(QStringLiteral("Readme.rtf"), true);
    if (readme.isEmpty()) {
        const QString resources = ZvBundle::ResourcesPath();
        if (resources.isEmpty()) {
            return;
        }
        readme = resources + QStringLiteral("/Readme.rtf");
    }
    ZvDocumentOpener::OpenFile(readme);
}
