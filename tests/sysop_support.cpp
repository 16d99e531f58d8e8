// Helpers for the tests of ploven-sysop.
#include "tests/sysop_support.h"

#include <fstream>
#include <sstream>

#include "sysop/charset.h"
#include "sysop/palette.h"

bool start_sysop(pty_session& s, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, unsigned short rows, unsigned short columns) {
    std::vector<std::string> argv = {SYSOP};
    argv.insert(argv.end(), args.begin(), args.end());
    pty_options options;
    // An xterm-like terminal, as the one played here is, with colours in 24 bits: what is drawn
    // is then the palette's own, not the nearest of a cube.
    options.env_extra = {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "COLORTERM=truecolor"};
    options.env_extra.insert(options.env_extra.end(), env.begin(), env.end());
    options.rows = rows;
    options.columns = columns;
    return pty_start(s, argv, options);
}

std::string relayed_question() {
    std::string out;
    for (std::size_t i = 0; i < QUESTION.size(); ++i) {
        if (QUESTION[i] != HOST_COLOUR_CODE) {
            out += QUESTION[i];
            continue;
        }
        for (const host_colour& c : HOST_COLOURS)
            if (c.digit == QUESTION[i + 1]) out += host_colour_sgr(c);
        ++i;
    }
    return out;
}

std::vector<int> children_of(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<int> pids;
    for (int child; file >> child;) pids.push_back(child);
    return pids;
}
