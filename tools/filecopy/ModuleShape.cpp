/*
 * Checks with lstat, so no link is followed, that a path is a folder holding a Contents folder
 * that holds a regular Info.plist, and answers the first failure's reason or an empty string.
 */
#include "ModuleShape.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>

namespace {

enum class Want { Folder, File };

// Empty when path is an object of the wanted kind, never following a link.
std::string KindProblem(const std::string& path, Want want) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return path + ": " + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return path + ": is a link, not a module's " + (want == Want::Folder ? "folder" : "file");
    }
    if (want == Want::Folder && !S_ISDIR(st.st_mode)) {
        return path + ": is not a folder, so it is not a module";
    }
    if (want == Want::File && !S_ISREG(st.st_mode)) {
        // Links are refused above, so once FIFO, folder and device nodes are ruled out, the only
        // file type left is a socket.
        const char* kind = S_ISFIFO(st.st_mode)                         ? "is a FIFO"
                           : S_ISDIR(st.st_mode)                        ? "is a folder"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device node"
                                                                        : "is a socket";
        return path + ": " + kind + ", not a regular file, so this is not a module";
    }
    return std::string();
}

}  // namespace

std::string ModuleShapeProblem(const std::string& path) {
    // Each level is checked only when the one above passed, so the reason names the highest wrong
    // object: for a plain file at path, the answer is about path itself.
    std::string problem = KindProblem(path, Want::Folder);
    if (problem.empty()) {
        problem = KindProblem(path + "/Contents", Want::Folder);
    }
    if (problem.empty()) {
        problem = KindProblem(path + "/Contents/Info.plist", Want::File);
    }
    return problem;
}
