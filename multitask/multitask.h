// Finding a DOS multitasker at start and giving the time slice back to it at every idle point.
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

inline constexpr std::uint16_t MT_DESQVIEW = 1;
inline constexpr std::uint16_t MT_WINDOWS = 2;
inline constexpr std::uint16_t MT_OS2 = 4;

// What every idle point needs: the services to call and the multitaskers found at start.
struct multitasker {
    const dos_services* dos = nullptr;
    std::uint16_t flags = 0;
};

// Sets `found.dos`, and the bits of the multitaskers that answer their installation checks.
void detect_multitaskers(const dos_services& dos, multitasker& found);
// Releases the rest of the time slice in the way the flags call for; nothing for flags 0.
void give_up_time(const multitasker& mt);
