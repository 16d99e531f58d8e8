// The local date and time, after the host's time-zone setting (TZ).
#pragma once

#include <ctime>

// False when the clock cannot be read or its reading has no local date (a year beyond an int).
bool local_now(std::tm& now);
