#include "xscreensaver/ZvXScreenSaverRegistration.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "xscreensaver/ZvXScreenSaverPrefs.h"

namespace {

using Result = ZvXScreenSaverRegistration::Result;
using Status = ZvXScreenSaverRegistration::Status;
using Span = ZvXScreenSaverPrefs::Span;

// A file larger than this is no preferences file.
constexpr off_t kMaxFileSize = 4 << 20;

Result Failure(Status status, std::string reason) {
    return Result{status, std::move(reason)};
}

// One replacement of a span of the text.
struct Change {
    Span span;
    std::string text;
};

std::string Apply(std::string_view text, std::vector<Change> changes) {
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.span.begin < b.span.begin; });
    std::string out;
    std::size_t at = 0;
    for (const Change& change : changes) {
        out.append(text.substr(at, change.span.begin - at));
        out.append(change.text);
        at = change.span.end;
    }
    out.append(text.substr(at));
    return out;
}

// The module's path goes into the list inside single quotes (it may hold
// blanks, as in "Screen Savers"); characters that the list or the shell
// would read differently are refused.
bool IsSafePath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    return std::none_of(path.begin(), path.end(), [](char c) {
        return c == '\'' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
}

bool IsSafeName(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

std::string EntryText(const ZvXScreenSaverRegistration::Module& module) {
    std::string entry;
    if (!module.name.empty()) {
        entry = "\"" + module.name + "\" ";
    }
    // A path without blanks is written bare: XScreenSaver's settings program
    // takes the command's first word as the program it looks for.
    const bool plain = module.executable.find_first_of(" \t") == std::string::npos;
    return entry + (plain ? module.executable : "'" + module.executable + "'") + " -root";
}

bool IsModuleEntry(const ZvXScreenSaverPrefs::Program& program,
                   const ZvXScreenSaverRegistration::Module& module) {
    if (!module.executable.empty() && program.program == module.executable) {
        return true;
    }
    const std::string folder = "/" + module.folderName + "/Contents/";
    return !module.folderName.empty() && program.program.find(folder) != std::string::npos;
}

// The separator of the programs list that begins right where a segment
// ends, if any.
const Span* SeparatorAfter(const ZvXScreenSaverPrefs& prefs, const Span& segment) {
    for (const Span& separator : prefs.Separators()) {
        if (separator.begin == segment.end) {
            return &separator;
        }
    }
    return nullptr;
}

const Span* SeparatorBefore(const ZvXScreenSaverPrefs& prefs, const Span& segment) {
    for (const Span& separator : prefs.Separators()) {
        if (separator.end == segment.begin) {
            return &separator;
        }
    }
    return nullptr;
}

// The changes that put the module's entry into the programs list: the first
// entry of the module becomes the new entry, further ones go; without one,
// the entry is added after the last one.
std::vector<Change> ProgramChanges(const ZvXScreenSaverPrefs& prefs,
                                   const ZvXScreenSaverRegistration::Module& module) {
    const std::string entry = EntryText(module);
    const auto& programs = prefs.Programs();
    std::vector<Change> changes;
    for (const auto& program : programs) {
        if (!IsModuleEntry(program, module)) {
            continue;
        }
        if (changes.empty()) {
            changes.push_back(Change{program.core, entry});
        } else if (const Span* after = SeparatorAfter(prefs, program.segment)) {
            changes.push_back(Change{Span{program.segment.begin, after->end}, ""});
        } else if (const Span* before = SeparatorBefore(prefs, program.segment)) {
            changes.push_back(Change{Span{before->begin, program.segment.end}, ""});
        }
    }
    if (!changes.empty()) {
        return changes;
    }
    const std::string line = "\\\n\t\t\t\t" + entry + "\t\t\t\t    \\n";
    if (programs.empty()) {
        const std::size_t end = prefs.ProgramsSetting()->rawValue.end;
        return {Change{Span{end, end}, line}};
    }
    const auto& last = programs.back();
    if (const Span* after = SeparatorAfter(prefs, last.segment)) {
        return {Change{Span{after->end, after->end}, line}};
    }
    return {Change{Span{last.core.end, last.core.end},
                   "\t\t\t\t    \\n" + line.substr(0, line.size() - 2)}};
}

// What must come before a line added at the end of text: a newline when the
// last line has none, and another one when the last line ends in a
// backslash, which would otherwise join the added line to it.
std::string LineStart(std::string_view text) {
    if (text.empty()) {
        return std::string();
    }
    std::string start = text.back() == '\n' ? "" : "\n";
    const std::size_t last = text.size() - (start.empty() ? 2 : 1);
    if (text.size() >= 2 - start.size() && text[last] == '\\') {
        start += "\n";  // the newline after a backslash only joins lines
    }
    return start;
}

// Sets every setting named key to value; adds one at the end without any.
void SetValue(const ZvXScreenSaverPrefs& prefs, std::string_view text, const char* key,
              const std::string& value, std::vector<Change>* changes) {
    const auto found = prefs.Find(key);
    for (const auto* setting : found) {
        if (std::string_view(text).substr(setting->value.begin,
                                          setting->value.end - setting->value.begin) != value) {
            changes->push_back(Change{setting->value, value});
        }
    }
    if (found.empty()) {
        // Values line up at the second tab stop, as XScreenSaver writes them.
        const std::string name(key);
        const std::string line =
            LineStart(text) + name + (name.size() < 7 ? ":\t\t" : ":\t") + value + "\n";
        changes->push_back(Change{Span{text.size(), text.size()}, line});
    }
}

// The changes that take the entries marked in gone out of the programs
// list. An entry followed by another one goes from its first byte to the
// first byte of the next (its own leading blanks and line join stay, for
// the entry that moves up). The entries at the end of the list go as one
// piece: from the first of them through the separator after the last when
// the list ends in one; otherwise from the end of the last entry that
// stays, so that the list does not end in an empty entry.
std::vector<Change> RemovalChanges(std::string_view text, const ZvXScreenSaverPrefs& prefs,
                                   const std::vector<bool>& gone) {
    const auto& programs = prefs.Programs();
    std::size_t tail = programs.size();
    while (tail > 0 && gone[tail - 1]) {
        --tail;
    }
    std::vector<Change> changes;
    for (std::size_t i = 0; i < tail; ++i) {
        if (gone[i]) {
            changes.push_back(Change{Span{programs[i].core.begin, programs[i + 1].core.begin}, ""});
        }
    }
    if (tail == programs.size()) {
        return changes;
    }
    const Span& last = programs.back().segment;
    if (const Span* after = SeparatorAfter(prefs, last)) {
        changes.push_back(Change{Span{programs[tail].segment.begin, after->end}, ""});
        return changes;
    }
    const std::size_t begin = tail > 0 ? programs[tail - 1].core.end : programs[0].segment.begin;
    // A kept entry that ends in a backslash must not meet the newline that
    // ends the list, which would join the next line to it.
    changes.push_back(
        Change{Span{begin, last.end}, begin > 0 && text[begin - 1] == '\\' ? " " : ""});
    return changes;
}

// A setting's value as a whole number; false when it is none.
bool ValueNumber(std::string_view text, const ZvXScreenSaverPrefs::Setting& setting, long* number) {
    const char* begin = text.data() + setting.value.begin;
    const char* end = text.data() + setting.value.end;
    const auto parsed = std::from_chars(begin, end, *number);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

bool IsValue(std::string_view text, const ZvXScreenSaverPrefs::Setting& setting,
             std::string_view value) {
    const std::string_view found =
        text.substr(setting.value.begin, setting.value.end - setting.value.begin);
    return std::equal(found.begin(), found.end(), value.begin(), value.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// The changes to "selected" and "mode" in after (the text once the entries
// marked in gone left before): a selection behind a removed entry moves
// down, a removed selection becomes -1 and mode "one" becomes "random".
// Values that are not whole numbers, and -1, stay as they are.
std::vector<Change> SelectionChanges(std::string_view before, const ZvXScreenSaverPrefs& old,
                                     std::string_view after, const ZvXScreenSaverPrefs& prefs,
                                     const std::vector<bool>& gone) {
    std::vector<Change> changes;
    const auto oldSelected = old.Find("selected");
    const auto selected = prefs.Find("selected");
    bool selectionGone = false;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        long index = -1;
        if (!ValueNumber(before, *oldSelected[i], &index) || index < 0) {
            continue;
        }
        long now = index;
        if (static_cast<std::size_t>(index) < gone.size() &&
            gone[static_cast<std::size_t>(index)]) {
            now = -1;
            selectionGone = true;
        } else {
            now -= std::count(gone.begin(),
                              gone.begin() + std::min<long>(index, static_cast<long>(gone.size())),
                              true);
        }
        if (now != index) {
            changes.push_back(Change{selected[i]->value, std::to_string(now)});
        }
    }
    if (selectionGone) {
        for (const auto* mode : prefs.Find("mode")) {
            if (IsValue(after, *mode, "one")) {
                changes.push_back(Change{mode->value, "random"});
            }
        }
    }
    return changes;
}

// Whether two readings hold the same settings in the same order.
bool SameKeys(const ZvXScreenSaverPrefs& a, const ZvXScreenSaverPrefs& b) {
    return std::equal(a.Settings().begin(), a.Settings().end(), b.Settings().begin(),
                      b.Settings().end(),
                      [](const auto& x, const auto& y) { return x.key == y.key; });
}

// What is needed to find a module's entries without writing one.
Result CheckForgettable(const ZvXScreenSaverRegistration::Module& module) {
    if (!module.executable.empty() && module.executable[0] != '/') {
        return Failure(Status::kBadModule,
                       "the module's executable is not an absolute path: " + module.executable);
    }
    if (module.folderName.find('/') != std::string::npos || module.folderName == "." ||
        module.folderName == "..") {
        return Failure(Status::kBadModule,
                       "the module's folder name is not a folder's name: " + module.folderName);
    }
    if (module.executable.empty() && module.folderName.empty()) {
        return Failure(Status::kBadModule,
                       "neither the module's folder name nor its executable is known");
    }
    return Result{};
}

bool ParseStrict(ZvXScreenSaverPrefs* prefs, std::string_view text, Result* result) {
    if (prefs->Parse(text)) {
        return true;
    }
    *result =
        Failure(Status::kNotUnderstood, "the preferences cannot be understood: " + prefs->Error());
    return false;
}

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Reads the whole regular file at path (the last component is not followed).
Result ReadFile(const std::string& path, struct stat* info, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Failure(Status::kReadFailed, ErrnoText("cannot open", path));
    }
    Result result;
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        result = Failure(Status::kNotUnderstood, path + " is not a regular file");
    } else if (info->st_size > kMaxFileSize) {
        result = Failure(Status::kNotUnderstood, path + " is too large for a preferences file");
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                result = Failure(Status::kReadFailed, ErrnoText("cannot read", path));
                break;
            }
            if (got == 0) {
                break;
            }
            text->append(buffer, static_cast<std::size_t>(got));
            if (text->size() > static_cast<std::size_t>(kMaxFileSize)) {
                result = Failure(Status::kNotUnderstood, path + " is too large");
                break;
            }
        }
    }
    close(fd);
    return result;
}

