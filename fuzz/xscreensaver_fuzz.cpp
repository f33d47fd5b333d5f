// Fuzz target for the reader of XScreenSaver's preferences file, which a
// user may have edited by hand.
//
// Beside the sanitizers' own checks it asserts what the registration
// promises: a text that is not understood gets no edit, and the file that
// holds it is left exactly as it was; a text that is understood gets an
// edit that is understood again, lists the module once, and stays as it is
// when the module is registered a second time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ZvXScreenSaverPrefs prefs;
    const bool understood = prefs.Parse(input);
    std::string edited = "untouched";
    const auto result = Registration::Edit(input, kDefaults, kModule, &edited);
    if (!understood) {
        if (result.Ok() || edited != "untouched") {
            Fault("a text that is not understood was edited");
        }
        CheckFileLeftAlone(input);
        return 0;
    }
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
    return 0;
}
