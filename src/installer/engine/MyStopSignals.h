// MyStopSignals: SIGINT, SIGTERM and SIGHUP as events of the main thread's
// event loop.
//
// While an object exists, the three signals are caught by a handler that only
// writes the signal's number into a pipe (the self-pipe); a QSocketNotifier
// on the pipe's other end calls the given function on the thread that made
// the object, inside its event loop, where it is safe to do anything. The
// previous handlers come back when the last object is destroyed. When
// several objects exist (a window made while another still exists), the
// newest one receives the signals.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

class MyStopSignals : public QObject {
    Q_OBJECT

  public:
    explicit MyStopSignals(std::function<void(int signalNumber)> onSignal,
                           QObject* parent = nullptr);
    ~MyStopSignals() override;
    MyStopSignals(const MyStopSignals&) = delete;
    MyStopSignals& operator=(const MyStopSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be
    // made).
    bool IsActive() const { return m_notifier != nullptr; }

  private:
    void Drain();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
