// The registration of a module in ~/.xscreensaver: a table of preference
// files and the exact text each one becomes (so every byte that is not the
// module's entry, "mode" or "selected" is seen to stay as it was), then the
// file handling: a new file from the defaults, owner and mode kept, a link
// kept, a file that is not understood left alone. Unregistering the same
// way: a table of texts and what each becomes without the module, round
// trips that give back the bytes from before the registration, and the
// file handling.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Name, folder and executable path of the module. The path contains a blank, and kEntry expects it
// wrapped in single quotes.
const Registration::Module kModule{
    "Driftwood", "Driftwood.saver",
    "/home/u/.local/share/Screen Savers/Driftwood.saver/Contents/Linux/driftwood"};

// The exact entry text expected in the list: the name in double quotes, the executable in single
// quotes, then -root.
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

// One input text and what Edit must answer for it. Successful cases give the full text expected;
// failures give a word the reason must contain.
struct EditCase {
    const char* name;
    std::string before;
    Status status;
    std::string after;  // for a failure: a word the reason holds
};

std::vector<EditCase> EditCases() {
    // Entries are maze (0), the switched-off pyro (1) and GL superquadrics (2). The expected text
    // inserts kAdded after superquadrics' separator and before the list's closing continuation, so
    // the new entry is 3. The mode line becomes one and the selected line becomes 3, each keeping
    // its own spacing.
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
    // An older entry in the module's folder is replaced where it stands (index 1), switched on and
    // selected. Further copies found by folder are dropped. Missing mode and selected lines are
    // appended at the end. A last entry without a separator gets one, and the appended entry then
    // has none. A list set without programs takes the defaults' list; with maze, superquadrics and
    // pyro the new entry is 3. A blank line ends a trailing continuation so the added setting
    // starts its own line. In the empty list the new entry is index 0, so "selected: 0" stays byte
    // for byte.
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

// Each successful result is fed back into Edit, which must find the module already in place and
// answer kUnchanged with identical bytes. Registering is therefore idempotent.
TEST(XScreenSaverRegistrationEdit, TableOfPreferenceFiles) {
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.name);
        // The output starts as "untouched", so a failing Edit that still wrote into it is caught.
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

// A programs list in the layout XScreenSaver writes: one entry a line, each
// followed by a separator, the list ended by an empty line.
std::string List(std::initializer_list<std::string> entries) {
    // One header line ending in a continuation, then each entry on its own tab-indented line
    // ending in a separator and a continuation, then a blank line that closes the list.
    std::string list = "programs:\t\t\t\t\t\t\t\t      \\\n";
    for (const std::string& entry : entries) {
        list += "\t\t\t\t" + entry + "\t\t\t\t    \\n\\\n";
    }
    return list + "\n";
}

// Entries of the module as an earlier installation, another place, or a
// hand may have left them.
const std::string kOldOff =
    "- \"Driftwood (old)\" '/usr/local/share/Screen "
    "Savers/Driftwood.saver/Contents/Linux/driftwood' -root";
// A copy with a visual prefix and no pretty name, found only through its .saver folder.
const std::string kOldGL = "GL: /opt/Driftwood.saver/Contents/Linux/driftwood -root";

// The module defaults to kModule; cases that name the module another way, or badly, override it.
struct ForgetCase {
    const char* name;
    std::string before;
    Status status;
    std::string after;  // for a failure: a word the reason holds
    Registration::Module module = kModule;
};

// Removing an entry before the selection moves the selection down by one: selected 2 becomes 1
// when the module is entry 0. A selection before it stays. Removing the selected entry in mode one
// gives mode random and selected -1, even when "One" is written in capitals. Modes random and
// blank keep their mode with -1. Selection 9, past the end, becomes 8. Every selected line is
// moved, but one that is not a number or is negative stays as it is.
std::vector<ForgetCase> ForgetCases() {
    // Text after the list, which must come through unchanged.
    const std::string tail = "\npointerHysteresis:\t10\n";
    // With kOldOff, maze, kOldGL, "- qix", kEntry and pyro, selection 3 (qix) becomes 1, since one
    // removed copy stood before it. When every entry goes, the header shrinks to "programs:" plus
    // a continuation. A module named by its folder alone matches only a folder of exactly that
    // name, not Driftwood.saverx or MyDriftwood.saver. A relative executable, a folder with a
    // slash, or a name with neither folder nor executable gives kBadModule.
    return {
        {"first entry, selection after it moves down",
         "mode:\t\tone\nselected:\t2\n" + List({kEntry, "maze -root", "qix -root"}) + tail,
         Status::kRemoved,
         "mode:\t\tone\nselected:\t1\n" + List({"maze -root", "qix -root"}) + tail},
        {"middle entry, selection before it stays",
         "mode:\t\tone\nselected:\t0\n" + List({"maze -root", kEntry, "qix -root"}),
         Status::kRemoved, "mode:\t\tone\nselected:\t0\n" + List({"maze -root", "qix -root"})},
        {"last entry selected in mode one: random, nothing selected",
         "mode:\t\tone\nselected:\t2\n" + List({"maze -root", "qix -root", kEntry}),
         Status::kRemoved, "mode:\t\trandom\nselected:\t-1\n" + List({"maze -root", "qix -root"})},
        {"selected entry in mode random: mode stays",
         "mode: random\nselected: 1\n" + List({"maze -root", kEntry, "qix -root"}),
         Status::kRemoved, "mode: random\nselected: -1\n" + List({"maze -root", "qix -root"})},
        {"selected entry in mode blank: mode stays",
         "selected: 0\nmode: blank\n" + List({kEntry, "maze -root"}), Status::kRemoved,
         "selected: -1\nmode: blank\n" + List({"maze -root"})},
        {"mode one written in capitals", "mode: One \nselected: 0\n" + List({kEntry}),
         Status::kRemoved, "mode: random \nselected: -1\nprograms:\\\n\n"},
        {"several copies, switched off, with a visual, selection between them",
         List({kOldOff, "maze -root", kOldGL, "- qix -root", kEntry, "pyro -root"}) +
             "selected: 3\nmode: one\n",
         Status::kRemoved,
         List({"maze -root", "- qix -root", "pyro -root"}) + "selected: 1\nmode: one\n"},
        {"every selection is moved: two settings, one not a number, one negative",
         List({"maze -root", kEntry, "qix -root", "pyro -root"}) +
             "selected: 3\nselected:\tsecond\nselected: 2\nselected: -1\nmode: one\n",
         Status::kRemoved,
         List({"maze -root", "qix -root", "pyro -root"}) +
             "selected: 2\nselected:\tsecond\nselected: 1\nselected: -1\nmode: one\n"},
        {"a selection past the end stays past the end",
         "selected: 9\nmode: one\n" + List({kEntry, "maze -root"}), Status::kRemoved,
         "selected: 8\nmode: one\n" + List({"maze -root"})},
        {"every entry is the module's", List({kEntry, kOldOff}) + "selected: 1\n", Status::kRemoved,
         "programs:\\\n\nselected: -1\n"},
        {"continued lines, odd blanks, last entry without separator",
         "programs:   \"Pretty  Maze\"   maze   -root   \\n   \\\n  -  GL:   \\\n"
         "   '/x/Driftwood.saver/Contents/Linux/driftwood'   -root\n"
         "# end",
         Status::kRemoved, "programs:   \"Pretty  Maze\"   maze   -root\n# end"},
        {"the only entry, without separator, no final newline", "selected: 0\nprograms: " + kEntry,
         Status::kRemoved, "selected: -1\nprograms:"},
        {"a kept entry ending in a backslash is not joined to the next line",
         "programs: a\\\\\\n /x/Driftwood.saver/Contents/Linux/d\nmode: one\n", Status::kRemoved,
         "programs: a\\\\ \nmode: one\n"},
        {"the same executable outside a folder of that name",
         List({"maze -root", "/opt/bin/driftwood -root"}), Status::kRemoved, List({"maze -root"}),
         Registration::Module{"Driftwood", "Driftwood.saver", "/opt/bin/driftwood"}},
        {"named by its folder alone", List({kOldGL, "maze -root"}), Status::kRemoved,
         List({"maze -root"}), Registration::Module{"", "Driftwood.saver", ""}},
        {"programs of a like name stay",
         "mode: one\nselected: 1\n" +
             List({"driftwood -root", "/usr/lib/xscreensaver/driftwood -root",
                   "/x/Driftwood.saverx/Contents/Linux/driftwood",
                   "/x/MyDriftwood.saver/Contents/d", "'' -root"}),
         Status::kUnchanged,
         "mode: one\nselected: 1\n" +
             List({"driftwood -root", "/usr/lib/xscreensaver/driftwood -root",
                   "/x/Driftwood.saverx/Contents/Linux/driftwood",
                   "/x/MyDriftwood.saver/Contents/d", "'' -root"}),
         Registration::Module{"", "Driftwood.saver", ""}},
        {"no list of programs", "mode: one\nselected: 3\n", Status::kUnchanged,
         "mode: one\nselected: 3\n"},
        {"an empty text", "", Status::kUnchanged, ""},
        {"a line without a colon", List({kEntry}) + "this is not a setting\n",
         Status::kNotUnderstood, "line 4"},
        {"an unclosed pretty name", "programs: \"Maze maze -root \\n " + kEntry + "\n",
         Status::kNotUnderstood, "unclosed"},
        {"a NUL byte", std::string("mode: one\n\0\n", 12) + List({kEntry}), Status::kNotUnderstood,
         "NUL"},
        {"an executable that is not an absolute path", List({"driftwood -root"}),
         Status::kBadModule, "absolute", Registration::Module{"", "Driftwood.saver", "driftwood"}},
        {"a folder name with a slash", List({kEntry}), Status::kBadModule, "folder",
         Registration::Module{"", "Screen Savers/Driftwood.saver", ""}},
        {"nothing names the module", List({kEntry}), Status::kBadModule, "neither",
         Registration::Module{"Driftwood", "", ""}},
    };
}

// Whether a reading lists an entry of the module in kModule's folder or at
// the case's executable.
bool ListsModule(const ZvXScreenSaverPrefs& prefs, const Registration::Module& module) {
    // An entry counts when its program lies inside a folder named Driftwood.saver/Contents, or
    // equals the case's executable when one is given.
    return std::any_of(prefs.Programs().begin(), prefs.Programs().end(), [&](const auto& p) {
        return p.program.find("/Driftwood.saver/Contents/") != std::string::npos ||
               (!module.executable.empty() && p.program == module.executable);
    });
}

TEST(XScreenSaverRegistrationForget, TableOfPreferenceFiles) {
    for (const ForgetCase& c : ForgetCases()) {
        SCOPED_TRACE(c.name);
        std::string edited = "untouched";
        const auto result = Registration::Forget(c.before, c.module, &edited);
        EXPECT_EQ(result.status, c.status) << result.reason;
        if (!result.Ok()) {
            EXPECT_NE(result.reason.find(c.after), std::string::npos) << result.reason;
            EXPECT_EQ(edited, "untouched");
            continue;
        }
        // A success carries no reason text.
        EXPECT_TRUE(result.reason.empty());
        EXPECT_EQ(edited, c.after);
        ZvXScreenSaverPrefs prefs;
        // The edited text must still parse as a preferences file.
        ASSERT_TRUE(prefs.Parse(edited)) << prefs.Error();
        // Only cases that removed something must be left without a matching entry.
        EXPECT_FALSE(ListsModule(prefs, c.module) && c.status == Status::kRemoved);
        std::string again;
        // Running Forget again on its own output finds nothing: kUnchanged with identical bytes.
        EXPECT_EQ(Registration::Forget(edited, c.module, &again).status, Status::kUnchanged);
        EXPECT_EQ(again, edited);
    }
}

// Registering and then unregistering gives back the text from before
// wherever the registration only added an entry and set mode and selection
// that the removal sets back: a file whose mode is random with nothing
// selected.
TEST(XScreenSaverRegistrationForget, RoundTripGivesBackTheBytes) {
    // These two lines, tab layout included, are what Forget writes back after removing the
    // selected entry in mode one.
    const std::string unset = "mode:\t\trandom\nselected:\t-1\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"XScreenSaver's layout", unset + List({"maze -root", "- qix -root", "GL: sproingies"})},
        {"list without a final separator", "programs: a -root \\n b\n" + unset + "# end\n"},
        {"empty list", "programs:\n" + unset},
        {"selection and mode after the list", "programs: \\\n  a \\n\\\n\n" + unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string registered;
        ASSERT_EQ(Registration::Edit(c.text, kDefaultPrograms, kModule, &registered).status,
                  Status::kRegistered);
        // The entry must appear word for word, so Forget has the module's own line to take out.
        ASSERT_NE(registered.find(kEntry), std::string::npos);
        std::string back;
        ASSERT_EQ(Registration::Forget(registered, kModule, &back).status, Status::kRemoved);
        EXPECT_EQ(back, c.text);
    }
}

// A private home with a defaults file.
class XScreenSaverRegistrationFile : public ::testing::Test {
  protected:
    // The defaults file mixes comment lines and other resources around *programs. The new-file
    // test expects the programs list taken from it to be kDefaultPrograms.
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
        // ls -A also lists dot files, so a temporary file left beside .xscreensaver counts as a
        // stray. Each line's newline is dropped before the name is compared.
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
    // The default call names a missing defaults file before the real one, so each default
    // registration also checks that a missing candidate is passed over for the next.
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
    // A umask of 022 makes the expected mode of a new file 0644; the old mask is restored straight
    // after.
    const mode_t mask = umask(022);
    const auto result = Register();
    umask(mask);
    ASSERT_EQ(result.status, Status::kRegistered) << result.reason;
    std::string expected;
    // The expected text is built from the same NewFileText and Edit steps, so the test checks that
    // the file is the defaults' text with the module added, without writing that text out here.
    ASSERT_TRUE(Registration::Edit(Registration::NewFileText(kDefaultPrograms, m_defaults),
                                   kDefaultPrograms, kModule, &expected)
                    .Ok());
    EXPECT_EQ(zvtest::ReadFile(m_prefs), expected);
    ZvXScreenSaverPrefs prefs;
    ASSERT_TRUE(prefs.Parse(zvtest::ReadFile(m_prefs))) << prefs.Error();
    // Four entries: maze, the GL superquadrics, the switched-off pyro from the defaults, and the
    // module appended last.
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
    // With no defaults file found, the module is the only entry, and selected is written as 0, its
    // index.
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
    // The chown runs only as root. A run without root keeps its own ids, which must survive just
    // the same.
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
    // A new inode shows the text was written to another file and renamed over the old one.
    EXPECT_NE(now.st_ino, old.st_ino) << "written in place, not replaced";
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    // The first line "mode: random" is rewritten in place as "mode: one".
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
    // The link is relative, so it resolves against the home folder.
    ASSERT_EQ(symlink("dotfiles/xscreensaver", m_prefs.c_str()), 0);
    ASSERT_TRUE(Register().Ok());
    struct stat info {};
    ASSERT_EQ(lstat(m_prefs.c_str(), &info), 0);
    // lstat looks at the link itself, which must still be a link, while the new text lands in its
    // target.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(zvtest::ReadFile(m_root + "/dotfiles/xscreensaver").find(kEntry), std::string::npos);
}

TEST_F(XScreenSaverRegistrationFile, WhatIsNotUnderstoodIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> make;
        Status registered;    // what Register answers
        Status unregistered;  // what Unregister answers
        Registration::Module module = kModule;
    };
    // An unclosed double quote makes the text impossible to parse, even though the module's entry
    // is in it.
    const std::string garbled = "mode: one\nprograms: \"unclosed -root \\n " + kEntry + "\n";
    const Registration::Module relative{"", "Driftwood.saver", "Linux/driftwood"};
    // Each case runs once registering and once unregistering on a fresh object from make.
    // Afterwards the inode, the modification time's nanoseconds and, for a regular file, the bytes
    // must all be unchanged, and no stray file may be left.
    const Case cases[] = {
        {"garbled text", [&] { zvtest::WriteFile(m_prefs, garbled); }, Status::kNotUnderstood,
         Status::kNotUnderstood},
        {"too large a file",
         [&] { zvtest::WriteFile(m_prefs, List({kEntry}) + std::string(5 << 20, '#')); },
         Status::kNotUnderstood, Status::kNotUnderstood},
        {"a folder", [&] { ASSERT_EQ(mkdir(m_prefs.c_str(), 0755), 0); }, Status::kNotUnderstood,
         Status::kNotUnderstood},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(m_prefs.c_str(), 0644), 0); }, Status::kNotUnderstood,
         Status::kNotUnderstood},
        {"a link to itself", [&] { ASSERT_EQ(symlink(".xscreensaver", m_prefs.c_str()), 0); },
         Status::kNotUnderstood, Status::kNotUnderstood},
        // Nothing there names the module, so there is nothing to take out.
        {"a link to nothing", [&] { ASSERT_EQ(symlink("nowhere", m_prefs.c_str()), 0); },
         Status::kNotUnderstood, Status::kUnchanged},
        {"a module with a relative path", [&] { zvtest::WriteFile(m_prefs, List({kEntry})); },
         Status::kBadModule, Status::kBadModule, relative},
    };
    for (const Case& c : cases) {
        for (const bool unregister : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unregister ? ", unregistering" : ", registering"));
            // Removes whatever the previous pass left (a file, folder, pipe or link) before make
            // builds this case's object.
            std::system(("rm -rf '" + m_prefs + "'").c_str());
            c.make();
            struct stat old {};
            // lstat rather than stat, so links, including ones that resolve to nothing, are
            // compared as themselves.
            ASSERT_EQ(lstat(m_prefs.c_str(), &old), 0);
            // Opening a pipe with no writer would block, so only a regular file has its text read
            // and compared.
            const std::string text = S_ISREG(old.st_mode) ? zvtest::ReadFile(m_prefs) : "";
            const auto result = unregister
                                    ? Registration::Unregister(m_prefs, c.module)
                                    : Registration::Register(m_prefs, {m_defaults}, c.module);
            EXPECT_EQ(result.status, unregister ? c.unregistered : c.registered) << result.reason;
            // A reason is given exactly when the result is not Ok.
            EXPECT_EQ(result.reason.empty(), result.Ok()) << result.reason;
            struct stat now {};
            ASSERT_EQ(lstat(m_prefs.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
            if (S_ISREG(now.st_mode)) {
                EXPECT_EQ(zvtest::ReadFile(m_prefs), text);
            }
            EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
        }
    }
}

