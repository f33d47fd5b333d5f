/*
 * Builds the installer bundle folder and, when asked, the self-contained .run file. WriteBundle
 * clears or makes the output folder, then fills Resources in order with copied files and packed
 * archives, texts and string tables, and copies the kit's installer last. It stops at the first
 * error and uses a temporary folder for intermediate files. WriteSingleFile reads the finished
 * folder, so it needs WriteBundle's output. It packs the installer and Resources into a payload
 * and writes head, stub, payload and a trailer carrying an MD5 digest of the bytes before it.
 */
#include "BundleWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "RunHead.h"
#include "SingleFileTrailer.h"
#include "archive/CZPackedFile.h"
#include "md5.h"

namespace zvkit {

namespace {

// Deflate level of the bundle's archives: on programs it takes about a
// seventh of level 9's time and a half of level 6's, for about 1% more bytes.
constexpr int kBundleLevel = 5;

// Writes the archive afresh at archivePath. Files that deflating does not
// shrink, and our own packed archives (saver.bin, fc.bin inside the single
// file's payload), are stored rather than deflated once more. A bundle is a
// build output: it is not flushed to the disk.
QString Save(zorvane::CZPackedFile& archive, const QString& archivePath) {
    // The old archive is removed so the new one is written from nothing, not over old contents.
    QFile::remove(archivePath);
    zorvane::stPackSaveOptions options;
    options.nLevel = kBundleLevel;
    options.bStoreIncompressible = true;
    options.bFlush = false;
    if (!archive.Save(QFile::encodeName(archivePath).constData(), options)) {
        return QStringLiteral("cannot write %1").arg(archivePath);
    }
    return QString();
}

// Packs each path (a file or a folder, its own name at the top) into archive.
QString Pack(const QString& archivePath, const QStringList& paths) {
    zorvane::CZPackedFile archive;
    for (const QString& path : paths) {
        const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        // A false answer from AddFilePath is reported as an over-long name.
        if (!archive.AddFilePath(native.constData(), "./")) {
            return QStringLiteral("%1: a name is too long for the archive").arg(path);
        }
    }
    return Save(archive, archivePath);
}

// The single file's payload: the bundle's installer and Resources. Links stay
// out (the archive keeps a link as a file holding its target); the installer
// finds "readme.rtf" as "Readme.rtf" in any case.
QString PackBundle(const QString& archivePath, const QString& bundle) {
    zorvane::CZPackedFile archive;
    // The installer is put first because the loop below places files.first() at "./" and every
    // other file under "./Resources/". Only the top level of Resources is listed, and only files,
    // not folders.
    QStringList files{bundle + QStringLiteral("/installer")};
    const auto resources =
        QDir(bundle + QStringLiteral("/Resources")).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo& file : resources) {
        // Links such as the readme.rtf that WriteTexts makes are left out here.
        if (!file.isSymLink()) {
            files << file.absoluteFilePath();
        }
    }
    for (const QString& file : files) {
        const char* under = file == files.first() ? "./" : "./Resources/";
        if (!archive.AddFilePath(QFile::encodeName(file).constData(), under)) {
            return QStringLiteral("%1: a name is too long for the archive").arg(file);
        }
    }
    return Save(archive, archivePath);
}

// Copies a file into a new file with its permissions, writable by its owner.
// Unlike QFile::copy it does not flush every copy to the disk, which would
// take longer than the rest of the bundle's making.
QString Copy(const QString& from, const QString& to) {
    // The destination is removed first so that the NewOnly open does not fail on an old file. A
    // partly written copy is removed again on any failure.
    QFile::remove(to);
    QFile in(from);
    QFile out(to);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    while (ok && !in.atEnd()) {
        // Reads 1 MiB at a time. An empty chunk before atEnd counts as a read error, so a failing
        // read cannot loop forever.
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // Read errors show only in in.error(), so it is checked once the loop ends.
    ok = ok && in.error() == QFileDevice::NoError && out.flush() &&
         out.setPermissions(in.permissions() | QFileDevice::WriteOwner);
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        QFile::remove(to);
        return QStringLiteral("cannot copy %1 to %2").arg(from, to);
    }
    return QString();
}

// The lrelease in the binaries folder of the Qt this tool runs with is preferred, and PATH is
// searched next. "" means neither has one.
QString Lrelease() {
    const QString inQt =
        QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    if (QFileInfo(inQt).isExecutable()) {
        return inQt;
    }
    return QStandardPaths::findExecutable(QStringLiteral("lrelease"));
}

// Compiles the .ts files (the first's keys win) into qm.
QString Compile(const QStringList& sources, const QString& qm) {
    const QString tool = Lrelease();
    if (tool.isEmpty()) {
        return QStringLiteral("lrelease (Debian package qt6-l10n-tools) is needed for .ts tables");
    }
    QProcess process;
    // For example: lrelease -silent pt.ts kit/Localizable_pt.ts -qm work/Localizable_pt.qm.
    // waitForFinished(-1) has no time limit and also answers false when the program could not
    // start.
    process.start(tool, QStringList{QStringLiteral("-silent")} + sources +
                            QStringList{QStringLiteral("-qm"), qm});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        return QStringLiteral("lrelease failed on %1: %2")
            .arg(sources.join(QLatin1Char(' ')),
                 QString::fromLocal8Bit(process.readAllStandardError()));
    }
    return QString();
}

