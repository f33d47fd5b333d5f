// What a copy keeps and how a file comes into being: the copy engine against
// cp -a's own copy of the same trees (holes, access control lists, hard
// links, dates before 1904, attributes in our old namespace), a file that is
// never visible unfinished under its name, the kernel's copy against the
// buffer loop, and a source that changes while it is copied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CopyTestSupport.h"
#include "copyengine/CopyFailure.h"
#include "copyengine/FileCopy.h"
#include "copyengine/ObjectCopy.h"
#include "platform/fault_injection.h"
#include "platform/files.h"

using namespace copytest;

namespace {

// Attribute holding the engine's own type information for a file; the unfinished-file tests
// compare its first four bytes.
constexpr const char kOwnFinderAttr[] = "user.zorvane\xC0.finderinfo";

// Copies source into destDir with standard duplicate handling and no callbacks, returning the
// engine's status; Ref throws if either path cannot be made a reference.
OSErr CopyInto(const std::string& source, const std::string& destDir) {
    const FSRef src = Ref(source);
    const FSRef dst = Ref(destDir);
    return FSCopyObject(&src, &dst, 0, kCatInfoNone, kDupActionStandard, nullptr, false, false,
                        nullptr, nullptr, nullptr, nullptr);
}

// Single-quotes a path for the shell and turns each quote into '\'' (close, escaped quote,
// reopen), so a'b becomes 'a'\''b' and reaches cp intact.
std::string Quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Every extended attribute of path (system ones included), our own
// metadata left out: cp -a has none of it to make.
std::map<std::string, std::string> AllAttributes(const std::string& path) {
    std::map<std::string, std::string> out;
    char names[65536];
    const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t pos = 0; n > 0 && pos < n;) {
        const std::string name(names + pos);
        pos += static_cast<ssize_t>(name.size()) + 1;
        // Skips any name with the engine's prefix, whatever follows it.
        if (name.rfind("user.zorvane\xC0", 0) == 0) {
            continue;
        }
        char value[65536];
        const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        // A value that cannot be read, such as one over 64 KiB, is kept as a marker, so both trees
        // still show the name.
        out[name] = got < 0 ? "<unreadable>" : std::string(value, static_cast<std::size_t>(got));
    }
    return out;
}

// One line per object of a tree: kind, mode, owner, size, allocated blocks,
// modification time to the nanosecond, contents, attributes; then which
// names share a file.
std::string Facts(const std::string& root) {
    std::ostringstream out;
    // Inode number to the names reaching it, only for regular files with st_nlink > 1. Only the
    // names are printed, so groups from different trees can be compared. A copy that split a hard
    // link shows no "one file" line for it.
    std::map<ino_t, std::set<std::string>> names;
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        const std::string path = rel.empty() ? root : root + "/" + rel;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            out << rel << " missing\n";
            return;
        }
        // Prints the full st_mode (type and permissions) and the mtime to the nanosecond, which is
        // stricter than Snap's truncated ticks.
        out << (rel.empty() ? "." : rel) << " mode=" << std::oct << st.st_mode << std::dec
            << " uid=" << st.st_uid << " gid=" << st.st_gid << " mtime=" << st.st_mtim.tv_sec << "."
            << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) {
            // blocks shows whether holes stayed holes, and contents are compared by hash to keep
            // lines short.
            out << " size=" << st.st_size << " blocks=" << st.st_blocks
                << " data=" << std::hash<std::string>{}(ReadFile(path));
            if (st.st_nlink > 1) {
                names[st.st_ino].insert(rel);
            }
        }
        for (const auto& [name, value] : AllAttributes(path)) {
            out << " " << name << "=" << std::hash<std::string>{}(value);
        }
        out << "\n";
        // A folder's children are walked after its own line in sorted order, so equal trees give
        // identical text.
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& child : List(path)) {
                walk(rel.empty() ? child : rel + "/" + child);
            }
        }
    };
    walk("");
    for (const auto& [inode, group] : names) {
        out << "one file:";
        for (const std::string& name : group) {
            out << " " << name;
        }
        out << "\n";
    }
    return out.str();
}

