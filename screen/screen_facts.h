// The facts of the caller's screen that both the door and the sysop's console go by. Pure: no
// platform calls, so the console links it without the door's console.
#pragma once

#include <cstddef>

// How much of `size` bytes of art is sent: all of it, or the art before a trailing SAUCE
// record.
std::size_t art_length(const unsigned char* art, std::size_t size);
