// mate-screensaver and xfce4-screensaver: the desktop entry's exact bytes,
// the privileged side's link and entry under a scratch system root, and the
// choice made current and put back, against a private settings store (the
// real gsettings with its key-file store in a private folder; a stand-in
// xfconf-query keeping a folder of files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "hosts/ZvMateScreenSaverHost.h"
#include "hosts/ZvXfceScreenSaverHost.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace {

using Host = ZvScreenSaverHost;
using Status = Host::Status;

// Builds the module every test here uses. Its folder Driftwood.saver yields the entry id
// zorvane-driftwood seen in the expected paths, and its empty texts make EntryText write only the
// plain Name= line.
Host::Module Driftwood(const std::string& executable) {
    return {"Driftwood", "Driftwood.saver", executable, {}};
}

// One row of the EntryText table: the module, the program path passed as EntryText's second
// argument, and the exact bytes the entry must have.
struct EntryCase {
    const char* name;
    Host::Module module;
    std::string program;
    std::string entry;
};

TEST(DesktopEntryText, TableOfModules) {
    // Every expected entry ends with these same four lines, so only the lines before them differ
    // from row to row.
    const std::string tail =
        "Categories=Screensaver;\nOnlyShowIn=MATE;XFCE;\nStartupNotify=false\nTerminal=false\n";
    Host::Module translated = Driftwood("/x");
    // Each text is a language code, a name and a comment, and an empty code is the untranslated
    // default. An empty field writes no line: "de" gives Comment[de] but no Name[de]. All names
    // come before all comments, each group in the order of this list.
    translated.texts = {{"", "Driftwood", "Waves and wood."},
                        {"ja", "流木", "波と木。"},
                        {"de", "", "Wellen und Holz."}};
    Host::Module escaped = Driftwood("/x");
    // In the entry a backslash becomes two backslashes and a newline becomes the two characters
    // backslash and n, so each value stays on one line.
    escaped.texts = {{"", "Drift\\wood", "line one\nline two"}};
    // In the last row the blank makes Exec quote the path. Inside the quotes "$" gets a backslash,
    // and general string escaping then doubles that backslash. "%" is doubled so it is not read as
    // a field code. TryExec keeps the raw path, because only Exec is split into arguments.
    const EntryCase cases[] = {
        {"the name alone", Driftwood("/x"), "/usr/lib/xscreensaver/zorvane-driftwood",
         "[Desktop Entry]\nType=Application\nName=Driftwood\n"
         "Exec=/usr/lib/xscreensaver/zorvane-driftwood -root\n"
         "TryExec=/usr/lib/xscreensaver/zorvane-driftwood\n" +
             tail},
        {"every language the module has", translated, "/p/zorvane-driftwood",
         "[Desktop Entry]\nType=Application\nName=Driftwood\nName[ja]=流木\n"
         "Comment=Waves and wood.\nComment[ja]=波と木。\nComment[de]=Wellen und Holz.\n"
         "Exec=/p/zorvane-driftwood -root\nTryExec=/p/zorvane-driftwood\n" +
             tail},
        {"backslash and newline escaped", escaped, "/p/d",
         "[Desktop Entry]\nType=Application\nName=Drift\\\\wood\n"
         "Comment=line one\\nline two\nExec=/p/d -root\nTryExec=/p/d\n" +
             tail},
        {"a program path that needs quoting", Driftwood("/x"), "/a b/$d%",
         "[Desktop Entry]\nType=Application\nName=Driftwood\n"
         "Exec=\"/a b/\\\\$d%%\" -root\nTryExec=/a b/$d%\n" +
             tail},
    };
    // SCOPED_TRACE adds the row's name to any failure, so a wrong row is named without stopping
    // the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZvDesktopEntryHost::EntryText(c.module, c.program), c.entry);
    }
}

