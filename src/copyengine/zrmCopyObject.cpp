#include "copyengine/zrmCopyObject.h"

#include "copyengine/ObjectCopy.h"
#include "platform/names.h"

bool zrmCopyObject(const FSRef* source, const FSRef* destDir, const char* newName,
                   FSRef* newObject) {
    // The platform's own conversion (the one zrmPath2HFS255 makes), so that
    // the copy engine needs nothing of the file library built on it.
    HFSUniStr255 name{};
    if (newName != nullptr && HFSUniStr255FromUtf8(newName, &name) != kNoErr) {
        return false;
    }
    const OSErr status = FSCopyObject(source, destDir, 0, kCatInfoNone, kDupActionReplace,
                                      newName != nullptr ? &name : nullptr, false, false, nullptr,
                                      nullptr, newObject, nullptr);
    return status == kNoErr;
}
