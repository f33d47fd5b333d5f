// The exact times behind the dates this thread has read.
//
// A catalogue date holds 1/65536 s, a file system time nanoseconds. When a
// date is read from an object, the exact time it came from is remembered
// under the date; setting that same date later (on a copy, say) writes the
// remembered time. Any time within the date's 1/65536 s reads back as the
// same date, so this changes nothing in what a date means: a copy merely keeps
// its source's time to the nanosecond, as other copiers do.
#pragma once

#include <time.h>

#include "platform/types.h"

namespace zv_platform_detail {

class ExactTimes {
  public:
    // Remembers time as the exact time behind the date it converts to.
    static void Remember(const struct timespec& time);

    // The time to write for date: the remembered exact one when this thread
    // has read one for it, otherwise the date's own conversion. False when the
    // date is empty (nothing to write).
    static bool ToTimespec(const UTCDateTime& date, struct timespec* time);
};

}  // namespace zv_platform_detail
