// Keys from the caller: a test for a waiting key, a blocking read of one key without echo, and
// the discarding of what else the caller typed, so that none of it reaches the host.
#pragma once

// What read_key returns once the caller has hung up (end of input or a dead line).
inline constexpr int KEY_END = -1;

// True when a key is waiting, or when input has ended (the read then returns KEY_END at once).
bool key_ready();
// One byte, 0 to 255, or KEY_END.
int read_key();
// Drops every byte already waiting on the input: the rest of an arrow key or of a UTF-8 letter,
// and keys pressed while the prompt's pass finished.
void discard_waiting_keys();
