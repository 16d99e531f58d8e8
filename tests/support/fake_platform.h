// A fake platform for the unit tests: scripted keys on a fake clock, captured console bytes,
// recorded waits and multitasker calls, a clock that reads what the test set, refusable memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_services.h"

struct fake_key {
    unsigned at_ms;  // on the fake clock, which only the waits move
    int key;
};

struct dos_script {
    std::uint8_t major = 6;
    far_address vector_2f{0xC800, 0x0123};
    bool int2f_unchanged = true;  // the handler leaves AX as it was
    std::uint16_t int2f_ax = 0;   // else what it returns
    std::uint8_t desqview_al = 0xFF;
};

struct fake_platform {
    std::string output;         // as it would reach the caller, CR LF included
    std::deque<fake_key> keys;  // after the last one, input has ended
    unsigned now_ms = 0;
    std::vector<std::string> events;  // "wait 18", "int2f 1680", "key_ready", "read_key", ...
    local_time clock{};
    bool clock_fails = false;    // the clock cannot be read, or its year is beyond an int
    bool refuse_memory = false;  // neither a buffer nor pieces can be had
    // A buffer above this size is refused, as DOS refuses one beyond the program's segment;
    // pieces are then given (from the test's heap) unless refuse_memory.
    std::size_t buffer_limit = SIZE_MAX;
    int buffers_held = 0;  // buffers and piece buffers
    dos_script dos;
};

extern fake_platform fake;

// A fresh fake: no output, no keys, the clock at 0.
void fake_reset();
// The scripted multitasker table, answering from fake.dos and logging each call.
const dos_services& scripted_dos();
// The events of one kind, e.g. all "wait 18".
int count_events(const std::string& event);
