// ZvXfceScreenSaverHost: xfce4-screensaver. It takes the same desktop
// entries as mate-screensaver, from which it descends, and keeps its choice
// in the Xfce settings store (xfconf), channel "xfce4-screensaver":
// /saver/mode (an integer: 0 blank screen only, 1 random, 2 a single theme)
// and /saver/themes/list (an array of theme names), read and written with
// the xfconf-query program. Its program folders are its own libexec folder
// and XScreenSaver's, as for mate-screensaver.
#pragma once

#include "hosts/ZvDesktopEntryHost.h"

class ZvXfceScreenSaverHost : public ZvDesktopEntryHost {
  public:
    Kind GetKind() const override { return Kind::kXfce; }
    const char* Name() const override { return "xfce4-screensaver"; }
    const char* DaemonProgram() const override { return "xfce4-screensaver"; }
    std::vector<std::string> SettingsPrograms() const override {
        return {"xfce4-screensaver-preferences"};
    }
    std::vector<std::string> ProgramFolders() const override {
        return {"/usr/libexec/xfce4-screensaver", "/usr/lib/xfce4-screensaver",
                "/usr/lib/xscreensaver", "/usr/libexec/xscreensaver"};
    }
    // themes holds the list's names, one a line.
    bool ReadChoice(const ZvHostEnvironment& env, Choice* choice) const override;
    bool WriteChoice(const ZvHostEnvironment& env, const Choice& choice) const override;
    Choice SingleTheme(const std::string& theme) const override;

  private:
    const char* RecordKey() const override { return "xfce"; }
};
