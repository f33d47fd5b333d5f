// ZvXScreenSaverRegistration: makes an installed screen-saver module the one
// XScreenSaver runs, in a user's preferences file (~/.xscreensaver).
//
// The module gets one entry in the "programs" list, which runs its
// executable from where it was installed with "-root" (XScreenSaver hands
// the window over in $XSCREENSAVER_WINDOW); an entry left by an earlier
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
        kUnchanged,      // the file already said so
        kNotUnderstood,  // the file was left alone
        kBadModule,      // the module cannot be written into the list safely
        kReadFailed,
        kWriteFailed,
    };

    struct Result {
        Status status = Status::kRegistered;
        std::string reason;  // empty on success
        bool Ok() const { return status == Status::kRegistered || status == Status::kUnchanged; }
    };

    // The new text of a preferences file that reads text. defaultPrograms is
    // the raw value of the defaults' programs list (see DefaultPrograms),
    // used when text has no list of its own.
    static Result Edit(std::string_view text, std::string_view defaultPrograms,
                       const Module& module, std::string* edited);

    // The raw value of the programs list of an app-defaults text; empty when
    // it has none.
    static std::string DefaultPrograms(std::string_view appDefaults);

    // The text of a new preferences file, before the module is added.
    static std::string NewFileText(std::string_view defaultPrograms, const std::string& source);

    // Registers module in the file at prefsPath, starting a missing file
    // from the first readable app-defaults file of defaultsPaths.
    static Result Register(const std::string& prefsPath,
                           const std::vector<std::string>& defaultsPaths, const Module& module);

    // $HOME/.xscreensaver (the password database's home when HOME is unset);
    // empty when there is no home.
    static std::string UserPrefsPath();
    // Where XScreenSaver's app-defaults file is found on Debian and others.
    static std::vector<std::string> SystemDefaultsPaths();
};