// A POSIX access control list as the kernel stores it: owner, named user
// 1234 with read and write, owning group, mask, others.
std::string AccessList(bool withNamedGroup) {
    std::string acl;
    // Each value is written low byte first.
    auto put16 = [&](unsigned v) {
        acl += static_cast<char>(v & 0xFF);
        acl += static_cast<char>(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) {
        put16(tag);
        put16(perm);
        put32(id);
    };
    put32(2);  // version
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 6, 1234);
    entry(0x04, 4, 0xFFFFFFFF);
    // Only the default list given to the folder has the extra entry, so the folder's own list and
    // the list its new files inherit differ.
    if (withNamedGroup) {
        entry(0x08, 5, 5678);
    }
    entry(0x10, 7, 0xFFFFFFFF);
    entry(0x20, 4, 0xFFFFFFFF);
    return acl;
}

// Sets access and modification time alike. A failing ASSERT_EQ marks the test failed but returns
// only from this helper, so the builder continues.
void SetTimes(const std::string& path, long long seconds, long nanoseconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// One CopyFidelity parameter: name becomes the instance suffix and build makes the tree.
struct FidelityCase {
    const char* name;
    // Makes the tree at root; false when this machine cannot hold it.
    bool (*build)(const std::string& root);
};

// Truncate makes a 16 MiB file that starts as one hole. Then six bytes are written at 5 MiB and
// three ending exactly at 16 MiB, leaving holes on both sides of the island. tail-hole has five
// bytes of data followed by a hole up to 8 MiB. Returns false only when a truncate fails.
bool BuildSparse(const std::string& root) {
    MakeDir(root);
    const std::string path = root + "/sparse";
    WriteFile(path, "");
    if (truncate(path.c_str(), 16LL << 20) != 0) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "r+");
    std::fseek(file, 5 << 20, SEEK_SET);
    std::fputs("island", file);
    std::fseek(file, (16 << 20) - 3, SEEK_SET);
    std::fputs("end", file);
    std::fclose(file);
    WriteFile(root + "/tail-hole", "start");
    return truncate((root + "/tail-hole").c_str(), 8 << 20) == 0;
}

// Gives the file and its folder the same access list and the folder a default list. false, with
// errno left by the refusing call, means the file system would not store them.
bool BuildAccessLists(const std::string& root) {
    MakeDir(root);
    MakeDir(root + "/shared");
    WriteFile(root + "/shared/file", "acl'd");
    const std::string access = AccessList(false);
    const std::string inherited = AccessList(true);
    if (setxattr((root + "/shared/file").c_str(), "system.posix_acl_access", access.data(),
                 access.size(), 0) != 0 ||
        setxattr((root + "/shared").c_str(), "system.posix_acl_access", access.data(),
                 access.size(), 0) != 0 ||
        setxattr((root + "/shared").c_str(), "system.posix_acl_default", inherited.data(),
                 inherited.size(), 0) != 0) {
        return false;
    }
    return true;
}

// a, b and sub/c are three names of one file spread across two folders, while alone has a single
// name.
bool BuildHardLinks(const std::string& root) {
    MakeDir(root);
    MakeDir(root + "/sub");
    WriteFile(root + "/a", "shared contents", 0640);
    WriteFile(root + "/alone", "one name");
    return link((root + "/a").c_str(), (root + "/b").c_str()) == 0 &&
           link((root + "/a").c_str(), (root + "/sub/c").c_str()) == 0;
}

// The times are raw seconds with nanoseconds. The folder's time is set after its child is created,
// because creating the child would overwrite it.
bool BuildOldDates(const std::string& root) {
    MakeDir(root);
    MakeDir(root + "/old folder");
    WriteFile(root + "/old folder/1901", "early");
    WriteFile(root + "/1904", "the epoch itself");
    SetTimes(root + "/old folder/1901", -2147483000LL, 123456789);
    SetTimes(root + "/1904", -2082844800LL, 0);
    SetTimes(root + "/old folder", -2100000000LL, 987654321);
    return true;
}

