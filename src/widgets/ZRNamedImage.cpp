/*
 * Finds and decodes picture files. ZRNamedImage turns a plain name into a path in the bundle's
 * Resources folder and tries the listed extensions in order when the name has none.
 * ZRImageForScreen and ZRImageForDensity prefer an "@2x" companion on dense screens. Every read
 * goes through ReadImage, which decodes the bytes with the format named by the file's suffix.
 */
#include "widgets/ZRNamedImage.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include "platform/qt/IsPlainName.h"
#include "platform/qt/ZvBundle.h"
#include "platform/qt/ZvBundleFile.h"

namespace {

const char* const kExtensions[] = {"png", "tiff", "tif", "jpg", "jpeg", "gif", "bmp", "xpm"};

QImage ReadImage(const QString& path) {
    QByteArray bytes;
    if (!QFileInfo(path).isFile() || !ZvBundleFile::Read(path, &bytes)) {
        return QImage();
    }
    // The suffix is the format hint, so "bg.png" is decoded as PNG.
    return QImage::fromData(bytes, QFileInfo(path).suffix().toLatin1().constData());
}

// "dir/name@2x.ext" for "dir/name.ext" (and "dir/name@2x" for "dir/name").
QString HighDensityPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = info.completeBaseName() + QStringLiteral("@2x");
    const QString name = suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
    return info.path() + QLatin1Char('/') + name;
}

}  // namespace

QImage ZRImageForDensity(const QString& path, double devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        QImage dense = ReadImage(HighDensityPath(path));
        if (!dense.isNull()) {
            // The companion is marked ratio 2 whatever the screen's actual ratio, so it takes half
            // its pixel size in view units.
            dense.setDevicePixelRatio(2.0);
            return dense;
        }
    }
    return ReadImage(path);
}

QImage ZRImageForScreen(const QString& path) {
    // Without a QGuiApplication the ratio is 1 and only the plain picture is read.
    const double ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    return ZRImageForDensity(path, ratio);
}

QImage ZRNamedImage(const QString& name) {
    const QString folder = ZvBundle::ResourcesFolderPath();
    if (folder.isEmpty() || !IsPlainName(name)) {
        return QImage();
    }
    const QString base = folder + QLatin1Char('/') + name;
    // "bg.jpg" is looked up only as written, while "bg" tries bg.png, then bg.tiff and the rest,
    // stopping at the first that reads.
    if (!QFileInfo(name).suffix().isEmpty()) {
        return ZRImageForScreen(base);
    }
    for (const char* extension : kExtensions) {
        QImage image = ZRImageForScreen(base + QLatin1Char('.') + QLatin1String(extension));
        if (!image.isNull()) {
            return image;
        }
    }
    return QImage();
}
