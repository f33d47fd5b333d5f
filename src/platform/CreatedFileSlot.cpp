#include "platform/CreatedFileSlot.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/ReadFileSlot.h"

namespace zv_platform_detail {

namespace {

struct Slot {
    SharedFd file;
    std::string path;
    bool handedOver = false;

    bool hasFinder = false;  // the remembered Finder record and its file
    std::string finderPath;
    dev_t device = 0;
    ino_t inode = 0;
    KnownFinder finder;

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
    if (PlaceOf(path).dirFd == AT_FDCWD) {
        slot.Close();  // outside a kept folder the fork's is the only use
    }
    return file;
}

bool CreatedFileSlot::Holds(const char* path) {
    const Slot& slot = ThisThreadsSlot();
    return slot.file != nullptr && !slot.handedOver && slot.path == path;
}

SharedFd CreatedFileSlot::Retained(const char* path) {
    const Slot& slot = ThisThreadsSlot();
    return slot.file != nullptr && slot.path == path ? slot.file : nullptr;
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

bool CreatedFileSlot::RecallFinder(const char* path, const struct stat& st, KnownFinder* record) {
    Slot& slot = ThisThreadsSlot();
    const bool same = slot.hasFinder && slot.finderPath == path && S_ISREG(st.st_mode) &&
                      st.st_dev == slot.device && st.st_ino == slot.inode;
    if (same) {
        *record = slot.finder;
    }
    slot.DropFinder();
    return same;
}

void CreatedFileSlot::Forget() {
    Slot& slot = ThisThreadsSlot();
    slot.Close();
    slot.DropFinder();
    ReadFileSlot::Forget();
}

}  // namespace zv_platform_detail
