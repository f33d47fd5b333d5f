/*
 * Connects mate-free XScreenSaver hosting to ZvXScreenSaverRegistration and ZvXScreenSaverPrefs.
 * Register may place a symbolic link to the module's program under the data home. MakeCurrent
 * first records the user's earlier mode, selected command and whether the preferences file
 * existed, then registers the entry and stores a digest of the written file. Undo uses that record
 * to delete a file only the installer wrote, or to unregister the entries and restore the earlier
 * choice when the removal left nothing selected. It then removes the link and the record.
 */
#include "hosts/ZvXScreenSaverHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "hosts/ZvHostFiles.h"
#include "hosts/ZvHostUndoRecord.h"
#include "xscreensaver/ZvXScreenSaverPrefs.h"
#include "xscreensaver/ZvXScreenSaverRegistration.h"

namespace {

using Registration = ZvXScreenSaverRegistration;

std::string LinkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    // readlink does not add a terminator, and a result that fills the buffer may be cut short, so
    // that case and errors both give an empty string.
    const ssize_t got = readlink(path.c_str(), buffer, sizeof buffer);
    return got > 0 && static_cast<std::size_t>(got) < sizeof buffer
               ? std::string(buffer, static_cast<std::size_t>(got))
               : std::string();
}

std::string Slice(std::string_view text, ZvXScreenSaverPrefs::Span span) {
    return std::string(text.substr(span.begin, span.end - span.begin));
}

// The value of the last setting named key; empty when none.
std::string ValueOf(const ZvXScreenSaverPrefs& prefs, std::string_view text, const char* key) {
    const auto found = prefs.Find(key);
    // The last setting named key wins, matching the one WithValue rewrites.
    return found.empty() ? std::string() : Slice(text, found.back()->value);
}

// text with the last setting named key given value (added at the end when
// the text has none).
std::string WithValue(const std::string& text, const char* key, const std::string& value) {
    ZvXScreenSaverPrefs prefs;
    // Text that does not parse is returned unchanged rather than edited blindly.
    if (!prefs.Parse(text, false)) {
        return text;
    }
    const auto found = prefs.Find(key);
    if (found.empty()) {
        return text + (text.empty() || text.back() == '\n' ? "" : "\n") + key + ":\t" + value +
               "\n";
    }
    const auto span = found.back()->value;
    // Only the value span is replaced, so the key, spacing and the rest of the line stay as they
    // were.
    return text.substr(0, span.begin) + value + text.substr(span.end);
}

// The command of the selected entry; empty when none is selected.
std::string SelectedCommand(const ZvXScreenSaverPrefs& prefs, std::string_view text) {
    const std::string selected = ValueOf(prefs, text, "selected");
    char* end = nullptr;
    const long index = std::strtol(selected.c_str(), &end, 10);
    // Only a plain decimal index inside the program list is accepted. "", "3x", "-1" and an index
    // past the end all give an empty command.
    if (selected.empty() || *end != '\0' || index < 0 ||
        static_cast<std::size_t>(index) >= prefs.Programs().size()) {
        return {};
    }
    return prefs.Programs()[static_cast<std::size_t>(index)].command;
}

// text with the mode and selected saver of record, where the recorded
// saver is still in the list; without it, only a mode other than "one".
std::string PutBackChoice(const ZvHostUndoRecord& record, const ZvXScreenSaverPrefs& prefs,
                          const std::string& text) {
    const std::string mode = record.Get("mode");
    const std::string command = record.Get("selected");
    const auto& programs = prefs.Programs();
    // The recorded command is looked up again because removing the module may have shifted the
    // indexes. For example, a saver recorded as "xmatrix" now at position 4 is written back as
    // selected 4.
    for (std::size_t i = 0; i < programs.size() && !command.empty(); ++i) {
        if (programs[i].command == command) {
            const std::string selected = WithValue(text, "selected", std::to_string(i));
            return mode.empty() ? selected : WithValue(selected, "mode", mode);
        }
    }
    // Without the recorded saver in the list, mode "one" is not put back, since it would have no
    // saver to show.
    return mode.empty() || mode == "one" ? text : WithValue(text, "mode", mode);
}

ZvScreenSaverHost::Result FromRegistration(const Registration::Result& result) {
    // kUnchanged is checked before Ok() because Ok() is also true for kUnchanged.
    return result.status == Registration::Status::kUnchanged ? ZvScreenSaverHost::Unchanged()
           : result.Ok()                                     ? ZvScreenSaverHost::Done()
                         : ZvScreenSaverHost::Failed(result.reason);
}

}  // namespace

std::string ZvXScreenSaverHost::LinkPath(const Module& module, const ZvHostEnvironment& env) {
    // A data home with whitespace, quotes or a backslash gives no link, and the entry then uses
    // the executable's own path.
    if (env.dataHome.empty() || env.dataHome.find_first_of(" \t\n'\"\\") != std::string::npos) {
        return {};
    }
    return env.dataHome + "/zorvane/savers/" + module.EntryId();
}

std::string ZvXScreenSaverHost::EntryProgram(const Module& module, const ZvHostEnvironment& env) {
    const std::string link = LinkPath(module, env);
    // The link is used only when it already points at this executable.
    return !link.empty() && LinkTarget(link) == module.executable ? link : module.executable;
}

