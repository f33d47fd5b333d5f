// Attribute forks that have been created but not yet written.
//
// Creating an attribute fork empty and writing it a moment later makes a
// file system store the attribute twice (on ext4 a new attribute block each
// time). So the creation is put off: FSCreateFork checks that the fork does
// not exist yet and records it here; the fork's first write creates it with
// its value. A fork that is never written is created empty as soon as this
// thread makes a call that could see it missing or that ends the work on the
// object (listing, deleting or creating forks, setting information,
// creating, renaming or moving objects), when it is closed unwritten, or
// when the thread ends.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/types.h"

namespace zv_platform_detail {

// One put-off creation; shared with the open fork that will write it.
struct PendingAttr {
    std::mutex mutex;
    std::string path;
    std::string attr;
    bool pending = true;  // false once the attribute exists
};

class PendingAttrForks {
  public:
    // Records that attr of path is to be created.
    static void Add(const std::string& path, const std::string& attr);

    // The recorded creation of attr of path still pending on this thread, or
    // null.
    static std::shared_ptr<PendingAttr> Find(const std::string& path, const std::string& attr);

    // Creates every attribute still pending on this thread, empty; the first
    // failure (a fork another program made meanwhile counts as created).
    static OSErr Settle();

    // Creates one pending attribute empty; the caller holds its mutex.
    static OSErr CreateEmpty(PendingAttr& pending);
};

}  // namespace zv_platform_detail
