/*
 * Installs, removes and selects a screen-saver module for hosts that read desktop entries.
 * RegisterSystem places a link to the module's program in the first program folder found and
 * writes an entry whose Exec runs that link; UnregisterSystem removes such links from every
 * program folder, then the entry. Register only checks what RegisterSystem left behind.
 * MakeCurrent and Undo share an undo record keyed by the state folder, RecordKey and the entry id:
 * MakeCurrent saves the user's choice before its first change, and Undo puts it back and drops the
 * record.
 */
#include "hosts/ZvDesktopEntryHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "hosts/ZvHostFiles.h"
#include "hosts/ZvHostUndoRecord.h"

namespace {

// One argument of an Exec line: quoted when it holds a reserved character,
// '"', '`', '$' and '\' escaped inside the quotes; '%' doubled.
std::string ExecArgument(const std::string& argument) {
    // Quoting applies when any of these characters occurs; '%' is doubled in every argument,
    // quoted or not. Example: /opt/a b%c becomes "/opt/a b%%c" with the quotes, while /opt/ab
    // stays as it is.
    static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    const bool quote = argument.find_first_of(kReserved) != std::string::npos;
    for (const char c : argument) {
        if (quote && std::strchr("\"`$\\", c) != nullptr) {
            out += '\\';
        }
        out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string LinkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    // readlink does not terminate its text, so the length comes from got; an error, an empty
    // answer, or one that fills the whole buffer and may be cut short gives an empty string.
    const ssize_t got = readlink(path.c_str(), buffer, sizeof buffer);
    return got > 0 && static_cast<std::size_t>(got) < sizeof buffer
               ? std::string(buffer, static_cast<std::size_t>(got))
               : std::string();
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a folder also counts as a folder; a missing path answers
    // false.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ZvDesktopEntryHost::EntryText(const Module& module, const std::string& program) {
    std::string name = module.name;
    std::string description;
    // The last text without a language sets the main Name (only when its own name is not empty)
    // and the main Comment; without such a text, Name is module.name and no Comment line is
    // written.
    for (const auto& text : module.texts) {
        if (text.language.empty()) {
            name = text.name.empty() ? name : text.name;
            description = text.description;
        }
    }
    std::string entry =
        "[Desktop Entry]\nType=Application\nName=" + ZvHostFiles::EscapeValue(name) + "\n";
    // Localized lines follow the order of module.texts, so the same module always yields the same
    // bytes, which RegisterSystem compares with the file on disk.
    for (const auto& text : module.texts) {
        if (!text.language.empty() && !text.name.empty()) {
            entry += "Name[" + text.language + "]=" + ZvHostFiles::EscapeValue(text.name) + "\n";
        }
    }
    if (!description.empty()) {
        entry += "Comment=" + ZvHostFiles::EscapeValue(description) + "\n";
    }
    for (const auto& text : module.texts) {
        if (!text.language.empty() && !text.description.empty()) {
            entry += "Comment[" + text.language +
                     "]=" + ZvHostFiles::EscapeValue(text.description) + "\n";
        }
    }
    // Exec quotes the program as a command-line argument before the whole value is escaped for the
    // entry, and adds -root; TryExec takes the bare path.
    entry += "Exec=" + ZvHostFiles::EscapeValue(ExecArgument(program) + " -root") + "\n";
    entry += "TryExec=" + ZvHostFiles::EscapeValue(program) + "\n";
    entry +=
        "Categories=Screensaver;\n"
        "OnlyShowIn=MATE;XFCE;\n"
        "StartupNotify=false\n"
        "Terminal=false\n";
    return entry;
}

std::string ZvDesktopEntryHost::EntryPath(const Module& module,
                                          const ZvHostEnvironment& env) const {
    // The entry id names both this file and the link, so the two paths always correspond.
    return env.System("/usr/local/share/applications/screensavers") + "/" + module.EntryId() +
           ".desktop";
}

std::string ZvDesktopEntryHost::LinkPath(const Module& module, const ZvHostEnvironment& env) const {
    // Only the first existing folder is used here, while UnregisterSystem looks in all of them.
    for (const auto& folder : ProgramFolders()) {
        if (IsFolder(env.System(folder))) {
            return env.System(folder) + "/" + module.EntryId();
        }
    }
    return {};
}

ZvScreenSaverHost::Result ZvDesktopEntryHost::RegisterSystem(const Module& module,
                                                             const ZvHostEnvironment& env) {
    const std::string link = LinkPath(module, env);
    if (link.empty()) {
        return NotPossible(std::string(Name()) + " has none of its program folders here");
    }
    // A relative target would make the link resolve against the link's own folder rather than
    // against the caller's.
    if (module.executable.empty() || module.executable[0] != '/') {
        return Failed("the module's program is not an absolute path");
    }
    // The link: ours when it already points at this program; anything else
    // of that name is someone else's and stays.
    bool changed = false;
    struct stat info {};
    // lstat looks at the link itself, not its target. A link whose text equals this executable
    // exactly is taken as ours and kept; a file, folder or other link of that name refuses the
    // call with nothing touched. Any lstat failure, not only a missing name, leads to an attempt
    // to create the link.
    if (lstat(link.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode) || LinkTarget(link) != module.executable) {
            return Failed(link + " is taken by another program");
        }
    } else if (symlink(module.executable.c_str(), link.c_str()) != 0) {
        return Failed(link + " could not be made: " + std::strerror(errno));
    } else {
        changed = true;
    }
    const std::string entryPath = EntryPath(module, env);
    // The entry runs the link path, not module.executable, because the host runs only programs
    // inside its own folders.
    const std::string text = EntryText(module, link);
    std::string old;
    // An identical entry leaves nothing to write: the answer is Done if the link was just created,
    // Unchanged otherwise.
    if (ZvHostFiles::Read(entryPath, &old) && old == text) {
        return changed ? Done() : Unchanged();
    }
    // EntryPath always holds a '/', so rfind yields the entry's folder, which MakeFolders creates
    // as needed.
    const std::string folder = entryPath.substr(0, entryPath.rfind('/'));
    if (!ZvHostFiles::MakeFolders(folder, 0755) ||
        !ZvHostFiles::WriteAtomically(entryPath, text, 0644)) {
        return Failed(entryPath + " could not be written");
    }
    return Done();
}

ZvScreenSaverHost::Result ZvDesktopEntryHost::UnregisterSystem(const Module& module,
                                                               const ZvHostEnvironment& env) {
    bool changed = false;
    // Only the link this module's installation made goes: a link of that
    // name to this program, in any of the program folders.
    for (const auto& folder : ProgramFolders()) {
        const std::string link = env.System(folder) + "/" + module.EntryId();
        struct stat info {};
        if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
            LinkTarget(link) == module.executable && unlink(link.c_str()) == 0) {
            changed = true;
        }
    }
    const std::string entryPath = EntryPath(module, env);
    struct stat info {};
    // Only a regular file is removed; a link or folder of that name stays. A failure here answers
    // Failed, but links already removed above stay removed.
    if (lstat(entryPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (unlink(entryPath.c_str()) != 0) {
            return Failed(entryPath + " could not be removed: " + std::strerror(errno));
        }
        changed = true;
    }
    return changed ? Done() : Unchanged();
}

ZvScreenSaverHost::Result ZvDesktopEntryHost::Register(const Module& module, Scope scope,
                                                       const ZvHostEnvironment& env) {
    // Any other scope only checks that RegisterSystem's link and a readable entry exist; nothing
    // is written.
    if (scope == Scope::kCurrentUser) {
        return NotPossible(std::string(Name()) +
                           " runs screen savers only from its own program folders, which an "
                           "installation for the current user cannot write");
    }
    const std::string link = LinkPath(module, env);
    std::string entry;
    // The link's target must equal module.executable exactly as text.
    if (link.empty() || LinkTarget(link) != module.executable ||
        !ZvHostFiles::Read(EntryPath(module, env), &entry)) {
        return NotPossible(std::string(Name()) + " has no entry for " + module.name);
    }
    return Unchanged();
}

ZvScreenSaverHost::Result ZvDesktopEntryHost::MakeCurrent(const Module& module,
                                                          const ZvHostEnvironment& env) {
    ZvHostUndoRecord record(env.stateHome, RecordKey(), module.EntryId());
    // A loaded record means an earlier MakeCurrent already saved the user's choice. It is not
    // overwritten, so after several calls Undo still restores what was set before the first one.
    if (!record.Load()) {
        // The first change: what the user had is kept before anything moves.
        Choice previous;
        if (!ReadChoice(env, &previous)) {
            return Failed(std::string(Name()) + "'s settings cannot be read");
        }
        record.Set("mode.set", previous.modeSet ? "1" : "0");
        record.Set("mode", previous.mode);
        record.Set("themes.set", previous.themesSet ? "1" : "0");
        record.Set("themes", previous.themes);
        if (!record.Save()) {
            return Failed(record.Path() + " could not be written");
        }
    }
    const Choice ours = SingleTheme(ThemeName(module));
    Choice now;
    // Only mode and themes are compared, not the set flags.
    if (ReadChoice(env, &now) && now.mode == ours.mode && now.themes == ours.themes) {
        return Unchanged();
    }
    if (!WriteChoice(env, ours)) {
        return Failed(std::string(Name()) + "'s settings could not be changed");
    }
    return Done();
}

ZvScreenSaverHost::Result ZvDesktopEntryHost::Undo(const Module& module,
                                                   const ZvHostEnvironment& env) {
    ZvHostUndoRecord record(env.stateHome, RecordKey(), module.EntryId());
    if (!record.Load()) {
        return Unchanged();
    }
    // The earlier choice comes back only while the module is still the
    // chosen one: a choice the user made since is the user's.
    const Choice ours = SingleTheme(ThemeName(module));
    Choice now;
    Result result = Unchanged();
    // Only themes is compared, so a user who changed the mode but kept this theme still gets the
    // old choice back.
    if (ReadChoice(env, &now) && now.themes == ours.themes) {
        Choice previous;
        previous.modeSet = record.Get("mode.set") == "1";
        previous.mode = record.Get("mode");
        previous.themesSet = record.Get("themes.set") == "1";
        previous.themes = record.Get("themes");
        // A failed write returns before record.Remove, so the record stays for a later Undo.
        if (!WriteChoice(env, previous)) {
            return Failed(std::string(Name()) + "'s settings could not be put back");
        }
        result = Done();
    }
    // The record is removed whether or not the choice was put back, including when the settings
    // cannot be read.
    record.Remove();
    return result;
}
