// driftwood: the Driftwood screen saver. Slow waves roll under a banded sky,
// drawn with OpenGL (Mesa's software renderer will do) into the window
// XScreenSaver hands over, or into a window of its own.
//
//   driftwood [-root] [-window-id ID] [-fps] [-delay USEC] [-speed F]
//             [-palette dusk|dawn] [-no-sun] [-scale F] [-seconds N]
//             [-resources DIR] [--version] [--help]
//
// It ends at once on SIGTERM, SIGINT or SIGHUP, when its window goes away,
// or after -seconds. With -fps it shows its frame rate in the window and
// writes a summary to standard error when it ends. -delay is the time
// between frames (default 33333: 30 a second; 0: as fast as it can), -scale
// the size at which the scene is drawn against the window's before it is
// stretched onto it (default 0.4; without a GPU every pixel costs).
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DriftwoodPalette.h"
#include "DriftwoodScene.h"
#include "DriftwoodTarget.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

struct Options {
    DriftwoodTarget::Choice target;
    DriftwoodScene::Settings scene;
    bool fps = false;
    long delayMicroseconds = 33333;  // 30 frames a second
    std::string palette = "dusk";
    double seconds = 0;
    std::string resources;
};

const char kUsage[] =
    "usage: driftwood [-root] [-window-id ID] [-fps] [-delay USEC] [-speed F]\n"
    "                 [-palette dusk|dawn] [-no-sun] [-scale F] [-seconds N]\n"
    "                 [-resources DIR] [--version] [--help]\n";

// Options may be written with one dash or two, as XScreenSaver's own
// modules take them.
std::string Name(const char* arg) {
    std::string name(arg);
    if (name.rfind("--", 0) == 0) {
        name.erase(0, 1);
    }
    return name;
}

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0;
}

// 0: go on; otherwise the exit status (1 for --version and --help, which
// exit 0).
int ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = Name(argv[i]);
        const bool hasValue = i + 1 < argc;
        double number = 0;
        if (name == "-root") {
            options->target.root = true;
        } else if (name == "-fps") {
            options->fps = true;
        } else if (name == "-no-sun") {
            options->scene.sun = false;
        } else if (name == "-version") {
            std::printf("Driftwood 1.2.0\n");
            return -1;
        } else if (name == "-help" || name == "-h") {
            std::printf("%s", kUsage);
            return -1;
        } else if (name == "-window-id" && hasValue) {
            char* end = nullptr;
            options->target.windowId = std::strtoul(argv[++i], &end, 0);
            if (*end != '\0' || options->target.windowId == 0) {
                std::fprintf(stderr, "driftwood: not a window: %s\n", argv[i]);
                return 2;
            }
        } else if (name == "-palette" && hasValue) {
            options->palette = argv[++i];
            if (options->palette.find('/') != std::string::npos) {
                std::fprintf(stderr, "driftwood: no such palette: %s\n", argv[i]);
                return 2;
            }
        } else if (name == "-resources" && hasValue) {
            options->resources = argv[++i];
        } else if ((name == "-delay" || name == "-speed" || name == "-scale" ||
                    name == "-seconds") &&
                   hasValue && ParseNumber(argv[i + 1], &number) && number >= 0) {
            ++i;
            if (name == "-delay") {
                options->delayMicroseconds = static_cast<long>(number);
            } else if (name == "-speed") {
                options->scene.speed = static_cast<float>(number);
            } else if (name == "-scale") {
                options->scene.scale = static_cast<float>(number);
            } else {
                options->seconds = number;
            }
        } else {
            std::fprintf(stderr, "driftwood: unknown or incomplete option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    return 0;
}

// Resources/ of the module folder: the executable lies in Contents/Linux/.
std::string ResourcesFolder() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "Resources";
    }
    std::string path(self, static_cast<std::size_t>(length));
    path = path.substr(0, path.rfind('/'));  // Contents/Linux
    path = path.substr(0, path.rfind('/'));  // Contents
    return path + "/Resources";
}

double Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void CatchSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait ends at once
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// Sleeps until the monotonic time deadline, or until a signal arrives.
void SleepUntil(double deadline) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline);
    until.tv_nsec = static_cast<long>((deadline - static_cast<double>(until.tv_sec)) * 1e9);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseOptions(argc, argv, &options); status != 0) {
        return status < 0 ? 0 : status;
    }
    CatchSignals();
    const std::string resources = options.resources.empty() ? ResourcesFolder() : options.resources;
    DriftwoodPalette palette;
    if (!palette.Load(resources + "/palettes/" + options.palette + ".txt")) {
        std::fprintf(stderr, "driftwood: %s\n", palette.Error().c_str());
        return 1;
    }
    DriftwoodTarget target;
    if (!target.Open(options.target)) {
        std::fprintf(stderr, "driftwood: %s\n", target.Error().c_str());
        return 1;
    }
    DriftwoodScene scene;
    if (!scene.Build(resources + "/shaders")) {
        std::fprintf(stderr, "driftwood: %s\n", scene.Error().c_str());
        return 1;
    }
    const double start = Now(CLOCK_MONOTONIC);
    const double startCpu = ProcessorSeconds();
    const double period = static_cast<double>(options.delayMicroseconds) / 1e6;
    double next = start;
    long frames = 0;
    long framesShown = 0;
    double shownAt = start;
    std::string rate;
    while (!g_stop && target.Poll()) {
        const double now = Now(CLOCK_MONOTONIC);
        if (options.seconds > 0 && now - start >= options.seconds) {
            break;
        }
        scene.Draw(palette, options.scene, now - start, target.Width(), target.Height());
        target.Swap();
        ++frames;
        if (options.fps) {
            if (now - shownAt >= 1.0) {
                char text[64];
                std::snprintf(text, sizeof text, "%.1f fps",
                              static_cast<double>(frames - framesShown) / (now - shownAt));
                rate = text;
                framesShown = frames;
                shownAt = now;
            }
            if (!rate.empty()) {
                target.DrawText(rate);
            }
        }
        next += period;
        if (next < now) {
            next = now;  // behind: do not try to catch up
        }
        if (period > 0 && !g_stop) {
            SleepUntil(next);
        }
    }
    if (options.fps) {
        const double wall = Now(CLOCK_MONOTONIC) - start;
        const double cpu = ProcessorSeconds() - startCpu;
        std::fprintf(stderr,
                     "driftwood: %ld frames in %.2f s: %.1f fps, %.2f s of processor time "
                     "(%.2f of a core), %dx%d\n",
                     frames, wall, wall > 0 ? static_cast<double>(frames) / wall : 0.0, cpu,
                     wall > 0 ? cpu / wall : 0.0, target.Width(), target.Height());
    }
    return 0;
}
