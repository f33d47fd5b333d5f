// "Use it as my screen saver now" through a host, and its undoing on
// uninstall across every host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "hosts/ZvMateScreenSaverHost.h"
#include "hosts/ZvScreenSaverUse.h"
#include "hosts/ZvXScreenSaverHost.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace {

using Kind = ZvUseOutcome::Kind;
using Scope = ZvScreenSaverHost::Scope;

// This fixture uses the real PATH and creates the home folder, since XScreenSaver writes its file
// there.
class ScreenSaverUseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_env.home = m_scratch / "home";
        m_env.dataHome = m_env.home + "/.local/share";
        m_env.stateHome = m_env.home + "/.local/state";
        m_env.systemRoot = m_scratch / "root";
        m_env.path = std::getenv("PATH");
        ASSERT_EQ(mkdir(m_env.home.c_str(), 0700), 0);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", (m_scratch / "config").c_str(), 1);
    }
    zvtest::ScratchDir m_scratch{"use"};
    ZvHostEnvironment m_env;
    // The module's program is never created on disk.
    const ZvScreenSaverHost::Module m_module{
        "Driftwood", "Driftwood.saver", "/opt/d/driftwood", {}};
};

TEST_F(ScreenSaverUseTest, OutcomePerHostAndScope) {
    ZvXScreenSaverHost xscreensaver;
    ZvMateScreenSaverHost mate;
    const struct {
        const char* name;
        ZvScreenSaverHost* host;
        Scope scope;
        Kind kind;
        const char* hostName;
    } cases[] = {
        {"no host", nullptr, Scope::kCurrentUser, Kind::kNoHost, ""},
        {"MATE for the current user", &mate, Scope::kCurrentUser, Kind::kNotPossible,
         "mate-screensaver"},
        {"MATE for all users without the privileged side", &mate, Scope::kAllUsers,
         Kind::kNotPossible, "mate-screensaver"},
        {"XScreenSaver", &xscreensaver, Scope::kCurrentUser, Kind::kMadeCurrent, "XScreenSaver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's name is reported even when the host refuses.
        const auto outcome = ZvScreenSaverUse::UseWith(c.host, m_module, c.scope, m_env);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.host, c.hostName);
        // A reason is expected exactly when a host was found but could not make the module
        // current.
        EXPECT_EQ(outcome.reason.empty(), c.kind == Kind::kMadeCurrent || c.kind == Kind::kNoHost);
    }
    // Only XScreenSaver changed anything: MATE's settings were never touched.
    EXPECT_FALSE(zvtest::Exists(m_scratch / "config"));
    EXPECT_TRUE(zvtest::Exists(m_env.home + "/.xscreensaver"));
}

TEST_F(ScreenSaverUseTest, TheMenuEntryStartsTheModuleFolderWithTheRunner) {
    // The blank, quotes and "$" in this folder force both quoting and escaping in Exec.
    const std::string folder = m_env.dataHome + "/Screen Savers/Drift \"$wood\".saver";
    ASSERT_TRUE(
        ZvScreenSaverUse::AddToMenu(m_module, "/usr/bin/zorvane-saver-run", folder, m_env).Ok());
    const std::string path = m_env.dataHome + "/applications/zorvane-driftwood.desktop";
    EXPECT_EQ(ZvScreenSaverUse::MenuEntryPath(m_module, m_env), path);
    // Both the runner and the folder are quoted. Inside the quotes, the quote and "$" each get a
    // backslash, which string escaping then doubles. The menu entry lists Graphics among its
    // categories, which the screen-saver entry does not.
    EXPECT_EQ(zvtest::ReadFile(path),
              "[Desktop Entry]\nType=Application\nName=Driftwood\n"
              "Exec=\"/usr/bin/zorvane-saver-run\" \"" +
                  m_env.dataHome +
                  "/Screen Savers/Drift \\\\\"\\\\$wood\\\\\".saver\"\n"
                  "Categories=Graphics;Screensaver;\nStartupNotify=false\nTerminal=false\n");
    // With an empty runner path there is nothing to start, so no entry is possible.
    EXPECT_EQ(ZvScreenSaverUse::AddToMenu(m_module, "", folder, m_env).status,
              ZvScreenSaverHost::Status::kNotPossible);
    // Forget returns one line for each thing it undid; here that is only the menu entry.
    EXPECT_EQ(ZvScreenSaverUse::Forget(m_module, m_env),
              std::vector<std::string>{"menu entry removed: " + path});
    EXPECT_FALSE(zvtest::Exists(path));
}

TEST_F(ScreenSaverUseTest, ForgetUndoesEveryHost) {
    ZvXScreenSaverHost xscreensaver;
    ZvMateScreenSaverHost mate;
    // Both hosts are made current, so Forget must undo each of them.
    ASSERT_TRUE(xscreensaver.MakeCurrent(m_module, m_env).Ok());
    ASSERT_TRUE(mate.MakeCurrent(m_module, m_env).Ok());
    const auto lines = ZvScreenSaverUse::Forget(m_module, m_env);
    // The lines come in this order: XScreenSaver, then mate-screensaver.
    EXPECT_EQ(lines, (std::vector<std::string>{"XScreenSaver: registration undone",
                                               "mate-screensaver: registration undone"}));
    EXPECT_FALSE(zvtest::Exists(m_env.home + "/.xscreensaver"));
    ZvDesktopEntryHost::Choice choice;
    ASSERT_TRUE(mate.ReadChoice(m_env, &choice));
    // No mode had been set before, so MATE reads its store default again.
    EXPECT_EQ(choice.mode, "'blank-only'");
    // Each record went with the first Forget, so a second one finds nothing.
    EXPECT_TRUE(ZvScreenSaverUse::Forget(m_module, m_env).empty());
}

}  // namespace
