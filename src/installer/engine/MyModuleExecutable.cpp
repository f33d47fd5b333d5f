/*
 * Reads a module's Info.plist as a flat stream of XML elements, pairing each <string> with the
 * <key> read just before it, and returns the first "Executable" value as a path inside Contents/.
 */
#include "installer/engine/MyModuleExecutable.h"

#include <QFile>
#include <QXmlStreamReader>

QString MyModuleExecutable::Find(const QString& moduleFolder, QString* reason) {
    const QString plist = moduleFolder + QStringLiteral("/Contents/Info.plist");
    QFile file(plist);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("cannot read ") + plist;
        return QString();
    }
    QXmlStreamReader xml(&file);
    QString key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
            continue;
        }
        if (xml.name() == QLatin1String("string") && key == QLatin1String("Executable")) {
            const QString relative = xml.readElementText().trimmed();
            // An empty, absolute or ".."-containing value ends the search with the "names no
            // executable" reason; "MacOS/../../x" is refused this way.
            if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
                relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
                break;
            }
            return moduleFolder + QStringLiteral("/Contents/") + relative;
        }
        // Any other element consumes the pending key, so a key followed by <true/> cannot pair
        // with a later string.
        key.clear();
    }
    *reason = plist + QStringLiteral(" names no executable");
    return QString();
}
