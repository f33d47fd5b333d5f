#include "hosts/ZvMateScreenSaverHost.h"

namespace {

const char kSchema[] = "org.mate.screensaver";

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool Get(const ZvHostEnvironment& env, const char* key, std::string* value) {
    std::string output;
    if (env.Run({"gsettings", "get", kSchema, key}, &output) != 0) {
        return false;
    }
    *value = Trimmed(output);
    return true;
}

// Sets key to value, or back to the schema's default when set is false.
bool Put(const ZvHostEnvironment& env, const char* key, bool set, const std::string& value) {
    return set ? env.Run({"gsettings", "set", kSchema, key, value}) == 0
               : env.Run({"gsettings", "reset", kSchema, key}) == 0;
}

// A GVariant string literal.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

}  // namespace

bool ZvMateScreenSaverHost::ReadChoice(const ZvHostEnvironment& env, Choice* choice) const {
    // GSettings gives every key a value (the default when the user set
    // none); putting a value back that equals the default changes nothing.
    choice->modeSet = Get(env, "mode", &choice->mode);
    choice->themesSet = Get(env, "themes", &choice->themes);
    return choice->modeSet && choice->themesSet;
}

bool ZvMateScreenSaverHost::WriteChoice(const ZvHostEnvironment& env, const Choice& choice) const {
    // The themes first, so that the host never runs 'single' with a stale list.
    return Put(env, "themes", choice.themesSet, choice.themes) &&
           Put(env, "mode", choice.modeSet, choice.mode);
}

ZvDesktopEntryHost::Choice ZvMateScreenSaverHost::SingleTheme(const std::string& theme) const {
    return {true, "'single'", true, "[" + Quoted(theme) + "]"};
}
