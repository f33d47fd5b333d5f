/*
 * Turns the command line into a BundleOptions, fills in the kit's paths relative to the program,
 * and builds the --help and --list-keys texts. ParseOptions looks each valued flag up in a map of
 * setters that write straight into the options and may answer an error; flags without a value are
 * handled inline. HelpText and KeyTable both list the keys that StringKeys reads from
 * o.kitStrings. FindKit (or --kit-strings) must therefore have set that folder first, or the key
 * list is not found.
 */
#include "BundleOptions.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <map>

#include "BundleChecks.h"

namespace zvkit {

namespace {

// Splits "lang=file" into its parts; a plain file has language "".
std::pair<QString, QString> SplitLanguage(const QString& value) {
    // For example, "ja=EULA_ja.rtf" gives {"ja", "EULA_ja.rtf"}. "EULA.rtf" (no "=") and "=x.rtf"
    // ("=" first) stay whole files with no language. "out/a=b.rtf" is also left whole because the
    // part before "=" holds a "/", so an "=" inside a folder name is not taken as a language.
    const qsizetype at = value.indexOf(QLatin1Char('='));
    if (at <= 0 || value.left(at).contains(QLatin1Char('/'))) {
        return {QString(), value};
    }
    return {value.left(at), value.mid(at + 1)};
}

// The English text of a key, or for an optional key what it holds.
QString EnglishOrMeaning(const StringKey& key) {
    // Newlines in the English text become spaces, so each key's entry stays on one line in the
    // help text and in the Markdown row.
    if (key.required) {
        return QString(key.english).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // Optional keys carry no text of their own, so their meaning is looked up by key. A
    // non-required key missing from kOptionalKeys gives "".
    for (const OptionalKey& optional : kOptionalKeys) {
        if (key.key == QLatin1String(optional.key)) {
            return QStringLiteral("(optional) %1").arg(QString::fromLatin1(optional.meaning));
        }
    }
    return QString();
}

}  // namespace

QString ParseOptions(const QStringList& args, BundleOptions& o, bool& help, bool& version) {
    using Setter = std::function<QString(const QString&)>;
    // Each setter captures a reference to one field of o. The map of setters lives only for this
    // call, so the references stay valid. A setter answers "" on success.
    const auto single = [](QString& field) {
        return Setter([&field](const QString& v) {
            field = v;
            return QString();
        });
    };
    const auto many = [](QStringList& field) {
        return Setter([&field](const QString& v) {
            field << v;
            return QString();
        });
    };
    // "-o" and "--output" set the same field. Repeating a flag that takes one value keeps the last
    // value given.
    const std::map<QString, Setter> valued = {
        {"--module", single(o.module)},
        {"--background", single(o.background)},
        {"--readme", Setter([&o](const QString& v) {
             // Without a language the value becomes the common read-me, and a repeat replaces it.
             // With a language it is added as a translation.
             const auto pair = SplitLanguage(v);
             if (pair.first.isEmpty()) {
                 o.readme = pair.second;
             } else {
                 o.readmeTranslations.push_back(pair);
             }
             return QString();
         })},
        {"--ui", single(o.ui)},
        {"--cursor", single(o.cursor)},
        {"--banner", single(o.banner)},
        {"-o", single(o.output)},
        {"--output", single(o.output)},
        {"--requires", many(o.requires_)},
        {"--resource", many(o.resources)},
        {"--table", many(o.tables)},
        {"--kit-installer", single(o.kitInstaller)},
        {"--kit-fc-bin", single(o.kitFcBin)},
        {"--kit-resources", single(o.kitResources)},
        {"--kit-strings", single(o.kitStrings)},
        {"--kit-stub", single(o.kitStub)},
        {"--license", Setter([&o](const QString& v) {
             // A licence without a language is stored with language "", which WriteTexts installs
             // as EULA.rtf.
             o.licenses.push_back(SplitLanguage(v));
             return QString();
         })},
        {"--strings", Setter([&o](const QString& v) {
             // A table laid over the kit's must be tied to a language, so a plain file is refused
             // here.
             const auto pair = SplitLanguage(v);
             if (pair.first.isEmpty()) {
                 return QStringLiteral("--strings takes <language>=<file.ts>, not %1").arg(v);
             }
             o.strings.push_back(pair);
             return QString();
         })},
    };
    // Arguments are taken left to right. A valued flag consumes the next argument even if it
    // starts with "-", so "--ui --help" sets ui to "--help".
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--single-file") {
            o.singleFile = true;
        } else if (a == "--list-keys") {
            o.listKeys = true;
        } else if (auto it = valued.find(a); it != valued.end()) {
            // A valued flag as the last argument has nothing to consume and is refused.
            if (i + 1 == args.size()) {
                return QStringLiteral("%1 needs a value").arg(a);
            }
            const QString error = it->second(args[++i]);
            if (!error.isEmpty()) {
                return error;
            }
        } else {
            return QStringLiteral("unknown argument %1 (see --help)").arg(a);
        }
    }
    // --help, --version and --list-keys skip the required-option check, so "--help" alone
    // succeeds; unknown arguments are still refused above.
    if (help || version || o.listKeys) {
        return QString();
    }
    // Required options are checked only after every argument has been read, so their order on the
    // command line does not matter.
    if (o.module.isEmpty() || o.background.isEmpty() || o.output.isEmpty()) {
        return QStringLiteral("--module, --background and -o are required (see --help)");
    }
    return QString();
}

