// Local time from the system clock; localtime_r follows TZ.
#include "platform/clock.h"

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}
