// The checks zorvane-bundle makes on a screen-saver module, as the installer
// and XScreenSaver will use it:
// - Contents/Info.plist is an XML property list holding the keys the
//   installer reads (kModuleKeys), each a non-empty string;
// - the program it names ("Executable", relative to Contents/) lies inside
//   the module, is a regular file (a link is followed; a link to nothing is
//   refused), executable, and either an ELF program for this machine (the
//   same class, byte order and machine as zorvane-bundle itself) or a script
//   whose interpreter line names an executable file;
// - the settings description ("SettingsDescription"), when named, is
//   well-formed XML.
// A key that is missing but spelt nearly right, or named the way other
// systems name it, is pointed out.
#pragma once

#include <QString>
#include <QStringList>

namespace zvkit {

// A key of Info.plist with what it is for; `required` keys must be present.
struct ModuleKey {
    const char* name;
    bool required;
    const char* meaning;
};

// Every key the installer reads from Info.plist, in the order of the docs.
inline constexpr ModuleKey kModuleKeys[] = {
    {"Name", true, "the screen saver's name, shown by the installer and XScreenSaver"},
    {"Version", true, "its version, shown when an installed copy is replaced"},
    {"Executable", true, "the program, relative to Contents/ (for example Linux/mysaver)"},
    {"Identifier", false, "a reverse-domain name, for example org.example.mysaver"},
    {"SettingsDescription", false,
     "XScreenSaver's settings description (XML), relative to Contents/"},
};

// Appends one message per problem of the module folder to errors.
void CheckModule(const QString& module, QStringList& errors);

}  // namespace zvkit
