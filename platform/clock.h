// The local date and time, after the host's time-zone setting (TZ).
#pragma once

#include <ctime>

std::tm local_now();
