// Runs a command and reports what wait4 gives of it, as the last line on standard error:
// "usage: USER SYSTEM MAXRSS" (seconds, seconds, KiB). Forked from this small program, the
// command's peak resident size is its own: the kernel carries a process's peak across exec, so a
// command forked from a large caller would report the caller's size.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: usage COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror("usage: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) {
        perror("usage: wait4");
        return 2;
    }
    fprintf(stderr, "usage: %ld.%06ld %ld.%06ld %ld\n", (long)ru.ru_utime.tv_sec,
            (long)ru.ru_utime.tv_usec, (long)ru.ru_stime.tv_sec, (long)ru.ru_stime.tv_usec,
            ru.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