// Empties an old bundle at out, or makes the folder; refuses anything else.
QString PrepareOutput(const QString& out) {
    QDir dir(out);
    // An empty folder or one holding a previous bundle's installer passes. Only installer and
    // Resources are removed, so other files in an old bundle folder stay, and mkpath also makes
    // out itself.
    if (dir.exists() && !dir.isEmpty() && !QFileInfo(out + QStringLiteral("/installer")).isFile()) {
        return QStringLiteral("%1 exists and is not an installer bundle; it is left alone")
            .arg(out);
    }
    QFile::remove(out + QStringLiteral("/installer"));
    QDir(out + QStringLiteral("/Resources")).removeRecursively();
    if (!QDir().mkpath(out + QStringLiteral("/Resources"))) {
        return QStringLiteral("cannot make %1/Resources").arg(out);
    }
    return QString();
}

QString WriteTables(const BundleOptions& o, const QString& res, const QString& work) {
    QString error;
    // Without --table every compiled kit table is copied. With --table none of them is, because
    // the given tables replace them.
    if (o.tables.isEmpty()) {
        for (const QFileInfo& qm :
             QDir(o.kitResources).entryInfoList({QStringLiteral("Localizable_*.qm")})) {
            // Checking error inside the loop keeps the first failure and skips the later copies.
            if (error.isEmpty()) {
                error = Copy(qm.filePath(), res + QLatin1Char('/') + qm.fileName());
            }
        }
    }
    for (const QString& table : o.tables) {
        const QFileInfo info(table);
        // For example, "tables/Localizable_ja.ts" is compiled and "Localizable_ja.qm" is copied,
        // both to Resources/Localizable_ja.qm.
        const QString qm = res + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".qm");
        if (error.isEmpty()) {
            error = table.endsWith(QLatin1String(".ts")) ? Compile({table}, qm) : Copy(table, qm);
        }
    }
    // Each --strings table is compiled ahead of a base table of its language. The base is a
    // --table .ts of the same name, or, when no --table is given, the kit's .ts. With no existing
    // base the product's table is compiled alone.
    for (const auto& [lang, file] : o.strings) {
        const QString name = QStringLiteral("Localizable_%1").arg(lang);
        QStringList sources{file};
        QString under;
        for (const QString& table : o.tables) {
            if (QFileInfo(table).completeBaseName() == name &&
                table.endsWith(QLatin1String(".ts"))) {
                under = table;
            }
        }
        if (under.isEmpty() && o.tables.isEmpty()) {
            under = o.kitStrings + QLatin1Char('/') + name + QStringLiteral(".ts");
        }
        if (QFileInfo::exists(under)) {
            sources << under;
        }
        if (error.isEmpty()) {
            error = Compile(sources, work + QLatin1Char('/') + name + QStringLiteral(".qm"));
        }
        if (error.isEmpty()) {
            // The result replaces any .qm of that language written above, because Copy removes the
            // destination first.
            error = Copy(work + QLatin1Char('/') + name + QStringLiteral(".qm"),
                         res + QLatin1Char('/') + name + QStringLiteral(".qm"));
        }
    }
    return error;
}

