// The platform the fuzz targets link in place of the POSIX one: captured console bytes, a clock
// that reads what the target set, no keys (input has ended), waits that return at once.
#pragma once

#include <ctime>
#include <string>

struct fuzz_platform {
    std::string output;  // as it would reach the caller, CR LF included
    std::tm clock{};
};

extern fuzz_platform fuzz_host;

// Empties the captured output and sets the clock for the next input.
void fuzz_reset(const std::tm& clock);
