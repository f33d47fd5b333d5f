/*
 * Redirects descriptor 1 into a pipe drained by a reader thread that logs complete lines and, when
 * forwarding, copies the bytes to the saved original output. The destructor restores descriptor 1,
 * which closes the pipe and lets the thread finish.
 */
#include "installer/engine/MyOutputTee.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "installer/engine/MyRunLog.h"

namespace {

void WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace

MyOutputTee::MyOutputTee(bool forward) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    // Flushed first so text already buffered by stdio goes to the old output, not into the pipe.
    std::fflush(stdout);
    // The saved copy sits at 3 or above and is close-on-exec, so children do not inherit it; the
    // dup2 copy on descriptor 1 has no such flag and is inherited.
    m_saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_saved < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        // On failure m_saved stays -1: the destructor then does nothing and OriginalFd returns 1.
        if (m_saved >= 0) {
            ::close(m_saved);
            m_saved = -1;
        }
        return;
    }
    ::close(ends[1]);  // descriptor 1 is now the only write end
    m_reader = std::thread(&MyOutputTee::Pump, this, ends[0], forward);
}

MyOutputTee::~MyOutputTee() {
    if (m_saved < 0) {
        return;
    }
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);  // closes the pipe's last write end
    // The join waits for end of file, which also needs any child still holding descriptor 1 to
    // have closed it.
    m_reader.join();
    ::close(m_saved);
}

void MyOutputTee::Pump(int readEnd, bool forward) {
    char buffer[4096];
    std::string line;
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (forward) {
            WriteAll(m_saved, buffer, static_cast<std::size_t>(got));
        }
        // Whole lines into the log.
        line.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
            MyRunLog::Write("output: " + line.substr(0, end));
            line.erase(0, end + 1);
        }
    }
    if (!line.empty()) {
        MyRunLog::Write("output: " + line);
    }
    ::close(readEnd);
}
