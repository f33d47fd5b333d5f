/*
 * Keeps one JSON object of string values per domain and host in a file under the user's
 * configuration folder. FilePath builds that file's path from ConfigHome, the domain and HostKey,
 * and it is worked out again on every call. ReadAll parses the file, Value reads one key from it,
 * and SetValue reads the whole object, changes one key and writes everything back through
 * QSaveFile.
 */
#include "platform/qt/ZvPreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSysInfo>

#include "platform/qt/IsPlainName.h"

namespace {

// Tried in this order; the first file whose contents pass IsUsableKey gives the key.
const char* const kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

// A host key goes into a file name: letters and digits only, not too long.
bool IsUsableKey(const QString& key) {
    // A usual machine id is 32 hex characters, well inside the limit of 64.
    if (key.isEmpty() || key.size() > 64) {
        return false;
    }
    for (QChar c : key) {
        // isLetterOrNumber also accepts non-ASCII letters, so the test above limits keys to ASCII.
        if (c.unicode() > 127 || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

// A relative XDG_CONFIG_HOME is ignored. With neither variable usable the answer is empty, which
// makes FilePath empty and every store call fail.
QString ConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return xdg;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home)) {
        return home + QStringLiteral("/.config");
    }
    return QString();
}

}  // namespace

ZvPreferenceStore::ZvPreferenceStore(const QString& domain) : m_domain(domain) {}

QString ZvPreferenceStore::HostKey() {
    for (const char* path : kMachineIdFiles) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            // At most 128 bytes are read and the trailing newline is trimmed; a longer id fails
            // IsUsableKey.
            const QString key = QString::fromLatin1(file.read(128)).trimmed();
            if (IsUsableKey(key)) {
                return key;
            }
        }
    }
    QString host;
    // The host name is kept as ASCII letters and digits only, so "my-box.local" gives
    // "myboxlocal"; an empty or over-long result falls back to "localhost".
    for (QChar c : QSysInfo::machineHostName()) {
        if (c.unicode() < 128 && c.isLetterOrNumber()) {
            host += c;
        }
    }
    return IsUsableKey(host) ? host : QStringLiteral("localhost");
}

QString ZvPreferenceStore::FilePath() const {
    const QString config = ConfigHome();
    if (!IsPlainName(m_domain) || config.isEmpty()) {
        return QString();
    }
    return config + QStringLiteral("/zorvane/ByHost/") + m_domain + QLatin1Char('.') + HostKey() +
           QStringLiteral(".json");
}

QJsonObject ZvPreferenceStore::ReadAll() const {
    QFile file(FilePath());
    // A missing or unreadable file reads as an empty object, just like an invalid domain.
    if (FilePath().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    // A file that is not a JSON object holds nothing we could keep.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool ZvPreferenceStore::SetValue(const QString& key, const QString& value) {
    const QString path = FilePath();
    if (path.isEmpty() || key.isEmpty()) {
        return false;
    }
    // Creates the zorvane/ByHost folder the first time a value is stored.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // Read, change, write: the other keys survive and an existing key is overwritten.
    QJsonObject all = ReadAll();
    all.insert(key, value);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = QJsonDocument(all).toJson(QJsonDocument::Indented);
    // A short write is cancelled so the file on disk stays as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString ZvPreferenceStore::Value(const QString& key) const {
    // A missing key or a value that is not a string both give an empty string.
    return ReadAll().value(key).toString();
}
