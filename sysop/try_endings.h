// The console's signals: from take_signals() on, every signal that would end or stop it is
// blocked and only noted in the waits, so the console's own loops act on them; a fault gives the
// sysop's terminal back before it takes its course.
#pragma once

#include <cstddef>
#include <string_view>

struct epoll_event;
struct pollfd;
struct termios;

// Blocks and notes the signals. Call it first thing; true when this call took them (a second
// call changes nothing).
bool take_signals();
// The signals as the console found them: a pending ending one then acts by its default at once.
void give_signals_back();

// The ending signal that came, or 0; one still pending counts.
int ending_signal();
// The same without asking the kernel: the ending signal the waits have noted. One that came since
// the last wait is noted by the next, so a loop that waits in every turn is told one turn late
// at most.
int ending_noted();
// Ends this program by `sig`, as it would have ended at once without take_signals().
[[noreturn]] void end_by(int sig);

// The one wait: ppoll on `fds` with the taken signals noted as they come; `ms` < 0 waits for a
// descriptor or a signal only. As ppoll returns; when only signals came, -1 with errno EINTR.
int wait_with_signals(pollfd* fds, unsigned long count, long ms);
// The same wait on an epoll set made by wait_set(), whose descriptors stay registered from wait
// to wait: at most `count` ready ones into `events` (room for one more than the caller's
// descriptors, for the signals'), as epoll_pwait returns. The signals' entry carries
// SIGNALS_READY, which no caller's data may be. -1 from wait_set() when no set can be made.
inline constexpr unsigned long long SIGNALS_READY = ~0ull;
int wait_set();
int wait_with_signals(int epoll, epoll_event* events, int count, long ms);

// What came since it was last asked, each cleared by asking: a stop (its signal, or 0), a
// continue, a new size of the terminal, a change of a child's state.
int noted_stop();
bool noted_continue();
bool noted_resize();
bool noted_child();

// Stops this program by `sig` as its default action would, here and now; returns on continue.
// A process group that nobody could continue has its stops dropped by the kernel: then it
// simply returns.
void stop_now(int sig);

// The signals a child gets back before it runs another program: as the console found them.
void signals_for_child();

// What a fault's handler does before the fault takes its course: `leave` written to `out`, the
// terminal on standard input given `modes` (when not null), the process group `door` hung up.
void arm_fault_rescue(int out, std::string_view leave, const termios* modes, int door);
void disarm_fault_rescue();
