// Driftwood alone on a private Xvfb display. Skips when Xvfb cannot run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Forks and, in the child, sends stdout to /dev/null, adds the given NAME=value settings to the
// environment and runs args[0] looked up on PATH; exit code 127 means exec failed. stderr is left
// connected. The putenv pointers stay valid because the child's copy of env lasts until exec.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        for (const std::string& setting : env) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits up to limit for pid to end; its wait status, or -1 when it did not.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    // Polls every 10 ms without blocking; a process that is still running when limit passes stays
    // unreaped.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

class DriftwoodTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the Xvfb binary at this path no test can show a window, so all are skipped.
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb is not installed: Driftwood cannot be shown";
        }
        // Display numbers start at 170 plus pid mod 50, so test processes running side by side
        // tend to pick different ones: pid 4321 starts at :191 and tries up to :259. The loop
        // stops at the first display that opens.
        for (int number = 170 + getpid() % 50; number < 260 && m_display == nullptr; ++number) {
            const std::string name = ":" + std::to_string(number);
            // A socket file for this number means another server holds it; skip it.
            if (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) {
                continue;
            }
            m_server = Spawn({"Xvfb", name, "-screen", "0", "800x600x24", "-nolisten", "tcp"});
            // Up to 100 tries 50 ms apart, about 5 seconds, for Xvfb to start accepting
            // connections.
            for (int i = 0; i < 100 && m_display == nullptr; ++i) {
                std::this_thread::sleep_for(50ms);
                m_display = XOpenDisplay(name.c_str());
            }
            if (m_display == nullptr) {
                // The server never accepted: stop it and try the next number.
                kill(m_server, SIGTERM);
                WaitFor(m_server, 2000ms);
                m_server = -1;
            } else {
                m_name = name;
            }
        }
        if (m_display == nullptr) {
            GTEST_SKIP() << "no X display could be started with Xvfb";
        }
    }
    void TearDown() override {
        // Order matters: the saver goes first, then the connection, then the server both use.
        if (m_saver > 0) {
            kill(m_saver, SIGKILL);
            WaitFor(m_saver, 2000ms);
        }
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            WaitFor(m_server, 5000ms);
        }
    }

    Window MakeWindow(int width, int height) {
        const int screen = DefaultScreen(m_display);
        const Window window = XCreateSimpleWindow(
            m_display, RootWindow(m_display, screen), 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, 0, BlackPixel(m_display, screen));
        // XSync makes sure the server has created and mapped the window before its id is handed to
        // the saver.
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }

    pid_t StartSaver(std::vector<std::string> args, std::vector<std::string> env = {}) {
        // The program path and its resources flag come first; DISPLAY points the saver at the
        // private server, and m_saver is recorded so TearDown can kill it.
        args.insert(args.begin(), {ZV_DRIFTWOOD, "-resources", ZV_DRIFTWOOD_RESOURCES});
        env.push_back("DISPLAY=" + m_name);
        m_saver = Spawn(args, env);
        return m_saver;
    }

    // The distinct colours of a grid of points of window's area, and how many
    // of them are black.
    struct Look {
        std::set<unsigned long> colours;
        int black = 0;
        int points = 0;
    };
    Look LookAt(Window window, int x0, int y0, int width, int height) {
        Look look;
        XImage* image = XGetImage(m_display, window, x0, y0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return look;
        }
        // The step samples about 16 rows and 16 columns; the +1 keeps the step above 0 for sizes
        // under 16. For 320x200, steps of 21 and 13 give 16x16 = 256 points.
        for (int y = 0; y < height; y += height / 16 + 1) {
            for (int x = 0; x < width; x += width / 16 + 1) {
                // Only the low 24 bits, the RGB of the 24-bit screen, are compared.
                const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
                look.colours.insert(pixel);
                look.black += pixel == 0 ? 1 : 0;
                ++look.points;
            }
        }
        XDestroyImage(image);
        return look;
    }
    // Waits until the area shows the scene: many colours, hardly any black.
    bool ShowsScene(Window window, int x, int y, int width, int height) {
        // Up to 100 looks 100 ms apart, about 10 seconds, to allow for the saver's start-up.
        for (int i = 0; i < 100; ++i) {
            const Look look = LookAt(window, x, y, width, height);
            // At least 6 colours and under a tenth black: of 256 points, at most 25 may be black.
            if (look.colours.size() >= 6 && look.black * 10 < look.points) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // SIGTERM ends the saver at once, with status 0.
    void ExpectEndsOnSigterm() {
        // The saver must still be running before the signal is sent.
        ASSERT_EQ(WaitFor(m_saver, 0ms), -1) << "the saver ended on its own";
        const auto sent = std::chrono::steady_clock::now();
        kill(m_saver, SIGTERM);
        const int status = WaitFor(m_saver, 1000ms);
        const auto took = std::chrono::steady_clock::now() - sent;
        ASSERT_NE(status, -1) << "still running a second after SIGTERM";
        // Reaped now, so TearDown must not signal this pid again.
        m_saver = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_LT(took, 500ms);
    }

    Display* m_display = nullptr;
    std::string m_name;
    pid_t m_server = -1;
    pid_t m_saver = -1;
};

TEST_F(DriftwoodTest, DrawsIntoTheGivenWindowFollowsItsSizeAndEndsOnSigterm) {
    struct Case {
        const char* name;
        bool byEnvironment;
    };
    // The same window is named two ways: by flag, or by environment together with -root.
    for (const Case c : {Case{"-window-id", false}, Case{"$XSCREENSAVER_WINDOW", true}}) {
        SCOPED_TRACE(c.name);
        const Window window = MakeWindow(320, 200);
        const std::string id = std::to_string(window);
        if (c.byEnvironment) {
            StartSaver({"-root"}, {"XSCREENSAVER_WINDOW=" + id});
        } else {
            StartSaver({"-window-id", id});
        }
        EXPECT_TRUE(ShowsScene(window, 0, 0, 320, 200));
        // The root window around it stays as it was.
        const Look outside = LookAt(RootWindow(m_display, 0), 400, 300, 300, 200);
        EXPECT_LE(outside.colours.size(), 1u);
        // Larger: the new part is drawn too.
        XResizeWindow(m_display, window, 640, 480);
        XSync(m_display, False);
        // Only the part added by the resize, from 320,200 to 640,480, is checked.
        EXPECT_TRUE(ShowsScene(window, 320, 200, 320, 280));
        ExpectEndsOnSigterm();
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
}

TEST_F(DriftwoodTest, WithoutAWindowOpensItsOwn) {
    StartSaver({});
    Window found = 0;
    // Polls up to 10 seconds for a direct child of the root window named Driftwood.
    for (int i = 0; i < 100 && found == 0; ++i) {
        std::this_thread::sleep_for(100ms);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        for (unsigned k = 0; k < count; ++k) {
            char* name = nullptr;
            if (XFetchName(m_display, children[k], &name) && name != nullptr) {
                if (std::string(name) == "Driftwood") {
                    found = children[k];
                }
                XFree(name);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    ASSERT_NE(found, 0u) << "no window named Driftwood";
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, found, &attributes);
    EXPECT_TRUE(
        ShowsScene(found, 0, 0, std::min(attributes.width, 800), std::min(attributes.height, 600)));
    ExpectEndsOnSigterm();
}

TEST_F(DriftwoodTest, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Exit code 1 for values that name nothing usable, 2 for bad usage: a flag without its value
    // or an unknown flag.
    const Case cases[] = {
        {{"-window-id", "12345678"}, 1},  // no such window
        {{"-palette", "noon"}, 1},        // no such palette
        {{"-speed"}, 2},
        {{"-frobnicate"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const pid_t pid = StartSaver(c.args);
        const int status = WaitFor(pid, 5000ms);
        // The saver ended by itself, so TearDown must not kill it.
        m_saver = -1;
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

}  // namespace
