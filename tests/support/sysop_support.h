// What the tests of ploven-sysop share: the built console, a visit of it under a pseudo-terminal
// playing the sysop's UTF-8 terminal, and the question as the console relays it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/e2e_support.h"

inline const std::string SYSOP = PLOVEN_SYSOP_BINARY;

// Starts `ploven-sysop ARGS...` in a UTF-8 locale on an xterm-like terminal taking 24-bit colour
// (plus `env`), of `rows` rows and `columns` columns.
bool start_sysop(pty_session& s, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, unsigned short rows = 24,
                 unsigned short columns = 80);

// The door's question as the console relays it, each host colour code made SGR: the tests' own
// statement of those bytes, not the console's table.
std::string relayed_question();

// The pids of a process's children, from /proc.
std::vector<int> children_of(int pid);
