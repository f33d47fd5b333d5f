// ZvXScreenSaverRegistration: makes an installed screen-saver module the one
// XScreenSaver runs, in a user's preferences file (~/.xscreensaver).
//
// The module gets one entry in the "programs" list, which runs its
// executable from where it was installed with "-root" (XScreenSaver hands
// the window over in $XSCREENSAVER_WINDOW); the path is quoted only when it
// holds a blank, since the settings program takes the first word as the
// program it looks for; an entry left by an earlier
// installation of the same module (its program lies in a folder of the
// module's name, or is the same executable) is updated, never copied, and
// further copies are removed. "mode" becomes "one" and "selected" the
// entry's place in the list (counted from 0, switched-off entries
// included, as XScreenSaver counts). Every other byte of the file stays as
// it was.
//
// Without a preferences file the new one starts from the system's defaults
// (the programs list of XScreenSaver's app-defaults file), so that no
// module the user had disappears; a file without a programs list gets that
// list too. A file that cannot be understood is left alone and the result
// says why. The file is replaced atomically (a new file beside it, then
// renamed over it) and keeps its owner, group and mode; a symbolic link at
// the file's place is followed and stays a link.
//
// Unregistering (when the module is uninstalled) takes every entry of the
// module out of the list, found by the same rule, each with one separator
// next to it: the one after it (its own leading blanks stay, for the next
// entry, whose leading blanks go); for the list's last entry without a
// separator after it, the one before it with the blanks in front. A
// "selected" that counts an entry after removed ones moves down by their
// number; one that named a removed entry becomes -1 (none), and then every
// "mode" of "one" becomes "random", XScreenSaver's own default, so that a
// screen saver still runs and the settings program shows no stale choice.
// Other modes, selections that are not whole numbers or below 0, and every
// other byte stay as they were. A missing file (or a link to nothing) and a
// file without the module are left untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ZvXScreenSaverRegistration {
  public:
    struct Module {
        std::string name;        // shown by the settings program, e.g. "Driftwood"
        std::string folderName;  // the module folder's name, e.g. "Driftwood.saver"
        std::string executable;  // absolute path of the installed executable
    };

    enum class Status {
        kRegistered,     // the file was written
        kRemoved,        // the module's entries were taken out and the file written
        kUnchanged,      // the file already said so (or, unregistering, never named it)
        kNotUnderstood,  // the file was left alone
        kBadModule,      // the module cannot be written into the list safely
        kReadFailed,
        kWriteFailed,
    };

    struct Result {
        Status status = Status::kRegistered;
        std::string reason;  // empty on success
        bool Ok() const {
            return status == Status::kRegistered || status == Status::kRemoved ||
                   status == Status::kUnchanged;
        }
    };

    // The new text of a preferences file that reads text. defaultPrograms is
    // the raw value of the defaults' programs list (see DefaultPrograms),
    // used when text has no list of its own.
    static Result Edit(std::string_view text, std::string_view defaultPrograms,
                       const Module& module, std::string* edited);

    // The new text of a preferences file that reads text, without the
    // module's entries: kRemoved with the new text, kUnchanged (edited gets
    // text as it is) when no entry is the module's. The module is named by
    // its folder name, its executable (an absolute path), or both; nothing
    // is written into the file, so its name and path need no quoting.
    static Result Forget(std::string_view text, const Module& module, std::string* edited);

    // The raw value of the programs list of an app-defaults text; empty when
    // it has none.
    static std::string DefaultPrograms(std::string_view appDefaults);

    // The text of a new preferences file, before the module is added.
    static std::string NewFileText(std::string_view defaultPrograms, const std::string& source);

    // Registers module in the file at prefsPath, starting a missing file
    // from the first readable app-defaults file of defaultsPaths.
    static Result Register(const std::string& prefsPath,
                           const std::vector<std::string>& defaultsPaths, const Module& module);

    // Takes module out of the file at prefsPath. An empty path, a missing
    // file and a link to nothing are kUnchanged: nothing names the module.
    static Result Unregister(const std::string& prefsPath, const Module& module);

    // $HOME/.xscreensaver (the password database's home when HOME is unset);
    // empty when there is no home.
    static std::string UserPrefsPath();
    // Where XScreenSaver's app-defaults file is found on Debian and others.
    static std::vector<std::string> SystemDefaultsPaths();
};
