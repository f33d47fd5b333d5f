// The prologue of the platform calls that change objects or see their forks.
#include "platform/EntryPoint.h"

#include "platform/PendingAttrForks.h"

namespace zv_platform_detail {

OSErr LetGoOnEntry(Entry entry, CreatedFileSlot::Contents* kept) {
    if (entry == Entry::kSettles) {
        return PendingAttrForks::Settle();
    }
    if (kept != nullptr) {
        *kept = CreatedFileSlot::Release();
    } else {
        CreatedFileSlot::Forget();
    }
    const OSErr settled = PendingAttrForks::Settle();
    return entry == Entry::kRemoves ? kNoErr : settled;
}

}  // namespace zv_platform_detail
