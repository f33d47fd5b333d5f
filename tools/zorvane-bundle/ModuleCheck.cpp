/*
 * Checks one screen-saver module folder and collects every problem as a message instead of
 * stopping at the first. CheckModule reads Contents/Info.plist through ReadPlist into a flat map
 * of top-level keys to string values. It then checks each entry of kModuleKeys against that map,
 * and only after that hands the Executable and SettingsDescription paths to CheckProgram and
 * CheckSettings. Missing keys get a hint from MissingKeyHint, which uses kOtherNames and
 * NearestKey. The program check compares the program's ELF header with the header of the running
 * executable.
 */
#include "ModuleCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <map>

#include "NearestKey.h"

namespace zvkit {

namespace {

// What other systems call the keys the installer reads.
const std::map<QString, QString> kOtherNames = {
    {QStringLiteral("CFBundleName"), QStringLiteral("Name")},
    {QStringLiteral("CFBundleDisplayName"), QStringLiteral("Name")},
    {QStringLiteral("CFBundleExecutable"), QStringLiteral("Executable")},
    {QStringLiteral("CFBundleIdentifier"), QStringLiteral("Identifier")},
};

// The keys of the property list's top dictionary with their string values
// ("" for a value that is not a string).
struct Plist {
    // Map order is key order, and a key repeated in the dictionary keeps its last value.
    std::map<QString, QString> strings;
    QString error;  // empty when well-formed
};

// Depth is tracked by hand: depth 1 is the root, 2 its dictionary, and 3 the dictionary's
// children. A <key> is remembered, and the next sibling element becomes its value. For
// <plist><dict><key>Name</key><string> Foo </string><key>X</key><true/></dict></plist> the map is
// {Name: "Foo", X: ""}.
Plist ReadPlist(const QByteArray& data) {
    Plist plist;
    QXmlStreamReader xml(data);
    int depth = 0;
    bool sawPlist = false;
    QString key;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        ++depth;
        if (depth == 1) {
            sawPlist = xml.name() == QLatin1String("plist");
        } else if (depth == 3 && xml.name() == QLatin1String("key")) {
            // readElementText consumes the end tag, so no EndElement token arrives for this
            // element and depth is lowered here instead.
            key = xml.readElementText();
            --depth;
        } else if (depth == 3 && !key.isEmpty()) {
            const bool isString = xml.name() == QLatin1String("string");
            plist.strings[key] = isString ? xml.readElementText().trimmed() : QString();
            // A non-string value such as <true/> or <array> was not read through, so its own
            // EndElement lowers depth later; lowering it here too would count it twice.
            if (isString) {
                --depth;
            }
            // With the key cleared, a second value with no key before it is skipped rather than
            // stored under the old key.
            key.clear();
        }
    }
    // A well-formed document with another root element is refused as well, so callers only need to
    // test error.
    if (xml.hasError()) {
        plist.error = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    } else if (!sawPlist) {
        plist.error = QStringLiteral("its top element is not <plist>");
    }
    return plist;
}

// Why `name` is missing: a near or foreign spelling present instead.
QString MissingKeyHint(const QString& name, const Plist& plist) {
    QStringList present;
    // Foreign spellings take priority over near spellings: this loop returns as soon as any
    // present key is another system's name for `name`, before any distance is computed.
    for (const auto& [key, value] : plist.strings) {
        const auto other = kOtherNames.find(key);
        if (other != kOtherNames.end() && other->second == name) {
            return QStringLiteral(" (it has %1; the installer reads %2)").arg(key, name);
        }
        present << key;
    }
    // Each present key is compared with `name` alone, with the allowance taken from the present
    // key's length and letter case ignored. So "name" hints at Name, and "Verison" (distance 2,
    // allowance 7/3+1=3) hints at Version.
    for (const QString& key : present) {
        if (NearestKey(key, {name}) == name) {
            return QStringLiteral(" (it has %1: rename it %2)").arg(key, name);
        }
    }
    return QString();
}

// A path relative to Contents/ that stays inside it.
bool InsideContents(const QString& relative) {
    // Empty paths, absolute paths and paths with any .. component are refused; Linux/mysaver and
    // Linux/./mysaver pass, while Linux/../../x does not.
    return !relative.isEmpty() && !relative.startsWith(QLatin1Char('/')) &&
           !relative.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString Outside(const QString& key, const QString& relative) {
    return QStringLiteral(
               "Info.plist's %1 %2 must be a path inside Contents/ (no leading / "
               "and no ..)")
        .arg(key, relative);
}

// The first bytes of a file.
QByteArray Head(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
}

// Names a few ELF machines for the message.
QString MachineName(unsigned machine) {
    switch (machine) {
        case 3:
            return QStringLiteral("x86 (32-bit)");
        case 40:
            return QStringLiteral("ARM (32-bit)");
        case 62:
            return QStringLiteral("x86-64");
        case 183:
            return QStringLiteral("AArch64");
        case 243:
            return QStringLiteral("RISC-V");
        default:
            return QStringLiteral("machine number %1").arg(machine);
    }
}

// Class, byte order and machine of an ELF header, as one comparable value;
// -1 when the bytes are not an ELF header.
qint64 ElfKind(const QByteArray& h, unsigned* machine) {
    // Twenty bytes are needed because e_machine sits at bytes 18 and 19.
    if (h.size() < 20 || !h.startsWith("\x7f"
                                       "ELF")) {
        return -1;
    }
    const auto byte = [&h](int i) {
        return static_cast<unsigned>(static_cast<unsigned char>(h[i]));
    };
    *machine = byte(5) == 2 ? (byte(18) << 8 | byte(19)) : (byte(19) << 8 | byte(18));
    // The class goes in bits 24 and up, the byte order in bits 16 to 23 and the machine in the low
    // 16 bits, so one comparison covers all three: a 64-bit little-endian x86-64 header gives
    // 2<<24 | 1<<16 | 62.
    return (static_cast<qint64>(byte(4)) << 24) | (static_cast<qint64>(byte(5)) << 16) | *machine;
}

// Checks the program is something this machine can run.
QString CheckRunnable(const QString& program, const QString& shown) {
    const QByteArray head = Head(program, 256);
    unsigned machine = 0;
    const qint64 kind = ElfKind(head, &machine);
    // The running executable's own header is the reference; when it cannot be read as ELF (ownKind
    // is -1), any ELF program passes.
    if (kind >= 0) {
        const QByteArray ownHead = Head(QCoreApplication::applicationFilePath(), 64);
        unsigned own = 0;
        const qint64 ownKind = ElfKind(ownHead, &own);
        const auto bits = [](const QByteArray& h) {
            return h[4] == 2 ? QStringLiteral("64-bit") : QStringLiteral("32-bit");
        };
        if (ownKind >= 0 && kind != ownKind) {
            return QStringLiteral(
                       "the program %1 is built for %2 (%3); this machine runs %4 "
                       "(%5): build it for this machine")
                .arg(shown, MachineName(machine), bits(head), MachineName(own), bits(ownHead));
        }
        return QString();
    }
    if (head.startsWith("#!")) {
        const QString line = QString::fromLocal8Bit(head.mid(2, head.indexOf('\n') - 2)).trimmed();
        // Only the interpreter path, the first word after #!, is checked; any arguments after it
        // are ignored.
        const QString interpreter = line.section(QLatin1Char(' '), 0, 0);
        const QFileInfo info(interpreter);
        // A relative interpreter path is refused without being looked up.
        if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) {
            return QStringLiteral(
                       "the program %1 is a script whose interpreter \"%2\" is not an "
                       "executable file on this machine")
                .arg(shown, interpreter);
        }
        return QString();
    }
    return QStringLiteral(
               "the program %1 is neither a program for this machine (ELF) nor a "
               "script (#!)")
        .arg(shown);
}

// The program named by Executable: there, a regular file, executable, runnable.
QString CheckProgram(const QString& module, const QString& relative) {
    const QString shown = QStringLiteral("Contents/") + relative;
    if (!InsideContents(relative)) {
        return Outside(QStringLiteral("Executable"), relative);
    }
    const QFileInfo info(module + QStringLiteral("/Contents/") + relative);
    // QFileInfo follows links for exists and isFile, so a dangling link must be told apart first,
    // or it would get the plainer "not there" message. A link to a regular file goes on to the
    // checks below.
    if (info.isSymLink() && !info.exists()) {
        return QStringLiteral("the program %1 is a link to %2, which does not exist")
            .arg(shown, info.symLinkTarget());
    }
    if (!info.exists()) {
        return QStringLiteral("Info.plist names the program %1, which is not there").arg(shown);
    }
    if (!info.isFile()) {
        return QStringLiteral("the program %1 is not a regular file").arg(shown);
    }
    // Both the owner and the others execute bits are required, and the group bit is not looked at,
    // so mode 0705 passes and 0754 fails.
    if (!(info.permissions() & QFileDevice::ExeOwner) ||
        !(info.permissions() & QFileDevice::ExeOther)) {
        return QStringLiteral("the program %1 is not executable by everyone (chmod 755 it)")
            .arg(shown);
    }
    return CheckRunnable(info.filePath(), shown);
}

// The settings description, when named: present and well-formed XML.
QString CheckSettings(const QString& module, const QString& relative) {
    const QString shown = QStringLiteral("Contents/") + relative;
    if (!InsideContents(relative)) {
        return Outside(QStringLiteral("SettingsDescription"), relative);
    }
    QFile file(module + QStringLiteral("/Contents/") + relative);
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("the settings description %1 cannot be read").arg(shown);
    }
    // Only well-formedness is tested: the reader runs to the end and its error is reported, and no
    // element names are checked.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        return QStringLiteral("the settings description %1 is not well-formed XML: %2 at line %3")
            .arg(shown, xml.errorString())
            .arg(xml.lineNumber());
    }
    return QString();
}

}  // namespace

