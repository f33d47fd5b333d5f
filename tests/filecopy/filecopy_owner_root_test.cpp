// FileCopy --owner-root, the copy an installation for all users runs as
// root: what it makes belongs to root with no set-id and no group or other
// write bits, and it writes nothing unless the way to the destination is
// root's alone. Needs root; the destinations live on a scratch tmpfs mounted
// in a private mount namespace, so the real system is never touched.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../copyengine/CopyTestSupport.h"
#include "ToolRunner.h"

using namespace copytest;
using namespace filecopytest;

namespace {

constexpr uid_t kUser = 65534;  // an unprivileged user (nobody)

// A root-owned folder, writable by root alone, that the tests can fill.
constexpr const char kPlace[] = "/mnt";

std::string g_skipReason;

void Chown(const std::string& path, uid_t uid) {
    ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
}

void Chmod(const std::string& path, unsigned mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

class OwnerRoot : public ::testing::Test {
  protected:
    // One private mount namespace for the whole test program, with a
    // scratch tmpfs over kPlace (mode 0755, root's).
    static void SetUpTestSuite() {
        if (geteuid() != 0) {
            g_skipReason = "FileCopy --owner-root tests need root; run the tests as root";
        } else if (unshare(CLONE_NEWNS) != 0 ||
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                   mount("zv-owner-root", kPlace, "tmpfs", 0, "mode=0755") != 0) {
            g_skipReason = "no private mount namespace with a tmpfs here";
        }
    }

    void SetUp() override {
        if (!g_skipReason.empty()) {
            GTEST_SKIP() << g_skipReason;
        }
        std::filesystem::remove_all(base);
        MakeDir(base, 0755);
        MakeDir(base + "/share", 0755);
        BuildUserModule();
    }

    // A module of the unprivileged user with set-id bits, group and other
    // write bits and a link (owners first: chown clears set-id bits).
    void BuildUserModule() {
        const std::string m = source.path() + "/Driftwood.saver";
        MakeDir(m, 0777);
        WriteFile(m + "/saver", RandomBytes(5000, 1), 0755);
        WriteFile(m + "/data", "data", 0666);
        MakeDir(m + "/sub", 0775);
        WriteFile(m + "/sub/tool", "tool", 0755);
        MakeLink("../saver", m + "/sub/link");
        for (const std::string& p :
             {m, m + "/saver", m + "/data", m + "/sub", m + "/sub/tool", m + "/sub/link"}) {
            Chown(p, kUser);
        }
        Chmod(m + "/saver", 06755);
        Chmod(m + "/sub/tool", 02777);
        Chmod(m + "/sub", 02777);
        module = m;
    }

    const std::string base = std::string(kPlace) + "/zv-owner-root-test";
    const std::string destination = base + "/share/Screen Savers/Driftwood.saver";
    ScratchDir source;
    std::string module;
};

TEST_F(OwnerRoot, EverythingMadeBelongsToRootWithoutSetIdOrOthersWrite) {
    const ToolResult r = RunFileCopy({"--owner-root", module, destination});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    struct stat st;
    ASSERT_EQ(lstat((base + "/share/Screen Savers").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    const Snapshot made = Snap(destination);
    EXPECT_EQ(made.size(), 6u);
    for (const auto& [rel, entry] : made) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(entry.uid, 0u);
        EXPECT_EQ(entry.gid, 0u);
        EXPECT_EQ(entry.mode & 06022, 0u);
    }
    EXPECT_EQ(made.at("saver").mode, 0755u);
    EXPECT_EQ(made.at("data").mode, 0644u);
    EXPECT_EQ(made.at("sub").mode, 0755u);
    EXPECT_EQ(made.at("sub/tool").mode, 0755u);
    EXPECT_EQ(made.at("saver").data, RandomBytes(5000, 1));
    EXPECT_EQ(made.at("sub/link").type, 'l');
    EXPECT_EQ(made.at("sub/link").data, "../saver");

    // A reinstall over it replaces it and stays root's.
    const ToolResult again = RunFileCopy({"--owner-root", module, destination});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Diff(made, Snap(destination)), "");
    EXPECT_EQ(List(base + "/share/Screen Savers"), std::vector<std::string>{"Driftwood.saver"});
}

TEST_F(OwnerRoot, WithoutTheSwitchOwnersAreKept) {
    const ToolResult r = RunFileCopy({module, destination});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Diff(Snap(module), Snap(destination)), "");
}

TEST_F(OwnerRoot, IsRefusedToAnOrdinaryUser) {
    // The build tree may lie where the user cannot go (a 0700 home): the
    // user runs a copy of FileCopy from the scratch tmpfs instead.
    const std::string tool = base + "/FileCopy";
    WriteFile(tool, ReadFile(BinPath("FileCopy")), 0755);
    const ToolResult r = RunProgram(tool, {"--owner-root", module, destination}, [] {
        if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
            setresuid(kUser, kUser, kUser) != 0) {
            _exit(98);
        }
    });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("--owner-root needs root"), std::string::npos) << r.err;
    EXPECT_EQ(List(base + "/share"), std::vector<std::string>{});
}

