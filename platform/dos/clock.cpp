// The local time from DOS: the date from function 2Ah, the time from 2Ch. The date is read
// again after the time, so that a visit at midnight never shows the new time with the old day.
#include "platform/clock.h"

#include "platform/dos/dos_calls.h"

namespace {

struct dos_date {
    std::uint16_t year;
    std::uint8_t month, day, weekday;
};

dos_date read_date() {
    dos_regs r;
    r.ax = 0x2A00;
    int21(r);
    return {r.cx, static_cast<std::uint8_t>(r.dx >> 8), static_cast<std::uint8_t>(r.dx & 0xFF),
            static_cast<std::uint8_t>(r.ax & 0xFF)};
}

bool same_day(const dos_date& a, const dos_date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

bool local_now(local_time& now) {
    dos_date date = read_date();
    dos_regs r;
    for (;;) {
        r = dos_regs{};
        r.ax = 0x2C00;
        int21(r);
        const dos_date after = read_date();
        if (same_day(date, after)) break;
        date = after;
    }
    now.year = date.year;
    now.month = date.month;
    now.day = date.day;
    now.weekday = date.weekday;
    now.hour = r.cx >> 8;
    now.minute = r.cx & 0xFF;
    now.second = r.dx >> 8;
    return true;
}
