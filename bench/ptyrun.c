/* Runs one program under a fresh pseudo-terminal, as a host runs a door, and follows a script of
 * awaited output and replies; prints the nanoseconds from the program's exec to each awaited text
 * and its exit status. Times are taken in the child right before execve, so the fork and this
 * helper's own start are not in them. The figures of a millisecond or less are timed here rather
 * than from Python: bench/README.md gives the numbers. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char USAGE[] =
    "usage: ptyrun [-C DIR] [-t SECONDS] STEP... -- PROGRAM [ARG...]\n"
    "  -C DIR      working directory of the program\n"
    "  -t SECONDS  bound on the whole run (default 60); past it the program is killed\n"
    "  STEP: e=TEXT wait for TEXT, s=TEXT send TEXT, k kill the program\n"
    "        TEXT takes \\xHH, \\r, \\n, \\e and \\\\ escapes\n"
    "prints: times_ns=T1,T2,... status=N\n";

enum { CHUNK = 65536, MAX_TEXT = 4096, MAX_STEPS = 64 };

struct step {
    char kind; /* 'e', 's', 'k' */
    char text[MAX_TEXT];
    size_t length;
};

static struct step steps[MAX_STEPS];
static int step_count;
static long long deadline_ns;
static pid_t child;
static int master = -1;

/* What is read but not yet matched: the tail of the last text's search plus new bytes. */
static char pending[CHUNK + MAX_TEXT];
static size_t pending_length;
static long long pending_time;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void die(const char *why) {
    fprintf(stderr, "ptyrun: %s\n", why);
    if (child > 0) kill(child, SIGKILL);
    exit(3);
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static size_t unescape(const char *from, char *into) {
    size_t n = 0;
    while (*from && n < MAX_TEXT) {
        if (*from != '\\') {
            into[n++] = *from++;
            continue;
        }
        ++from;
        if (*from == 'x' && hex_digit(from[1]) >= 0 && hex_digit(from[2]) >= 0) {
            into[n++] = (char)(hex_digit(from[1]) * 16 + hex_digit(from[2]));
            from += 3;
        } else if (*from == 'r' || *from == 'n' || *from == 'e' || *from == '\\') {
            into[n++] = *from == 'r' ? '\r' : *from == 'n' ? '\n' : *from == 'e' ? 27 : '\\';
            ++from;
        } else {
            die("bad escape in a step");
        }
    }
    if (*from) die("a step's text is too long");
    return n;
}

static int ended, end_status;

static void note_end(void) {
    if (!ended && waitpid(child, &end_status, WNOHANG) == child) ended = 1;
}

/* Reads what the pty has within the run's bound; 0 once the program has ended and everything it
 * wrote is read. This side keeps a slave descriptor open, so that the line never hangs up and
 * the program's last bytes cannot be dropped with the hang-up. */
static ssize_t read_some(char *into, size_t room) {
    for (;;) {
        long long left_ms = (deadline_ns - now_ns()) / 1000000;
        if (left_ms <= 0) die("timed out");
        const int was_ended = ended;
        struct pollfd p = {master, POLLIN, 0};
        int ready = poll(&p, 1, was_ended ? 1 : left_ms < 10 ? (int)left_ms : 10);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) die("poll failed");
        if (ready == 0) {
            if (was_ended) return 0; /* ended, and nothing left: poll pushes pending bytes first */
            note_end();
            continue;
        }
        ssize_t got = read(master, into, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) die("read failed");
        return got;
    }
}

static long long await_text(const struct step *s) {
    for (;;) {
        char *at = memmem(pending, pending_length, s->text, s->length);
        if (at) {
            size_t after = (size_t)(at - pending) + s->length;
            memmove(pending, pending + after, pending_length - after);
            pending_length -= after;
            return pending_time;
        }
        /* Only a text's length less one can still be the start of a match. */
        size_t keep = s->length - 1 < pending_length ? s->length - 1 : pending_length;
        memmove(pending, pending + pending_length - keep, keep);
        pending_length = keep;
        ssize_t got = read_some(pending + pending_length, CHUNK);
        if (got == 0) die("the program's output ended before an awaited text");
        pending_length += (size_t)got;
        pending_time = now_ns();
    }
}

static void send_text(const struct step *s) {
    size_t done = 0;
    while (done < s->length) {
        ssize_t put = write(master, s->text + done, s->length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return; /* the program is gone: what it would have read does not matter */
        done += (size_t)put;
    }
}

static int open_pty(void) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) die("no pty");
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) die("cannot open the pty's slave");
    struct winsize size = {24, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    return slave;
}

int main(int argc, char **argv) {
    int opt;
    const char *dir = NULL;
    double seconds = 60;
    while ((opt = getopt(argc, argv, "+C:t:")) != -1) {
        if (opt == 'C') dir = optarg;
        else if (opt == 't') seconds = atof(optarg);
        else return fputs(USAGE, stderr), 2;
    }
    /* With no steps, getopt has taken the "--" itself. */
    int i = optind > 1 && strcmp(argv[optind - 1], "--") == 0 ? optind - 1 : optind;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (step_count == MAX_STEPS) die("too many steps");
        struct step *s = &steps[step_count++];
        s->kind = argv[i][0];
        if ((s->kind == 'e' || s->kind == 's') && argv[i][1] == '=')
            s->length = unescape(argv[i] + 2, s->text);
        else if (s->kind != 'k' || argv[i][1] != '\0')
            return fputs(USAGE, stderr), 2;
        if (s->kind == 'e' && s->length == 0) die("an empty awaited text");
    }
    if (i + 1 >= argc) return fputs(USAGE, stderr), 2;
    char **program = argv + i + 1;

    int slave = open_pty();
    long long *exec_time =
        mmap(NULL, sizeof *exec_time, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (exec_time == MAP_FAILED) die("mmap failed");
    deadline_ns = now_ns() + (long long)(seconds * 1e9);
    child = fork();
    if (child < 0) die("fork failed");
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0); /* the line is the program's controlling terminal */
        for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        if (slave > 2) close(slave);
        if (dir && chdir(dir) != 0) _exit(126);
        *exec_time = now_ns();
        execvp(program[0], program);
        _exit(127);
    }

    long long times[MAX_STEPS];
    int awaited = 0;
    for (int n = 0; n < step_count; ++n) {
        const struct step *s = &steps[n];
        if (s->kind == 'e') times[awaited++] = await_text(s) - *exec_time;
        else if (s->kind == 's') send_text(s);
        else kill(child, SIGKILL);
    }
    /* The rest of the output is read, so that the program never waits on a full line. */
    char rest[CHUNK];
    while (read_some(rest, sizeof rest) > 0) {
    }
    close(slave);
    const int status = end_status;
    child = 0;
    printf("times_ns=");
    for (int n = 0; n < awaited; ++n) printf(n ? ",%lld" : "%lld", times[n]);
    printf(" status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
