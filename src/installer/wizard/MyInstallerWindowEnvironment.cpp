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
#include "hosts/ZvHostChoice.h"
#include "hosts/ZvHostEnvironment.h"
#include "installer/engine/MyActiveModule.h"
#include "installer/engine/MyExitStatus.h"
#include "installer/engine/MyLocalizedResource.h"
#include "installer/engine/MyModuleExecutable.h"
#include "installer/engine/MyRequirementCheck.h"
#include "installer/engine/MyRunLog.h"
#include "installer/engine/MyTempFolder.h"
#include "installer/wizard/MyInstallerWindow.h"
#include "platform/files.h"
#include "platform/qt/ZvBundle.h"
#include "platform/qt/ZvDocumentOpener.h"
#include "platform/qt/ZvPreferenceStore.h"
#include "platform/qt/ZvStringTable.h"
#include "widgets/ZRImageBgView.h"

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
    return MyRequirementCheck::IsSatisfiedByBundle();
}

bool MyInstallerWindow::IsExistingEULA() {
    return MyBundleHasLicense();
}

bool MyInstallerWindow::SetPreference(std::string* failure) {
    // The worker's name and path are final only once it has finished.
    if (!m_worker.IsExtractFinished()) {
        return false;
    }
    const ZvUseOutcome outcome =
        MyActiveModule::Make(m_worker.ModuleNameUtf8(), m_worker.InstalledPathUtf8(), m_bAllUsers);
    if (outcome.Ok()) {
        openPrefPanel();
        return true;
    }
    const std::string text = MyActiveModule::FailureText(outcome, m_worker.ModuleNameUtf8());
    std::fprintf(stderr, "installer: %s\n", text.c_str());
    MyRunLog::Write("not made the current screen saver: " + text);
    if (failure != nullptr) {
        *failure = text;
    }
    return MyActiveModule::Finished(outcome);
}

QString MyInstallerWindow::HostSentence(bool allUsers) {
    const ZvHostEnvironment env = ZvHostEnvironment::FromProcess();
    const auto host = ZvHostChoice::ForSession(env);
    if (host == nullptr) {
        return ZvStringTable::Localized("textNoHost");
    }
    const QString name = QString::fromUtf8(host->Name());
    if (!allUsers && host->GetKind() != ZvScreenSaverHost::Kind::kXScreenSaver) {
        return ZvStringTable::Localized("textHostNeedsAllUsers").arg(name);
    }
    return ZvStringTable::Localized("textHostName").arg(name);
}

void MyInstallerWindow::openPrefPanel() {
    const ZvHostEnvironment env = ZvHostEnvironment::FromProcess();
    const auto host = ZvHostChoice::ForSession(env);
    if (host == nullptr) {
        return;  // no host, no settings program: the menu entry stands in
    }
    const auto result = host->OpenSettings(env);
    if (!result.Ok()) {
        std::fprintf(stderr, "installer: %s\n", result.reason.c_str());
    }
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
    // A single-file installer removes its folder when the installer ends,
    // which may be before the viewer reads the file: it opens a kept copy.
    ZvDocumentOpener::OpenKeptCopy(readme);
}
