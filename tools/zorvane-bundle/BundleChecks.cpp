/*
 * Validates zorvane-bundle's inputs before anything is written, adding every problem as one
 * message to a shared error list rather than stopping at the first. CheckInputs runs the kit,
 * module, picture, RTF, readable-file and requirement checks in turn, then CheckTables.
 * CheckTables compares the product's Qt Linguist tables against the key list that StringKeys
 * builds from the kit's English table plus kOptionalKeys. ReadTable is the one parser of .ts
 * files: it pairs each source with the translation after it, and answers an empty list on a read
 * or XML error, so every caller takes "empty" to mean unreadable.
 */
#include "BundleChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "ModuleCheck.h"
#include "NearestKey.h"

namespace zvkit {

namespace {

// Reads the whole file; false when it cannot be read.
bool ReadAll(const QString& path, QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    data = file.readAll();
    return true;
}

// Only the first bytes are looked at: a file that begins with "{\rtf" passes whatever follows, and
// an empty file fails the prefix test.
void CheckRtf(const QString& what, const QString& path, QStringList& errors) {
    QByteArray data;
    if (!ReadAll(path, data)) {
        errors << QStringLiteral("%1 %2 cannot be read").arg(what, path);
    } else if (!data.startsWith("{\\rtf")) {
        errors << QStringLiteral("%1 %2 is not RTF (it must begin with {\\rtf)").arg(what, path);
    }
}

// A picture whose size the reader cannot tell counts as unreadable, as does one canRead refuses.
// Only the background has its size checked; the cursor and banner need only be readable.
void CheckPicture(const QString& what, const QString& path, QStringList& errors, bool background) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        errors << QStringLiteral("%1 %2 is not a readable picture").arg(what, path);
        return;
    }
    const QSize normal(kBackgroundWidth, kBackgroundHeight);
    // The background must match exactly. For example, 1240 x 880 equals normal * 2 and passes,
    // while 1240 x 440 matches neither size and is refused.
    if (background && size != normal && size != normal * 2) {
        errors << QStringLiteral("%1 %2 is %3 x %4 pixels; it must be %5 x %6 (or %7 x %8 for @2x)")
                      .arg(what, path)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(normal.width())
                      .arg(normal.height())
                      .arg(normal.width() * 2)
                      .arg(normal.height() * 2);
    }
}

// Reports the keys of the kit's English table that `table` lacks.
void CheckComplete(const QString& table, const QString& kitTable, QStringList& errors) {
    // An unreadable or empty table gets one message, and its keys are not compared, so one bad
    // file does not produce a message per kit key.
    const auto given = ReadTable(table);
    if (given.empty()) {
        errors << QStringLiteral("string table %1 cannot be read or holds no texts").arg(table);
        return;
    }
    QSet<QString> have;
    for (const auto& entry : given) {
        have.insert(entry.first);
    }
    QStringList missing;
    // Missing keys are listed in the kit table's file order. If the kit table cannot be read, this
    // loop has nothing to compare and reports no key.
    for (const auto& entry : ReadTable(kitTable)) {
        if (!have.contains(entry.first)) {
            missing << entry.first;
        }
    }
    if (!missing.isEmpty()) {
        errors << QStringLiteral("string table %1 lacks the keys: %2")
                      .arg(table, missing.join(QStringLiteral(", ")));
    }
}

// Refuses the keys of a .ts table that no page uses, naming the nearest one
// that is used; a misspelt key would otherwise leave the kit's text showing.
void CheckKnownKeys(const QString& table, const QStringList& known, QStringList& errors) {
    // The list is empty when the kit's English table cannot be read, because StringKeys then
    // answers nothing. Checking against it would refuse every key, so the check is skipped.
    if (known.isEmpty()) {
        return;
    }
    for (const auto& entry : ReadTable(table)) {
        if (known.contains(entry.first)) {
            continue;
        }
        // When NearestKey finds no close key it answers "", and the message points to --help
        // instead of suggesting a key.
        const QString nearest = NearestKey(entry.first, known);
        errors << (nearest.isEmpty()
                       ? QStringLiteral("string table %1: %2 is not a key the installer uses "
                                        "(see --help for the keys)")
                             .arg(table, entry.first)
                       : QStringLiteral("string table %1: %2 is not a key the installer uses; "
                                        "did you mean %3?")
                             .arg(table, entry.first, nearest));
    }
}

void CheckTables(const BundleOptions& o, QStringList& errors) {
    const QString kitTable = o.kitStrings + QStringLiteral("/Localizable_en.ts");
    QStringList known;
    for (const StringKey& key : StringKeys(o)) {
        known << key.key;
    }
    // Only .ts tables are checked for unknown keys; a .qm table is compiled and is not parsed
    // here.
    for (const auto& [lang, file] : o.strings) {
        CheckKnownKeys(file, known, errors);
    }
    for (const QString& file : o.tables) {
        if (file.endsWith(QLatin1String(".ts"))) {
            CheckKnownKeys(file, known, errors);
        }
    }
    // Two or three lower-case letters with an optional "_" and two capitals: "pt_BR" and "ja"
    // match, "pt-BR" and "PT" do not.
    static const QRegularExpression language(QStringLiteral("^[a-z]{2,3}(_[A-Z]{2})?$"));
    for (const auto& [lang, file] : o.strings) {
        if (!language.match(lang).hasMatch()) {
            errors << QStringLiteral("--strings: %1 is not a language code such as en or pt_BR")
                          .arg(lang);
        } else if (QFileInfo::exists(o.kitStrings +
                                     QStringLiteral("/Localizable_%1.ts").arg(lang))) {
            // The kit has a table for this language, so the product's table is laid over it and
            // only has to be readable and non-empty.
            if (ReadTable(file).empty()) {
                errors
                    << QStringLiteral("string table %1 cannot be read or holds no texts").arg(file);
            }
        } else {
            // The kit has no table for this language, so the product's table stands alone and must
            // hold every key of the kit's English table.
            CheckComplete(file, kitTable, errors);
        }
    }
    // Only the file's own name is tested, so "dir/Localizable_pt_BR.ts" passes.
    // "Localizable-en.ts", "Localizable_en.xml" and a name with digits in the language part are
    // refused.
    static const QRegularExpression tableName(QStringLiteral("^Localizable_[A-Za-z_]+\\.(ts|qm)$"));
    for (const QString& file : o.tables) {
        if (!tableName.match(QFileInfo(file).fileName()).hasMatch()) {
            errors << QStringLiteral(
                          "string table %1 must be named Localizable_<language>.ts or .qm")
                          .arg(file);
        } else if (file.endsWith(QLatin1String(".ts"))) {
            CheckComplete(file, kitTable, errors);
        } else if (!QFileInfo(file).isReadable()) {
            errors << QStringLiteral("string table %1 cannot be read").arg(file);
        }
    }
}