// A preferences file as found at a path.
struct PrefsFile {
    bool exists = false;    // something is at the path
    bool dangling = false;  // a link at the path leads to nothing
    std::string target;     // the file itself, a link followed
    struct stat info {};
    std::string text;
};

// Reads the preferences file at path, following a link at its place. A
// missing file is no failure (file->exists says so).
Result LoadPrefs(const std::string& path, PrefsFile* file) {
    file->target = path;
    if (lstat(path.c_str(), &file->info) != 0) {
        return errno == ENOENT ? Result{}
                               : Failure(Status::kReadFailed, ErrnoText("cannot look at", path));
    }
    file->exists = true;
    if (S_ISLNK(file->info.st_mode)) {
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) == nullptr) {
            file->dangling = errno == ENOENT;
            return Failure(Status::kNotUnderstood, path + " is a link to nothing that can be read");
        }
        file->target = real;
    }
    return ReadFile(file->target, &file->info, &file->text);
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Writes text to a new file beside path and renames it over path. With
// like, the new file gets its owner, group and mode; otherwise it belongs to
// the caller with mode 0644 less the umask.
Result WriteAtomically(const std::string& path, std::string_view text, const struct stat* like) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "." + base + ".new-" + std::to_string(random() % 1000000000u);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  like ? 0600 : 0644);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return Failure(Status::kWriteFailed, ErrnoText("cannot create a new file in", folder));
    }
    std::string failure;
    if (!WriteAll(fd, text)) {
        failure = ErrnoText("cannot write", temp);
    } else if (like && (like->st_uid != geteuid() || like->st_gid != getegid()) &&
               fchown(fd, like->st_uid, like->st_gid) != 0) {
        failure = ErrnoText("cannot give the new file the owner of", path);
    } else if (like && fchmod(fd, like->st_mode & 07777) != 0) {
        failure = ErrnoText("cannot give the new file the mode of", path);
    } else if (fsync(fd) != 0) {
        failure = ErrnoText("cannot write", temp);
    }
    if (close(fd) != 0 && failure.empty()) {
        failure = ErrnoText("cannot write", temp);
    }
    if (failure.empty() && rename(temp.c_str(), path.c_str()) != 0) {
        failure = ErrnoText("cannot replace", path);
    }
    if (!failure.empty()) {
        unlink(temp.c_str());
        return Failure(Status::kWriteFailed, failure);
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return Result{};
}