// The status that call answers, run as an unprivileged user when the test
// runs as root (for whom every file is readable).
int StatusAsUser(const std::function<Status()>& call) {
    // Not running as root, the call already lacks the power to read every file.
    if (geteuid() != 0) {
        return static_cast<int>(call());
    }
    // The child drops its privileges, runs the call and returns the status as its exit code. Exit
    // codes keep only their low 8 bits, so the parent sees the Status as long as it fits in 0 to
    // 255.
    const pid_t child = fork();
    if (child == 0) {
        // Groups are dropped first, and the group is set before the user, because after setuid the
        // process may no longer change its group. A failure exits with 200.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(200);
        }
        _exit(static_cast<int>(call()));
    }
    int status = 0;
    // -1 reports a failed fork, a failed wait or a child ended by a signal; no exit code can be
    // -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(XScreenSaverRegistrationFile, AnUnreadableFileIsLeftAlone) {
    const std::string text = "mode: one\nselected: 0\n" + List({kEntry});
    zvtest::WriteFile(m_prefs, text);
    // Mode 0 makes the file unreadable for the unprivileged user, but not for root, hence
    // StatusAsUser.
    ASSERT_EQ(chmod(m_prefs.c_str(), 0), 0);
    // The home folder may also be mode 0755.
    ASSERT_EQ(chmod(m_root.c_str(), 0755), 0);  // the unprivileged user may look inside
    EXPECT_EQ(StatusAsUser([&] { return Registration::Unregister(m_prefs, kModule).status; }),
              static_cast<int>(Status::kReadFailed));
    EXPECT_EQ(StatusAsUser([&] { return Register().status; }),
              static_cast<int>(Status::kReadFailed));
    // Read access is restored only to check that neither call changed the text.
    ASSERT_EQ(chmod(m_prefs.c_str(), 0600), 0);
    EXPECT_EQ(zvtest::ReadFile(m_prefs), text);
    EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
}

