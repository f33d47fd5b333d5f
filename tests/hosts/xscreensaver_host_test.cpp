// XScreenSaver as a host: the entry runs a blank-free link to the module's
// program, and an uninstallation gives the user's ~/.xscreensaver back as
// it was (the earlier mode and saver) or removes the file the installer made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "hosts/ZvXScreenSaverHost.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"
#include "xscreensaver/ZvXScreenSaverPrefs.h"

namespace {

using Host = ZvScreenSaverHost;
using Status = Host::Status;

// selected is a zero-based index into programs, so 1 is qix. After Use the module's entry is
// appended as index 3, which is why the rows below edit "selected:\t3".
const std::string kUserFile =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t1\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "\t\t\t\tqix -root\t\t\t\t    \\n\\\n"
    "\t\t\t\tpyro -root\t\t\t\t    \\n\\\n"
    "\n"
    "pointerHysteresis:\t10\n";

std::string Value(const std::string& text, const char* key) {
    ZvXScreenSaverPrefs prefs;
    if (!prefs.Parse(text) || prefs.Find(key).empty()) {
        return "<none>";
    }
    const auto span = prefs.Find(key).back()->value;
    return text.substr(span.begin, span.end - span.begin);
}

// Lists the program commands in file order; an empty list also means the text did not parse.
std::vector<std::string> Commands(const std::string& text) {
    ZvXScreenSaverPrefs prefs;
    std::vector<std::string> commands;
    if (prefs.Parse(text)) {
        for (const auto& program : prefs.Programs()) {
            commands.push_back(program.command);
        }
    }
    return commands;
}

class XScreenSaverHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_env.home = m_scratch / "home";
        m_env.dataHome = m_env.home + "/.local/share";
        m_env.stateHome = m_env.home + "/.local/state";
        m_env.systemRoot = m_scratch / "root";  // no app-defaults file there
        ASSERT_EQ(mkdir(m_env.home.c_str(), 0700), 0);
        m_module = {"Driftwood",
                    "Driftwood.saver",
                    m_env.dataHome + "/Screen Savers/Driftwood.saver/Contents/Linux/driftwood",
                    {}};
        m_prefs = ZvXScreenSaverHost::PrefsPath(m_env);
    }
    // Registers and makes the module current, as "use it now" does.
    void Use() {
        const auto registered = m_host.Register(m_module, Host::Scope::kCurrentUser, m_env);
        ASSERT_TRUE(registered.Ok()) << registered.reason;
        const auto made = m_host.MakeCurrent(m_module, m_env);
        ASSERT_TRUE(made.Ok()) << made.reason;
    }

    zvtest::ScratchDir m_scratch{"xss-host"};
    ZvHostEnvironment m_env;
    ZvXScreenSaverHost m_host;
    Host::Module m_module;
    std::string m_prefs;
};

TEST_F(XScreenSaverHostTest, TheEntryRunsABlankFreeLinkUnderTheModulesName) {
    Use();
    const std::string link = m_env.dataHome + "/zorvane/savers/zorvane-driftwood";
    // The buffer starts zeroed and readlink may fill at most all but its last byte, so the target
    // always ends with a NUL.
    char target[4096] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), m_module.executable);
    const std::string text = zvtest::ReadFile(m_prefs);
    EXPECT_EQ(Commands(text), std::vector<std::string>{link + " -root"});
    // The program line carries the module's display name in quotes before the command.
    EXPECT_NE(text.find("\"Driftwood\" " + link + " -root"), std::string::npos) << text;
    EXPECT_EQ(Value(text, "mode"), "one");
    // No file existed before, so the module's entry is the only program and gets index 0.
    EXPECT_EQ(Value(text, "selected"), "0");
    // Undo takes the link with the entry.
    ASSERT_TRUE(m_host.Undo(m_module, m_env).Ok());
    EXPECT_FALSE(zvtest::Exists(link));
}

TEST_F(XScreenSaverHostTest, ADataFolderWithABlankRunsTheProgramItself) {
    // With a blank in the data folder no link is made, and the command single-quotes the program's
    // own path instead.
    m_env.dataHome = m_env.home + "/my data";
    Use();
    EXPECT_FALSE(zvtest::Exists(m_env.dataHome + "/zorvane"));
    EXPECT_EQ(Commands(zvtest::ReadFile(m_prefs)),
              std::vector<std::string>{"'" + m_module.executable + "' -root"});
}

