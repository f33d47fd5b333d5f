// Fuzz target for the reader of XScreenSaver's preferences file, which a
// user may have edited by hand.
//
// Beside the sanitizers' own checks it asserts what the registration
// promises: a text that is not understood gets no edit, and the file that
// holds it is left exactly as it was, registering or unregistering; a text
// that is understood gets an edit that is understood again, lists the
// module once, and stays as it is when the module is registered a second
// time. Taking the module out (from the text, and from the registered
// text) gives a text that is understood, no longer lists the module, keeps
// every other entry in its order, keeps every selection that named another
// entry on that entry, and stays as it is when taken out again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xscreensaver/ZvXScreenSaverPrefs.h"
#include "xscreensaver/ZvXScreenSaverRegistration.h"

namespace {

using Registration = ZvXScreenSaverRegistration;

const Registration::Module kModule{"Driftwood", "Driftwood.saver",
                                   "/usr/local/share/Screen Savers/Driftwood.saver/Contents/"
                                   "Linux/driftwood"};
const char kDefaults[] = "\t\\\n\tmaze -root \\n\\\n  GL:\tsproingies -root \\n\\\n";

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "xscreensaver_fuzz: %s\n", what);
    std::abort();
}

struct Scratch {
    std::string root, prefs;
    Scratch() {
        char pattern[] = "/tmp/zv-xss-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            Fault("mkdtemp failed");
        }
        root = pattern;
        prefs = root + "/.xscreensaver";
    }
    ~Scratch() {
        unlink(prefs.c_str());
        rmdir(root.c_str());
    }
};

std::string ReadBack(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Fault("the preferences file went away");
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

void CheckFileLeftAlone(std::string_view input) {
    static Scratch scratch;
    FILE* file = std::fopen(scratch.prefs.c_str(), "wb");
    if (file == nullptr || std::fwrite(input.data(), 1, input.size(), file) != input.size()) {
        Fault("cannot write the scratch file");
    }
    std::fclose(file);
    const auto result = Registration::Register(scratch.prefs, {}, kModule);
    if (result.Ok() || result.reason.empty()) {
        Fault("a text that is not understood was registered into");
    }
    if (ReadBack(scratch.prefs) != input) {
        Fault("a file that is not understood was changed");
    }
    const auto removal = Registration::Unregister(scratch.prefs, kModule);
    if (removal.Ok() || removal.reason.empty()) {
        Fault("a text that is not understood was unregistered from");
    }
    if (ReadBack(scratch.prefs) != input) {
        Fault("a file that is not understood was changed by the removal");
    }
}

bool IsModule(const ZvXScreenSaverPrefs::Program& program) {
    return program.program == kModule.executable ||
           program.program.find("/" + kModule.folderName + "/Contents/") != std::string::npos;
}

// The selections of a text that are whole numbers naming an entry, with
// the entry's command; an empty command for any other selection.
std::vector<std::string> Selections(std::string_view text, const ZvXScreenSaverPrefs& prefs) {
    std::vector<std::string> named;
    for (const auto* setting : prefs.Find("selected")) {
        const char* begin = text.data() + setting->value.begin;
        const char* end = text.data() + setting->value.end;
        long index = -1;
        const auto parsed = std::from_chars(begin, end, index);
        const bool entry = parsed.ec == std::errc() && parsed.ptr == end && index >= 0 &&
                           static_cast<std::size_t>(index) < prefs.Programs().size();
        named.push_back(entry ? prefs.Programs()[static_cast<std::size_t>(index)].command : "");
    }
    return named;
}

// Takes the module out of text, which is understood, and checks the result.
void CheckForget(std::string_view text) {
    ZvXScreenSaverPrefs before;
    if (!before.Parse(text)) {
        Fault("CheckForget was given a text that is not understood");
    }
    std::string forgotten;
    const auto result = Registration::Forget(text, kModule, &forgotten);
    if (!result.Ok()) {
        Fault("an understood text could not have the module taken out");
    }
    ZvXScreenSaverPrefs after;
    if (!after.Parse(forgotten)) {
        Fault("the text without the module is not understood");
    }
    std::vector<std::string> kept;
    for (const auto& program : before.Programs()) {
        if (!IsModule(program)) {
            kept.push_back(program.command);
        }
    }
    std::vector<std::string> left;
    for (const auto& program : after.Programs()) {
        if (IsModule(program)) {
            Fault("the text without the module still lists it");
        }
        left.push_back(program.command);
    }
    if (left != kept) {
        Fault("taking the module out changed the other entries");
    }
    if (before.Settings().size() != after.Settings().size()) {
        Fault("taking the module out changed the settings");
    }
    const auto was = Selections(text, before);
    const auto now = Selections(forgotten, after);
    for (std::size_t i = 0; i < was.size() && i < now.size(); ++i) {
        const auto& programs = before.Programs();
        const bool other =
            !was[i].empty() && std::any_of(programs.begin(), programs.end(), [&](const auto& p) {
                return p.command == was[i] && !IsModule(p);
            });
        if (other && now[i] != was[i] && result.status == Registration::Status::kRemoved) {
            Fault("a selection of another entry was moved off it");
        }
    }
    if ((result.status == Registration::Status::kUnchanged) != (forgotten == text)) {
        Fault("the removal's status does not say whether the text changed");
    }
    std::string twice;
    if (Registration::Forget(forgotten, kModule, &twice).status !=
            Registration::Status::kUnchanged ||
        twice != forgotten) {
        Fault("a second removal changed the text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ZvXScreenSaverPrefs prefs;
    const bool understood = prefs.Parse(input);
    std::string edited = "untouched";
    const auto result = Registration::Edit(input, kDefaults, kModule, &edited);
    if (!understood) {
        std::string forgotten = "untouched";
        if (result.Ok() || edited != "untouched" ||
            Registration::Forget(input, kModule, &forgotten).Ok() || forgotten != "untouched") {
            Fault("a text that is not understood was edited");
        }
        CheckFileLeftAlone(input);
        return 0;
    }
    CheckForget(input);
    if (!result.Ok()) {
        return 0;  // understood, but the module's entry could not be placed
    }
    ZvXScreenSaverPrefs again;
    if (!again.Parse(edited)) {
        Fault("the edited text is not understood");
    }
    int entries = 0;
    for (const auto& program : again.Programs()) {
        entries += program.program == kModule.executable ? 1 : 0;
    }
    if (entries != 1) {
        Fault("the edited text does not list the module once");
    }
    std::string twice;
    if (Registration::Edit(edited, kDefaults, kModule, &twice).status !=
            Registration::Status::kUnchanged ||
        twice != edited) {
        Fault("a second registration changed the text");
    }
    CheckForget(edited);
    return 0;
}