// These names lack the extra byte of the engine's own prefix, so AllAttributes keeps them and both
// copies must carry them.
bool BuildOurOldNamespace(const std::string& root) {
    MakeDir(root);
    WriteFile(root + "/tagged", "user data");
    SetXattr(root + "/tagged", "user.zorvane.mine", "a user's own");
    SetXattr(root + "/tagged", "user.zorvane.busy", "not ours either");
    MakeDir(root + "/folder");
    SetXattr(root + "/folder", "user.zorvane.notes", "kept");
    return true;
}

class CopyFidelity : public ::testing::TestWithParam<FidelityCase> {
  protected:
    ScratchDir dir;
};

// Copies the tree with cp -a into cp and with the engine into ours, then requires the engine's
// copy to match both cp's copy and the source, line for line.
TEST_P(CopyFidelity, MatchesCpAOnTheSameTree) {
    const std::string source = dir / "src/tree";
    MakeDir(dir / "src");
    MakeDir(dir / "ours");
    MakeDir(dir / "cp");
    // Skips instead of failing; errno is whatever the builder's failing call left.
    if (!GetParam().build(source)) {
        GTEST_SKIP() << "this file system cannot hold the tree (" << std::strerror(errno) << ")";
    }
    ASSERT_EQ(std::system(("cp -a " + Quoted(source) + " " + Quoted(dir / "cp")).c_str()), 0);
    ASSERT_EQ(CopyInto(source, dir / "ours"), kNoErr);
    EXPECT_EQ(Facts(dir / "ours/tree"), Facts(dir / "cp/tree"));
    EXPECT_EQ(Facts(dir / "ours/tree"), Facts(source)) << "the source itself";
}

// The lambda names each instance after its case, giving for example
// Trees/CopyFidelity.MatchesCpAOnTheSameTree/HardLinks.
INSTANTIATE_TEST_SUITE_P(Trees, CopyFidelity,
                         ::testing::Values(FidelityCase{"SparseFiles", BuildSparse},
                                           FidelityCase{"AccessLists", BuildAccessLists},
                                           FidelityCase{"HardLinks", BuildHardLinks},
                                           FidelityCase{"DatesBefore1904", BuildOldDates},
                                           FidelityCase{"OldOwnNamespace", BuildOurOldNamespace}),
                         [](const auto& test) { return std::string(test.param.name); });

// What a watcher listing the destination folder sees in the middle of a
// file's copy (between its kernel pieces): the name and size of each entry
// and its Finder type.
struct Sighting {
    std::string folder;
    std::vector<std::string> seen;
};

// Fault-injection action that records each destination entry's name, size and first four type
// bytes, or "none" when fewer than four are read; st starts zeroed, so an entry whose lstat fails
// shows size=0.
void ListDestination(void* data) {
    auto* sighting = static_cast<Sighting*>(data);
    for (const std::string& name : List(sighting->folder)) {
        const std::string path = sighting->folder + "/" + name;
        struct stat st {};
        lstat(path.c_str(), &st);
        char finder[32] = {};
        const ssize_t n = lgetxattr(path.c_str(), kOwnFinderAttr, finder, sizeof finder);
        sighting->seen.push_back(name + " size=" + std::to_string(st.st_size) +
                                 " type=" + (n >= 4 ? std::string(finder, 4) : "none"));
    }
}

// true lets the engine create unnamed files. false makes every FSCreateUnnamedFile call fail with
// kErrUnimplemented from the first one, and the tests then expect a file under its name marked
// busy.
class UnfinishedFile : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        MakeDir(dir / "dst");
        WriteFile(dir / "big", RandomBytes(kSize, 5));
        if (!unnamed()) {  // the destination cannot make unnamed files
            FaultInjection::ArmFrom(PlatformOp::FSCreateUnnamedFile, 1, kErrUnimplemented);
        }
    }
    // Clears armed faults so they cannot reach later tests.
    void TearDown() override { FaultInjection::Reset(); }
    bool unnamed() const { return GetParam(); }

    // 12 MiB plus 100 bytes: three full 4 MiB pieces and a 100-byte fourth.
    static constexpr std::size_t kSize = 3 * (4 << 20) + 100;  // four kernel pieces
    ScratchDir dir;
};