// What the installing user could swap in while the prompt waits: the module
// folder as a link, or a FIFO inside it. Root refuses both, and an installed
// module stays as it was.
TEST_F(OwnerRoot, ALinkAsTheSourceOrAFifoInItIsRefusedAndTheOldModuleStays) {
    ASSERT_EQ(RunFileCopy({"--owner-root", module, destination}).status, 0);
    const Snapshot installed = Snap(destination);

    const std::string link = source.path() + "/Linked.saver";
    MakeLink(module, link);
    const ToolResult linked = RunFileCopy({"--owner-root", link, destination});
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("is a link"), std::string::npos) << linked.err;
    EXPECT_EQ(Diff(installed, Snap(destination)), "");

    ASSERT_EQ(mkfifo((module + "/sub/pipe").c_str(), 0644), 0);
    const ToolResult piped = RunFileCopy({"--owner-root", module, destination});
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("pipe: is a FIFO"), std::string::npos) << piped.err;
    EXPECT_EQ(Diff(installed, Snap(destination)), "");
    EXPECT_EQ(List(base + "/share/Screen Savers"), std::vector<std::string>{"Driftwood.saver"});
}

// A full disk: the message names the file and the system's reason, and no
// part of the copy is left at the destination.
TEST_F(OwnerRoot, AFullDiskIsNamedAndLeavesNothing) {
    const std::string small = base + "/small";
    MakeDir(small, 0755);
    ASSERT_EQ(mount("zv-small", small.c_str(), "tmpfs", 0, "size=4k,mode=0755"), 0);
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{small};
    const ToolResult r =
        RunFileCopy({"--owner-root", module, small + "/Screen Savers/Driftwood.saver"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": " + module + "/saver: no space left on device"), std::string::npos)
        << r.err;
    EXPECT_EQ(List(small + "/Screen Savers"), std::vector<std::string>{});
}

// Destinations that are refused before anything is written.
struct RefusalCase {
    const char* name;
    std::function<void(const std::string& base)> prepare;
    std::string destination;  // relative to base
    std::string message;      // "@" stands for base
};

class OwnerRootRefusal : public OwnerRoot, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OwnerRootRefusal, WritesNothingAndSaysWhy) {
    const RefusalCase& c = GetParam();
    c.prepare(base);
    const Snapshot before = Snap(base);
    const ToolResult r = RunFileCopy({"--owner-root", module, base + "/" + c.destination});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string message = c.message;
    if (message[0] == '@') {
        message.replace(0, 1, base);
    }
    EXPECT_EQ(r.err, "FileCopy: " + message + "\n");
    EXPECT_EQ(Diff(before, Snap(base)), "");
}

void Nothing(const std::string&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnerRootRefusal,
    ::testing::Values(
        RefusalCase{"LinkInTheParentPath",
                    [](const std::string& b) {
                        MakeDir(b + "/real", 0755);
                        MakeLink(b + "/real", b + "/via");
                    },
                    "via/Screen Savers/Driftwood.saver", "@/via: is a link"},
        RefusalCase{"ScreenSaversIsALink",
                    [](const std::string& b) {
                        MakeDir(b + "/rootonly", 0700);
                        MakeLink(b + "/rootonly", b + "/share/Screen Savers");
                    },
                    "share/Screen Savers/Driftwood.saver", "@/share/Screen Savers: is a link"},
        RefusalCase{
            "ParentWritableByOthers", [](const std::string& b) { Chmod(b + "/share", 0757); },
            "share/Screen Savers/Driftwood.saver", "@/share: is writable by group or others"},
        RefusalCase{"ParentWritableByGroup",
                    [](const std::string& b) { MakeDir(b + "/share/Screen Savers", 0775); },
                    "share/Screen Savers/Driftwood.saver",
                    "@/share/Screen Savers: is writable by group or others"},
        RefusalCase{"ParentOwnedByAUser",
                    [](const std::string& b) {
                        MakeDir(b + "/share/Screen Savers", 0755);
                        Chown(b + "/share/Screen Savers", kUser);
                    },
                    "share/Screen Savers/Driftwood.saver",
                    "@/share/Screen Savers: is not owned by root"},
        RefusalCase{"ParentIsAFile",
                    [](const std::string& b) { WriteFile(b + "/share/Screen Savers", "f"); },
                    "share/Screen Savers/Driftwood.saver",
                    "@/share/Screen Savers: is not a folder"},
        RefusalCase{"TwoLevelsMissing", Nothing, "none/Screen Savers/Driftwood.saver",
                    "@/none: No such file or directory"},
        RefusalCase{"NameDotDot", Nothing, "share/..",
                    "\"..\": the destination's last component must be one plain name"},
        RefusalCase{"NameDot", Nothing, "share/.",
                    "\".\": the destination's last component must be one plain name"},
        RefusalCase{"DotDotOnTheWay", Nothing, "share/../share/Driftwood.saver",
                    "@/share/../share: the destination folder must be an absolute path "
                    "without . or .."}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