TEST_F(XScreenSaverRegistrationFile, UnregisterLeavesFilesWithoutTheModuleUntouched) {
    const struct {
        const char* name;
        std::string text;  // empty: no file
    } cases[] = {
        {"no file", ""},
        {"a list without the module", "mode: one\nselected: 1\n" + List({"maze -root", "qix"})},
        {"no list of programs", "mode: one\nselected: 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file; when there is none, unlink fails and that is ignored.
        unlink(m_prefs.c_str());
        if (!c.text.empty()) {
            zvtest::WriteFile(m_prefs, c.text);
        }
        struct stat old {};
        const bool exists = stat(m_prefs.c_str(), &old) == 0;
        const auto result = Registration::Unregister(m_prefs, kModule);
        EXPECT_EQ(result.status, Status::kUnchanged) << result.reason;
        EXPECT_TRUE(result.Ok());
        struct stat now {};
        // Existence is compared both ways, which catches a file made in the no-file case as well
        // as a file removed.
        ASSERT_EQ(stat(m_prefs.c_str(), &now) == 0, exists) << "a file was made or removed";
        if (exists) {
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(zvtest::ReadFile(m_prefs), c.text);
        }
        EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
    }
    // An empty path is treated as nothing to do rather than as an error.
    EXPECT_EQ(Registration::Unregister("", kModule).status, Status::kUnchanged) << "no home";
}

TEST_F(XScreenSaverRegistrationFile, UnregisterGivesBackTheFileKeepingOwnerAndMode) {
    // Mode random with selected -1 is what Forget writes back, so after unregistering the file
    // must equal this text byte for byte.
    const std::string before = "mode:\t\trandom\nselected:\t-1\n" + List({"maze -root", "- qix"});
    zvtest::WriteFile(m_prefs, before);
    ASSERT_EQ(chmod(m_prefs.c_str(), 0640), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(m_prefs.c_str(), 65534, 65534), 0);  // the file stays the user's
    }
    struct stat original {};
    ASSERT_EQ(stat(m_prefs.c_str(), &original), 0);
    ASSERT_EQ(Register().status, Status::kRegistered);
    ASSERT_NE(zvtest::ReadFile(m_prefs), before);
    struct stat registered {};
    ASSERT_EQ(stat(m_prefs.c_str(), &registered), 0);
    const auto result = Registration::Unregister(m_prefs, kModule);
    ASSERT_EQ(result.status, Status::kRemoved) << result.reason;
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(zvtest::ReadFile(m_prefs), before);
    struct stat now {};
    ASSERT_EQ(stat(m_prefs.c_str(), &now), 0);
    // The removal also writes a new file and renames it over the old one, yet keeps the original
    // mode and owner.
    EXPECT_NE(now.st_ino, registered.st_ino) << "written in place, not replaced";
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, original.st_uid);
    EXPECT_EQ(now.st_gid, original.st_gid);
    EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver"}), std::vector<std::string>{});
    // Once gone, the module is not found again and the file stays as it is.
    EXPECT_EQ(Registration::Unregister(m_prefs, kModule).status, Status::kUnchanged);
    struct stat again {};
    ASSERT_EQ(stat(m_prefs.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, now.st_ino);
}