// The app-defaults programs list and the file it came from; both empty when
// no defaults file can be read.
std::string ReadDefaults(const std::vector<std::string>& paths, std::string* source) {
    for (const std::string& path : paths) {
        struct stat info {};
        std::string text;
        if (stat(path.c_str(), &info) != 0) {
            continue;
        }
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) == nullptr || !ReadFile(real, &info, &text).Ok()) {
            continue;
        }
        std::string programs = ZvXScreenSaverRegistration::DefaultPrograms(text);
        if (!programs.empty()) {
            *source = path;
            return programs;
        }
    }
    return std::string();
}

}  // namespace

std::string ZvXScreenSaverRegistration::DefaultPrograms(std::string_view appDefaults) {
    ZvXScreenSaverPrefs prefs;
    prefs.Parse(appDefaults, false);
    const auto* programs = prefs.ProgramsSetting();
    if (programs == nullptr) {
        return std::string();
    }
    return std::string(appDefaults.substr(programs->rawValue.begin,
                                          programs->rawValue.end - programs->rawValue.begin));
}

std::string ZvXScreenSaverRegistration::NewFileText(std::string_view defaultPrograms,
                                                    const std::string& source) {
    std::string text = "# XScreenSaver Preferences File\n";
    if (!source.empty()) {
        text += "# The list of programs comes from the system's defaults, " + source + ".\n";
    }
    text += "\n";
    text += "programs:";
    text += defaultPrograms;
    text += "\n";
    return text;
}

