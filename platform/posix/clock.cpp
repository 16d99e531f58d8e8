// Local time from the system clock; localtime_r follows TZ.
#include <climits>
#include <ctime>

#include "platform/clock.h"

bool local_now(local_time& now) {
    const std::time_t seconds = std::time(nullptr);
    std::tm broken{};
    if (seconds == static_cast<std::time_t>(-1) || !::localtime_r(&seconds, &broken)) return false;
    if (broken.tm_year > INT_MAX - 1900) return false;  // the full year would not fit an int
    now = {broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday, broken.tm_wday,
           broken.tm_hour,        broken.tm_min,     broken.tm_sec};
    return true;
}
