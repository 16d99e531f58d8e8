// Local time from the system clock; localtime_r follows TZ.
#include "platform/clock.h"

bool local_now(std::tm& now) {
    const std::time_t seconds = std::time(nullptr);
    return seconds != static_cast<std::time_t>(-1) && ::localtime_r(&seconds, &now) != nullptr;
}
