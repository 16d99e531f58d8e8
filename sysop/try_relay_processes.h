// The processes a door leaves: the console takes back every orphan of the door's (it is the
// door's child subreaper), so each of them, however often it forks and ends, is the console's
// descendant, and is found, signalled and reaped here until none is left.
#pragma once

#include <sys/types.h>

#include <vector>

// What tells the door's processes from the console's others: its children from before the door
// started (the jobs of a shell it was run in place of) and their orphans, which live in the
// console's session, are not the door's.
struct door_lineage {
    pid_t door = -1;
    pid_t console = -1, console_session = -1;
    std::vector<pid_t> children_before;
    // False where the system would not make the console a subreaper (a user-mode emulator, an
    // old kernel): the door's orphans then go elsewhere, and are found in /proc by their session.
    bool takes_orphans = false;
};

// Made just before the door is started: the orphans of every process it starts come back to the
// console from then on. `door` is set once the door has started.
door_lineage take_back_orphans();
// Orphans go to their usual reaper again.
void give_back_orphans();

// `sig` to the door's process group (always, whatever /proc shows) and once each (`sent` keeps
// which) to every living process of the door's and to its process group: a process that forks
// and ends over and over is caught by its group at once, or by a later call.
void signal_door_processes(const door_lineage& d, int sig, std::vector<pid_t>& sent);

// Reaps every ended child of the console, the door's status kept in `door_status` when it is
// among them (`door_reaped` then true). True when some process of the door's may still live:
// with no children from before and the orphans taken back, exactly when the console has a child
// left; otherwise when /proc shows one.
bool reap_door_processes(const door_lineage& d, bool& door_reaped, int& door_status);