struct UndoCase {
    const char* name;
    std::string before;                                        // empty: no file
    std::function<void(const std::string& prefs)> userChange;  // after the installation
    bool fileStays;
    std::string mode;  // after the undo
    std::string selected;
    std::vector<std::string> commands;
    bool sameBytes;  // the file is byte for byte what the user had
};

TEST_F(XScreenSaverHostTest, UndoGivesBackTheUsersChoice) {
    // Builds a change that replaces the first occurrence of from in the prefs file; from must be
    // present, since a failed find would leave npos.
    auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](const std::string& prefs) {
            std::string text = zvtest::ReadFile(prefs);
            text.replace(text.find(from), from.size(), to);
            zvtest::WriteFile(prefs, text);
        };
    };
    std::string random = kUserFile;
    // Both finds hit the intended lines first: "one" first appears in the mode line, and "\t1\n"
    // first appears in the selected line.
    random.replace(random.find("one"), 3, "random");
    random.replace(random.find("\t1\n"), 3, "\t-1\n");
    const std::vector<std::string> three = {"maze -root", "qix -root", "pyro -root"};
    const UndoCase cases[] = {
        {"one saver chosen", kUserFile, nullptr, true, "one", "1", three, true},
        {"random before", random, nullptr, true, "random", "-1", three, true},
        {"the earlier saver was taken out since",
         kUserFile,
         [&](const std::string& prefs) {
             // Removing qix shifts the module's entry from index 3 to 2, so selected still points
             // at it. qix, the earlier saver, is gone, so the undo falls back to random with -1.
             replace("\t\t\t\tqix -root\t\t\t\t    \\n\\\n", "")(prefs);
             replace("selected:\t3", "selected:\t2")(prefs);
         },
         true,
         "random",
         "-1",
         {"maze -root", "pyro -root"},
         false},
        {"the user chose another saver since", kUserFile, replace("selected:\t3", "selected:\t2"),
         true, "one", "2", three, false},
        {"a file the installer made", "", nullptr, false, "", "", {}, false},
        {"a file the installer made, changed by the user",
         "",
         replace("mode:\t\tone", "mode:\t\tblank"),
         true,
         "blank",
         "-1",
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a prefs file; unlink's failure when none exists is ignored.
        unlink(m_prefs.c_str());
        if (!c.before.empty()) {
            ASSERT_TRUE(zvtest::WriteFile(m_prefs, c.before));
        }
        Use();
        if (c.userChange) {
            c.userChange(m_prefs);
        }
        const auto undone = m_host.Undo(m_module, m_env);
        ASSERT_TRUE(undone.Ok()) << undone.reason;
        EXPECT_EQ(undone.status, Status::kDone);
        ASSERT_EQ(zvtest::Exists(m_prefs), c.fileStays);
        if (!c.fileStays) {
            continue;
        }
        const std::string after = zvtest::ReadFile(m_prefs);
        // Only rows with no change by the user expect the exact earlier bytes back.
        if (c.sameBytes) {
            EXPECT_EQ(after, c.before);
        }
        EXPECT_EQ(Value(after, "mode"), c.mode) << after;
        EXPECT_EQ(Value(after, "selected"), c.selected) << after;
        EXPECT_EQ(Commands(after), c.commands) << after;
        // The record went with the undo: nothing more to give back.
        EXPECT_EQ(m_host.Undo(m_module, m_env).status, Status::kUnchanged);
    }
}

// The second Use must not record the first installation's choice as the earlier one. Otherwise
// Undo would bring back the module rather than kUserFile.
TEST_F(XScreenSaverHostTest, ReinstallingKeepsTheFirstEarlierChoice) {
    ASSERT_TRUE(zvtest::WriteFile(m_prefs, kUserFile));
    Use();
    Use();  // a second installation over the first
    ASSERT_EQ(m_host.Undo(m_module, m_env).status, Status::kDone);
    EXPECT_EQ(zvtest::ReadFile(m_prefs), kUserFile);
}

TEST_F(XScreenSaverHostTest, SettingsAreNeverOpenedAsRoot) {
    m_env.isRoot = true;
    // The scratch folder holds no programs, so the root check must come first: with isRoot false
    // the same path gives "not installed" instead.
    m_env.path = m_scratch.path();  // nothing could start anyway
    const auto result = m_host.OpenSettings(m_env);
    EXPECT_EQ(result.status, Status::kNotPossible);
    EXPECT_NE(result.reason.find("root"), std::string::npos) << result.reason;
    m_env.isRoot = false;
    EXPECT_NE(m_host.OpenSettings(m_env).reason.find("not installed"), std::string::npos);
}

}  // namespace
