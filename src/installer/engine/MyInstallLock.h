// MyInstallLock: one installation or removal of a module at a time for a
// user. Two runs that install or remove the same module would otherwise
// build their copies under the same names and fail each other half way.
//
// The lock is an advisory lock (flock) on "locks/<module folder>.lock" in the
// run log's folder (MyRunLog::DefaultFolder, the user's own, mode 0700). The
// system takes it back when the holding process ends, however it ends. A
// second run waits up to kWaitSeconds, then gives up with BusyReason. When
// something else stands in the lock file's place, the locks folder itself is
// locked instead; a run with no state folder at all goes on without a lock
// (said in the log).
#pragma once

#include <string>

class MyInstallLock {
  public:
    static constexpr int kWaitSeconds = 5;

    // folder: the module folder's name ("Driftwood.saver").
    explicit MyInstallLock(std::string folder);
    ~MyInstallLock();
    MyInstallLock(const MyInstallLock&) = delete;
    MyInstallLock& operator=(const MyInstallLock&) = delete;

    // Takes the lock, waiting up to kWaitSeconds; false when another run
    // holds it all that time.
    bool Acquire();

    // "Another installation of <module> is running", the module's name
    // being the folder's without its extension.
    std::string BusyReason() const;

  private:
    std::string m_folder;
    int m_fd = -1;
};
