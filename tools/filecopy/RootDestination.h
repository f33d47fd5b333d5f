// The checks FileCopy --owner-root makes on its destination before it writes
// anything: it runs as root for every user of the machine, so no part of the
// way to the destination may be something an ordinary user can change.
#pragma once

#include <string>

class RootDestination {
  public:
    // folder: the destination's parent path (absolute); name: its last
    // component.
    RootDestination(std::string folder, std::string name);

    // The name is one plain name (not empty, no "/", not "." or ".."), and
    // every component of the folder path from "/" down is a real folder (not
    // a link) owned by root and writable by neither group nor others. The
    // folder itself, only that last level, is created root:root with mode
    // 0755 when missing. False with error set (path and reason) otherwise.
    bool Prepare(std::string* error) const;

  private:
    bool CheckName(std::string* error) const;
    static bool CheckFolder(const std::string& path, bool mayBeMissing, bool* missing,
                            std::string* error);
    static bool CreateFolder(const std::string& path, std::string* error);

    std::string folder_;
    std::string name_;
};
