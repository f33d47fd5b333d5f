#include "installer/engine/MyActiveModule.h"

#include <QFileInfo>
#include <QString>
#include <cstdio>

#include "installer/engine/MyModuleExecutable.h"
#include "platform/qt/ZvPreferenceStore.h"
#include "xscreensaver/ZvXScreenSaverRegistration.h"

namespace {

const char kScreenSaverDomain[] = "com.apple.screensaver";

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

bool MyActiveModule::Make(const char* moduleName, const char* installedPath) {
    ZvPreferenceStore store(QString::fromLatin1(kScreenSaverDomain));
    const bool name = store.SetValue(QStringLiteral("moduleName"), QString::fromUtf8(moduleName));
    const bool path =
        store.SetValue(QStringLiteral("modulePath"), QString::fromUtf8(installedPath));
    const bool registered = RegisterWithXScreenSaver(moduleName, installedPath);
    return name && path && registered;
}
