/*
 * Turns the platform layer's bundle and Library look-ups into QStrings: FSRef results go through
 * FSRefMakePath, paths are decoded as UTF-8, and any failure becomes an empty string. FindResource
 * builds on ResourcesPath and IsPlainName, trying the exact name before a sorted case-insensitive
 * scan.
 */
#include "platform/qt/ZvBundle.h"

#include <QDir>
#include <QFileInfo>

#include "platform/files.h"
#include "platform/places.h"
#include "platform/qt/IsPlainName.h"

namespace {

// The path of the folder a bundle look-up found; empty when it found none.
QString FoundFolderPath(OSErr (*find)(FSRef*)) {
    FSRef ref;
    if (find(&ref) != kNoErr) {
        return QString();
    }
    char path[kPathBufSize];
    // Any failure of FSRefMakePath, whatever its cause, gives an empty answer rather than a
    // partial path.
    if (FSRefMakePath(&ref, path, sizeof(path)) != kNoErr) {
        return QString();
    }
    return QString::fromUtf8(path);
}

}  // namespace

QString ZvBundle::ResourcesPath() {
    // The platform's Resources look-up fails when the folder is missing, which answers empty here.
    return FoundFolderPath(BundleGetResourcesFolder);
}

QString ZvBundle::ResourcesFolderPath() {
    const QString bundle = FoundFolderPath(BundleGetMainBundle);
    if (bundle.isEmpty()) {
        return QString();
    }
    // Only the bundle must exist; the Resources name is appended without checking it, unlike
    // ResourcesPath.
    return QDir(bundle).filePath(QString::fromLatin1(kBundleResourcesName));
}

QString ZvBundle::FindResource(const QString& name, bool caseInsensitive) {
    const QString folder = ResourcesPath();
    // The plain-name check keeps name inside the folder: "../x" or "a/b" is refused before any
    // file is touched.
    if (folder.isEmpty() || !IsPlainName(name)) {
        return QString();
    }
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact)) {
        return exact;
    }
    if (!caseInsensitive) {
        return QString();
    }
    // Sorted, so that the same one of several case variants is always found.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Hidden entries are listed but cannot match, since a plain name never starts with "."; e.g.
    // "readme.txt" finds "README.txt".
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return folder + QLatin1Char('/') + entry;
        }
    }
    return QString();
}

QString ZvBundle::LibraryPath(std::int16_t domain) {
    // Other domains are refused here before the platform layer is asked.
    if (domain != kUserDomain && domain != kLocalDomain && domain != kSystemDomain) {
        return QString();
    }
    char path[kPathBufSize];
    // Only the path is resolved, so the folder need not exist.
    if (FSFindFolderPath(domain, kLibraryFolderType, path, sizeof(path)) != kNoErr) {
        return QString();
    }
    return QString::fromUtf8(path);
}