// The watcher runs at the third kernel piece. 8388608 is two 4 MiB pieces, so the busy file is
// seen holding exactly the pieces already written. Either way, the finished file must equal the
// source.
TEST_P(UnfinishedFile, IsNeverSeenShortUnderItsNameUnlessMarkedBusy) {
    Sighting sighting{dir / "dst", {}};
    FaultInjection::ArmAction(PlatformOp::FSCopyForkPiece, 3, ListDestination, &sighting);
    ASSERT_EQ(CopyInto(dir / "big", dir / "dst"), kNoErr);
    if (unnamed()) {
        EXPECT_EQ(sighting.seen, std::vector<std::string>{});
    } else {
        // The described busy type: seen while written, and marked so.
        EXPECT_EQ(sighting.seen, std::vector<std::string>{"big size=8388608 type=bzy "});
    }
    EXPECT_EQ(ReadFile(dir / "dst/big"), ReadFile(dir / "big"));
}

// The copy runs in a forked child that the fault injection kills at the third piece, so no cleanup
// code in the engine can run. The parent confirms SIGKILL ended the child, then inspects what is
// left.
TEST_P(UnfinishedFile, AKilledCopyLeavesNoPartialFileUnderTheName) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FaultInjection::ArmKill(PlatformOp::FSCopyForkPiece, 3);
        CopyInto(dir / "big", dir / "dst");
        _exit(0);  // not reached when the kill fires
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << wstatus;
    if (unnamed()) {
        EXPECT_EQ(List(dir / "dst"), std::vector<std::string>{});
    } else {
        // What is left is marked as a file still being written.
        ASSERT_EQ(List(dir / "dst"), std::vector<std::string>{"big"});
        EXPECT_EQ(GetXattr(dir / "dst/big", kOwnFinderAttr).substr(0, 4), "bzy ");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, UnfinishedFile, ::testing::Values(true, false),
                         [](const auto& test) {
                             return std::string(test.param ? "Unnamed" : "BusyType");
                         });

// Copies the same files twice. The first run counts calls to prove kernel pieces were used. The
// second makes every FSCopyForkPiece call fail as unimplemented, so the buffer loop must do the
// work. Sizes include 0 and one byte either side of 262144.
TEST(KernelCopy, GivesTheSameBytesAndInformationAsTheBufferLoop) {
    ScratchDir dir;
    MakeDir(dir / "src");
    for (std::size_t size : {0ul, 1ul, 262143ul, 262144ul, 262145ul, 1000000ul}) {
        const std::string path = dir / ("src/f" + std::to_string(size));
        WriteFile(path, RandomBytes(size, static_cast<unsigned>(size)), 0600);
        SetXattr(path, "user.note", "n" + std::to_string(size));
        // Each file gets a distinct mtime with a 999999999 ns fraction, which Snap truncates to
        // ticks.
        SetMtime(path, 1500000000 + static_cast<long long>(size), 999999999);
    }
    MakeDir(dir / "kernel");
    MakeDir(dir / "loop");
    FaultInjection::StartCounting();
    ASSERT_EQ(CopyInto(dir / "src", dir / "kernel"), kNoErr);
    EXPECT_GT(FaultInjection::CallCount(PlatformOp::FSCopyForkPiece), 0u);
    FaultInjection::Reset();
    FaultInjection::ArmFrom(PlatformOp::FSCopyForkPiece, 1, kErrUnimplemented);
    ASSERT_EQ(CopyInto(dir / "src", dir / "loop"), kNoErr);
    FaultInjection::Reset();
    // The kernel copy is checked against the source, and the loop copy against the kernel copy.
    EXPECT_EQ(Diff(Snap(dir / "src"), Snap(dir / "kernel/src")), "");
    EXPECT_EQ(Diff(Snap(dir / "kernel/src"), Snap(dir / "loop/src")), "");
}

