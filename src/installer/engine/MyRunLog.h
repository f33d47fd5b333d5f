// MyRunLog: the log of one run of the installer.
//
// Every run of the program writes one file into $XDG_STATE_HOME/zorvane/
// (~/.local/state/zorvane/ when XDG_STATE_HOME is not an absolute path):
// what was checked, each path used, the copy tool's output, the outcome and
// its reason. The folder is made with mode 0700, the file with mode 0600 and
// a name that sorts by time ("run-YYYYMMDD-HHMMSS-<pid>.log"); only the ten
// newest run files are kept. Lines are written at once (one write each, from
// any thread), so the log is whole up to the moment the program ends, however
// it ends. Without an open log every call does nothing, so the installer's
// code can log freely in tests that run it in-process.
#pragma once

#include <string>

class MyRunLog {
  public:
    static constexpr int kKeep = 10;

    // Opens a new log file in folder (empty: the default folder above) and
    // removes the oldest run files beyond kKeep. Answers whether a log is
    // open; a run without a log goes on.
    static bool Open(const std::string& folder = std::string());
    // Closes the log; later writes do nothing.
    static void Close();
    // The open log file's path; empty when none is open.
    static std::string Path();

    // Appends one line, with the time of day in front.
    static void Write(const std::string& line);

    // The default folder: $XDG_STATE_HOME/zorvane or ~/.local/state/zorvane;
    // empty when neither can be worked out.
    static std::string DefaultFolder();
    // Removes the oldest "run-*.log" files of folder (plain files only, by
    // name, which sorts by time) until at most keep are left.
    static void KeepNewest(const std::string& folder, int keep);
};
