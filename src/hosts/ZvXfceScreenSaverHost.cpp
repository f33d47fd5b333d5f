/*
 * Reads and writes xfce4-screensaver's choice through the xfconf-query program. Query runs it for
 * one property and turns the printout into a set flag and a newline-separated value. ReadChoice
 * fills a Choice from the two properties. WriteChoice turns a Choice back into two runs, the
 * themes list first and then the mode.
 */
#include "hosts/ZvXfceScreenSaverHost.h"

#include <sstream>

namespace {

const char kChannel[] = "xfce4-screensaver";
const char kMode[] = "/saver/mode";
const char kThemes[] = "/saver/themes/list";

// The property's value as xfconf-query prints it: one line for a single
// value; for an array a header line, a blank line, then one item a line.
// False (and not set) when the channel has no such property.
void Query(const ZvHostEnvironment& env, const char* property, bool* set, std::string* value) {
    std::string output;
    *set = env.Run({"xfconf-query", "-c", kChannel, "-p", property}, &output) == 0;
    value->clear();
    if (!*set) {
        return;
    }
    std::istringstream lines(output);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // Only the first line can be the array header, so a printout of a header line, a blank
        // line, "a" and "b" yields the value "a\nb".
        const bool header = first && line.rfind("Value is an array", 0) == 0;
        if (!header && !line.empty()) {
            *value += (value->empty() ? "" : "\n") + line;
        }
        first = false;
    }
}

}  // namespace

bool ZvXfceScreenSaverHost::ReadChoice(const ZvHostEnvironment& env, Choice* choice) const {
    // Without xfconf-query the choice is left untouched and false is returned; unset properties
    // still return true.
    if (env.FindProgram("xfconf-query").empty()) {
        return false;
    }
    Query(env, kMode, &choice->modeSet, &choice->mode);
    Query(env, kThemes, &choice->themesSet, &choice->themes);
    return true;
}

bool ZvXfceScreenSaverHost::WriteChoice(const ZvHostEnvironment& env, const Choice& choice) const {
    std::vector<std::string> themes = {"xfconf-query", "-c", kChannel, "-p", kThemes};
    if (choice.themesSet) {
        // -n creates the property when it is absent and -a keeps it an array even for one name,
        // with one -t string -s pair per line of themes.
        themes.insert(themes.end(), {"-n", "-a"});
        std::istringstream names(choice.themes);
        std::string name;
        while (std::getline(names, name)) {
            themes.insert(themes.end(), {"-t", "string", "-s", name});
        }
    } else {
        // -r resets the property, so a property read as unset is restored as unset.
        themes.push_back("-r");
    }
    std::vector<std::string> mode = {"xfconf-query", "-c", kChannel, "-p", kMode};
    if (choice.modeSet) {
        mode.insert(mode.end(), {"-n", "-t", "int", "-s", choice.mode});
    } else {
        mode.push_back("-r");
    }
    // The mode is not written when the themes run fails.
    return env.Run(themes) == 0 && env.Run(mode) == 0;
}

ZvDesktopEntryHost::Choice ZvXfceScreenSaverHost::SingleTheme(const std::string& theme) const {
    return {true, "2", true, theme};
}
