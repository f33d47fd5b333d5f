// What FileCopy --module asks of a screen-saver module before it replaces an
// installed one: a real folder (not a link) holding Contents, a real folder,
// holding Info.plist, a regular file. Nothing is followed.
#pragma once

#include <string>

// Empty when the object at path has a module's shape; otherwise the reason,
// starting with the path of the object that is wrong.
std::string ModuleShapeProblem(const std::string& path);
