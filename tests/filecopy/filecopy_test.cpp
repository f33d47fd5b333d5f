// The FileCopy tool, run as a separate program with an empty environment:
// arguments, messages, exit statuses, parent folders, replacing, links,
// FIFOs, device nodes and sockets.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../copyengine/CopyTestSupport.h"
#include "ToolRunner.h"
#include "copyengine/CopyToolStatus.h"

using namespace copytest;
using namespace filecopytest;

namespace {

// Runs FileCopy with the arguments and no environment at all.
ToolResult RunTool(const std::vector<std::string>& args, const ScratchDir&) {
    // The ScratchDir argument is not used; the result depends only on the arguments handed to
    // RunFileCopy.
    return RunFileCopy(args);
}

// Each test gets a fresh module tree. It holds a 100000-byte executable with a user xattr, and a
// Resources folder with a text file and a link.
class FileCopyTool : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDir(dir / "module");
        WriteFile(dir / "module/saver", RandomBytes(100000, 3), 0755);
        SetXattr(dir / "module/saver", "user.note", "kept");
        MakeDir(dir / "module/Resources");
        WriteFile(dir / "module/Resources/strings", "text", 0644);
        // The link text is absolute and points outside the tree. A copy must keep the text itself,
        // and the progress total counts its 11 bytes.
        MakeLink("/etc/passwd", dir / "module/Resources/link");
        // Folder times are set after their entries are made, innermost first, because creating an
        // entry updates the containing folder's modification time.
        SetMtime(dir / "module/Resources", 1500000000);
        SetMtime(dir / "module", 1500000001);
    }
    ScratchDir dir;
};

// An argument starting with "@" is turned into a path under the scratch folder by the test; any
// other argument is passed exactly as written.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class FileCopyUsage : public FileCopyTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(FileCopyUsage, RefusesWithAUsageLineAndStatus1) {
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        // rfind with position 0 is a prefix test: "@module" becomes the absolute dir/module, while
        // "module" stays relative.
        args.push_back(a.rfind("@", 0) == 0 ? dir / a.substr(1) : a);
    }
    const ToolResult r = RunTool(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // stderr must begin with the usage line and hold only that one line. The scratch folder must
    // still contain only "module", so a refused call created nothing.
    EXPECT_EQ(r.err.rfind("usage: FileCopy SOURCE DESTINATION", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err), 1);
    EXPECT_EQ(List(dir.path()), (std::vector<std::string>{"module"}));
}

