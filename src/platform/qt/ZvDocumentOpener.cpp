#include "platform/qt/ZvDocumentOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace {

// The stand-in for platform plugins that cannot open anything themselves
// (QDesktopServices then answers false).
bool StartXdgOpen(const QString& argument) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        return false;
    }
    return QProcess::startDetached(program, QStringList{argument});
}

}  // namespace

bool ZvDocumentOpener::OpenFile(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) || StartXdgOpen(path);
}

bool ZvDocumentOpener::OpenKeptCopy(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/zorvane/opened");
    const QString copy = folder + QLatin1Char('/') + QFileInfo(path).fileName();
    // The copy is made beside its place and renamed over it, so a viewer
    // still reading an older copy never sees a half-written file.
    const QString partial = copy + QStringLiteral(".partial");
    QFile::remove(partial);
    if (QDir().mkpath(folder) && QFile::copy(path, partial)) {
        QFile(partial).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (std::rename(QFile::encodeName(partial).constData(),
                        QFile::encodeName(copy).constData()) == 0) {
            return OpenFile(copy);
        }
        QFile::remove(partial);
    }
    return OpenFile(path);
}

bool ZvDocumentOpener::IsOpenableUrl(const QUrl& url) {
    return !url.isEmpty() && url.isValid() && !url.isRelative();
}

bool ZvDocumentOpener::OpenUrl(const QUrl& url) {
    if (!IsOpenableUrl(url)) {
        return false;
    }
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    return StartXdgOpen(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
}
