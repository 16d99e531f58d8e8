// The console's own exit status when it cannot do what it was asked: bad input for either
// command, or a check that cannot read, show or write what it was given.
#pragma once

inline constexpr int STATUS_CANNOT_RUN = 2;