TEST_F(XScreenSaverRegistrationFile, UnregisterKeepsALinkAndChangesItsTarget) {
    ASSERT_EQ(mkdir((m_root + "/dotfiles").c_str(), 0755), 0);
    const std::string target = m_root + "/dotfiles/xscreensaver";
    zvtest::WriteFile(target, "mode: one\nselected: 1\n" + List({"maze -root", kEntry}));
    ASSERT_EQ(symlink("dotfiles/xscreensaver", m_prefs.c_str()), 0);
    const auto result = Registration::Unregister(m_prefs, kModule);
    ASSERT_EQ(result.status, Status::kRemoved) << result.reason;
    char link[256] = {};
    ASSERT_GT(readlink(m_prefs.c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "dotfiles/xscreensaver");
    // The module was the selected entry (index 1) in mode one, so the target is left with mode
    // random and selected -1.
    EXPECT_EQ(zvtest::ReadFile(target), "mode: random\nselected: -1\n" + List({"maze -root"}));
    EXPECT_EQ(Strays({".xscreensaver", "XScreenSaver", "dotfiles"}), std::vector<std::string>{});
}

TEST_F(XScreenSaverRegistrationFile, PathsTheListCannotHoldAreRefused) {
    // The paths are a relative one, one with a single quote (the entry wraps the path in single
    // quotes), one with a backslash (used in the list for separators and continuations) and one
    // with a newline.
    for (const char* path : {"relative/driftwood", "/a/it's/driftwood", "/a/b\\c", "/a/\n/b"}) {
        SCOPED_TRACE(path);
        Registration::Module module = kModule;
        module.executable = path;
        EXPECT_EQ(Registration::Register(m_prefs, {m_defaults}, module).status, Status::kBadModule);
        // A refused module writes no file at all, not even a new one made from the defaults.
        EXPECT_NE(access(m_prefs.c_str(), F_OK), 0) << "a file was written";
    }
}

}  // namespace
