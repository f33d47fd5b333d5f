/*
 * Turns a copy-engine status into the short reason used in error lines. FailureReason asks
 * KindInTheWay, which inspects the object with lstat, only for the two statuses that can stand for
 * several kinds of object. Otherwise, or when that finds nothing telling, TextFor's fixed wording
 * is used, and a status outside its table is shown by number.
 */
#include "FailureReason.h"

#include <sys/stat.h>

#include "copyengine/CopyTypes.h"

namespace {

// What kind of object is at path, for an object a copy cannot take; empty
// when it is an ordinary file or folder or cannot be looked at.
std::string KindInTheWay(const std::string& path) {
    struct stat st;
    // lstat, not stat, so a link is reported as a link and never followed; an empty path or one
    // that cannot be examined yields "", which makes the caller fall back to the status text.
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
        return "";
    }
    if (S_ISLNK(st.st_mode)) {
        return "is a link";
    }
    if (S_ISFIFO(st.st_mode)) {
        return "is a FIFO, which is never read";
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return "is a device node, which cannot be copied";
    }
    if (S_ISSOCK(st.st_mode)) {
        return "is a socket, which cannot be copied";
    }
    // Regular files and folders land here because their kind explains nothing, so the status text
    // is used.
    return "";
}

// Any status not listed gives nullptr, which FailureReason turns into a numbered message.
const char* TextFor(OSErr status) {
    switch (status) {
        case kErrDiskFull:
            return "no space left on device (or the file size limit was reached)";
        case kErrAccessDenied:
            return "permission denied";
        case kErrLocked:
            return "is locked";
        case kErrReadOnlyVolume:
            return "read-only file system";
        case kErrNotFound:
            return "no such file or folder";
        case kErrFolderNotFound:
            return "a folder on the way does not exist";
        case kErrBadName:
            return "name not allowed or path too long";
        case kErrBusy:
            return "folder not empty or busy";
        case kErrNameTaken:
            return "name already taken";
        case kErrDestInsideSource:
            return "destination is inside the source";
        case kErrSourceGrew:
            return "grew while it was copied (the copy would be cut short)";
        case kErrSourceShrank:
            return "shrank while it was copied (the copy would be incomplete)";
        case kErrSpecialObject:
            return "is a device node or socket, which cannot be copied";
        case kErrNotAFolder:
            return "is not a folder";
        case kErrNotAFile:
            return "is a folder";
        case kErrNoMemory:
            return "out of memory";
        case kErrTooManyOpen:
            return "too many open files";
        case kErrIO:
            return "input/output error";
        case kErrDifferentVolumes:
            return "on another volume";
        case kErrParam:
            return "invalid argument (a link on the way, or an object of a kind not copied)";
        default:
            return nullptr;
    }
}

}  // namespace

std::string FailureReason(OSErr status, const std::string& objectPath) {
    // For example, kErrParam on a path that is a symbolic link gives "is a link" instead of the
    // generic invalid-argument text, and a FIFO there gives the FIFO wording.
    if (status == kErrParam || status == kErrSpecialObject) {
        const std::string kind = KindInTheWay(objectPath);
        if (!kind.empty()) {
            return kind;
        }
    }
    const char* text = TextFor(status);
    // An unlisted status, say 7, becomes "error 7".
    return text != nullptr ? text : "error " + std::to_string(status);
}
