// Folder enumeration. A flat iterator reads names from the folder as they are
// fetched; a deleting iterator reads every name when it opens, so removing
// entries it already returned cannot make readdir skip others.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/OpenNoSymlinks.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/names.h"

using namespace zv_platform_detail;

// An open iterator serves names from only one source. A flat iterator reads them from dir. A
// deleting iterator closes dir at open and reads from names, with position as the index of the
// next one. A null dir therefore means names is the source.
struct FSIteratorRec {
    std::string path;
    DIR* dir = nullptr;              // flat: open until the end is reached
    std::vector<std::string> names;  // deleting: every name, read at open
    std::size_t position = 0;
    bool ended = false;

    ~FSIteratorRec() {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
};

namespace {

bool IsDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The next name of the folder: 0 with a name, kErrNoMoreItems at the end, or a
// status.
OSErr NextName(FSIteratorRec* it, std::string* name) {
    // This branch also serves a flat iterator that has reached its end. Its names stays empty and
    // position was set to its size, so every later call returns kErrNoMoreItems.
    if (it->dir == nullptr) {
        if (it->position >= it->names.size()) {
            return kErrNoMoreItems;
        }
        *name = it->names[it->position++];
        return kNoErr;
    }
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first; only a
        // nonzero errno afterwards marks a failure.
        errno = 0;
        struct dirent* entry = readdir(it->dir);
        if (entry == nullptr) {
            if (errno != 0) {
                return StatusFromErrno(errno);
            }
            // Closing at the end releases the descriptor before FSCloseIterator is called. Setting
            // position to names.size() sends later calls, and the end test in
            // FSGetCatalogInfoBulk, down the names branch.
            closedir(it->dir);
            it->dir = nullptr;
            it->position = it->names.size();
            return kErrNoMoreItems;
        }
        if (!IsDotName(entry->d_name)) {
            *name = entry->d_name;
            return kNoErr;
        }
    }
}

OSErr ReadAllNames(DIR* dir, std::vector<std::string>* names) {
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            // On a read error the names gathered so far stay in the vector, but FSOpenIterator
            // then deletes the iterator.
            return errno == 0 ? kNoErr : StatusFromErrno(errno);
        }
        if (!IsDotName(entry->d_name)) {
            names->emplace_back(entry->d_name);
        }
    }
}

}  // namespace

