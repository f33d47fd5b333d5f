/*
 * Holds per thread one shared descriptor and the path it was opened for; Keep replaces it, PlaceOf
 * lends it when the path matches exactly, and Forget drops it.
 */
#include "platform/ReadFileSlot.h"

#include <fcntl.h>

#include <utility>

namespace zv_platform_detail {

namespace {

struct Slot {
    SharedFd file;
    std::string path;
};

Slot& ThisThreadsSlot() {
    thread_local Slot slot;
    return slot;
}

}  // namespace

void ReadFileSlot::Keep(SharedFd file, const std::string& path) {
    Slot& slot = ThisThreadsSlot();
    slot.file.reset();
    slot.path.clear();
    if (zv_platform_detail::PlaceOf(path.c_str()).dirFd != AT_FDCWD) {
        slot.file = std::move(file);
        slot.path = path;
    }
}

ObjectAt ReadFileSlot::PlaceOf(const char* path, SharedFd* file) {
    ObjectAt at = zv_platform_detail::PlaceOf(path);
    const Slot& slot = ThisThreadsSlot();
    // Checking dirFd again means a descriptor kept while its folder was kept is no longer lent
    // once that folder stops being kept.
    if (slot.file != nullptr && at.dirFd != AT_FDCWD && slot.path == path) {
        *file = slot.file;
        at.fileFd = slot.file->fd;
    }
    return at;
}

void ReadFileSlot::Forget() {
    Slot& slot = ThisThreadsSlot();
    slot.file.reset();
    slot.path.clear();
}

}  // namespace zv_platform_detail
