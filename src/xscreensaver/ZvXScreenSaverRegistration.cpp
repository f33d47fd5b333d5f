#include "xscreensaver/ZvXScreenSaverRegistration.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    return entry + "'" + module.executable + "' -root";
}

bool IsModuleEntry(const ZvXScreenSaverPrefs::Program& program,
                   const ZvXScreenSaverRegistration::Module& module) {
    if (program.program == module.executable) {
        return true;
    }
    const std::string folder = "/" + module.folderName + "/Contents/";
    return !module.folderName.empty() && program.program.find(folder) != std::string::npos;
}

// The changes that put the module's entry into the programs list: the first
// entry of the module becomes the new entry, further ones go; without one,
// the entry is added after the last one.
std::vector<Change> ProgramChanges(const ZvXScreenSaverPrefs& prefs,
                                   const ZvXScreenSaverRegistration::Module& module) {
    const std::string entry = EntryText(module);
    const auto& programs = prefs.Programs();
    const auto& separators = prefs.Separators();
    // The separator that begins right where a segment ends, if any.
    auto separatorAfter = [&](const Span& segment) -> const Span* {
        for (const Span& separator : separators) {
            if (separator.begin == segment.end) {
                return &separator;
            }
        }
        return nullptr;
    };
    auto separatorBefore = [&](const Span& segment) -> const Span* {
        for (const Span& separator : separators) {
            if (separator.end == segment.begin) {
                return &separator;
            }
        }
        return nullptr;
    };
    std::vector<Change> changes;
    for (const auto& program : programs) {
        if (!IsModuleEntry(program, module)) {
            continue;
        }
        if (changes.empty()) {
            changes.push_back(Change{program.core, entry});
        } else if (const Span* after = separatorAfter(program.segment)) {
            changes.push_back(Change{Span{program.segment.begin, after->end}, ""});
        } else if (const Span* before = separatorBefore(program.segment)) {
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
    if (const Span* after = separatorAfter(last.segment)) {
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
    std::string target = prefsPath;
    struct stat info {};
    const bool exists = lstat(prefsPath.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return Failure(Status::kReadFailed, ErrnoText("cannot look at", prefsPath));
    }
    if (exists && S_ISLNK(info.st_mode)) {
        char real[PATH_MAX];
        if (realpath(prefsPath.c_str(), real) == nullptr) {
            return Failure(Status::kNotUnderstood,
                           prefsPath + " is a link to nothing that can be read");
        }
        target = real;
    }
    std::string text;
    if (exists) {
        Result read = ReadFile(target, &info, &text);
        if (!read.Ok()) {
            return read;
        }
    } else {
        text = NewFileText(defaults, source);
    }
    std::string edited;
    Result result = Edit(text, defaults, module, &edited);
    if (!result.Ok()) {
        return result;
    }
    if (exists && result.status == Status::kUnchanged) {
        return result;
    }
    Result written = WriteAtomically(target, edited, exists ? &info : nullptr);
    if (!written.Ok()) {
        return written;
    }
    return Result{Status::kRegistered, std::string()};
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