// The refused forms are: no argument, one or three arguments, a relative source or destination,
// "/" itself, a ".." component, and a 1101-character destination ("/" plus 1100 x).
INSTANTIATE_TEST_SUITE_P(Arguments, FileCopyUsage,
                         ::testing::Values(UsageCase{"None", {}}, UsageCase{"One", {"@module"}},
                                           UsageCase{"Three", {"@module", "@a", "@b"}},
                                           UsageCase{"RelativeSource", {"module", "@copy"}},
                                           UsageCase{"RelativeDestination", {"@module", "copy"}},
                                           UsageCase{"RootAsDestination", {"@module", "/"}},
                                           UsageCase{"DotDot", {"@module", "@x/.."}},
                                           UsageCase{"TooLong",
                                                     {"@module", "/" + std::string(1100, 'x')}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Neither "Library" nor "Screen Savers" exists beforehand. The folder must land at exactly the
// given path, not inside it, and the parents the tool makes get mode 0755.
TEST_F(FileCopyTool, CopiesAFolderToExactlyTheDestinationCreatingParents) {
    const ToolResult r = RunTool({dir / "module", dir / "Library/Screen Savers/module"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "FileCopy: copied folder " + (dir / "module") + " to " +
                         (dir / "Library/Screen Savers/module") + "\n");
    EXPECT_EQ(Diff(Snap(dir / "module"), Snap(dir / "Library/Screen Savers/module")), "");
    EXPECT_EQ(ModeOf(dir / "Library"), 0755u);
}

// --progress reports the file data copied so far, never less than before,
// ending at all of it (folders count nothing, a link the bytes of its target
// text), and changes nothing in what is copied.
TEST_F(FileCopyTool, ProgressLinesCountTheFileDataUpToAllOfIt) {
    // With this extra file the expected final total is 100000 + 4 ("text") + 11 ("/etc/passwd") +
    // 3000000 = 3100015.
    WriteFile(dir / "module/Resources/big", RandomBytes(3000000, 5), 0644);
    const ToolResult r = RunTool({"--progress", dir / "module", dir / "copy"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Diff(Snap(dir / "module"), Snap(dir / "copy")), "");
    std::vector<unsigned long long> reported;
    std::string rest = r.out;
    const std::string prefix = "FileCopy: progress ";
    // Splits stdout at each newline and erases every line once it is read. A trailing piece
    // without a newline is never examined.
    for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
        const std::string line = rest.substr(0, end);
        if (line.rfind(prefix, 0) == 0) {
            // The number after the prefix is parsed; any other line must be the single "copied
            // folder" summary.
            reported.push_back(std::stoull(line.substr(prefix.size())));
        } else {
            EXPECT_EQ(line,
                      "FileCopy: copied folder " + (dir / "module") + " to " + (dir / "copy"));
        }
    }
    ASSERT_FALSE(reported.empty()) << r.out;
    // is_sorted checks non-decreasing order, so equal consecutive reports are allowed.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << r.out;
    EXPECT_EQ(reported.back(), 100000u + 4u + std::strlen("/etc/passwd") + 3000000u);
}

TEST_F(FileCopyTool, ReplacesWhatIsAtTheDestination) {
    MakeDir(dir / "dest");
    MakeDir(dir / "dest/module");
    WriteFile(dir / "dest/module/old", "old");
    WriteFile(dir / "dest/neighbour", "stays");
    // The trailing slash on the destination must still name dest/module. The old folder, with its
    // "old" file, is replaced whole, and the sibling "neighbour" is left alone.
    const ToolResult r = RunTool({dir / "module", dir / "dest/module/"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Diff(Snap(dir / "module"), Snap(dir / "dest/module")), "");
    EXPECT_EQ(List(dir / "dest"), (std::vector<std::string>{"module", "neighbour"}));
}

// A plain file or a link can be the source. The message names its type, and a link is copied as a
// link rather than followed.
TEST_F(FileCopyTool, CopiesAFileAndALinkAsThemselves) {
    ToolResult r = RunTool({dir / "module/saver", dir / "out/saver.bin"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("FileCopy: copied file ", 0), 0u);
    EXPECT_EQ(Diff(Snap(dir / "module/saver"), Snap(dir / "out/saver.bin")), "");

    r = RunTool({dir / "module/Resources/link", dir / "out/link"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("FileCopy: copied link ", 0), 0u);
    EXPECT_EQ(Diff(Snap(dir / "module/Resources/link"), Snap(dir / "out/link")), "");
}

TEST_F(FileCopyTool, KeepsModificationTimesToTheNanosecond) {
    // Times between two 1/65536 s steps on a file, a link and both folders.
    const std::vector<std::pair<std::string, long>> objects = {{"module/saver", 123456789},
                                                               {"module/Resources/link", 1},
                                                               {"module/Resources", 999999999},
                                                               {"module", 500000001}};
    for (const auto& [path, nanoseconds] : objects) {
        SetMtime(dir / path, 1600000000, nanoseconds);
    }
    const ToolResult r = RunTool({dir / "module", dir / "copy"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [path, nanoseconds] : objects) {
        struct stat st;
        // Maps "module/..." to "copy/..." by dropping the 6 characters of "module", e.g.
        // "module/Resources/link" becomes dir/copy/Resources/link. lstat reads the link's own
        // time.
        const std::string copied = dir / ("copy" + path.substr(std::strlen("module")));
        ASSERT_EQ(lstat(copied.c_str(), &st), 0) << copied;
        EXPECT_EQ(st.st_mtim.tv_sec, 1600000000) << copied;
        EXPECT_EQ(st.st_mtim.tv_nsec, nanoseconds) << copied;
    }
}

// In message, each "@" stands for the scratch path followed by "/".
struct FailureCase {
    const char* name;
    std::string source;  // relative to the scratch folder
    std::string destination;
    std::string message;  // what the error line says
    int status;           // the exit status for this kind of failure
};

class FileCopyFailure : public FileCopyTool, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FileCopyFailure, SaysWhyOnOneLineWithItsStatus) {
    // The file is made before the snapshot, so ParentIsAFile has something to hit and the
    // before/after comparison includes it.
    WriteFile(dir / "afile", "f");
    const Snapshot before = Snap(dir.path());
    const ToolResult r = RunTool({dir / GetParam().source, dir / GetParam().destination}, dir);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("FileCopy: ", 0), 0u) << r.err;
    std::string message = GetParam().message;
    // Every "@" is replaced, e.g. "@module/Resources/copy" becomes "<dir>/module/Resources/copy".
    for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@')) {
        message.replace(at, 1, dir.path() + "/");
    }
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1);
    // No failure may add or change anything anywhere in the scratch folder.
    EXPECT_EQ(Diff(before, Snap(dir.path())), "");
}

// A missing source ends with kCopyToolBadInput. Copying into or onto the source, or under a file,
// ends with kCopyToolRefused. Only ParentIsAFile names the folder with a trailing slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileCopyFailure,
    ::testing::Values(
        FailureCase{"MissingSource", "nothing", "copy", "nothing: no such file or folder",
                    kCopyToolBadInput},
        FailureCase{"IntoItself", "module", "module/Resources/copy",
                    "could not copy folder @module to @module/Resources/copy: "
                    "@module/Resources/copy: destination is inside the source",
                    kCopyToolRefused},
        FailureCase{"OntoItself", "module", "module",
                    "could not copy folder @module to @module: @module: destination is inside "
                    "the source",
                    kCopyToolRefused},
        FailureCase{"ParentIsAFile", "module", "afile/copy",
                    "cannot create the folder @afile/: @afile: is not a folder", kCopyToolRefused}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileCopyTool, HelpDescribesTheOwnerRootSwitch) {
    // Help text goes to stdout with status 0, unlike the usage refusals, which go to stderr with
    // status 1.
    const ToolResult r = RunTool({"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: FileCopy SOURCE DESTINATION", 0), 0u);
    EXPECT_NE(r.out.find("--owner-root"), std::string::npos);
    EXPECT_NE(r.out.find("root:root"), std::string::npos);
}

// A FIFO is made anew as a FIFO, never opened; a device node or a socket is
// refused with the object named, and nothing is written.
struct SpecialCase {
    const char* name;
    // True only for the device node, because mknod of a character device needs root.
    bool needsRoot;
    void (*make)(const std::string& path);
    const char* message;  // "" for a copy that succeeds
};

void MakeFifo(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0640), 0);
}

void MakeDevice(const std::string& path) {
    // The character device is made with mode 0600 directly at the path; the numbers are passed as
    // given.
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
}

void MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zero-initialising the address leaves a terminating zero after the copied path. The ASSERT_LT
    // keeps room for that zero in sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // bind creates the socket node at the path. Closing the descriptor afterwards leaves the node
    // on disk, which is all the test needs.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

class FileCopySpecial : public FileCopyTool, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(FileCopySpecial, FifoIsRecreatedDevicesAndSocketsAreRefused) {
    if (GetParam().needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root; run the tests as root";
    }
    const std::string object = dir / "module/Resources/special";
    GetParam().make(object);
    const std::string message = GetParam().message;
    // Each object is tried twice: once as the source itself, once nested in the module folder. For
    // the FIFO, the second run copies onto the first run's out/copy and so also replaces it.
    for (const std::string& source : {object, dir / "module"}) {
        SCOPED_TRACE(source);
        const ToolResult r = RunTool({source, dir / "out/copy"}, dir);
        // A non-zero signal means the process ended by a signal instead of exiting.
        EXPECT_EQ(r.signal, 0) << "FileCopy hung or crashed";
        if (message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Diff(Snap(source), Snap(dir / "out/copy")), "");
        } else {
            EXPECT_EQ(r.status, kCopyToolBadInput);
            EXPECT_NE(r.err.find(object + ": " + message), std::string::npos) << r.err;
            EXPECT_EQ(Lines(r.err), 1);
            // Nothing may be left under out after a refusal.
            EXPECT_EQ(List(dir / "out"), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, FileCopySpecial,
                         ::testing::Values(SpecialCase{"Fifo", false, MakeFifo, ""},
                                           SpecialCase{"Device", true, MakeDevice,
                                                       "is a device node"},
                                           SpecialCase{"Socket", false, MakeSocket, "is a socket"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