void CheckModule(const QString& module, QStringList& errors) {
    // Each early return stops this module's checks, because the later checks need the file or the
    // parsed map; messages already in errors from other modules are kept.
    if (!QFileInfo(module).isDir()) {
        errors << QStringLiteral("module %1 is not a folder").arg(module);
        return;
    }
    QFile file(module + QStringLiteral("/Contents/Info.plist"));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
        errors << QStringLiteral("module %1 has no readable Contents/Info.plist").arg(module);
        return;
    }
    const Plist plist = ReadPlist(file.readAll());
    if (!plist.error.isEmpty()) {
        errors << QStringLiteral("module %1: Contents/Info.plist is not an XML property list: %2")
                      .arg(module, plist.error);
        return;
    }
    // Prefixes every message with the module and drops empty answers, so the results of
    // CheckProgram and CheckSettings can be passed straight in.
    const auto add = [&errors, &module](const QString& error) {
        if (!error.isEmpty()) {
            errors << QStringLiteral("module %1: %2").arg(module, error);
        }
    };
    for (const ModuleKey& key : kModuleKeys) {
        const QString name = QString::fromLatin1(key.name);
        const auto found = plist.strings.find(name);
        // A missing optional key is no error, but an optional key that is present with an empty or
        // non-string value is, through the next branch.
        if (found == plist.strings.end() && key.required) {
            add(QStringLiteral("Contents/Info.plist has no %1 key%2; it must hold %3 as a string")
                    .arg(name, MissingKeyHint(name, plist), QString::fromLatin1(key.meaning)));
        } else if (found != plist.strings.end() && found->second.isEmpty()) {
            add(QStringLiteral("Contents/Info.plist's %1 must be a non-empty <string>: %2")
                    .arg(name, QString::fromLatin1(key.meaning)));
        }
    }
    // The program and settings are checked only when their key holds a non-empty string; a missing
    // or empty one was already reported above, so it is not reported twice.
    const auto executable = plist.strings.find(QStringLiteral("Executable"));
    if (executable != plist.strings.end() && !executable->second.isEmpty()) {
        add(CheckProgram(module, executable->second));
    }
    const auto settings = plist.strings.find(QStringLiteral("SettingsDescription"));
    if (settings != plist.strings.end() && !settings->second.isEmpty()) {
        add(CheckSettings(module, settings->second));
    }
}

}  // namespace zvkit
