// MyRequirementCheck: whether what the module needs to run is on this
// computer. The bundle lists it in Resources/requirements.txt (written by
// zv_add_installer_bundle from its REQUIRES), one alternative a line; any one
// of them satisfies the requirement:
//
//   name                  a program found on PATH (an executable file)
//   /absolute/path        anything at that path
//   /absolute/path/       a folder at that path
//   {local-data}/path     a path in the local data folder (the first entry
//                         of $XDG_DATA_DIRS); a trailing '/' asks for a folder
//   {screen-saver-host}   a screen-saver host that runs modules: XScreenSaver,
//                         mate-screensaver or xfce4-screensaver on PATH
//
// Blank lines and lines starting with '#' are ignored. No alternative at all
// (no file, or an empty one): nothing is required and the check passes. A
// line of any other form never satisfies.
#pragma once

#include <string>
#include <string_view>

class MyRequirementCheck {
  public:
    // Whether the running bundle's list is satisfied, with the local data
    // folder and $PATH of this process. A list that cannot be read (or is
    // larger than any list) is not: what is needed cannot be told.
    static bool IsSatisfiedByBundle();
    // localData: the local data folder; path: the value of $PATH.
    static bool IsSatisfied(std::string_view requirements, const std::string& localData,
                            const std::string& path);
    // Whether one line of the list is satisfied.
    static bool IsPresent(std::string_view item, const std::string& localData,
                          const std::string& path);
};
