// The platform the fuzz targets link in place of the POSIX one: captured console bytes, a clock
// that reads what the target set, no keys (input has ended), waits that return at once.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"

struct fuzz_platform {
    std::string output;  // as it would reach the caller, CR LF included
    local_time clock{};
    bool clock_known = true;  // false: the conversion failed
};

extern fuzz_platform fuzz_host;

// Empties the captured output and sets the clock for the next input; none when it is empty.
void fuzz_reset(const std::optional<local_time>& clock);
