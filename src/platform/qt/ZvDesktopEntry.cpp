/*
 * Reads a desktop entry and turns its Exec value into a command for one URL. Load keeps the first
 * unlocalized value of each key in the [Desktop Entry] group, unescaped by UnescapeValue, together
 * with the file path it read. CommandFor splits Exec with SplitExec, lets ExpandPercentOnly
 * resolve only "%%" in the program name, and runs every other argument through ExpandArgument,
 * which notes whether the URL was placed. Icon, Name and the file path come from what Load stored,
 * so Load must run first.
 */
#include "platform/qt/ZvDesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/qt/IsPlainName.h"

namespace {

const char kMainGroup[] = "[Desktop Entry]";

// Unset and empty both fall back, e.g. XDG_DATA_HOME="" gives ~/.local/share.
QString EnvFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// Resolves the string escapes of a value: \s \n \t \r \\. Any other backslash
// is kept with the character after it, so the Exec quoting rules still see it.
QString UnescapeValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
            case 's':
                out += QLatin1Char(' ');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            default:
                // E.g. "\$" stays "\$", so SplitExec can still treat it as a quoted escape.
                out += QLatin1Char('\\');
                out += next;
        }
    }
    return out;
}

bool IsExecSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Inside double quotes a backslash escapes these characters only.
bool IsQuotedEscape(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
           c == QLatin1Char('\\');
}

bool IsDeprecatedCode(QChar c) {
    return QStringLiteral("dDnNvm").contains(c);
}

// Resolves "%%" in the program name; any other field code there is an error.
bool ExpandPercentOnly(const QString& text, QString* out) {
    out->clear();
    // E.g. "my%%app" gives "my%app", while "app%f" is refused.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            *out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
            *out += text[++i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

QStringList ZvDesktopEntry::ApplicationFolders() {
    QStringList bases;
    bases << EnvFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    // SkipEmptyParts drops empty entries, so "/a::/b" yields two folders.
    bases << EnvFolder("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                 .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList folders;
    for (const QString& base : bases) {
        // Relative entries are dropped; cleanPath removes trailing slashes, so "/usr/share/" gives
        // "/usr/share/applications".
        if (QDir::isAbsolutePath(base)) {
            folders << QDir::cleanPath(base) + QStringLiteral("/applications");
        }
    }
    return folders;
}

QString ZvDesktopEntry::FindFile(const QString& identifier) {
    if (!IsPlainName(identifier)) {
        return QString();
    }
    // Folders are tried in ApplicationFolders order, so a user entry shadows a system entry of the
    // same identifier.
    for (const QString& folder : ApplicationFolders()) {
        const QString path = folder + QLatin1Char('/') + identifier + QStringLiteral(".desktop");
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

bool ZvDesktopEntry::Load(const QString& path) {
    // Path and values are reset before opening, so a failed Load leaves an empty entry that still
    // reports its path.
    m_FilePath = path;
    m_Values.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!file.atEnd()) {
        // Each line is trimmed, so indented groups, keys and comments are recognized.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the main group; a later [Desktop Entry] header starts it
            // again.
            inMainGroup = (line == QLatin1String(kMainGroup));
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals <= 0 skips lines without "=" and lines whose key would be empty.
        if (!inMainGroup || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // The first value of a duplicate key wins; localized keys such as Name[de] are never
        // stored.
        if (!key.contains(QLatin1Char('[')) && !m_Values.contains(key)) {
            m_Values.insert(key, UnescapeValue(line.mid(equals + 1).trimmed()));
        }
    }
    return sawMainGroup;
}

bool ZvDesktopEntry::BoolValue(const QString& key) const {
    // Exact and case-sensitive: "True" or "1" counts as false.
    return Value(key) == QLatin1String("true");
}

bool ZvDesktopEntry::SplitExec(const QString& exec, QStringList* arguments) {
    arguments->clear();
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    // E.g. app "a b" c gives app, "a b" and c; "" alone gives one empty argument, because the
    // quote marks an argument as begun.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       IsQuotedEscape(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (IsExecSpace(c)) {
            if (inArgument) {
                arguments->append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            inArgument = true;
            // A quote can open mid-argument, so a"b c" joins into the single argument "ab c".
            if (c == QLatin1Char('"')) {
                inQuotes = true;
            } else {
                current += c;
            }
        }
    }
    // An unterminated quote discards everything split so far.
    if (inQuotes) {
        arguments->clear();
        return false;
    }
    if (inArgument) {
        arguments->append(current);
    }
    return true;
}

bool ZvDesktopEntry::ExpandArgument(const QString& argument, const QUrl& url, QStringList* out,
                                    bool* usedUrl) const {
    // %i is recognized only as a whole argument; inside a longer one it reaches the default branch
    // and fails, since i is not a deprecated code.
    if (argument == QLatin1String("%i")) {
        if (!Value(QStringLiteral("Icon")).isEmpty()) {
            *out << QStringLiteral("--icon") << Value(QStringLiteral("Icon"));
        }
        return true;
    }
    // A deprecated code standing alone adds no argument at all, not an empty one.
    if (argument.size() == 2 && argument[0] == QLatin1Char('%') && IsDeprecatedCode(argument[1])) {
        return true;
    }
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != QLatin1Char('%')) {
            expanded += argument[i];
            continue;
        }
        // A "%" at the end of an argument is an error.
        if (i + 1 == argument.size()) {
            return false;
        }
        const QChar code = argument[++i];
        switch (code.unicode()) {
            case '%':
                expanded += QLatin1Char('%');
                break;
            case 'u':
            case 'U':
                // %u and %U both give the single URL; usedUrl stops CommandFor from appending it
                // again.
                expanded += url.toString(QUrl::FullyEncoded);
                *usedUrl = true;
                break;
            case 'f':
            case 'F':
                // E.g. a web URL cannot fill %f, so the whole command fails.
                if (!url.isLocalFile()) {
                    return false;
                }
                expanded += url.toLocalFile();
                *usedUrl = true;
                break;
            case 'c':
                expanded += Value(QStringLiteral("Name"));
                break;
            case 'k':
                expanded += m_FilePath;
                break;
            default:
                // Deprecated codes inside a longer argument expand to nothing, e.g. "--x=%d" gives
                // "--x=".
                if (!IsDeprecatedCode(code)) {
                    return false;
                }
        }
    }
    // An argument that expands to nothing, such as %c without a Name, is still passed as an empty
    // argument.
    out->append(expanded);
    return true;
}

bool ZvDesktopEntry::CommandFor(const QUrl& url, QStringList* command) const {
    command->clear();
    QStringList arguments;
    // A missing Exec reads as empty, which splits into no arguments and fails here.
    if (!SplitExec(Value(QStringLiteral("Exec")), &arguments) || arguments.isEmpty()) {
        return false;
    }
    // The program itself never comes from a field code.
    QString program;
    if (!ExpandPercentOnly(arguments.takeFirst(), &program)) {
        return false;
    }
    QStringList expanded{program};
    bool usedUrl = false;
    // Arguments are expanded in order after the program; one failure drops the whole command.
    for (const QString& argument : arguments) {
        if (!ExpandArgument(argument, url, &expanded, &usedUrl)) {
            return false;
        }
    }
    // E.g. Exec "viewer --new" with a web URL gives viewer, --new and the fully encoded URL.
    if (!usedUrl) {
        expanded << url.toString(QUrl::FullyEncoded);
    }
    *command = expanded;
    return true;
}
