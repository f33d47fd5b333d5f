/*
 * Keeps a per-thread list of attribute creations put off until their first write, each shared with
 * the fork that may write it and guarded by its own mutex. Add appends, Find hands a still-pending
 * entry to a writer, and Settle or the thread's end creates the rest empty through CreateEmpty,
 * whose cleared flag keeps each creation to one.
 */
#include "platform/PendingAttrForks.h"

#include <errno.h>
#include <sys/xattr.h>

#include <vector>

#include "platform/internal.h"

namespace zv_platform_detail {

namespace {

// A thread (or the process) that ends with creations still pending makes
// them then, so that no created fork is lost.
struct PendingList {
    std::vector<std::shared_ptr<PendingAttr>> entries;
    ~PendingList() {
        for (const auto& pending : entries) {
            std::lock_guard<std::mutex> lock(pending->mutex);
            (void)PendingAttrForks::CreateEmpty(*pending);
        }
    }
};

std::vector<std::shared_ptr<PendingAttr>>& ThisThreadsList() {
    thread_local PendingList list;
    return list.entries;
}

}  // namespace

void PendingAttrForks::Add(const std::string& path, const std::string& attr) {
    auto pending = std::make_shared<PendingAttr>();
    pending->path = path;
    pending->attr = attr;
    ThisThreadsList().push_back(std::move(pending));
}

std::shared_ptr<PendingAttr> PendingAttrForks::Find(const std::string& path,
                                                    const std::string& attr) {
    for (const auto& pending : ThisThreadsList()) {
        std::lock_guard<std::mutex> lock(pending->mutex);
        if (pending->pending && pending->path == path && pending->attr == attr) {
            return pending;
        }
    }
    return nullptr;
}

OSErr PendingAttrForks::CreateEmpty(PendingAttr& pending) {
    if (!pending.pending) {
        return kNoErr;
    }
    // XATTR_CREATE refuses an attribute that already exists; EEXIST means someone else created it
    // first, so the entry still counts as created.
    if (SetAttrAt(PlaceOf(pending.path.c_str()), pending.attr.c_str(), "", 0, XATTR_CREATE) != 0 &&
        errno != EEXIST) {
        return errno == ENOTSUP ? kErrParam : StatusFromErrno(errno);
    }
    pending.pending = false;
    return kNoErr;
}

OSErr PendingAttrForks::Settle() {
    auto& list = ThisThreadsList();
    if (list.empty()) {
        return kNoErr;
    }
    OSErr first = kNoErr;
    for (const auto& pending : list) {
        std::lock_guard<std::mutex> lock(pending->mutex);
        const OSErr err = CreateEmpty(*pending);
        if (first == kNoErr) {
            first = err;
        }
    }
    // Cleared even after failures: each creation is tried once per Settle, and a failed one is
    // dropped with only the first status returned.
    list.clear();
    return first;
}

}  // namespace zv_platform_detail
