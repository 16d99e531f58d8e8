// What the POSIX raw halves share: whether the caller's line is gone for output, which ends the
// wait for a key too.
#pragma once

// True once a write to fd 1 failed for good: the caller is gone, so waiting for a key is over.
bool output_lost();
