/*
 * Keeps, per thread, the descriptor of the file this thread created last and the Finder record it
 * was made with. Keep stores a new descriptor after dropping ReadFileSlot's and any older one.
 * Take hands it out once for the same path. Release moves everything out and leaves the slot
 * empty.
 */
#include "platform/CreatedFileSlot.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "platform/ReadFileSlot.h"

namespace zv_platform_detail {

namespace {

// Adds resets to Contents, so the descriptor and the Finder record can be dropped separately.
struct Slot : CreatedFileSlot::Contents {
    void Close() {
        file.reset();
        path.clear();
        handedOver = false;
    }
    void DropFinder() {
        hasFinder = false;
        finderPath.clear();
    }
};

Slot& ThisThreadsSlot() {
    // thread_local gives each thread its own slot, so no locking is needed.
    thread_local Slot slot;
    return slot;
}

}  // namespace

void CreatedFileSlot::Keep(int fd, const std::string& path) {
    ReadFileSlot::Forget();
    Slot& slot = ThisThreadsSlot();
    slot.Close();
    slot.file = std::make_shared<OwnedFd>(fd);
    slot.path = path;
}

SharedFd CreatedFileSlot::Take(const char* path) {
    Slot& slot = ThisThreadsSlot();
    if (slot.file == nullptr || slot.handedOver || slot.path != path) {
        return nullptr;
    }
    SharedFd file = slot.file;
    slot.handedOver = true;
    // Where path has no kept folder (dirFd is AT_FDCWD), the slot lets go at once. In a kept
    // folder it keeps the descriptor, so Retained still finds it for the last step.
    if (PlaceOf(path).dirFd == AT_FDCWD) {
        slot.Close();  // outside a kept folder the fork's is the only use
    }
    return file;
}

bool CreatedFileSlot::Holds(const char* path) {
    const Slot& slot = ThisThreadsSlot();
    return slot.file != nullptr && !slot.handedOver && slot.path == path;
}

void CreatedFileSlot::RememberFinder(const std::string& path, const struct stat& st,
                                     const KnownFinder& record) {
    Slot& slot = ThisThreadsSlot();
    slot.hasFinder = true;
    slot.finderPath = path;
    slot.device = st.st_dev;
    slot.inode = st.st_ino;
    slot.finder = record;
}

bool CreatedFileSlot::Contents::RecallFinder(const char* objectPath, const struct stat& st,
                                             KnownFinder* record) const {
    // Device and inode must match too, so a different file now at the same name is not taken for
    // the one created.
    const bool same = hasFinder && finderPath == objectPath && S_ISREG(st.st_mode) &&
                      st.st_dev == device && st.st_ino == inode;
    if (same) {
        *record = finder;
    }
    return same;
}

SharedFd CreatedFileSlot::Contents::Retained(const char* objectPath) const {
    return file != nullptr && path == objectPath ? file : nullptr;
}

CreatedFileSlot::Contents CreatedFileSlot::Release() {
    Slot& slot = ThisThreadsSlot();
    // The moved-from members are left unspecified, so Close and DropFinder then reset every field.
    Contents held = std::move(static_cast<Contents&>(slot));
    slot.Close();
    slot.DropFinder();
    ReadFileSlot::Forget();
    return held;
}

void CreatedFileSlot::Forget() {
    Release();
}

}  // namespace zv_platform_detail
