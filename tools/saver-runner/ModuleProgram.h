// ModuleProgram: the program a module folder runs, as its
// Contents/Info.plist names it (the string after the "Executable" key,
// relative to Contents/). A path that is not a folder is taken as the
// program itself.
#pragma once

#include <string>

namespace ModuleProgram {

// The program to run for path; empty, with the reason, when the folder's
// property list cannot be read, names no executable or names one outside
// Contents/.
std::string Find(const std::string& path, std::string* reason);

}  // namespace ModuleProgram
