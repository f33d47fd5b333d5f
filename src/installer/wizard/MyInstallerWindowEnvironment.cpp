// MyInstallerWindow: the start-up background, the requirement and licence
// checks and the finishing actions. All of them run on the main thread.
#include <QCoreApplication>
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
#include "hosts/ZvScreenSaverUse.h"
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

namespace {

const char kScreenSaverDomain[] = "com.apple.screensaver";

// The module's requirements, as zv_add_installer_bundle writes them.
const char kRequirementsName[] = "requirements.txt";

// Larger than any list of requirements.
constexpr qint64 kMaxRequirementsSize = 65536;

// The installed module as the hosts know it; false, with the reason, when
// its property list names no executable or the executable cannot run.
bool ModuleForHosts(const char* moduleName, const char* installedPath,
                    ZvScreenSaverHost::Module* module, QString* reason) {
    const QString folder = QString::fromUtf8(installedPath);
    const QString executable = MyModuleExecutable::Find(folder, reason);
    if (executable.isEmpty()) {
        return false;
    }
    if (!QFileInfo(executable).isExecutable()) {
        *reason = executable + QStringLiteral(" is not an executable");
        return false;
    }
    module->name = moduleName;
    module->folderName = QFileInfo(folder).fileName().toStdString();
    module->executable = QFileInfo(executable).absoluteFilePath().toStdString();
    return true;
}

// The screen-saver runner of the kit: on PATH, else beside the installer.
std::string RunnerProgram(const ZvHostEnvironment& env) {
    const char kRunner[] = "zorvane-saver-run";
    std::string runner = env.FindProgram(kRunner);
    if (runner.empty()) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kRunner);
        if (QFileInfo(beside).isExecutable()) {
            runner = beside.toStdString();
        }
    }
    return runner;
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
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRequirementsSize) {
        return false;  // what is needed cannot be told, so it cannot be there
    }
    const QByteArray requirements = file.readAll();
    return MyRequirementCheck::IsSatisfied(
        std::string_view(requirements.constData(), static_cast<std::size_t>(requirements.size())),
        ZvBundle::LibraryPath(kLocalDomain).toStdString(),
        qEnvironmentVariable("PATH").toStdString());
}

bool MyInstallerWindow::IsExistingEULA() {
    return !MyLocalizedResource(QStringLiteral("EULA.rtf")).isEmpty();
}

bool MyInstallerWindow::SetPreference(std::string* failure) {
    // The worker's name and path are final only once it has finished.
    if (!IsExtractFinished()) {
        return false;
    }
    const ZvUseOutcome outcome = MakeActiveModule(
        m_szModuleName, m_szInstalledPath, m_bInstallAllUser.load(std::memory_order_relaxed));
    if (outcome.Ok()) {
        openPrefPanel();
        return true;
    }
    const std::string text = UseNowFailureText(outcome, m_szModuleName);
    std::fprintf(stderr, "installer: %s\n", text.c_str());
    MyRunLog::Write("not made the current screen saver: " + text);
    if (failure != nullptr) {
        *failure = text;
    }
    return outcome.kind == ZvUseOutcome::Kind::kNoHost &&
           outcome.reason == "added to the applications menu";
}

ZvUseOutcome MyInstallerWindow::MakeActiveModule(const char* moduleName, const char* installedPath,
                                                 bool allUsers) {
    ZvPreferenceStore store(QString::fromLatin1(kScreenSaverDomain));
    store.SetValue(QStringLiteral("moduleName"), QString::fromUtf8(moduleName));
    store.SetValue(QStringLiteral("modulePath"), QString::fromUtf8(installedPath));

    ZvUseOutcome outcome;
    ZvScreenSaverHost::Module module;
    QString reason;
    if (!ModuleForHosts(moduleName, installedPath, &module, &reason)) {
        outcome.reason = reason.toStdString();
        return outcome;
    }
    const ZvHostEnvironment env = ZvHostEnvironment::FromProcess();
    const auto host = ZvHostChoice::ForSession(env);
    outcome = ZvScreenSaverUse::UseWith(
        host.get(), module,
        allUsers ? ZvScreenSaverHost::Scope::kAllUsers : ZvScreenSaverHost::Scope::kCurrentUser,
        env);
    if (outcome.kind == ZvUseOutcome::Kind::kNoHost) {
        const auto added =
            ZvScreenSaverUse::AddToMenu(module, RunnerProgram(env), installedPath, env);
        outcome.reason = added.Ok() ? std::string("added to the applications menu")
                                    : "not added to the applications menu: " + added.reason;
    }
    return outcome;
}

std::string MyInstallerWindow::UseNowFailureText(const ZvUseOutcome& outcome,
                                                 const char* moduleName) {
    const std::string name = moduleName;
    switch (outcome.kind) {
        case ZvUseOutcome::Kind::kMadeCurrent:
            return {};
        case ZvUseOutcome::Kind::kNoHost:
            return "this desktop has no screen saver that runs modules, so " + name +
                   " was not made the screen saver (" + outcome.reason + ")";
        case ZvUseOutcome::Kind::kNotPossible:
            return outcome.host + " cannot run " + name + " installed this way (" + outcome.reason +
                   "): install it for all users, or use XScreenSaver where it is installed";
        case ZvUseOutcome::Kind::kFailed:
            break;
    }
    return name + " was not made the screen saver" +
           (outcome.host.empty() ? std::string() : " of " + outcome.host) + ": " + outcome.reason;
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
    ZvDocumentOpener::OpenFile(readme);
}