OSErr FSOpenIterator(const FSRef* container, std::uint32_t iteratorFlags, FSIterator* iterator) {
    ZV_FAULT_POINT(FSOpenIterator);
    if (iterator == nullptr) {
        return kErrParam;
    }
    struct stat st;
    OSErr err = StatRef(container, &st);
    if (err != kNoErr) {
        return err;
    }
    if (!S_ISDIR(st.st_mode)) {
        return kErrNotAFolder;
    }
    // The nothrow form turns an allocation failure into kErrNoMemory instead of an exception.
    auto* it = new (std::nothrow) FSIteratorRec;
    if (it == nullptr) {
        return kErrNoMemory;
    }
    it->path = container->path;
    // The folder is never reached through a link, on the way or at the end.
    const ObjectAt at = PlaceOf(container->path);
    int fd = OpenNoSymlinks(at.dirFd, at.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // When fdopendir succeeds, the DIR owns fd and closedir closes it. When it fails, fd is still
    // ours, so it is closed below.
    it->dir = fd < 0 ? nullptr : fdopendir(fd);
    if (it->dir == nullptr) {
        err = StatusFromErrno(errno);
        if (fd >= 0) {
            close(fd);
        }
        delete it;
        return err;
    }
    // Reading every name now and closing the folder means later removals cannot shift what readdir
    // would return.
    if (iteratorFlags & kFSIterateDelete) {
        err = ReadAllNames(it->dir, &it->names);
        closedir(it->dir);
        it->dir = nullptr;
        if (err != kNoErr) {
            delete it;
            return err;
        }
    }
    *iterator = it;
    return kNoErr;
}

OSErr FSCloseIterator(FSIterator iterator) {
    // The iterator is deleted even when a fault is injected, so that status never leaks it. A null
    // iterator gives the fault if there is one, else kErrParam.
    OSErr fault = FaultInjection::Check(PlatformOp::FSCloseIterator);
    if (iterator == nullptr) {
        return fault != kNoErr ? fault : kErrParam;
    }
    delete iterator;
    return fault;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, std::uint32_t maximumObjects,
                           std::uint32_t* actualObjects, bool* containerChanged,
                           FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos, FSRef* refs,
                           FSSpec* specs, HFSUniStr255* names) {
    ZV_FAULT_POINT(FSGetCatalogInfoBulk);
    if (iterator == nullptr || actualObjects == nullptr ||
        (whichInfo != 0 && catalogInfos == nullptr)) {
        return kErrParam;
    }
    *actualObjects = 0;
    if (containerChanged != nullptr) {
        *containerChanged = false;
    }
    OSErr err = kNoErr;
    std::uint32_t count = 0;
    const uid_t euid = geteuid();
    FolderMount mount;
    // The loop stops at maximumObjects or at the first error. Entries skipped because they
    // vanished are not counted.
    while (count < maximumObjects) {
        std::string name;
        err = NextName(iterator, &name);
        if (err != kNoErr) {
            break;
        }
        std::string path;
        err = JoinChild(iterator->path.c_str(), name, &path);
        if (err != kNoErr) {
            // The ref of the failing entry is emptied because its path cannot be held.
            if (refs != nullptr && count < maximumObjects) {
                refs[count].path[0] = '\0';  // too long to name
            }
            break;
        }
        // A flat iterator's open folder names the child without a walk of
        // the whole path.
        const ObjectPlace place =
            iterator->dir != nullptr
                ? ObjectPlace{path.c_str(), dirfd(iterator->dir), name.c_str(), euid, &mount}
                : ObjectPlace{path.c_str(), AT_FDCWD, path.c_str(), euid, nullptr};
        ObjectStat object;
        // The birth time is asked for only when the creation date is wanted.
        if (StatObjectAt(place.dirFd, place.name, (whichInfo & kCatInfoCreateDate) != 0, &object) !=
            0) {
            // An entry listed but removed before its statx is skipped. The next name takes its
            // slot in the output arrays.
            if (errno == ENOENT) {
                continue;  // gone since it was listed
            }
            err = StatusFromErrno(errno);
            break;
        }
        if (names != nullptr) {
            err = HFSUniStr255FromUtf8(name.c_str(), &names[count]);
            if (err != kNoErr) {
                // Any conversion failure is reported as kErrBadName. refs[count] names the entry,
                // but count is not advanced, so actualObjects excludes it.
                err = kErrBadName;
                if (refs != nullptr) {
                    SetRefPath(&refs[count], path);  // tells which entry it was
                }
                break;
            }
        }
        if (whichInfo != 0) {
            err = ReadCatalogInfo(place, object, whichInfo, &catalogInfos[count]);
            if (err != kNoErr) {
                break;
            }
        }
        if (refs != nullptr) {
            SetRefPath(&refs[count], path);
        }
        if (specs != nullptr) {
            FillSpec(path, object.st, &specs[count]);
        }
        ++count;
    }
    // Only a deleting iterator knows its end ahead of time. For example, with 3 names left and
    // maximumObjects 3, it returns 3 objects with kErrNoMoreItems. A flat iterator returns kNoErr
    // here, and its next call returns 0 objects with kErrNoMoreItems.
    if (err == kNoErr && count == maximumObjects && iterator->dir == nullptr &&
        iterator->position >= iterator->names.size()) {
        err = kErrNoMoreItems;  // nothing left: say so with this batch
    }
    *actualObjects = count;
    return err;
}
