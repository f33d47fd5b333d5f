/*
 * Holds the behaviour shared by every host. It derives the entry id, decides whether a host is
 * installed from its daemon program, gives no-op system registration by default, and starts the
 * first settings program found on the path.
 */
#include "hosts/ZvScreenSaverHost.h"

#include <cctype>

std::string ZvScreenSaverHost::Module::EntryId() const {
    // With no '.', rfind gives npos and the whole folder name is kept. A folder name that starts
    // with '.' leaves base empty, and then name is used.
    std::string base = folderName.substr(0, folderName.rfind('.'));
    if (base.empty()) {
        base = name;
    }
    std::string id = "zorvane-";
    for (const char c : base) {
        const auto u = static_cast<unsigned char>(c);
        // Only ASCII letters and digits survive, lowered, so "My Saver.saver" becomes
        // "zorvane-my-saver" and each byte of a non-ASCII character becomes '-'.
        id += std::isalnum(u) != 0 && u < 0x80 ? static_cast<char>(std::tolower(u)) : '-';
    }
    return id;
}

bool ZvScreenSaverHost::IsInstalled(const ZvHostEnvironment& env) const {
    return !env.FindProgram(DaemonProgram()).empty();
}

ZvScreenSaverHost::Result ZvScreenSaverHost::RegisterSystem(const Module&,
                                                            const ZvHostEnvironment&) {
    return Unchanged();
}

ZvScreenSaverHost::Result ZvScreenSaverHost::UnregisterSystem(const Module&,
                                                              const ZvHostEnvironment&) {
    return Unchanged();
}

ZvScreenSaverHost::Result ZvScreenSaverHost::OpenSettings(const ZvHostEnvironment& env) const {
    if (env.isRoot) {
        return NotPossible(std::string(Name()) +
                           "'s settings are not opened for the administrator (root)");
    }
    for (const auto& program : SettingsPrograms()) {
        if (!env.FindProgram(program).empty()) {
            // Only the first program found on the path is tried. If it fails to start, the later
            // ones are not tried.
            return env.StartDetached({program}) ? Done()
                                                : Failed(program + " could not be started");
        }
    }
    return NotPossible(std::string(Name()) + "'s settings program is not installed");
}
