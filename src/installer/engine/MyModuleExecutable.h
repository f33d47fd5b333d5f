// MyModuleExecutable: the executable an installed module folder runs, as its
// Contents/Info.plist names it ("Executable", relative to Contents/), for
// the XScreenSaver registration and its removal.
#pragma once

#include <QString>

class MyModuleExecutable {
  public:
    // The absolute path of the executable of moduleFolder; empty, with the
    // reason, when the property list cannot be read or names none (or names
    // one outside Contents/).
    static QString Find(const QString& moduleFolder, QString* reason);
};