ZvScreenSaverHost::Result ZvXScreenSaverHost::Register(const Module& module, Scope,
                                                       const ZvHostEnvironment& env) {
    const std::string link = LinkPath(module, env);
    // There is nothing to do when no link path is possible or the right link already exists.
    if (link.empty() || LinkTarget(link) == module.executable) {
        return Unchanged();  // the entry runs the program's own path, or the link is there
    }
    // The folder is the installer's own; a stale link of the name is replaced.
    struct stat info {};
    const bool present = lstat(link.c_str(), &info) == 0;
    // Something at the path that is not a link makes this fail, rather than being removed. An
    // existing link is unlinked before the new one is made, and errno comes from whichever call
    // failed.
    if (!ZvHostFiles::MakeFolders(link.substr(0, link.rfind('/'))) ||
        (present && (!S_ISLNK(info.st_mode) || unlink(link.c_str()) != 0)) ||
        symlink(module.executable.c_str(), link.c_str()) != 0) {
        return Failed(link + " could not be made: " + std::strerror(errno));
    }
    return Done();
}

ZvScreenSaverHost::Result ZvXScreenSaverHost::MakeCurrent(const Module& module,
                                                          const ZvHostEnvironment& env) {
    const std::string prefsPath = PrefsPath(env);
    ZvHostUndoRecord record(env.stateHome, "xscreensaver", module.EntryId());
    const bool recorded = record.Load();
    // The earlier choice is captured only on the first MakeCurrent. A repeated call keeps the
    // record of what the user had before any change.
    if (!recorded) {
        std::string text;
        const bool existed = ZvHostFiles::Read(prefsPath, &text);
        ZvXScreenSaverPrefs prefs;
        if (existed && prefs.Parse(text, false)) {
            record.Set("mode", ValueOf(prefs, text, "mode"));
            record.Set("selected", SelectedCommand(prefs, text));
        }
        // "created" lets Undo delete a preferences file that did not exist before.
        record.Set("file", existed ? "kept" : "created");
    }
    std::vector<std::string> defaults;
    // The system default preference files are looked up under systemRoot.
    for (const auto& path : Registration::SystemDefaultsPaths()) {
        defaults.push_back(env.System(path));
    }
    const Registration::Module entry{module.name, module.folderName, EntryProgram(module, env)};
    const Result result = FromRegistration(Registration::Register(prefsPath, defaults, entry));
    if (!result.Ok()) {
        return result;
    }
    std::string written;
    ZvHostFiles::Read(prefsPath, &written);
    // The digest of the file as written lets Undo tell whether anyone changed it afterwards.
    record.Set("written", ZvHostFiles::Digest(written));
    if (!record.Save()) {
        return Failed(record.Path() + " could not be written");
    }
    return result;
}

ZvScreenSaverHost::Result ZvXScreenSaverHost::Undo(const Module& module,
                                                   const ZvHostEnvironment& env) {
    const std::string prefsPath = PrefsPath(env);
    ZvHostUndoRecord record(env.stateHome, "xscreensaver", module.EntryId());
    const bool recorded = record.Load();
    std::string before;
    const bool present = ZvHostFiles::Read(prefsPath, &before);
    Result result = Unchanged();
    // The whole file is deleted only when the installer created it and its content still matches
    // the recorded digest.
    if (recorded && present && record.Get("file") == "created" &&
        ZvHostFiles::Digest(before) == record.Get("written")) {
        // Only the installer ever wrote this file.
        result = unlink(prefsPath.c_str()) == 0 ? Done() : Failed(prefsPath + " stays");
    } else if (present) {
        // Every entry that runs this copy, through the link or directly.
        for (const auto& program : {LinkPath(module, env), module.executable}) {
            if (program.empty()) {
                continue;
            }
            // Entries are unregistered by program path, once through the link and once directly.
            // An empty folder name is passed, so the match rests on the name and the program.
            const auto forgot =
                Registration::Unregister(prefsPath, {module.name, std::string(), program});
            if (!forgot.Ok()) {
                return Failed(forgot.reason);
            }
            if (forgot.status == Registration::Status::kRemoved) {
                result = Done();
            }
        }
        // The removal left no choice where the module was the chosen one:
        // the user's earlier choice comes back.
        std::string after;
        ZvXScreenSaverPrefs was;
        ZvXScreenSaverPrefs now;
        // The earlier choice is restored only when this call removed an entry, a record exists,
        // and the selection went from a real index to "-1".
        if (recorded && result.status == Status::kDone && ZvHostFiles::Read(prefsPath, &after) &&
            was.Parse(before, false) && now.Parse(after, false) &&
            ValueOf(now, after, "selected") == "-1" && ValueOf(was, before, "selected") != "-1" &&
            !ZvHostFiles::WriteAtomically(prefsPath, PutBackChoice(record, now, after))) {
            return Failed(prefsPath + " could not be written");
        }
    }
    const std::string link = LinkPath(module, env);
    // The link is removed only while it still points at this module's executable.
    if (!link.empty() && LinkTarget(link) == module.executable) {
        unlink(link.c_str());
    }
    // The record is removed on every path that reaches here; the early Failed returns keep it, so
    // Undo can be run again.
    record.Remove();
    return result;
}