// The id is "zorvane-" plus the folder name without ".saver", lowercased, with each byte that is
// not a lowercase letter or digit replaced by "-". So "../../etc" gives six dashes before etc and
// cannot climb folders, and the two UTF-8 bytes of "ö" give two dashes.
TEST(DesktopEntryText, EntryIdKeepsClearOfPackagedNames) {
    const struct {
        const char* folder;
        const char* id;
    } cases[] = {
        {"Driftwood.saver", "zorvane-driftwood"},
        {"Big Waves 2.saver", "zorvane-big-waves-2"},
        {"../../etc.saver", "zorvane-------etc"},
        {"Flöte.saver", "zorvane-fl--te"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Only the folder feeds the id, so the name and executable here are placeholders.
        EXPECT_EQ((Host::Module{"N", c.folder, "/x", {}}).EntryId(), c.id);
    }
}

// A private home, settings store and system root; the hosts' commands are
// found first in a folder of stand-ins.
class DesktopEntryHostTest : public ::testing::Test {
  protected:
    // Everything lives under the scratch folder, and no home folder is made, so a later test can
    // check that refusing to register creates nothing there.
    void SetUp() override {
        m_env.home = m_scratch / "home";
        m_env.dataHome = m_env.home + "/.local/share";
        m_env.stateHome = m_env.home + "/.local/state";
        m_env.systemRoot = m_scratch / "root";
        const char* source = std::getenv("ZV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        // m_env.path is the search path the hosts use, with the folder of tests/hosts ahead of the
        // real PATH so its commands are found first.
        m_env.path = std::string(source) + "/tests/hosts:" + std::getenv("PATH");
        // The keyfile backend makes GSettings keep its values in a file under XDG_CONFIG_HOME, so
        // the real gsettings writes only into the scratch folder.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", (m_scratch / "config").c_str(), 1);
        // Set in the process environment so child commands inherit it; the Xfce tests read the
        // command log from this folder.
        setenv("ZV_XFCONF_STORE", (m_scratch / "xfconf").c_str(), 1);
        // The module's program must exist as a file, since the system links must point at it.
        m_program = m_scratch / "module/driftwood";
        ASSERT_EQ(mkdir((m_scratch / "module").c_str(), 0755), 0);
        ASSERT_TRUE(zvtest::WriteFile(m_program, "#!/bin/sh\n"));
    }
    // Works like mkdir -p under the system root. For "/usr/lib/xscreensaver" the search starts
    // past the leading slash and makes "/usr", then "/usr/lib", then the whole path when find
    // returns npos. Errors from folders that already exist are ignored, and the final IsFolder
    // check catches a real failure.
    void MakeFolders(std::initializer_list<const char*> folders) {
        mkdir(m_env.systemRoot.c_str(), 0755);
        for (const std::string folder : folders) {
            for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
                mkdir((m_env.systemRoot + folder.substr(0, slash)).c_str(), 0755);
                if (slash == std::string::npos) {
                    break;
                }
            }
            ASSERT_TRUE(zvtest::IsFolder(m_env.systemRoot + folder)) << folder;
        }
    }
    // readlink does not end the text with a NUL, so the returned count sets the length. A failure,
    // or a path that is not a link, gives an empty string.
    std::string Target(const std::string& link) {
        char buffer[4096];
        const ssize_t got = readlink(link.c_str(), buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    zvtest::ScratchDir m_scratch{"hosts"};
    ZvHostEnvironment m_env;
    std::string m_program;
};

TEST_F(DesktopEntryHostTest, TheLinkGoesIntoTheFirstProgramFolderThatExists) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<ZvDesktopEntryHost>()> host;
        std::initializer_list<const char*> folders;
        // The folders are listed in no particular order; the host's own preference decides, as in
        // the Xfce row where its own folder wins over /usr/lib/xscreensaver, which is listed
        // first.
        const char* chosen;  // null: none exists
    } cases[] = {
        {"MATE, all three",
         [] { return std::make_unique<ZvMateScreenSaverHost>(); },
         {"/usr/lib/mate-screensaver/mate-screensaver", "/usr/lib/xscreensaver",
          "/usr/libexec/xscreensaver"},
         "/usr/lib/mate-screensaver/mate-screensaver"},
        {"MATE, Debian's layout",
         [] { return std::make_unique<ZvMateScreenSaverHost>(); },
         {"/usr/libexec/xscreensaver"},
         "/usr/libexec/xscreensaver"},
        {"MATE, none", [] { return std::make_unique<ZvMateScreenSaverHost>(); }, {}, nullptr},
        {"Xfce, its own and XScreenSaver's",
         [] { return std::make_unique<ZvXfceScreenSaverHost>(); },
         {"/usr/lib/xscreensaver", "/usr/libexec/xfce4-screensaver"},
         "/usr/libexec/xfce4-screensaver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh system root, so folders made for one row cannot change the choice
        // in the next.
        zvtest::ScratchDir root("root");
        m_env.systemRoot = root.path();
        MakeFolders(c.folders);
        const auto host = c.host();
        const Host::Module module = Driftwood(m_program);
        const auto result = host->RegisterSystem(module, m_env);
        if (c.chosen == nullptr) {
            EXPECT_EQ(result.status, Status::kNotPossible);
            EXPECT_FALSE(zvtest::Exists(host->EntryPath(module, m_env)));
            continue;
        }
        ASSERT_EQ(result.status, Status::kDone) << result.reason;
        // The link is named by the entry id, inside the folder the row expects to be chosen.
        const std::string link = root.path() + c.chosen + "/zorvane-driftwood";
        EXPECT_EQ(Target(link), m_program);
        // The entry path does not depend on which program folder was chosen.
        EXPECT_EQ(host->EntryPath(module, m_env), root.path() +
                                                      "/usr/local/share/applications/screensavers/"
                                                      "zorvane-driftwood.desktop");
        // The entry's Exec and TryExec name the link, not the module's own program.
        EXPECT_EQ(zvtest::ReadFile(host->EntryPath(module, m_env)),
                  ZvDesktopEntryHost::EntryText(module, link));
        // Once the privileged side has placed the entry, registering for all users finds it
        // already there; compare the kNotPossible in the current-user test.
        EXPECT_EQ(host->Register(module, Host::Scope::kAllUsers, m_env).status, Status::kUnchanged);
        EXPECT_EQ(host->RegisterSystem(module, m_env).status, Status::kUnchanged);
        // Unregistering removes both the link and the entry, and a second call finds nothing left
        // to do.
        EXPECT_EQ(host->UnregisterSystem(module, m_env).status, Status::kDone);
        EXPECT_FALSE(zvtest::Exists(link));
        EXPECT_FALSE(zvtest::Exists(host->EntryPath(module, m_env)));
        EXPECT_EQ(host->UnregisterSystem(module, m_env).status, Status::kUnchanged);
    }
}

TEST_F(DesktopEntryHostTest, ANameTakenByAnythingElseIsRefusedAndKept) {
    MakeFolders({"/usr/libexec/xscreensaver"});
    // With only /usr/libexec/xscreensaver present, this is where MATE would put its link.
    const std::string link = m_env.systemRoot + "/usr/libexec/xscreensaver/zorvane-driftwood";
    const struct {
        const char* name;
        std::function<void()> take;
    } cases[] = {
        {"a program", [&] { zvtest::WriteFile(link, "packaged"); }},
        {"a link elsewhere", [&] { symlink("/bin/true", link.c_str()); }},
    };
    ZvMateScreenSaverHost host;
    const Host::Module module = Driftwood(m_program);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A regular file makes Target return an empty string, and the symlink points to /bin/true;
        // in both cases the link is not the module's program.
        c.take();
        const auto result = host.RegisterSystem(module, m_env);
        EXPECT_EQ(result.status, Status::kFailed);
        // Registration stops before writing the entry, so no entry points at a program that is not
        // the module's.
        EXPECT_NE(result.reason.find("taken"), std::string::npos) << result.reason;
        EXPECT_FALSE(zvtest::Exists(host.EntryPath(module, m_env)));
        // The uninstaller does not take what is not the module's.
        host.UnregisterSystem(module, m_env);
        EXPECT_TRUE(zvtest::Exists(link));
        EXPECT_NE(Target(link), m_program);
        // Clears the name so the next row starts from an empty folder; the host was told to keep
        // it.
        unlink(link.c_str());
    }
}

// A current-user request is refused with a reason, and an all-users request is refused until
// RegisterSystem has placed the link and entry, even though a program folder exists.
TEST_F(DesktopEntryHostTest, ForTheCurrentUserRegistrationIsNotPossible) {
    MakeFolders({"/usr/libexec/xscreensaver"});
    ZvMateScreenSaverHost mate;
    ZvXfceScreenSaverHost xfce;
    for (ZvDesktopEntryHost* host :
         {static_cast<ZvDesktopEntryHost*>(&mate), static_cast<ZvDesktopEntryHost*>(&xfce)}) {
        SCOPED_TRACE(host->Name());
        const auto result = host->Register(Driftwood(m_program), Host::Scope::kCurrentUser, m_env);
        EXPECT_EQ(result.status, Status::kNotPossible);
        EXPECT_FALSE(result.reason.empty());
        // Nor for all users while the privileged side has placed nothing.
        EXPECT_EQ(host->Register(Driftwood(m_program), Host::Scope::kAllUsers, m_env).status,
                  Status::kNotPossible);
    }
    // Neither refusal touched the GSettings store, the xfconf folder or the home folder.
    EXPECT_FALSE(zvtest::Exists(m_scratch / "config"));
    EXPECT_FALSE(zvtest::Exists(m_scratch / "xfconf"));
    EXPECT_FALSE(zvtest::Exists(m_env.home));
}

// One host's choice, as the settings store holds it.
struct StoreCase {
    const char* name;
    std::function<std::unique_ptr<ZvDesktopEntryHost>()> host;
    // Each Choice is written in field order: whether the mode is set, the mode, whether the themes
    // are set, and the themes.
    ZvDesktopEntryHost::Choice before;  // what the user had (unset: the store's default)
    ZvDesktopEntryHost::Choice ours;
    ZvDesktopEntryHost::Choice userLater;
};

std::vector<StoreCase> StoreCases() {
    const auto mate = [] { return std::make_unique<ZvMateScreenSaverHost>(); };
    const auto xfce = [] { return std::make_unique<ZvXfceScreenSaverHost>(); };
    // MATE's values are GVariant text, so strings are quoted, lists are bracketed, and an empty
    // list is "@as []". The theme id is "screensavers-" plus the entry id.
    const ZvDesktopEntryHost::Choice mateOurs{true, "'single'", true,
                                              "['screensavers-zorvane-driftwood']"};
    // For Xfce the mode is a bare number and the themes a plain string; a list of several themes
    // is held one per line, as in the last Xfce row.
    const ZvDesktopEntryHost::Choice xfceOurs{true, "2", true, "screensavers-zorvane-driftwood"};
    return {
        {"MATE, the defaults",
         mate,
         {true, "'blank-only'", true, "@as []"},
         mateOurs,
         {true, "'random'", true, "['screensavers-maze']"}},
        {"MATE, a theme of the user's",
         mate,
         {true, "'single'", true, "['screensavers-abstractile']"},
         mateOurs,
         {true, "'blank-only'", true, "@as []"}},
        {"Xfce, nothing set",
         xfce,
         {false, "", false, ""},
         xfceOurs,
         {true, "1", true, "screensavers-maze"}},
        {"Xfce, a list of the user's",
         xfce,
         {true, "1", true, "screensavers-maze\nscreensavers-qix"},
         xfceOurs,
         {true, "0", true, "screensavers-qix"}},
    };
}

TEST_F(DesktopEntryHostTest, MadeCurrentThenUndonePutsBackTheUsersChoice) {
    for (const auto& c : StoreCases()) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh settings store and state folder, so one row's record of the
        // earlier choice cannot leak into the next.
        zvtest::ScratchDir store("store");
        setenv("XDG_CONFIG_HOME", store.path().c_str(), 1);
        setenv("ZV_XFCONF_STORE", (store / "xfconf").c_str(), 1);
        m_env.stateHome = store / "state";
        const auto host = c.host();
        // The "nothing set" row writes nothing, so ReadChoice sees an empty store and reports
        // empty values.
        if (c.before.modeSet || c.before.themesSet) {
            ASSERT_TRUE(host->WriteChoice(m_env, c.before));
        }
        ZvDesktopEntryHost::Choice read;
        ASSERT_TRUE(host->ReadChoice(m_env, &read));
        EXPECT_EQ(read.mode, c.before.mode);
        EXPECT_EQ(read.themes, c.before.themes);

        const Host::Module module = Driftwood(m_program);
        ASSERT_EQ(host->MakeCurrent(module, m_env).status, Status::kDone);
        ASSERT_TRUE(host->ReadChoice(m_env, &read));
        EXPECT_EQ(read.mode, c.ours.mode);
        EXPECT_EQ(read.themes, c.ours.themes);
        // A second time changes nothing and keeps the first earlier choice.
        EXPECT_EQ(host->MakeCurrent(module, m_env).status, Status::kUnchanged);

        // Undo restores whether each value was set as well as the value itself, so the "nothing
        // set" row goes back to unset rather than to empty strings.
        ASSERT_EQ(host->Undo(module, m_env).status, Status::kDone);
        ASSERT_TRUE(host->ReadChoice(m_env, &read));
        EXPECT_EQ(read.modeSet, c.before.modeSet);
        EXPECT_EQ(read.mode, c.before.mode);
        EXPECT_EQ(read.themesSet, c.before.themesSet);
        EXPECT_EQ(read.themes, c.before.themes);

        // A choice the user makes after the installation is the user's.
        ASSERT_EQ(host->MakeCurrent(module, m_env).status, Status::kDone);
        // The user's own choice replaces ours in the store, so Undo finds no choice of ours to
        // take back and leaves the store alone.
        ASSERT_TRUE(host->WriteChoice(m_env, c.userLater));
        EXPECT_EQ(host->Undo(module, m_env).status, Status::kUnchanged);
        ASSERT_TRUE(host->ReadChoice(m_env, &read));
        EXPECT_EQ(read.mode, c.userLater.mode);
        EXPECT_EQ(read.themes, c.userLater.themes);
        // Without a record there is nothing to undo.
        EXPECT_EQ(host->Undo(module, m_env).status, Status::kUnchanged);
    }
}

