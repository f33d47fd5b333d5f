// MyOutputTee: the program's standard output, copied into the run's log.
//
// While an object exists, file descriptor 1 is the write end of a pipe; a
// thread of the object reads it and writes every piece into the log (MyRunLog)
// and, when forwarding, to the standard output the program had before. The
// copy tool inherits descriptor 1, so its output reaches the log whether it
// runs with the user's rights or through pkexec. Text that must not go into
// the log (a progress line) is written to OriginalFd() instead.
#pragma once

#include <thread>

class MyOutputTee {
  public:
    explicit MyOutputTee(bool forward);
    // Restores standard output and waits until everything written before is
    // in the log.
    ~MyOutputTee();
    MyOutputTee(const MyOutputTee&) = delete;
    MyOutputTee& operator=(const MyOutputTee&) = delete;

    // The standard output of before (descriptor 1 when the tee could not be
    // set up).
    int OriginalFd() const { return m_saved >= 0 ? m_saved : 1; }

  private:
    void Pump(int readEnd, bool forward);

    int m_saved = -1;
    std::thread m_reader;
};
