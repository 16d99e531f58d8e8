// Finding the door's processes in /proc by their parents and session, signalling them and their
// groups, and reaping the orphans that come back to the console.
#include "sysop/try_relay_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

constexpr int LONGEST_LINEAGE = 4096;  // parents walked up from one process

struct process_entry {
    pid_t pid = 0, ppid = 0, pgrp = 0, session = 0;
    bool ended = false;  // a zombie: it still names its parent, and its children their parent
};

bool read_entry(long pid, process_entry& p) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char stat[512];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) return false;
    stat[n] = '\0';
    // pid (name) state ppid pgrp session: the name may hold anything, up to its last ')'.
    const char* after = std::strrchr(stat, ')');
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    if (!after || std::sscanf(after + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4)
        return false;
    p = {static_cast<pid_t>(pid), ppid, pgrp, session, state == 'Z' || state == 'X'};
    return true;
}

std::unordered_map<pid_t, process_entry> all_processes() {
    std::unordered_map<pid_t, process_entry> table;
    DIR* proc = ::opendir("/proc");
    if (!proc) return table;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        process_entry p;
        if (pid > 0 && *end == '\0' && read_entry(pid, p)) table[p.pid] = p;
    }
    ::closedir(proc);
    return table;
}

bool was_child_before(const door_lineage& d, pid_t pid) {
    return std::find(d.children_before.begin(), d.children_before.end(), pid) !=
           d.children_before.end();
}

// Up its parents to the door, or to a child of the console's that is the door's: one in the
// door's session, or any that came back to the console from elsewhere than its own session.
bool of_the_door(const door_lineage& d, const std::unordered_map<pid_t, process_entry>& table,
                 pid_t pid) {
    for (int up = 0; up < LONGEST_LINEAGE; ++up) {
        if (pid == d.door) return true;
        const auto it = table.find(pid);
        if (it == table.end()) return false;
        const process_entry& p = it->second;
        if (p.session == d.door) return true;
        if (p.ppid == d.console) return !was_child_before(d, pid) && p.session != d.console_session;
        pid = p.ppid;
    }
    return false;
}

std::vector<process_entry> living_door_processes(const door_lineage& d) {
    const auto table = all_processes();
    std::vector<process_entry> living;
    for (const auto& [pid, p] : table)
        if (!p.ended && of_the_door(d, table, pid)) living.push_back(p);
    return living;
}

void send_once(pid_t target, int sig, std::vector<pid_t>& sent) {
    if (std::find(sent.begin(), sent.end(), target) != sent.end()) return;
    sent.push_back(target);
    ::kill(target, sig);
}

}  // namespace

door_lineage take_back_orphans() {
    door_lineage d;
    d.console = ::getpid();
    d.console_session = ::getsid(0);
    for (const auto& [pid, p] : all_processes())
        if (p.ppid == d.console) d.children_before.push_back(pid);
    d.takes_orphans = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    return d;
}

void give_back_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

void signal_door_processes(const door_lineage& d, int sig, std::vector<pid_t>& sent) {
    ::kill(-d.door, sig);
    for (const process_entry& p : living_door_processes(d)) {
        send_once(p.pid, sig, sent);
        // Never the console's own group, nor one of its session's.
        if (p.pgrp > 1 && p.pgrp != ::getpgrp() && ::getsid(p.pgrp) != d.console_session)
            send_once(-p.pgrp, sig, sent);
    }
}

bool reap_door_processes(const door_lineage& d, bool& door_reaped, int& door_status) {
    int status = 0;
    pid_t p;
    while ((p = ::waitpid(-1, &status, WNOHANG)) > 0)
        if (p == d.door) {
            door_reaped = true;
            door_status = status;
        }
    const bool children_left = p == 0;
    if (!door_reaped) return true;
    if (d.children_before.empty() && d.takes_orphans) return children_left;
    return !living_door_processes(d).empty();
}
