// The choice of the session's screen-saver host: a table of sessions (the
// desktop, the session type, which hosts run and which are installed).
#include <gtest/gtest.h>

#include <optional>

#include "hosts/ZvHostChoice.h"

namespace {

using Kind = ZvScreenSaverHost::Kind;
// Short names keep the table rows on one line each.
constexpr Kind kX = Kind::kXScreenSaver;
constexpr Kind kMate = Kind::kMate;
constexpr Kind kXfce = Kind::kXfce;

struct ChoiceCase {
    const char* name;
    // The facts are, in order: the desktop names, the session type, the hosts running and the
    // hosts installed.
    ZvSessionFacts facts;
    // No value means no host is chosen.
    std::optional<Kind> chosen;
};

// The rows show a running host winning, the desktop's own host winning when both run, and a named
// desktop taking only its own installed host. GNOME, KDE, Cinnamon and Wayland sessions need a
// host already running. With no known desktop, a fixed order decides rather than the installed
// list: {kMate, kX} gives kX.
TEST(HostChoice, TableOfSessions) {
    const ChoiceCase cases[] = {
        {"MATE running its own host", {"MATE", "x11", {kMate}, {kMate, kX}}, kMate},
        {"MATE with XScreenSaver running instead", {"MATE", "x11", {kX}, {kMate, kX}}, kX},
        {"MATE, both running: the desktop's own", {"MATE", "x11", {kX, kMate}, {kMate, kX}}, kMate},
        {"MATE, nothing running, its host installed", {"MATE", "x11", {}, {kMate, kX}}, kMate},
        {"MATE, nothing running, only XScreenSaver installed", {"MATE", "x11", {}, {kX}}, {}},
        {"Xfce running its own host", {"XFCE", "x11", {kXfce}, {kXfce}}, kXfce},
        {"Xfce, nothing running, its host installed", {"XFCE", "x11", {}, {kXfce, kX}}, kXfce},
        {"desktop names are compared without case", {"xfce", "x11", {}, {kXfce}}, kXfce},
        {"a list of desktops", {"ubuntu:MATE", "x11", {}, {kMate}}, kMate},
        {"GNOME with nothing running", {"ubuntu:GNOME", "x11", {}, {kX, kMate}}, {}},
        {"GNOME with XScreenSaver running", {"GNOME", "x11", {kX}, {kX}}, kX},
        {"KDE Plasma with XScreenSaver installed", {"KDE", "x11", {}, {kX}}, {}},
        {"Cinnamon", {"X-Cinnamon", "x11", {}, {kX}}, {}},
        {"Wayland with XScreenSaver installed", {"sway", "wayland", {}, {kX}}, {}},
        {"Wayland, MATE's host installed", {"MATE", "wayland", {}, {kMate}}, {}},
        {"Wayland with a host running", {"", "Wayland", {kX}, {kX}}, kX},
        {"a plain window manager, XScreenSaver installed", {"", "x11", {}, {kX}}, kX},
        {"no desktop named, two installed: the first in order", {"", "", {}, {kMate, kX}}, kX},
        {"no desktop named, MATE's host installed", {"i3", "x11", {}, {kMate}}, kMate},
        {"nothing installed", {"", "x11", {}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZvHostChoice::Choose(c.facts), c.chosen);
    }
}

TEST(HostChoice, MakeGivesEachKindItsHost) {
    // Every kind in kAll must build a host that reports that same kind.
    for (const Kind kind : ZvHostChoice::kAll) {
        const auto host = ZvHostChoice::Make(kind);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->GetKind(), kind);
    }
    EXPECT_STREQ(ZvHostChoice::Make(kMate)->Name(), "mate-screensaver");
}

}  // namespace