// A source file that changes between two pieces of its copy.
struct ChangeCase {
    const char* name;
    bool grow;
    bool kernel;
    // The error CopyInto must return for this case.
    OSErr status;
};

// What ChangeSource does to path: append when grow is set, otherwise cut to 1000 bytes.
struct ChangeAction {
    std::string path;
    bool grow;
};

// Runs inside the copy from the fault-injection hook, either appending 18 bytes or truncating to
// 1000.
void ChangeSource(void* data) {
    const auto* change = static_cast<ChangeAction*>(data);
    if (change->grow) {
        FILE* file = std::fopen(change->path.c_str(), "a");
        std::fputs("more bytes arrived", file);
        std::fclose(file);
    } else {
        ASSERT_EQ(truncate(change->path.c_str(), 1000), 0);
    }
}

class ChangingSource : public ::testing::TestWithParam<ChangeCase> {};

// Every case must fail with its status, name src/log as the failing object and leave no src folder
// in dst.
TEST_P(ChangingSource, IsReportedWithItsNameAndNothingIsLeft) {
    const ChangeCase& c = GetParam();
    ScratchDir dir;
    MakeDir(dir / "src");
    MakeDir(dir / "dst");
    WriteFile(dir / "src/steady", "unchanged");
    WriteFile(dir / "src/log", RandomBytes(9 << 20, 3));  // three kernel pieces
    ChangeAction action{dir / "src/log", c.grow};
    // The second piece of the kernel's copy, or the second chunk read.
    const PlatformOp op = c.kernel ? PlatformOp::FSCopyForkPiece : PlatformOp::FSReadFork;
    // The change fires at the second call of op, after one piece or chunk of the log has been
    // handled.
    const std::uint32_t nth = 2;
    // For the buffer loop, kernel pieces are refused from the first call, so reads go through
    // FSReadFork and the action can fire there.
    if (!c.kernel) {
        FaultInjection::ArmFrom(PlatformOp::FSCopyForkPiece, 1, kErrUnimplemented);
    }
    FaultInjection::ArmAction(op, nth, ChangeSource, &action);
    // Whether the steady file comes first or not, the log is changed before
    // one of its pieces.
    const OSErr status = CopyInto(dir / "src", dir / "dst");
    // Reset comes before any assertion, so a failing check cannot leave faults armed.
    FaultInjection::Reset();
    EXPECT_EQ(status, c.status);
    // The failure record must name the file that changed, not its folder or the copy's root.
    const CopyFailure& failure = LastCopyFailure();
    ASSERT_TRUE(failure.hasObject);
    EXPECT_EQ(std::string(failure.object.path), dir / "src/log");
    EXPECT_FALSE(Exists(dir / "dst/src"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingSource,
    ::testing::Values(ChangeCase{"GrowsInKernelCopy", true, true, kErrSourceGrew},
                      ChangeCase{"ShrinksInKernelCopy", false, true, kErrSourceShrank},
                      ChangeCase{"GrowsInBufferLoop", true, false, kErrSourceGrew},
                      ChangeCase{"ShrinksInBufferLoop", false, false, kErrSourceShrank}),
    [](const auto& test) { return std::string(test.param.name); });

// A name that is not valid UTF-8, two folders below the copy's root, must fail the copy with
// kErrBadName, and the failure record must point at that file.
TEST(RefusedName, NamesTheObjectNotItsFolder) {
    ScratchDir dir;
    MakeDir(dir / "src");
    MakeDir(dir / "src/inner");
    MakeDir(dir / "dst");
    const std::string bad = dir / "src/inner/caf\xE9.txt";  // Latin-1, not UTF-8
    WriteFile(bad, "x");
    EXPECT_EQ(CopyInto(dir / "src", dir / "dst"), kErrBadName);
    const CopyFailure& failure = LastCopyFailure();
    ASSERT_TRUE(failure.hasObject);
    EXPECT_EQ(std::string(failure.object.path), bad);
}

}  // namespace
