// Helpers for the end-to-end tests.
#include "tests/e2e_support.h"

#include <sys/wait.h>

sample_host::sample_host() {
    for (const char* name : {"dropfile.txt", "USER.LST", "PLOVEN.ANS"})
        dir.write(name, read_file(EXAMPLES + name));
}

bool start_ploven(pty_session& s, const std::vector<std::string>& args, const std::string& cwd,
                  bool pipes) {
    std::vector<std::string> argv = {PLOVEN};
    argv.insert(argv.end(), args.begin(), args.end());
    pty_options options;
    options.cwd = cwd;
    options.pipes = pipes;
    options.env_extra = {"TZ=UTC"};
    return pty_start(s, argv, options);
}

std::string as_sent(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool visit_one_pass(pty_session& s) {
    return pty_read_until(s, QUESTION, 5000) && pty_send(s, "y") &&
           pty_read_until(s, RED_PROMPT, 5000) && pty_send(s, "k");
}

int wait_status(pty_session& s, int timeout_ms) {
    int raw = 0;
    if (!pty_wait_exit(s, timeout_ms, raw)) return -1;
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return WEXITSTATUS(raw);
}
