// The registration of a module in ~/.xscreensaver: a table of preference
// files and the exact text each one becomes (so every byte that is not the
// module's entry, "mode" or "selected" is seen to stay as it was), then the
// file handling: a new file from the defaults, owner and mode kept, a link
// kept, a file that is not understood left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/ScratchDir.h"
#include "support/TestFiles.h"
#include "xscreensaver/ZvXScreenSaverPrefs.h"
#include "xscreensaver/ZvXScreenSaverRegistration.h"

namespace {

using Registration = ZvXScreenSaverRegistration;
using Status = Registration::Status;

const Registration::Module kModule{
    "Driftwood", "Driftwood.saver",
    "/home/u/.local/share/Screen Savers/Driftwood.saver/Contents/Linux/driftwood"};

const std::string kEntry =
    "\"Driftwood\" '/home/u/.local/share/Screen "
    "Savers/Driftwood.saver/Contents/Linux/driftwood' -root";
// The physical line that adds the entry after a separator.
const std::string kAdded = "\\\n\t\t\t\t" + kEntry + "\t\t\t\t    \\n";

// A short defaults list in the layout of XScreenSaver's app-defaults file.
const std::string kDefaultPrograms =
    "\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n";

struct EditCase {
    const char* name;
    std::string before;
    Status status;
    std::string after;  // for a failure: a word the reason holds
};

std::vector<EditCase> EditCases() {
    const std::string ownList =
        "# XScreenSaver Preferences File\n"
        "timeout:\t0:10:00\n"
        "mode:\t\trandom\n"
        "selected:\t-1\n"
        "\n"
        "programs:\t\t\t\t\t\t\t\t      \\\n"
        "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
        "-\t\t\t\tpyro -root\t\t\t\t    \\n\\\n"
        "  GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
        "\n"
        "\n"
        "pointerHysteresis:\t10\n";
    return {
        {"own list without the module", ownList, Status::kRegistered,
         "# XScreenSaver Preferences File\n"
         "timeout:\t0:10:00\n"
         "mode:\t\tone\n"
         "selected:\t3\n"
         "\n"
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
         "-\t\t\t\tpyro -root\t\t\t\t    \\n\\\n"
         "  GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n" +
             kAdded +
             "\\\n"
             "\n"
             "\n"
             "pointerHysteresis:\t10\n"},
        {"own list with an older, switched-off entry of the module elsewhere",
         "mode: random\n"
         "programs: \\\n"
         "  maze -root \\n\\\n"
         "- \"Driftwood (old)\" '/usr/local/share/Screen Savers/Driftwood.saver/Contents/Linux/"
         "driftwood' -root \\n\\\n"
         "  qix -root \\n\n"
         "selected: 7\n",
         Status::kRegistered,
         "mode: one\n"
         "programs: \\\n"
         "  maze -root \\n\\\n" +
             kEntry +
             " \\n\\\n"
             "  qix -root \\n\n"
             "selected: 1\n"},
        {"the same installation again changes nothing",
         "mode:\tone\nselected:\t0\nprograms: \\\n\t" + kEntry + " \\n\n", Status::kUnchanged,
         "mode:\tone\nselected:\t0\nprograms: \\\n\t" + kEntry + " \\n\n"},
        {"copies of the module's entry are removed",
         "programs: \\\n"
         "  a -root \\n\\\n"
         "  /old/Driftwood.saver/Contents/Linux/driftwood -root \\n\\\n"
         "  b -root \\n\\\n"
         "  /older/Driftwood.saver/Contents/Linux/driftwood -root \\n\\\n"
         "  c -root\n",
         Status::kRegistered,
         "programs: \\\n"
         "  a -root \\n\\\n"
         "  " +
             kEntry +
             " \\n\\\n"
             "  b -root \\n\\\n"
             "  c -root\n"
             "mode:\t\tone\n"
             "selected:\t1\n"},
        {"odd blanks, comments, continued lines, last entry without separator, no final newline",
         "! a comment that ends in a backslash joins the next line \\\n"
         "this line belongs to the comment\n"
         "  ;another comment\n"
         "   mode   :   blank   \t\n"
         "\r\n"
         "lock:\\\n"
         "\tFalse\n"
         "programs:   \"Pretty  Maze\"   maze   -root   \\n   \\\n"
         "  -  GL:   \\\n"
         "   superquadrics -root\n"
         "# end",
         Status::kRegistered,
         "! a comment that ends in a backslash joins the next line \\\n"
         "this line belongs to the comment\n"
         "  ;another comment\n"
         "   mode   :   one   \t\n"
         "\r\n"
         "lock:\\\n"
         "\tFalse\n"
         "programs:   \"Pretty  Maze\"   maze   -root   \\n   \\\n"
         "  -  GL:   \\\n"
         "   superquadrics -root\t\t\t\t    \\n" +
             kAdded.substr(0, kAdded.size() - 2) +
             "\n"
             "# end\n"
             "selected:\t2\n"},
        {"settings without a list of programs get the defaults' list",
         "timeout: 0:05:00\nmode: blank", Status::kRegistered,
         "timeout: 0:05:00\nmode: one\nprograms:" +
             kDefaultPrograms.substr(0, kDefaultPrograms.size() - 2) + kAdded +
             "\\\n\nselected:\t3\n"},
        {"a last line that ends in a backslash does not swallow what is added",
         "mode: blank\nlock: \\\n", Status::kRegistered,
         "mode: one\nlock: \\\n\nprograms:" +
             kDefaultPrograms.substr(0, kDefaultPrograms.size() - 2) + kAdded +
             "\\\n\nselected:\t3\n"},
        {"a backslash at the very end does not swallow what is added", "programs: a\nx: \\",
         Status::kRegistered,
         "programs: a\t\t\t\t    \\n" + kAdded.substr(0, kAdded.size() - 2) +
             "\nx: \\\n\nmode:\t\tone\nselected:\t1\n"},
        {"an empty list", "programs:\nmode: one\nselected: 0\n", Status::kRegistered,
         "programs:" + kAdded + "\nmode: one\nselected: 0\n"},
        {"a line without a colon", "mode: one\nthis is not a setting\n", Status::kNotUnderstood,
         "line 2"},
        {"a name with a blank in it", "mode: one\nmy mode: one\n", Status::kNotUnderstood,
         "line 2"},
        {"two lists of programs", "programs: a\nprograms: b\n", Status::kNotUnderstood, "second"},
        {"an unclosed pretty name", "programs: \"Maze maze -root\n", Status::kNotUnderstood,
         "unclosed"},
        {"an entry without a command", "programs: a \\n - \\n b\n", Status::kNotUnderstood,
         "no command"},
        {"a NUL byte", std::string("mode: one\n\0\n", 12), Status::kNotUnderstood, "NUL"},
    };
}

TEST(XScreenSaverRegistrationEdit, TableOfPreferenceFiles) {
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.name);
        std::string edited = "untouched";
        const auto result = Registration::Edit(c.before, kDefaultPrograms, kModule, &edited);
        EXPECT_EQ(result.status, c.status) << result.reason;
        if (!result.Ok()) {
            EXPECT_NE(result.reason.find(c.after), std::string::npos) << result.reason;
            EXPECT_EQ(edited, "untouched");
            continue;
        }
        EXPECT_EQ(edited, c.after);
        // Editing the result again finds the module where it is.
        std::string again;
        EXPECT_EQ(Registration::Edit(edited, kDefaultPrograms, kModule, &again).status,
                  Status::kUnchanged);
        EXPECT_EQ(again, edited);
    }
}

