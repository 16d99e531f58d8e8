// Helpers for the end-to-end tests.
#include "tests/e2e_support.h"

#include <sys/wait.h>

#include <regex>

sample_host::sample_host() {
    // The tests get copies, so they can rename or overwrite the host's files and leave EXAMPLES as
    // it was.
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
    // Keeps the date on the screen independent of the machine's time zone.
    options.env_extra = {"TZ=UTC"};
    return pty_start(s, argv, options);
}

std::string as_sent(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        // The carriage return is added even when one is already there: "a\r\n" becomes "a\r\r\n".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool visit_one_pass(pty_session& s) {
    return pty_read_until(s, QUESTION, 5000) && pty_send(s, "y") &&
           pty_read_until(s, RED_PROMPT, 5000) && pty_send(s, "k");
}

// Gives -1 when the wait fails. Death by signal n gives 128 + n, so SIGKILL (9) reads as 137 and
// cannot pass for a plain 0 or 2.
int wait_status(pty_session& s, int timeout_ms) {
    int raw = 0;
    if (!pty_wait_exit(s, timeout_ms, raw)) return -1;
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return WEXITSTATUS(raw);
}

// Column comes first, then row. The order is that of the output bytes, not of the screen: row 20
// is sent before row 14.
std::vector<shown_figure> sample_figures(const std::string& date) {
    return {
        {46, 2, "Harbourlight BBS - Node 1"},
        {46, 3, date},
        {57, 4, "Lucia Marbrook #1"},
        {57, 7, "Quenby Falls, WA"},
        {57, 8, "146"},
        {58, 20, "9600bps"},
        {57, 14, "1207K"},
        {57, 15, "6433K"},
        {57, 17, "45 minutes"},
        {59, 21, "21@3"},
        {57, 9, "2"},
        {57, 10, "55"},
        {57, 6, "F"},
        {57, 5, "30"},
        {57, 18, "60"},
        {57, 19, "7"},
        {57, 13, "9"},
        {57, 16, "97"},
        {57, 12, "68000 home computer"},
        {57, 11, "24"},
    };
}

std::string date_shown(const std::string& output) {
    // The match must start at row 3, column 46 and include the line end; only the text between
    // them is returned.
    static const std::regex date(
        "\x1b\\[3;46H([A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} "
        "\\d{2}:\\d{2}:\\d{2} \\d{4})\r\n");
    std::smatch found;
    return std::regex_search(output, found, date) ? found[1].str() : "(no date)";
}

namespace {

std::string overlay_bytes(const std::vector<shown_figure>& figures) {
    std::string bytes = "\x1b[0m\x1b[31m";
    for (const shown_figure& f : figures) {
        bytes += "\x1b[" + std::to_string(f.row) + ";" + std::to_string(f.column) + "H" + f.text;
        if (f.row == 3) bytes += "\r\n";  // the date ends its line
    }
    return bytes;
}

std::string one_pass() {
    std::string bytes = RED_PROMPT + "\x1b[11D\x1b[0m\x1b[1;30m";
    // Each glyph is followed by a step left, so the next one, and at last the letter, overwrites
    // it. The 11 letters move the cursor 11 columns, which the closing move takes back.
    for (char c : std::string("press a key")) {
        for (const char* glyph : {"|", "/", "-", "/", "|"}) bytes += std::string(glyph) + "\x1b[1D";
        bytes += c;
    }
    return bytes + "\x1b[11D";
}

}  // namespace

// `output` supplies only the date, which cannot be known ahead. If its layout is wrong, "(no
// date)" lands in the expected bytes and the comparison fails there.
std::string expected_sample_visit(const std::string& output, int passes) {
    std::string bytes = QUESTION + "\x1b[2J" + as_sent(read_file(EXAMPLES + "PLOVEN.ANS")) +
                        overlay_bytes(sample_figures(date_shown(output))) + "\x1b[24;37H";
    for (int i = 0; i < passes; ++i) bytes += one_pass();
    return bytes + END_OF_VISIT;
}

int passes_shown(const std::string& output) {
    int count = 0;
    for (std::size_t at = output.find(RED_PROMPT); at != std::string::npos;
         at = output.find(RED_PROMPT, at + 1))
        ++count;
    return count;
}
