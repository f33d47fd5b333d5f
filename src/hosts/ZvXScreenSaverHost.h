// ZvXScreenSaverHost: XScreenSaver. A module is an entry of the "programs"
// list of the user's ~/.xscreensaver, and is made current with "mode: one"
// and "selected:" its place (ZvXScreenSaverRegistration does the editing).
//
// XScreenSaver's settings program takes the first word of an entry's
// command as the program, and greys out an entry whose program it cannot
// find; a path with a blank ("Screen Savers") is such a case. So the entry
// runs a link without blanks, <data home>/zorvane/savers/<entry id>, that
// points at the installed program (where the data home itself has no
// blank; otherwise the program's own path is used), and carries the
// module's name.
//
// Undo takes the module's entries out, then puts back the user's earlier
// "mode" and "selected" (the saver that was selected, found again by its
// command, when it is still in the list) if the module was still the
// chosen one; a ~/.xscreensaver that the installer created and nobody
// changed since is removed instead.
#pragma once

#include "hosts/ZvScreenSaverHost.h"

class ZvXScreenSaverHost : public ZvScreenSaverHost {
  public:
    Kind GetKind() const override { return Kind::kXScreenSaver; }
    const char* Name() const override { return "XScreenSaver"; }
    const char* DaemonProgram() const override { return "xscreensaver"; }
    std::vector<std::string> SettingsPrograms() const override {
        return {"xscreensaver-settings", "xscreensaver-demo"};
    }

    Result Register(const Module& module, Scope scope, const ZvHostEnvironment& env) override;
    Result MakeCurrent(const Module& module, const ZvHostEnvironment& env) override;
    Result Undo(const Module& module, const ZvHostEnvironment& env) override;

    static std::string PrefsPath(const ZvHostEnvironment& env) {
        return env.home + "/.xscreensaver";
    }
    // The link without blanks; empty when the data home has blanks.
    static std::string LinkPath(const Module& module, const ZvHostEnvironment& env);
    // The program the entry runs: the link when it points at the module's
    // program, else the program itself.
    static std::string EntryProgram(const Module& module, const ZvHostEnvironment& env);
};
