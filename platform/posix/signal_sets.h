// The signals the door and the console take alike, stated once for both: those that end a
// program and come from outside, the faults, and job control's stops.
#pragma once

#include <signal.h>

// Every signal whose default action ends a program but the faults, SIGPIPE (ignored: a broken
// line is a hang-up) and the real-time signals (SIGRTMIN to SIGRTMAX, known at run time only).
inline constexpr int OUTSIDE_ENDINGS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,   SIGALRM,
                                          SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,   SIGXCPU,
                                          SIGXFSZ, SIGIO,   SIGPWR,    SIGSTKFLT, SIGABRT};
// The faults, which a program's own code raises (or which are sent as if it had).
inline constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
inline constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
