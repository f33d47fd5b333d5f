/*
 * Validates the URL and identifier, finds and loads the desktop entry for the identifier, and
 * rejects hidden or non-Application entries. It then builds the command line for the URL and
 * starts its first element, resolved to an executable, as a detached program with the rest as
 * arguments. Each failing step returns its status at once, so nothing is started unless every
 * check passes.
 */
#include "widgets/LaunchURLWithBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/qt/IsPlainName.h"
#include "platform/qt/ZvDesktopEntry.h"
#include "platform/qt/ZvDocumentOpener.h"

namespace {

// The executable a program name of an entry stands for: an absolute path as it
// is, a bare name through PATH; empty when there is none.
QString ResolveProgram(const QString& program) {
    // An absolute path must name an executable regular file.
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    // A relative path with a slash is not searched: "bin/app" gives an empty result, while "app"
    // is looked up through PATH.
    if (program.contains(QLatin1Char('/'))) {
        return QString();
    }
    return QStandardPaths::findExecutable(program);
}

bool IsLaunchable(const ZvDesktopEntry& entry) {
    if (entry.BoolValue(QStringLiteral("Terminal"))) {
        return false;
    }
    const QString tryExec = entry.Value(QStringLiteral("TryExec"));
    // An entry without TryExec counts as launchable.
    return tryExec.isEmpty() || !ResolveProgram(tryExec).isEmpty();
}

}  // namespace

int32_t LaunchURLWithBrowser(const QUrl& url, const QString& identifier) {
    if (!ZvDocumentOpener::IsOpenableUrl(url) || !IsPlainName(identifier)) {
        return kZRLaunchBadArgument;
    }
    const QString path = ZvDesktopEntry::FindFile(identifier);
    if (path.isEmpty()) {
        return kZRLaunchNoApplication;
    }
    ZvDesktopEntry entry;
    if (!entry.Load(path)) {
        return kZRLaunchFailed;
    }
    if (entry.BoolValue(QStringLiteral("Hidden")) ||
        entry.Value(QStringLiteral("Type")) != QLatin1String("Application")) {
        return kZRLaunchNoApplication;
    }
    QStringList command;
    if (!IsLaunchable(entry) || !entry.CommandFor(url, &command)) {
        return kZRLaunchFailed;
    }
    // takeFirst leaves only the arguments in command.
    const QString program = ResolveProgram(command.takeFirst());
    if (program.isEmpty()) {
        return kZRLaunchFailed;
    }
    const QString folder = entry.Value(QStringLiteral("Path"));
    // An empty Path starts the program in the calling process's working directory.
    if (!QProcess::startDetached(program, command, folder)) {
        return kZRLaunchFailed;
    }
    return 0;
}
