// A FIFO, device node or socket swapped in for a file of the source after
// the file was listed is refused when the copy opens it: never read, never
// waited on. The copy runs in a child process under an alarm, so a copy that
// blocks fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "CopyTestSupport.h"
#include "copyengine/ObjectCopy.h"

using namespace copytest;

namespace {

constexpr unsigned kAlarmSeconds = 20;

struct SwapCase {
    const char* name;
    bool needsRoot;
    int (*make)(const char* path);
};

int MakeFifo(const char* path) {
    return mkfifo(path, 0644);
}

int MakeDevice(const char* path) {
    return mknod(path, S_IFCHR | 0644, makedev(1, 5));  // /dev/zero: endless data
}

int MakeSocket(const char* path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    const int rc = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return rc;
}

// What the filter needs: where the source lies and what to swap in.
struct Swap {
    std::string folder;
    int (*make)(const char* path);
    bool done;
};

// Called after each object is copied: after the first of the two files, the
// other one (already listed as a file) is replaced.
OSErr SwapTheOtherFile(bool, std::uint32_t, OSErr status, FSCatalogInfo*, const FSRef*,
                       const FSSpec*, const HFSUniStr255* name, void* data) {
    auto* swap = static_cast<Swap*>(data);
    if (!swap->done && name != nullptr && name->length == 1) {
        const std::string other = swap->folder + (name->unicode[0] == 'a' ? "/b" : "/a");
        swap->done = unlink(other.c_str()) == 0 && swap->make(other.c_str()) == 0;
    }
    return status;
}

class SwappedSpecial : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedSpecial, IsRefusedWithoutBlocking) {
    if (GetParam().needsRoot && geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root; run the tests as root";
    }
    ScratchDir dir;
    MakeDir(dir / "src");
    MakeDir(dir / "dst");
    WriteFile(dir / "src/a", "first");
    WriteFile(dir / "src/b", "second");
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(kAlarmSeconds);
        Swap swap{dir / "src", GetParam().make, false};
        FSRef src = Ref(dir / "src");
        FSRef dst = Ref(dir / "dst");
        const OSErr status = FSCopyObject(&src, &dst, 0, kCatInfoNone, kDupActionReplace, nullptr,
                                          false, true, SwapTheOtherFile, &swap, nullptr, nullptr);
        _exit(!swap.done ? 3 : status == kNoErr ? 0 : 1);
    }
    int wait = 0;
    ASSERT_EQ(waitpid(pid, &wait, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(wait)) << "the copy blocked or crashed: signal " << WTERMSIG(wait);
    ASSERT_NE(WEXITSTATUS(wait), 3) << "the swap did not happen";
    EXPECT_EQ(WEXITSTATUS(wait), 1) << "the swapped-in object was copied";
    EXPECT_EQ(List(dir / "dst"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Objects, SwappedSpecial,
                         ::testing::Values(SwapCase{"Fifo", false, MakeFifo},
                                           SwapCase{"Device", true, MakeDevice},
                                           SwapCase{"Socket", false, MakeSocket}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