void CheckReadable(const QString& what, const QString& path, QStringList& errors) {
    // An empty path means the input was not asked for, so optional inputs such as the interface
    // can go through the same call.
    if (!path.isEmpty() && !QFileInfo(path).isReadable()) {
        errors << QStringLiteral("%1 %2 cannot be read").arg(what, path);
    }
}

void CheckKit(const BundleOptions& o, QStringList& errors) {
    CheckReadable(QStringLiteral("the kit's installer"), o.kitInstaller, errors);
    CheckReadable(QStringLiteral("the kit's fc.bin"), o.kitFcBin, errors);
    // The kit's installer.ui is needed only when no --ui replaces it, and the kit's stub only for
    // --single-file.
    if (o.ui.isEmpty()) {
        CheckReadable(QStringLiteral("the kit's interface"),
                      o.kitResources + QStringLiteral("/installer.ui"), errors);
    }
    if (o.singleFile) {
        CheckReadable(QStringLiteral("the kit's single-file program"), o.kitStub, errors);
    }
}

}  // namespace

// The key is the latest <source> text, and each <translation> is paired with it. Only start
// elements named source or translation are looked at, so context and other elements are passed
// over. A pair with an empty source or an empty text is dropped.
std::vector<std::pair<QString, QString>> ReadTable(const QString& path) {
    QByteArray data;
    std::vector<std::pair<QString, QString>> entries;
    if (!ReadAll(path, data)) {
        return entries;
    }
    QXmlStreamReader xml(data);
    QString source;
    // readElementText consumes the element up to its end tag, so the loop resumes after it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString text = xml.readElementText();
            if (!source.isEmpty() && !text.isEmpty()) {
                entries.emplace_back(source, text);
            }
        }
    }
    // A parse error anywhere, even after many good entries, makes the whole table count as
    // unreadable.
    if (xml.hasError()) {
        entries.clear();
    }
    return entries;
}

std::vector<StringKey> StringKeys(const BundleOptions& o) {
    std::vector<StringKey> keys;
    // Required keys come first, in the English table's file order, each with its English text.
    for (const auto& [key, text] : ReadTable(o.kitStrings + QStringLiteral("/Localizable_en.ts"))) {
        keys.push_back({key, text, true});
    }
    // Optional keys are left out as well, so callers get an empty list; HelpText then prints its
    // fallback line.
    if (keys.empty()) {
        return keys;  // without the kit's table nothing can be checked
    }
    for (const OptionalKey& optional : kOptionalKeys) {
        keys.push_back({QString::fromLatin1(optional.key), QString(), false});
    }
    return keys;
}

// The checks never stop one another. Their messages come out kit first and tables last.
QStringList CheckInputs(const BundleOptions& o) {
    QStringList errors;
    CheckKit(o, errors);
    CheckModule(o.module, errors);
    // The background is checked unconditionally because ParseOptions refuses a command line
    // without it; the cursor and banner only when given.
    CheckPicture(QStringLiteral("background"), o.background, errors, true);
    for (const auto& [lang, file] : o.licenses) {
        CheckRtf(QStringLiteral("licence"), file, errors);
    }
    if (!o.readme.isEmpty()) {
        CheckRtf(QStringLiteral("read-me"), o.readme, errors);
    }
    for (const auto& [lang, file] : o.readmeTranslations) {
        CheckRtf(QStringLiteral("read-me"), file, errors);
    }
    // Translated read-mes are refused when the common read-me is not given.
    if (o.readme.isEmpty() && !o.readmeTranslations.empty()) {
        errors << QStringLiteral("--readme LANG=RTF needs the common read-me too (--readme RTF)");
    }
    // With no --ui the path is empty and CheckReadable passes it over.
    CheckReadable(QStringLiteral("interface"), o.ui, errors);
    if (!o.cursor.isEmpty()) {
        CheckPicture(QStringLiteral("cursor"), o.cursor, errors, false);
    }
    if (!o.banner.isEmpty()) {
        CheckPicture(QStringLiteral("banner"), o.banner, errors, false);
    }
    for (const QString& file : o.resources) {
        CheckReadable(QStringLiteral("resource"), file, errors);
    }
    // WriteTexts joins these items with newlines into requirements.txt. An empty item, or one
    // holding a newline, would break the one-item-per-line layout.
    for (const QString& item : o.requires_) {
        if (item.isEmpty() || item.contains(QLatin1Char('\n'))) {
            errors << QStringLiteral("--requires: an item must be one non-empty line");
        }
    }
    CheckTables(o, errors);
    return errors;
}

}  // namespace zvkit