// Each xfconf-query call is logged as one line of arguments. Here -n creates the property, -t
// gives its type, -a makes the themes a one-item array, and -r resets a property.
TEST_F(DesktopEntryHostTest, XfceWritesItsPropertiesWithTheirTypes) {
    ZvXfceScreenSaverHost host;
    ASSERT_EQ(host.MakeCurrent(Driftwood(m_program), m_env).status, Status::kDone);
    const std::string log = zvtest::ReadFile(m_scratch / "xfconf/log");
    EXPECT_NE(log.find("-c xfce4-screensaver -p /saver/themes/list -n -a -t string -s "
                       "screensavers-zorvane-driftwood\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("-c xfce4-screensaver -p /saver/mode -n -t int -s 2\n"), std::string::npos)
        << log;
    // The store started empty, so Undo resets the mode with -r instead of writing an earlier value
    // back.
    ASSERT_EQ(host.Undo(Driftwood(m_program), m_env).status, Status::kDone);
    EXPECT_NE(zvtest::ReadFile(m_scratch / "xfconf/log").find("-p /saver/mode -r\n"),
              std::string::npos);
}

TEST_F(DesktopEntryHostTest, WithoutItsSettingsProgramNothingIsRecorded) {
    // This folder is never created, so no xfconf-query can be found.
    m_env.path = m_scratch / "empty";
    ZvXfceScreenSaverHost host;
    EXPECT_EQ(host.MakeCurrent(Driftwood(m_program), m_env).status, Status::kFailed);
    // The failure happens before any earlier choice is recorded, so not even the state folder is
    // created.
    EXPECT_FALSE(zvtest::Exists(m_env.stateHome));
}

}  // namespace
