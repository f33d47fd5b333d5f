/*
 * Decides which screen-saver host serves the session and builds it. Observe gathers the facts: it
 * constructs each kind of host once to ask whether it is installed and what its daemon is called,
 * then scans this user's processes in /proc. Choose turns those facts into at most one Kind, and
 * Make creates the host object. ForSession chains all three.
 */
#include "hosts/ZvHostChoice.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "hosts/ZvMateScreenSaverHost.h"
#include "hosts/ZvXScreenSaverHost.h"
#include "hosts/ZvXfceScreenSaverHost.h"

// This order breaks ties: when several hosts run or are installed and the desktop's own host does
// not decide, the earliest kind here wins.
const ZvHostChoice::Kind ZvHostChoice::kAll[3] = {Kind::kXScreenSaver, Kind::kMate, Kind::kXfce};

namespace {

using Kind = ZvScreenSaverHost::Kind;

std::vector<std::string> Desktops(const std::string& list) {
    std::vector<std::string> names;
    std::string name;
    // The appended ':' ends the last name. Example: "ubuntu:GNOME" gives {"UBUNTU", "GNOME"}, and
    // "a::b" gives {"A", "B"} because empty names are dropped.
    for (const char c : list + ":") {
        if (c == ':') {
            if (!name.empty()) {
                names.push_back(name);
            }
            name.clear();
        } else {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return names;
}

std::optional<Kind> OwnHost(const std::string& desktop) {
    if (desktop == "MATE") {
        return Kind::kMate;
    }
    if (desktop == "XFCE") {
        return Kind::kXfce;
    }
    return std::nullopt;
}

bool HasOwnLocker(const std::string& desktop) {
    static const char* const kLockers[] = {"GNOME",  "KDE",         "CINNAMON", "X-CINNAMON",
                                           "UNITY",  "BUDGIE",      "PANTHEON", "GNOME-FLASHBACK",
                                           "DEEPIN", "LXQT-WAYLAND"};
    return std::find(std::begin(kLockers), std::end(kLockers), desktop) != std::end(kLockers);
}

// The process name as the kernel keeps it (at most 15 characters).
std::string Comm(const std::string& program) {
    // Example: a 17-character daemon name is compared by its first 15 characters, the form
    // /proc/<pid>/comm shows.
    return program.substr(0, 15);
}

}  // namespace

std::optional<Kind> ZvHostChoice::Choose(const ZvSessionFacts& facts) {
    const auto desktops = Desktops(facts.currentDesktop);
    std::optional<Kind> own;
    bool locker = false;
    for (const auto& desktop : desktops) {
        // own keeps the first desktop in the list that has a host of its own; locker becomes true
        // if any listed desktop has its own locker.
        own = own ? own : OwnHost(desktop);
        locker = locker || HasOwnLocker(desktop);
    }
    // A host that runs now serves this session, whatever the desktop.
    if (own && facts.running.count(*own) != 0) {
        return own;
    }
    for (const Kind kind : kAll) {
        if (facts.running.count(kind) != 0) {
            return kind;
        }
    }
    // Nothing runs: the hosts are X11 programs and cannot start on Wayland.
    std::string type = facts.sessionType;
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The session type is compared without regard to case.
    if (type == "wayland") {
        return std::nullopt;
    }
    if (own && facts.installed.count(*own) != 0) {
        return own;
    }
    // A desktop whose own host is not installed, or that has its own locker, gets no host, even
    // when another host is installed.
    if (own || locker) {
        return std::nullopt;
    }
    for (const Kind kind : kAll) {
        if (facts.installed.count(kind) != 0) {
            return kind;
        }
    }
    return std::nullopt;
}

std::unique_ptr<ZvScreenSaverHost> ZvHostChoice::Make(Kind kind) {
    switch (kind) {
        case Kind::kXScreenSaver:
            return std::make_unique<ZvXScreenSaverHost>();
        case Kind::kMate:
            return std::make_unique<ZvMateScreenSaverHost>();
        case Kind::kXfce:
            return std::make_unique<ZvXfceScreenSaverHost>();
    }
    // Reached only for a value outside the three kinds.
    return nullptr;
}

std::unique_ptr<ZvScreenSaverHost> ZvHostChoice::ForSession(const ZvHostEnvironment& env) {
    const auto kind = Choose(ZvSessionFacts::Observe(env));
    return kind ? Make(*kind) : nullptr;
}

ZvSessionFacts ZvSessionFacts::Observe(const ZvHostEnvironment& env) {
    ZvSessionFacts facts;
    facts.currentDesktop = env.currentDesktop;
    facts.sessionType = env.sessionType;
    std::vector<std::pair<Kind, std::string>> names;
    for (const Kind kind : ZvHostChoice::kAll) {
        const auto host = ZvHostChoice::Make(kind);
        // Each host is constructed here only to be asked, and is discarded at the end of the loop
        // step.
        if (host->IsInstalled(env)) {
            facts.installed.insert(kind);
        }
        names.emplace_back(kind, Comm(host->DaemonProgram()));
    }
    // Without /proc, running stays empty while installed is already filled.
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return facts;
    }
    const uid_t me = getuid();
    while (const dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        struct stat info {};
        // Only all-digit entries whose /proc folder belongs to this program's real user id count;
        // a process that ends in the meantime fails stat and is skipped.
        if (!std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            stat(("/proc/" + pid).c_str(), &info) != 0 || info.st_uid != me) {
            continue;
        }
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        // Only the first line is compared, and only for an exact match; several kinds may match
        // the same process.
        std::getline(comm, name);
        for (const auto& [kind, daemon] : names) {
            if (name == daemon) {
                facts.running.insert(kind);
            }
        }
    }
    closedir(proc);
    return facts;
}
