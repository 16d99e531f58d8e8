// Helpers for the tests of ploven-sysop.
#include "tests/support/sysop_support.h"

#include <fstream>
#include <sstream>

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
    // The door's question (QUESTION) with its host codes as the console turns them into SGR for
    // the BBS screen: 7 is white, bold 37; 1 is yellow, bold 33; each after a reset.
    const std::string white = "\x1b[0;1;37m", yellow = "\x1b[0;1;33m";
    std::string out = "\r\n";
    out.append(white).append("Kelvo Stats: Check your Stats? ").append(yellow).append("(");
    out.append(white).append("Y").append(yellow).append("/").append(white).append("n");
    return out.append(yellow).append(")").append(white).append(": ");
}

std::vector<int> children_of(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<int> pids;
    for (int child; file >> child;) pids.push_back(child);
    return pids;
}
