// ZvMateScreenSaverHost: mate-screensaver. Its choice lives in GSettings,
// schema org.mate.screensaver: "mode" ('blank-only', 'single', 'random')
// and "themes" (the theme names, one for 'single'), read and written with
// the gsettings program in the values' text form.
#pragma once

#include "hosts/ZvDesktopEntryHost.h"

class ZvMateScreenSaverHost : public ZvDesktopEntryHost {
  public:
    Kind GetKind() const override { return Kind::kMate; }
    const char* Name() const override { return "mate-screensaver"; }
    const char* DaemonProgram() const override { return "mate-screensaver"; }
    std::vector<std::string> SettingsPrograms() const override {
        return {"mate-screensaver-preferences"};
    }
    std::vector<std::string> ProgramFolders() const override {
        return {"/usr/lib/mate-screensaver/mate-screensaver", "/usr/lib/xscreensaver",
                "/usr/libexec/xscreensaver"};
    }
    bool ReadChoice(const ZvHostEnvironment& env, Choice* choice) const override;
    bool WriteChoice(const ZvHostEnvironment& env, const Choice& choice) const override;
    Choice SingleTheme(const std::string& theme) const override;

  private:
    const char* RecordKey() const override { return "mate"; }
};