ZvXScreenSaverRegistration::Result ZvXScreenSaverRegistration::Edit(
    std::string_view text, std::string_view defaultPrograms, const Module& module,
    std::string* edited) {
    if (!IsSafePath(module.executable)) {
        return Failure(
            Status::kBadModule,
            "the module's path cannot be written into the list of programs: " + module.executable);
    }
    if (!IsSafeName(module.name) || module.folderName.find('/') != std::string::npos) {
        return Failure(Status::kBadModule, "the module's name cannot be written into the list");
    }
    Result result;
    ZvXScreenSaverPrefs prefs;
    if (!ParseStrict(&prefs, text, &result)) {
        return result;
    }
    // 1. The programs list, taken from the defaults when the file has none.
    std::string current(text);
    if (prefs.ProgramsSetting() == nullptr) {
        current += LineStart(current);
        current += "programs:";
        current += defaultPrograms;
        current += '\n';
        if (!ParseStrict(&prefs, current, &result)) {
            return result;
        }
        if (prefs.ProgramsSetting() == nullptr) {
            return Failure(Status::kNotUnderstood, "the list of programs could not be added");
        }
    }
    current = Apply(current, ProgramChanges(prefs, module));
    // 2. The entry's place, counted as XScreenSaver counts.
    if (!ParseStrict(&prefs, current, &result)) {
        return result;
    }
    int index = -1;
    int matches = 0;
    for (std::size_t i = 0; i < prefs.Programs().size(); ++i) {
        if (IsModuleEntry(prefs.Programs()[i], module)) {
            index = static_cast<int>(i);
            ++matches;
        }
    }
    if (matches != 1) {
        return Failure(Status::kNotUnderstood, "the module's entry could not be put into the list");
    }
    // 3. Mode and selection.
    std::vector<Change> changes;
    SetValue(prefs, current, "mode", "one", &changes);
    current = Apply(current, std::move(changes));
    if (!ParseStrict(&prefs, current, &result)) {
        return result;
    }
    changes.clear();
    SetValue(prefs, current, "selected", std::to_string(index), &changes);
    *edited = Apply(current, std::move(changes));
    result.status = *edited == text ? Status::kUnchanged : Status::kRegistered;
    return result;
}

