// ZvScreenSaverHost: one screen-saver host of the desktop (the daemon that
// starts modules when the screen is idle), behind one interface: is it
// installed, register a module with it, make the module its current screen
// saver, open its settings program, and undo all of that when the module is
// uninstalled, putting back the user's previous choice.
//
// What a host changes in the user's settings is remembered in an undo
// record (ZvHostUndoRecord) before the first change, so that Undo can give
// the earlier choice back. Nothing here throws; every call answers a Result.
#pragma once

#include <string>
#include <vector>

#include "hosts/ZvHostEnvironment.h"

class ZvScreenSaverHost {
  public:
    enum class Kind { kXScreenSaver, kMate, kXfce };

    // The module's name and description in one language ("" for the
    // default, else a locale name such as "ja").
    struct Text {
        std::string language;
        std::string name;
        std::string description;
    };

    struct Module {
        std::string name;        // e.g. "Driftwood"
        std::string folderName;  // e.g. "Driftwood.saver"
        std::string executable;  // absolute path of the installed module's program
        std::vector<Text> texts;
        // The name under which hosts know the module: "zorvane-" and the
        // folder name without its extension, lower case, every character
        // other than a-z, 0-9 and '-' turned into '-'. The prefix keeps it
        // apart from every packaged screen saver's name.
        std::string EntryId() const;
    };

    enum class Scope { kCurrentUser, kAllUsers };

    enum class Status {
        kDone,         // the change was made
        kUnchanged,    // nothing needed changing
        kNotPossible,  // this host cannot do it here (the reason says why)
        kFailed,       // it was tried and failed (the reason says why)
    };

    struct Result {
        Status status = Status::kDone;
        std::string reason;
        bool Ok() const { return status == Status::kDone || status == Status::kUnchanged; }
    };

    virtual ~ZvScreenSaverHost() = default;

    virtual Kind GetKind() const = 0;
    // The name shown to the user, e.g. "XScreenSaver".
    virtual const char* Name() const = 0;
    // The daemon's program, as installed and as it runs.
    virtual const char* DaemonProgram() const = 0;
    // The settings programs, preferred first.
    virtual std::vector<std::string> SettingsPrograms() const = 0;

    bool IsInstalled(const ZvHostEnvironment& env) const;

    // The privileged side of an installation for all users (run as root):
    // places what the host needs outside the user's home. Hosts that need
    // nothing there answer kUnchanged.
    virtual Result RegisterSystem(const Module& module, const ZvHostEnvironment& env);
    // Removes exactly what RegisterSystem placed.
    virtual Result UnregisterSystem(const Module& module, const ZvHostEnvironment& env);

    // Makes the module known to the host for the current user, the module
    // being installed with scope. kNotPossible when the host cannot run a
    // module installed that way.
    virtual Result Register(const Module& module, Scope scope, const ZvHostEnvironment& env) = 0;
    // Makes the registered module the user's current screen saver.
    virtual Result MakeCurrent(const Module& module, const ZvHostEnvironment& env) = 0;
    // Takes the module out of the user's settings and puts back the choice
    // the user had before MakeCurrent, where the user has not changed it
    // since.
    virtual Result Undo(const Module& module, const ZvHostEnvironment& env) = 0;

    // Starts the first installed settings program. Never as root: the
    // programs edit the user's own settings, and some refuse to run as root.
    Result OpenSettings(const ZvHostEnvironment& env) const;

    static Result Done() { return {Status::kDone, {}}; }
    static Result Unchanged() { return {Status::kUnchanged, {}}; }
    static Result NotPossible(std::string reason) {
        return {Status::kNotPossible, std::move(reason)};
    }
    static Result Failed(std::string reason) { return {Status::kFailed, std::move(reason)}; }
};
