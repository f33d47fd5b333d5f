/*
 * Splits path into its absolute folder and file name in the local 8-bit file encoding, lets a
 * BundleFileReader rooted at that folder read the name, then copies the bytes out or passes its
 * reason on.
 */
#include "platform/qt/ZvBundleFile.h"

#include <QFile>
#include <QFileInfo>
#include <string>

#include "bundlefiles/BundleFileReader.h"

bool ZvBundleFile::Read(const QString& path, QByteArray* bytes, QString* why) {
    // Emptied first so bytes is empty on every failure path.
    bytes->clear();
    const QFileInfo info(path);
    const std::string folder = QFile::encodeName(info.absolutePath()).toStdString();
    const std::string name = QFile::encodeName(info.fileName()).toStdString();
    std::string read;
    const zvbundle::BundleResult result = zvbundle::BundleFileReader(folder).Read(name, &read);
    if (!result.Ok()) {
        if (why != nullptr) {
            *why = QString::fromStdString(result.reason);
        }
        return false;
    }
    *bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
    return true;
}
