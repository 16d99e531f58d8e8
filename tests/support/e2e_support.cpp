// Helpers for the end-to-end tests.
#include "tests/support/e2e_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "tests/support/expected_cells.h"

const std::vector<std::string>& door_command() {
    // Built on the first call and kept, so a later change of the variable has no effect. Unset and
    // empty both mean PLOVEN. Words split at white space without any quoting, so a path with a
    // space in it cannot be named.
    static const std::vector<std::string> words = [] {
        const char* named = std::getenv("PLOVEN_TEST_DOOR");
        if (!named || !*named) return std::vector<std::string>{PLOVEN};
        std::vector<std::string> found;
        std::istringstream in(named);
        for (std::string word; in >> word;) found.push_back(word);
        return found;
    }();
    return words;
}

std::vector<std::string> door_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = door_command();
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool machine_emulated() { return PLOVEN_MACHINE_EMULATED; }

// A second word means that the first is an emulator and the door's file follows it, as in
// "qemu-arm-static door".
bool door_emulated() { return door_command().size() > 1 || machine_emulated(); }

sample_host::sample_host() {
    for (const char* name : {"dropfile.txt", "USER.LST", "PLOVEN.ANS"})
        dir.write(name, read_file(EXAMPLES + name));
}

bool start_ploven(pty_session& s, const std::vector<std::string>& args, const std::string& cwd,
                  bool pipes, bool socket) {
    const std::vector<std::string> argv = door_argv(args);
    pty_options options;
    options.cwd = cwd;
    options.pipes = pipes;
    options.socket = socket;
    return pty_start(s, argv, options);
}

std::string as_sent(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        // A line feed gets its CR even when one stands before it: CR LF becomes CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool visit_one_pass(pty_session& s) {
    // Each step runs only if the one before it succeeded. The key goes out once the red prompt is
    // seen, and the exit is left for the caller to collect with wait_status.
    return pty_read_until(s, QUESTION, 5000) && pty_send(s, "y") &&
           pty_read_until(s, RED_PROMPT, 5000) && pty_send(s, "k");
}

int wait_status(pty_session& s, int timeout_ms) {
    int raw = 0;
    if (!pty_wait_exit(s, timeout_ms, raw)) return -1;
    // A program ended by SIGHUP, signal 1, gives 129, as a shell reports it; an exit status of 129
    // would look the same.
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return WEXITSTATUS(raw);
}

std::vector<shown_figure> sample_figures(const std::string& date) {
    std::vector<shown_figure> figures;
    for (const expected_cell& c : EXPECTED_CELLS)
        figures.push_back({c.column, c.row, c.sample ? c.sample : date});
    return figures;
}

std::string date_shown(const std::string& output) {
    static const expected_cell& cell = expected_cell_named("date");
    // The match is tied to the date cell's own cursor move and to the line end after it, so a date
    // drawn elsewhere does not count.
    static const std::regex date("\x1b\\[" + std::to_string(cell.row) + ";" +
                                 std::to_string(cell.column) +
                                 "H([A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} "
                                 "\\d{2}:\\d{2}:\\d{2} \\d{4})\r\n");
    std::smatch found;
    return std::regex_search(output, found, date) ? found[1].str() : "(no date)";
}

std::string expected_sample_visit(const std::string& output, int passes) {
    std::string bytes = QUESTION + "\x1b[2J" + as_sent(read_file(EXAMPLES + "PLOVEN.ANS")) + RED;
    // The date comes from the output under test, since the clock cannot be known beforehand; a
    // missing or malformed one becomes "(no date)" and the comparison fails. The template is
    // expected whole, so the sample must carry no SAUCE record.
    const std::string date = date_shown(output);
    for (const expected_cell& c : EXPECTED_CELLS) bytes += sample_cell_bytes(c, date);
    bytes += TO_PROMPT;
    for (int i = 0; i < passes; ++i) bytes += one_pass();
    return bytes + END_OF_VISIT;
}

int passes_shown(const std::string& output) {
    int count = 0;
    // Counts the red prompt that opens each pass, so a pass that was cut short counts too.
    for (std::size_t at = output.find(RED_PROMPT); at != std::string::npos;
         at = output.find(RED_PROMPT, at + 1))
        ++count;
    return count;
}
