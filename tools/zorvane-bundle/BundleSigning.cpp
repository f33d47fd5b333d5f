/*
 * Connects zorvane-bundle's Qt strings to the bundlefiles library's signing functions. It writes
 * the bundle's manifest and optional signature, checks a signing key before anything is written,
 * makes new key pairs and picks a default file name for them. Paths go to the library as local
 * file-name bytes through Native, and the library's BundleResult reasons come back as QString
 * messages. Key files are read with ReadSmallFile, which takes the folder and the file name
 * separately.
 */
#include "BundleSigning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "bundlefiles/BundleFileReader.h"
#include "bundlefiles/BundleManifest.h"
#include "bundlefiles/BundleSignature.h"

namespace zvkit {

namespace {

// QFile::encodeName gives the local 8-bit file-name bytes that the library's std::string paths
// take.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString WriteText(const QString& path, const std::string& text) {
    // The old file is removed first because a NewOnly open fails on an existing file. A short
    // write or a failed flush is reported as an error.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        return QStringLiteral("cannot write %1").arg(path);
    }
    return QString();
}

}  // namespace

QString CheckSigningKey(const QString& keyFile) {
    const QFileInfo key(keyFile);
    std::string keyText;
    zvbundle::BundleResult read =
        zvbundle::ReadSmallFile(Native(key.absolutePath()), Native(key.fileName()), &keyText);
    std::string signature;
    if (read.Ok()) {
        // A fixed sample text is signed only to prove that the key can be read and used; the
        // signature is thrown away.
        read = zvbundle::SignManifest("zorvane-manifest 1\n", keyText, &signature);
    }
    if (!read.Ok()) {
        return QStringLiteral("cannot sign with %1: %2").arg(keyFile, Text(read.reason));
    }
    return QString();
}

QString WriteManifest(const QString& bundle, const QString& keyFile) {
    std::string manifest;
    // The manifest is made from the folder before manifest.txt or manifest.sig is written here.
    const zvbundle::BundleResult made = zvbundle::BundleManifest::Make(Native(bundle), &manifest);
    if (!made.Ok()) {
        return QStringLiteral("cannot make the manifest: %1").arg(Text(made.reason));
    }
    std::string signature;
    // The key file is read and used again here, whether or not CheckSigningKey was called before.
    if (!keyFile.isEmpty()) {
        const QFileInfo key(keyFile);
        std::string keyText;
        zvbundle::BundleResult read =
            zvbundle::ReadSmallFile(Native(key.absolutePath()), Native(key.fileName()), &keyText);
        if (read.Ok()) {
            read = zvbundle::SignManifest(manifest, keyText, &signature);
        }
        if (!read.Ok()) {
            return QStringLiteral("cannot sign with %1: %2").arg(keyFile, Text(read.reason));
        }
    }
    QString error =
        WriteText(bundle + QLatin1Char('/') + QLatin1String(zvbundle::kManifestPath), manifest);
    // The signature is written only after the manifest was written without error. Without a key
    // the signature stays empty and no .sig file is written.
    if (error.isEmpty() && !signature.empty()) {
        error = WriteText(bundle + QLatin1Char('/') + QLatin1String(zvbundle::kSignaturePath),
                          signature);
    }
    return error;
}

QString WriteNewKey(const QString& maker, const QString& base) {
    const QString privatePath = base + QStringLiteral(".key");
    const QString publicPath = base + QStringLiteral(".pub");
    // MakeKeyPair writes both files. A failure there is answered with the library's own reason.
    const zvbundle::BundleResult made =
        zvbundle::MakeKeyPair(maker.toStdString(), Native(privatePath), Native(publicPath));
    if (!made.Ok()) {
        return Text(made.reason);
    }
    std::string text;
    zvbundle::MakerKey key;
    const QFileInfo pub(publicPath);
    // The public file is read back and parsed so that the maker and fingerprint printed are the
    // ones the library sees. A failure here is reported even though the key files were made.
    if (!zvbundle::ReadSmallFile(Native(pub.absolutePath()), Native(pub.fileName()), &text).Ok() ||
        !zvbundle::ParsePublicKey(text, &key).Ok()) {
        return QStringLiteral("cannot read back %1").arg(publicPath);
    }
    std::printf(
        "private key: %s (keep it secret; sign with --sign %s)\n"
        "public key:  %s (hand it to those who trust you)\n"
        "maker:       %s\n"
        "fingerprint: %s\n",
        qPrintable(privatePath), qPrintable(privatePath), qPrintable(publicPath), key.maker.c_str(),
        key.fingerprint.c_str());
    return QString();
}

QString DefaultKeyBase(const QString& maker) {
    QString base;
    // Only ASCII letters and digits are kept; every run of other characters becomes one "-", and
    // separators before the first kept character are dropped. For example, "Blue Moon, Ltd."
    // becomes "blue-moon-ltd" after the trailing "-" from "." is chopped. A name with no ASCII
    // letters or digits gives "maker".
    for (const QChar c : maker.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            base += c;
        } else if (!base.isEmpty() && !base.endsWith(QLatin1Char('-'))) {
            base += QLatin1Char('-');
        }
    }
    while (base.endsWith(QLatin1Char('-'))) {
        base.chop(1);
    }
    return base.isEmpty() ? QStringLiteral("maker") : base;
}

}  // namespace zvkit
