#include "platform/ExactTimes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dates.h"

namespace zv_platform_detail {

namespace {

// Two small open-addressed tables per thread: remembering costs no
// allocation. When the newer one is half full, the older one is emptied and
// takes its place, so a date stays known for at least kMaxRemembered more
// dates read (a folder's dates are set only after everything in it is
// copied). A date no longer known is written as its own conversion, still
// the same date.
constexpr std::size_t kSlots = 1 << 15;
constexpr std::size_t kMaxRemembered = kSlots / 2;

struct Entry {
    std::uint64_t key = 0;  // 0: free (an empty date is never remembered)
    long nanoseconds = 0;
};

struct Generation {
    std::vector<Entry> entries;
    std::size_t used = 0;
};

struct Tables {
    Generation generations[2];
    int newer = 0;
};

std::uint64_t Key(const UTCDateTime& date) {
    return (static_cast<std::uint64_t>(date.highSeconds) << 48) |
           (static_cast<std::uint64_t>(date.lowSeconds) << 16) | date.fraction;
}

std::size_t Home(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 49) & (kSlots - 1);
}

Tables& ThisThreadsTables() {
    thread_local Tables tables;
    return tables;
}

// The entry for key, or the free one where it would go; null when the
// generation has no table yet.
Entry* Find(Generation& generation, std::uint64_t key) {
    if (generation.entries.empty()) {
        return nullptr;
    }
    std::size_t i = Home(key);
    while (generation.entries[i].key != 0 && generation.entries[i].key != key) {
        i = (i + 1) & (kSlots - 1);
    }
    return &generation.entries[i];
}

}  // namespace

void ExactTimes::Remember(const struct timespec& time) {
    const std::uint64_t key = Key(UTCDateTimeFromTimespec(time));
    if (key == 0) {
        return;  // out of the date's range: nothing to keep
    }
    Tables& tables = ThisThreadsTables();
    if (tables.generations[tables.newer].used >= kMaxRemembered) {
        tables.newer = 1 - tables.newer;
        Generation& emptied = tables.generations[tables.newer];
        std::fill(emptied.entries.begin(), emptied.entries.end(), Entry{});
        emptied.used = 0;
    }
    Generation& generation = tables.generations[tables.newer];
    if (generation.entries.empty()) {
        generation.entries.resize(kSlots);
    }
    Entry* entry = Find(generation, key);
    if (entry->key == 0) {
        entry->key = key;
        ++generation.used;
    }
    entry->nanoseconds = time.tv_nsec;
}

bool ExactTimes::ToTimespec(const UTCDateTime& date, struct timespec* time) {
    if (!TimespecFromUTCDateTime(date, time)) {
        return false;
    }
    Tables& tables = ThisThreadsTables();
    const std::uint64_t key = Key(date);
    for (Generation* generation :
         {&tables.generations[tables.newer], &tables.generations[1 - tables.newer]}) {
        const Entry* entry = Find(*generation, key);
        if (entry != nullptr && entry->key == key) {
            time->tv_nsec = entry->nanoseconds;
            break;
        }
    }
    return true;
}

}  // namespace zv_platform_detail