// The prefix is the program folder's parent. A program in /usr/bin gives
// /usr/lib/zorvane/installer and /usr/share/zorvane/strings, and cleanPath removes the "..". Only
// empty fields are filled, so --kit-* values given on the command line win.
void FindKit(const QString& programFolder, BundleOptions& o) {
    const QDir prefix(programFolder + QStringLiteral("/.."));
    const auto fill = [&prefix](QString& field, const char* relative) {
        if (field.isEmpty()) {
            field = QDir::cleanPath(prefix.absoluteFilePath(QString::fromLatin1(relative)));
        }
    };
    fill(o.kitInstaller, "lib/zorvane/installer");
    fill(o.kitFcBin, "lib/zorvane/fc.bin");
    fill(o.kitStub, "lib/zorvane/zorvane-run-stub");
    fill(o.kitResources, "share/zorvane/Resources");
    fill(o.kitStrings, "share/zorvane/strings");
}

QString HelpText(const BundleOptions& o) {
    // Two lines per key: the key, then its English text or optional meaning, indented. When the
    // kit's table cannot be read the list is empty and the fallback line names the folder looked
    // in.
    QString keys;
    for (const StringKey& key : StringKeys(o)) {
        keys += QStringLiteral("  %1\n      %2\n").arg(key.key, EnglishOrMeaning(key));
    }
    if (keys.isEmpty()) {
        keys = QStringLiteral("  (the kit's table %1/Localizable_en.ts cannot be read)\n")
                   .arg(o.kitStrings);
    }
    // Each .arg replaces the lowest remaining placeholder. %1 and %2 are the window size, %3 and
    // %4 its @2x size, and %5 the banner's width limit. The key list goes in last as %6, so "%"
    // signs inside English texts are not replaced by a later call.
    return QStringLiteral(
               R"(Usage: zorvane-bundle --module NAME.saver --background PICTURE -o OUTPUT [options]

Makes the installer bundle OUTPUT (a folder holding the program `installer`
and its Resources folder) for a screen-saver module, from the installed
Zorvane kit; nothing is compiled. With --single-file it also writes
OUTPUT.run, one executable file to hand out.

Options:
  --module DIR          the module folder, e.g. MySaver.saver. It must hold
                        Contents/Info.plist, an XML property list with the
                        strings Name, Version and Executable (and, optional,
                        Identifier and SettingsDescription). Executable names
                        the program inside Contents/: a regular file,
                        executable by everyone, an ELF program for this
                        machine or a script with a working #! line. A named
                        SettingsDescription must be well-formed XML. The
                        whole folder is installed as it is; see
                        zorvane-bundle(1), MODULES.
  --background PICTURE  the window's background: %1 x %2 pixels, or
                        %3 x %4 for high-density screens (@2x); any format Qt
                        reads (PNG, TIFF, JPEG). Stored as bg.tif in bg.bin.
  --license [LANG=]RTF  the licence (RTF); without it there is no licence
                        page. Repeat with a language for translations:
                        --license EULA.rtf --license ja=EULA_ja.rtf installs
                        EULA_ja.rtf beside EULA.rtf.
  --readme [LANG=]RTF   the read-me (RTF), shown from the last page. Repeat
                        with a language for translations: --readme
                        ja=Readme_ja.rtf installs Readme_ja.rtf beside
                        Readme.rtf, shown to Japanese users.
  --ui FILE             the interface description; default: the kit's
                        installer.ui.
  --strings LANG=TS     the product's own texts for language LANG (a Qt
                        Linguist .ts file), laid over the kit's table of that
                        language (its keys win). A language the kit has no
                        table for must define every key listed below that is
                        not optional; a key not listed below is refused,
                        with the nearest listed key suggested. Repeatable.
  --table FILE          Localizable_<LANG>.ts or .qm replacing the kit's
                        string tables altogether (a .ts must define every key).
                        Repeatable.
  --requires ITEM       what the module needs to run; any one item present
                        satisfies it: a program name (looked for on PATH), an
                        absolute path (ending in "/" for a folder), or
                        "{local-data}/<path>". Repeatable.
  --cursor PNG          the banner's cursor, myClickCursor.png (usually
                        32 x 32; 64 x 64 @2x).
  --banner PNG          the download banner, flashBanner.png, shown at its
                        own size (narrower than %5; double for @2x).
  --resource FILE       a further file copied into Resources. Repeatable.
  -o, --output OUTPUT   the bundle folder to make (made afresh if it holds a
                        bundle already; any other non-empty folder is refused).
  --single-file         also write OUTPUT.run: it checks its own bytes
                        against a digest first, unpacks into a private
                        temporary folder, runs the installer with its own
                        arguments (so --unattended works) and removes the
                        folder afterwards. It needs the Debian packages
                        libqt6widgets6, libqt6gui6 (with the X11 and
                        offscreen platforms), libqt6core6, libqt6uitools6
                        and qt6-image-formats-plugins (TIFF pictures).
  --kit-installer FILE, --kit-fc-bin FILE, --kit-resources DIR,
  --kit-strings DIR, --kit-stub FILE
                        the kit's parts, for builds of Zorvane itself;
                        default: found beside this program
                        (../lib/zorvane, ../share/zorvane).
  --help, --version

  --list-keys           print every string-table key with its English text as
                        a Markdown table (the README's table) and exit.

Exit status: 0 made; 1 an input was refused or a file could not be written;
2 wrong usage.

String-table keys (every one a page uses):
%6)")
        .arg(kBackgroundWidth)
        .arg(kBackgroundHeight)
        .arg(kBackgroundWidth * 2)
        .arg(kBackgroundHeight * 2)
        .arg(kBackgroundWidth)
        .arg(keys);
}

QString KeyTable(const BundleOptions& o) {
    // With an unreadable kit table only these two header rows are answered.
    QString table = QStringLiteral("| Key | English text |\n|---|---|\n");
    for (const StringKey& key : StringKeys(o)) {
        // A "|" in a text is escaped as "\|" so it does not split the Markdown cell; newlines were
        // already turned into spaces.
        table += QStringLiteral("| `%1` | %2 |\n")
                     .arg(key.key, EnglishOrMeaning(key).replace(QLatin1Char('|'), "\\|"));
    }
    return table;
}

}  // namespace zvkit
