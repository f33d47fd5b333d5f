// ZvDesktopEntryHost: the hosts that take modules described by a desktop
// entry in the "applications/screensavers" data folder (mate-screensaver,
// xfce4-screensaver), and choose the running one in their own settings.
//
// Such a host runs a module's program only when it lies in one of the
// host's own program folders (a program in the user's data folder is
// refused). So a module is registered for all users only: the privileged
// side places a root-owned link named after the module's entry id (which
// no packaged program has) in the first of those folders that exists,
// pointing at the installed module's program, and a desktop entry
// <entry id>.desktop in /usr/local/share/applications/screensavers/ that
// runs it. A name already taken by anything else is refused. For the
// current user, registration is not possible.
//
// The entry's theme name is "screensavers-<entry id>"; making the module
// current sets the host's mode to a single theme and the theme list to it.
#pragma once

#include <string>
#include <vector>

#include "hosts/ZvScreenSaverHost.h"

class ZvDesktopEntryHost : public ZvScreenSaverHost {
  public:
    // The user's choice in the host's settings: each value as the store
    // writes it, "set" false where the store holds no value of its own.
    struct Choice {
        bool modeSet = false;
        std::string mode;
        bool themesSet = false;
        std::string themes;
    };

    // The exact bytes of the desktop entry that runs program.
    static std::string EntryText(const Module& module, const std::string& program);
    static std::string ThemeName(const Module& module) {
        return "screensavers-" + module.EntryId();
    }

    // Where the privileged side puts the entry and the link; the link's
    // folder is empty when none of the program folders exists.
    std::string EntryPath(const Module& module, const ZvHostEnvironment& env) const;
    std::string LinkPath(const Module& module, const ZvHostEnvironment& env) const;

    Result RegisterSystem(const Module& module, const ZvHostEnvironment& env) override;
    Result UnregisterSystem(const Module& module, const ZvHostEnvironment& env) override;
    Result Register(const Module& module, Scope scope, const ZvHostEnvironment& env) override;
    Result MakeCurrent(const Module& module, const ZvHostEnvironment& env) override;
    Result Undo(const Module& module, const ZvHostEnvironment& env) override;

    // The host's own program folders, searched in this order.
    virtual std::vector<std::string> ProgramFolders() const = 0;
    // Reads and writes the choice in the host's settings store.
    virtual bool ReadChoice(const ZvHostEnvironment& env, Choice* choice) const = 0;
    virtual bool WriteChoice(const ZvHostEnvironment& env, const Choice& choice) const = 0;
    // The choice that runs only theme.
    virtual Choice SingleTheme(const std::string& theme) const = 0;

  private:
    // The short key of the host's undo records.
    virtual const char* RecordKey() const = 0;
};
