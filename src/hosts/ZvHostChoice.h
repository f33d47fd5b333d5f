// ZvHostChoice: which screen-saver host serves this session, from what is
// known of it: the desktop ($XDG_CURRENT_DESKTOP, a colon-separated list),
// the session type ($XDG_SESSION_TYPE), the hosts running for this user and
// the hosts installed.
//
// The choice, in order: a host running now (the desktop's own first); else
// the host the desktop normally runs (MATE: mate-screensaver, Xfce:
// xfce4-screensaver) when it is installed; else, on a desktop that does not
// bring a screen locker of its own, an installed host. No host is chosen on
// a Wayland session (the hosts are X11 programs) unless one is running, nor
// on GNOME, KDE Plasma, Cinnamon, Unity, Budgie or Pantheon, whose own
// lockers run no modules and keep an installed host from starting.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "hosts/ZvScreenSaverHost.h"

struct ZvSessionFacts {
    using Kind = ZvScreenSaverHost::Kind;
    std::string currentDesktop;
    std::string sessionType;
    std::set<Kind> running;
    std::set<Kind> installed;

    // What env and the process table (/proc, this user's processes) say.
    static ZvSessionFacts Observe(const ZvHostEnvironment& env);
};

class ZvHostChoice {
  public:
    using Kind = ZvScreenSaverHost::Kind;

    static std::optional<Kind> Choose(const ZvSessionFacts& facts);
    static std::unique_ptr<ZvScreenSaverHost> Make(Kind kind);
    // The host of this session; null when there is none.
    static std::unique_ptr<ZvScreenSaverHost> ForSession(const ZvHostEnvironment& env);
    // Every host, in a fixed order (for the uninstaller, which undoes all).
    static const Kind kAll[3];
};