QString WriteTexts(const BundleOptions& o, const QString& res) {
    QString error;
    for (const auto& [lang, file] : o.licenses) {
        // A licence without a language becomes EULA.rtf; "ja" becomes EULA_ja.rtf.
        const QString name =
            lang.isEmpty() ? QStringLiteral("EULA.rtf") : QStringLiteral("EULA_%1.rtf").arg(lang);
        if (error.isEmpty()) {
            error = Copy(file, res + QLatin1Char('/') + name);
        }
    }
    if (error.isEmpty() && !o.readme.isEmpty()) {
        error = Copy(o.readme, res + QStringLiteral("/Readme.rtf"));
        if (error.isEmpty() &&
            !QFile::link(QStringLiteral("Readme.rtf"), res + QStringLiteral("/readme.rtf"))) {
            error = QStringLiteral("cannot link %1/readme.rtf").arg(res);
        }
    }
    for (const auto& [lang, file] : o.readmeTranslations) {
        if (error.isEmpty()) {
            error = Copy(file, res + QStringLiteral("/Readme_%1.rtf").arg(lang));
        }
    }
    if (error.isEmpty() && !o.requires_.isEmpty()) {
        QFile list(res + QStringLiteral("/requirements.txt"));
        // One item per line with a final newline, in UTF-8; a negative answer from write is the
        // only failure detected.
        if (!list.open(QIODevice::WriteOnly) ||
            list.write((o.requires_.join('\n') + '\n').toUtf8()) < 0) {
            error = QStringLiteral("cannot write %1").arg(list.fileName());
        }
    }
    return error;
}

QString WriteFiles(const BundleOptions& o, const QString& res, const QString& work) {
    // Without --ui the kit's installer.ui is used.
    const QString ui = o.ui.isEmpty() ? o.kitResources + QStringLiteral("/installer.ui") : o.ui;
    QString error = Copy(ui, res + QStringLiteral("/installer.ui"));
    if (error.isEmpty()) {
        error = Copy(o.kitFcBin, res + QStringLiteral("/fc.bin"));
    }
    if (error.isEmpty() && !o.cursor.isEmpty()) {
        error = Copy(o.cursor, res + QStringLiteral("/myClickCursor.png"));
    }
    if (error.isEmpty() && !o.banner.isEmpty()) {
        error = Copy(o.banner, res + QStringLiteral("/flashBanner.png"));
    }
    for (const QString& file : o.resources) {
        if (error.isEmpty()) {
            error = Copy(file, res + QLatin1Char('/') + QFileInfo(file).fileName());
        }
    }
    if (error.isEmpty()) {
        // The background's bytes are copied unchanged under the name bg.tif; nothing is converted
        // here.
        error = Copy(o.background, work + QStringLiteral("/bg.tif"));
    }
    if (error.isEmpty()) {
        error = Pack(res + QStringLiteral("/bg.bin"), {work + QStringLiteral("/bg.tif")});
    }
    if (error.isEmpty()) {
        // cleanPath drops a trailing "/", so "MySaver.saver/" is packed as "MySaver.saver".
        error = Pack(res + QStringLiteral("/saver.bin"), {QDir::cleanPath(o.module)});
    }
    return error;
}

