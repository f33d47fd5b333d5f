#include "platform/ExactTimes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dates.h"

namespace zv_platform_detail {

namespace {

// A small open-addressed table per thread: remembering costs no allocation.
// When it is half full it starts afresh; a date dropped from it is written as
// its own conversion, still the same date.
constexpr std::size_t kSlots = 1 << 14;
constexpr std::size_t kMaxRemembered = kSlots / 2;

struct Entry {
    std::uint64_t key = 0;  // 0: free (an empty date is never remembered)
    long nanoseconds = 0;
};

struct Table {
    std::vector<Entry> entries;
    std::size_t used = 0;
};

std::uint64_t Key(const UTCDateTime& date) {
    return (static_cast<std::uint64_t>(date.highSeconds) << 48) |
           (static_cast<std::uint64_t>(date.lowSeconds) << 16) | date.fraction;
}

std::size_t Home(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 50) & (kSlots - 1);
}

Table& ThisThreadsTable() {
    thread_local Table table;
    if (table.entries.empty()) {
        table.entries.resize(kSlots);
    }
    return table;
}

// The entry for key, or the free one where it would go.
Entry& Slot(Table& table, std::uint64_t key) {
    std::size_t i = Home(key);
    while (table.entries[i].key != 0 && table.entries[i].key != key) {
        i = (i + 1) & (kSlots - 1);
    }
    return table.entries[i];
}

}  // namespace

void ExactTimes::Remember(const struct timespec& time) {
    const std::uint64_t key = Key(UTCDateTimeFromTimespec(time));
    if (key == 0) {
        return;  // out of the date's range: nothing to keep
    }
    Table& table = ThisThreadsTable();
    if (table.used >= kMaxRemembered) {
        std::fill(table.entries.begin(), table.entries.end(), Entry{});
        table.used = 0;
    }
    Entry& entry = Slot(table, key);
    if (entry.key == 0) {
        entry.key = key;
        ++table.used;
    }
    entry.nanoseconds = time.tv_nsec;
}

bool ExactTimes::ToTimespec(const UTCDateTime& date, struct timespec* time) {
    if (!TimespecFromUTCDateTime(date, time)) {
        return false;
    }
    Table& table = ThisThreadsTable();
    const Entry& entry = Slot(table, Key(date));
    if (entry.key != 0) {
        time->tv_nsec = entry.nanoseconds;
    }
    return true;
}

}  // namespace zv_platform_detail