// A private home with a defaults file.
class XScreenSaverRegistrationFile : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = m_scratch.path();
        m_prefs = m_root + "/.xscreensaver";
        m_defaults = m_root + "/XScreenSaver";
        zvtest::WriteFile(m_defaults,
                          "! app-defaults\n#error not for xrdb\n*mode:\t\trandom\n*programs:" +
                              kDefaultPrograms + "\n\n*fade:\tTrue\n");
    }
    // Names in the home folder other than the ones given.
    std::vector<std::string> Strays(std::initializer_list<std::string> known) const {
        std::vector<std::string> strays;
        const std::string command = "ls -A '" + m_root + "'";
        FILE* list = popen(command.c_str(), "r");
        char line[4096];
        while (list != nullptr && fgets(line, sizeof line, list) != nullptr) {
            std::string name(line);
            name.pop_back();
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                strays.push_back(name);
            }
        }
        if (list != nullptr) {
            pclose(list);
        }
        return strays;
    }
    Registration::Result Register(std::vector<std::string> defaults = {}) {
        if (defaults.empty()) {
            defaults = {m_root + "/missing/XScreenSaver", m_defaults};
        }
        return Registration::Register(m_prefs, defaults, kModule);
    }

    zvtest::ScratchDir m_scratch{"xss-home"};
    std::string m_root, m_prefs, m_defaults;
};

