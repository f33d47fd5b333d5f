#include "platform/ExactTimes.h"

#include <cstdint>
#include <unordered_map>

#include "platform/dates.h"

namespace zv_platform_detail {

namespace {

// Bounded so that a long-running thread does not keep every date it has read;
// a date dropped from it is written as its own conversion, still the same date.
constexpr std::size_t kMaxRemembered = 1 << 16;

std::uint64_t Key(const UTCDateTime& date) {
    return (static_cast<std::uint64_t>(date.highSeconds) << 48) |
           (static_cast<std::uint64_t>(date.lowSeconds) << 16) | date.fraction;
}

std::unordered_map<std::uint64_t, long>& Remembered() {
    thread_local std::unordered_map<std::uint64_t, long> remembered;
    return remembered;
}

}  // namespace

void ExactTimes::Remember(const struct timespec& time) {
    const UTCDateTime date = UTCDateTimeFromTimespec(time);
    if (date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0) {
        return;  // out of the date's range: nothing to keep
    }
    auto& remembered = Remembered();
    if (remembered.size() >= kMaxRemembered) {
        remembered.clear();
    }
    remembered[Key(date)] = time.tv_nsec;
}

bool ExactTimes::ToTimespec(const UTCDateTime& date, struct timespec* time) {
    if (!TimespecFromUTCDateTime(date, time)) {
        return false;
    }
    const auto& remembered = Remembered();
    const auto found = remembered.find(Key(date));
    if (found != remembered.end()) {
        time->tv_nsec = found->second;
    }
    return true;
}

}  // namespace zv_platform_detail