ZvXScreenSaverRegistration::Result ZvXScreenSaverRegistration::Register(
    const std::string& prefsPath, const std::vector<std::string>& defaultsPaths,
    const Module& module) {
    if (prefsPath.empty()) {
        return Failure(Status::kWriteFailed, "there is no home folder for the preferences");
    }
    std::string source;
    const std::string defaults = ReadDefaults(defaultsPaths, &source);
    // A link at the file's place stays a link: its target is replaced.
    PrefsFile file;
    Result loaded = LoadPrefs(prefsPath, &file);
    if (!loaded.Ok()) {
        return loaded;
    }
    const std::string text = file.exists ? file.text : NewFileText(defaults, source);
    std::string edited;
    Result result = Edit(text, defaults, module, &edited);
    if (!result.Ok()) {
        return result;
    }
    if (file.exists && result.status == Status::kUnchanged) {
        return result;
    }
    Result written = WriteAtomically(file.target, edited, file.exists ? &file.info : nullptr);
    if (!written.Ok()) {
        return written;
    }
    return Result{Status::kRegistered, std::string()};
}

ZvXScreenSaverRegistration::Result ZvXScreenSaverRegistration::Forget(std::string_view text,
                                                                      const Module& module,
                                                                      std::string* edited) {
    Result result = CheckForgettable(module);
    if (!result.Ok()) {
        return result;
    }
    ZvXScreenSaverPrefs prefs;
    if (!ParseStrict(&prefs, text, &result)) {
        return result;
    }
    const auto& programs = prefs.Programs();
    std::vector<bool> gone(programs.size());
    std::size_t removed = 0;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        gone[i] = IsModuleEntry(programs[i], module);
        removed += gone[i] ? 1u : 0u;
    }
    if (removed == 0) {
        *edited = std::string(text);
        return Result{Status::kUnchanged, std::string()};
    }
    // 1. The entries, then a check that the rest reads as before.
    const std::string current = Apply(text, RemovalChanges(text, prefs, gone));
    ZvXScreenSaverPrefs after;
    const bool understood = after.Parse(current) && SameKeys(prefs, after) &&
                            after.Programs().size() == programs.size() - removed &&
                            std::none_of(after.Programs().begin(), after.Programs().end(),
                                         [&](const auto& p) { return IsModuleEntry(p, module); });
    if (!understood) {
        return Failure(Status::kNotUnderstood,
                       "the module's entries could not be taken out of the list of programs");
    }
    // 2. Selection and mode.
    *edited = Apply(current, SelectionChanges(text, prefs, current, after, gone));
    return Result{Status::kRemoved, std::string()};
}

ZvXScreenSaverRegistration::Result ZvXScreenSaverRegistration::Unregister(
    const std::string& prefsPath, const Module& module) {
    Result result = CheckForgettable(module);
    if (!result.Ok()) {
        return result;
    }
    const Result nothing{Status::kUnchanged, std::string()};
    if (prefsPath.empty()) {
        return nothing;
    }
    // A link at the file's place stays a link: its target is replaced.
    PrefsFile file;
    Result loaded = LoadPrefs(prefsPath, &file);
    if (file.dangling || (loaded.Ok() && !file.exists)) {
        return nothing;
    }
    if (!loaded.Ok()) {
        return loaded;
    }
    std::string edited;
    result = Forget(file.text, module, &edited);
    if (result.status != Status::kRemoved) {
        return result;
    }
    Result written = WriteAtomically(file.target, edited, &file.info);
    return written.Ok() ? result : written;
}

std::string ZvXScreenSaverRegistration::UserPrefsPath() {
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr ? home : "";
    if (folder.empty()) {
        if (const passwd* entry = getpwuid(getuid())) {
            folder = entry->pw_dir != nullptr ? entry->pw_dir : "";
        }
    }
    if (folder.empty()) {
        return std::string();
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + ".xscreensaver";
}

std::vector<std::string> ZvXScreenSaverRegistration::SystemDefaultsPaths() {
    return {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver",
            "/usr/lib/X11/app-defaults/XScreenSaver",
            "/usr/X11R6/lib/X11/app-defaults/XScreenSaver"};
}