TEST_F(XScreenSaverRegistrationFile, NoFileStartsFromTheSystemDefaults) {
    const mode_t mask = umask(022);
    const auto result = Register();
    umask(mask);
    ASSERT_EQ(result.status, Status::kRegistered) << result.reason;
    std::string expected;
    ASSERT_TRUE(Registration::Edit(Registration::NewFileText(kDefaultPrograms, m_defaults),
                                   kDefaultPrograms, kModule, &expected)
                    .Ok());
    EXPECT_EQ(zvtest::ReadFile(m_prefs), expected);
    ZvXScreenSaverPrefs prefs;
    ASSERT_TRUE(prefs.Parse(zvtest::ReadFile(m_prefs))) << prefs.Error();
    ASSERT_EQ(prefs.Programs().size(), 4u);
    EXPECT_EQ(prefs.Programs()[0].command, "maze --root");
    EXPECT_EQ(prefs.Programs()[1].visual, "GL");
    EXPECT_FALSE(prefs.Programs()[2].enabled);
    EXPECT_EQ(prefs.Programs()[3].program, kModule.executable);
    EXPECT_EQ(prefs.Programs()[3].name, "Driftwood");
    struct stat info {};
    ASSERT_EQ(stat(m_prefs.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
}

TEST_F(XScreenSaverRegistrationFile, NoFileAndNoDefaultsListsTheModuleAlone) {
    ASSERT_TRUE(Register({m_root + "/missing"}).Ok());
    ZvXScreenSaverPrefs prefs;
    ASSERT_TRUE(prefs.Parse(zvtest::ReadFile(m_prefs))) << prefs.Error();
    ASSERT_EQ(prefs.Programs().size(), 1u);
    EXPECT_EQ(prefs.Find("selected").at(0)->key, "selected");
    EXPECT_NE(zvtest::ReadFile(m_prefs).find("selected:\t0\n"), std::string::npos);
}

TEST_F(XScreenSaverRegistrationFile, ReplacedAtomicallyKeepingOwnerAndMode) {
    const std::string before = "mode: random\nprograms: maze -root\n";
    zvtest::WriteFile(m_prefs, before);
    ASSERT_EQ(chmod(m_prefs.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // As root (an installer run by root for itself) the file must stay
        // the user's.
        ASSERT_EQ(chown(m_prefs.c_str(), 65534, 65534), 0);
    }
    struct stat old {};
    ASSERT_EQ(stat(m_prefs.c_str(), &old), 0);
    const auto result = Register();
    ASSERT_EQ(result.status, Status::kRegistered) << result.reason;
    struct stat now {};
    ASSERT_EQ(stat(m_prefs.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "written in place, not replaced";
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    EXPECT_EQ(zvtest::ReadFile(m_prefs).substr(0, 10), "mode: one\n");
    EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
    // A second registration has nothing to change and leaves the file be.
    EXPECT_EQ(Register().status, Status::kUnchanged);
    struct stat again {};
    ASSERT_EQ(stat(m_prefs.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, now.st_ino);
}

TEST_F(XScreenSaverRegistrationFile, LinkStaysALinkToTheUpdatedFile) {
    ASSERT_EQ(mkdir((m_root + "/dotfiles").c_str(), 0755), 0);
    zvtest::WriteFile(m_root + "/dotfiles/xscreensaver", "programs: maze -root\n");
    ASSERT_EQ(symlink("dotfiles/xscreensaver", m_prefs.c_str()), 0);
    ASSERT_TRUE(Register().Ok());
    struct stat info {};
    ASSERT_EQ(lstat(m_prefs.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(zvtest::ReadFile(m_root + "/dotfiles/xscreensaver").find(kEntry), std::string::npos);
}

TEST_F(XScreenSaverRegistrationFile, WhatIsNotUnderstoodIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::string garbled = "mode: one\nprograms: \"unclosed -root\n";
    const Case cases[] = {
        {"garbled text", [&] { zvtest::WriteFile(m_prefs, garbled); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(m_prefs.c_str(), 0755), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(symlink("nowhere", m_prefs.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + m_prefs + "'").c_str());
        c.make();
        struct stat old {};
        ASSERT_EQ(lstat(m_prefs.c_str(), &old), 0);
        const auto result = Register();
        EXPECT_EQ(result.status, Status::kNotUnderstood) << result.reason;
        EXPECT_FALSE(result.reason.empty());
        struct stat now {};
        ASSERT_EQ(lstat(m_prefs.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        if (S_ISREG(now.st_mode)) {
            EXPECT_EQ(zvtest::ReadFile(m_prefs), garbled);
        }
        EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
    }
}

TEST_F(XScreenSaverRegistrationFile, PathsTheListCannotHoldAreRefused) {
    for (const char* path : {"relative/driftwood", "/a/it's/driftwood", "/a/b\\c", "/a/\n/b"}) {
        SCOPED_TRACE(path);
        Registration::Module module = kModule;
        module.executable = path;
        EXPECT_EQ(Registration::Register(m_prefs, {m_defaults}, module).status, Status::kBadModule);
        EXPECT_NE(access(m_prefs.c_str(), F_OK), 0) << "a file was written";
    }
}

}  // namespace
