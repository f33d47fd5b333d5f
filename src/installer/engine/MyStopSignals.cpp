/*
 * Turns the three stop signals into calls on the main thread. One pipe and one set of handlers are
 * shared by every object: the first constructor that finds no pipe installs them, and the
 * destructor of the last registered object restores the previous handlers. Objects register in
 * g_objects, and only the newest keeps its notifier enabled. Destroying the newest object
 * re-enables the one below it.
 */
#include "installer/engine/MyStopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The order here matches g_previous: entry i saves the handler that kSignals[i] had before.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];
// The objects that exist, oldest first; only the last one listens. Main
// thread only.
std::vector<MyStopSignals*> g_objects;

void OnSignal(int number) {
    // write may change errno; restoring it hides the handler from the code it interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds enough to wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool InstallHandlers() {
    // Non-blocking, so the handler's write never stalls and Drain's read loop ends once the pipe
    // is empty; close-on-exec keeps the pipe out of programs this process execs.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // -1 means no pipe, so a later constructor tries again.
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // With SA_RESTART, calls interrupted by the signal resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    return true;
}

void RemoveHandlers() {
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace

MyStopSignals::MyStopSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    // A failed pipe leaves this object without a notifier and out of g_objects, so IsActive is
    // false.
    if (g_pipe[0] < 0 && !InstallHandlers()) {
        return;
    }
    for (MyStopSignals* older : g_objects) {
        if (older->m_notifier != nullptr) {
            older->m_notifier->setEnabled(false);
        }
    }
    g_objects.push_back(this);
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &MyStopSignals::Drain);
}

MyStopSignals::~MyStopSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    m_notifier.reset();
    // This must be read before the erase, which would change back().
    const bool wasNewest = !g_objects.empty() && g_objects.back() == this;
    g_objects.erase(std::remove(g_objects.begin(), g_objects.end(), this), g_objects.end());
    if (g_objects.empty()) {
        RemoveHandlers();
    } else if (wasNewest && g_objects.back()->m_notifier != nullptr) {
        g_objects.back()->m_notifier->setEnabled(true);
    }
}

void MyStopSignals::Drain() {
    unsigned char bytes[16];
    for (;;) {
        // Loops until read returns 0 or fails, which with the non-blocking pipe means it is empty;
        // EINTR retries.
        const ssize_t got = ::read(g_pipe[0], bytes, sizeof(bytes));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        // Each byte is one signal, so two quick SIGINTs give two calls.
        for (ssize_t i = 0; i < got; ++i) {
            if (m_onSignal) {
                m_onSignal(bytes[i]);
            }
        }
    }
}
