#include "installer/engine/MyInstallLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "installer/engine/MyRunLog.h"

MyInstallLock::MyInstallLock(std::string folder) : m_folder(std::move(folder)) {}

MyInstallLock::~MyInstallLock() {
    if (m_fd >= 0) {
        ::close(m_fd);  // lets go of the lock
    }
}

bool MyInstallLock::Acquire() {
    const std::string dir = MyRunLog::DefaultFolder();
    if (dir.empty() || m_folder.empty()) {
        MyRunLog::Write("no lock for this run: no folder for it");
        return true;
    }
    (void)::mkdir(dir.c_str(), 0700);
    (void)::mkdir((dir + "/locks").c_str(), 0700);
    const std::string path = dir + "/locks/" + m_folder + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (m_fd < 0) {
        // Something else in the lock file's place (a folder, a link, a FIFO)
        // must not mean no lock: the locks folder itself is locked instead,
        // which keeps every module of this user to one run at a time.
        m_fd = ::open((dir + "/locks").c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0) {
            MyRunLog::Write("no lock for this run: " + path + " cannot be opened");
            return true;
        }
        MyRunLog::Write(path + " cannot be opened: the locks folder is locked instead");
    }
    // The other run may be about to end: ask again every 50 ms for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    MyRunLog::Write("lock taken: " + path);
    return true;
}

std::string MyInstallLock::BusyReason() const {
    const std::size_t dot = m_folder.rfind('.');
    const std::string name =
        dot == 0 || dot == std::string::npos ? m_folder : m_folder.substr(0, dot);
    return "Another installation of " + name + " is running";
}