bool AppendFile(QFile& out, const QString& path, md5_record& state) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // Each chunk is added to the running digest as it is written, so the digest matches the
        // bytes in the .run file. One chunk of at most 1 MiB fits the int32 size.
        md5_append(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                   static_cast<int32_t>(chunk.size()));
        // An empty chunk before atEnd counts as a read error, as in Copy.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString WriteBundle(const BundleOptions& o) {
    const QString out = QDir::cleanPath(o.output);
    QString error = PrepareOutput(out);
    // The temporary folder is removed when work goes out of scope, so bg.tif and the compiled
    // tables last only for this call.
    QTemporaryDir work;
    if (error.isEmpty() && !work.isValid()) {
        error = QStringLiteral("cannot make a temporary folder");
    }
    const QString res = out + QStringLiteral("/Resources");
    // Each step runs only while no earlier step has failed, and the first error found is answered.
    if (error.isEmpty()) {
        error = WriteFiles(o, res, work.path());
    }
    if (error.isEmpty()) {
        error = WriteTexts(o, res);
    }
    if (error.isEmpty()) {
        error = WriteTables(o, res, work.path());
    }
    if (error.isEmpty()) {
        error = Copy(o.kitInstaller, out + QStringLiteral("/installer"));
        // The installer is made 0755 whatever mode the kit's file had.
        QFile::setPermissions(out + QStringLiteral("/installer"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther);
    }
    return error;
}

QString WriteSingleFile(const BundleOptions& o) {
    const QString out = QDir::cleanPath(o.output);
    QTemporaryDir work;
    const QString payload = work.path() + QStringLiteral("/payload.zpk");
    QString error = work.isValid() ? PackBundle(payload, out)
                                   : QStringLiteral("cannot make a temporary folder");
    if (!error.isEmpty()) {
        return error;
    }
    const QString runPath = out + QStringLiteral(".run");
    QFile run(runPath);
    RunLayout layout;
    // The head's size depends on the layout, so MakeRunHead is called twice: once to measure it
    // with only the stub size, and again once the total is known. For example, a 2000-byte head
    // and a 50000-byte stub put the payload at 52000. A 300000-byte payload then makes the total
    // 352000 plus kTrailerSize.
    layout.stubSize = static_cast<std::uint64_t>(QFileInfo(o.kitStub).size());
    const auto headSize = static_cast<std::uint64_t>(MakeRunHead(layout).size());
    SingleFileTrailer trailer;
    trailer.payload = headSize + layout.stubSize;
    trailer.total =
        trailer.payload + static_cast<std::uint64_t>(QFileInfo(payload).size()) + kTrailerSize;
    layout.total = trailer.total;
    const QByteArray head = MakeRunHead(layout);
    md5_record state;
    md5_init(&state);
    md5_append(&state, reinterpret_cast<const unsigned char*>(head.constData()),
               static_cast<int32_t>(head.size()));
    // Each position check confirms that the bytes written match the offsets recorded in the head
    // and trailer. A head that changed size, or a stub whose size differs from the one measured,
    // is reported as a write failure.
    if (!run.open(QIODevice::WriteOnly | QIODevice::Truncate) || run.write(head) != head.size() ||
        !AppendFile(run, o.kitStub, state) ||
        static_cast<std::uint64_t>(run.pos()) != trailer.payload ||
        !AppendFile(run, payload, state) ||
        static_cast<std::uint64_t>(run.pos()) + kTrailerSize != trailer.total) {
        return QStringLiteral("cannot write %1").arg(runPath);
    }
    unsigned char bytes[kTrailerSize];
    // The trailer is encoded twice. The first encoding hashes all but its last kDigestSize bytes;
    // the second, after md5_finish fills trailer.digest, is the one written.
    EncodeTrailer(trailer, bytes);
    md5_append(&state, bytes, kTrailerSize - kDigestSize);
    md5_finish(&state, trailer.digest);
    EncodeTrailer(trailer, bytes);
    if (run.write(reinterpret_cast<const char*>(bytes), kTrailerSize) != kTrailerSize) {
        return QStringLiteral("cannot write %1").arg(runPath);
    }
    run.close();
    // The .run file is made 0755 so it can be run directly.
    run.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                       QFileDevice::ExeOther);
    return QString();
}

}  // namespace zvkit
