// ploven-sysop, the sysop's console: `try` runs a visit of the door on the sysop's own terminal
// as a host would, `check` tells whether a template will hold on a caller's screen, `cells`
// prints the door's table of cells. Here are their options; sysop/try.cpp,
// sysop/check_report.cpp and sysop/cells.cpp do the work.
#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "sysop/cells.h"
#include "sysop/check_report.h"
#include "sysop/exit_status.h"
#include "sysop/shown_name.h"
#include "sysop/try.h"

namespace {

constexpr const char* USAGE =
    "usage: ploven-sysop try [-t TEMPLATE] [--charset NAME] [--wrap at-once|deferred]\n"
    "                        [DIR [DROPFILE]]\n"
    "       ploven-sysop check [-q] [--charset NAME] [--png FILE [--widest]] [TEMPLATE]\n"
    "       ploven-sysop cells\n";

// Numbered from 256, above any character, so that a value from getopt_long or in optopt tells a
// long option from a short letter.
enum long_only { CHARSET = 256, WRAP, PNG, WIDEST };

// Returns the exit status so that a caller can report and leave in one statement. The line is
// printed through %s, so a percent sign in the sysop's words is not taken as a format.
int usage_error(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: %s\n%s", line.c_str(), USAGE);
    return STATUS_CANNOT_RUN;
}

// What getopt_long found wrong with the option just read. The option is the sysop's word, shown
// escaped as names are: it may hold any byte.
std::string option_error(int got, char** argv) {
    // Used only for the last message below: after an unknown long option optind is already past
    // it, while inside a cluster such as -xq it may not have moved on.
    const std::string seen = argv[optind - 1];
    if (got == ':' && optopt == 't') return "-t needs a template";
    if (got == ':' && optopt == CHARSET) return "--charset needs a name";
    if (got == ':' && optopt == WRAP) return "--wrap needs at-once or deferred";
    if (got == ':' && optopt == PNG) return "--png needs a file";
    // An unknown short letter is left in optopt; an unknown long option leaves 0 there and goes on
    // to the last line.
    if (optopt != 0 && optopt < CHARSET)
        return "unknown option -" + shown_name(std::string(1, char(optopt)));
    // Cut at the equals sign, so --colour=red is reported as --colour; without one, find gives
    // npos and the whole word stays.
    return "unknown option " + shown_name(seen.substr(0, seen.find('=')));
}

// Holds the options of both commands. The tables each command passes to parse_options decide which
// fields can change; the rest keep their defaults.
struct given_options {
    std::string template_path;
    std::string charset;
    bool quiet = false;
    std::string png;
    bool widest = false;
    wrap_rule wrap = wrap_rule::at_once;
};

// The codeset the sysop asked for, wherever it stands among the options: every line the console
// writes, an unknown option's before it too, escapes names for it.
void take_charset_first(int argc, char** argv, const char* shorts, const option* longs) {
    opterr = 0;
    optind = 1;
    for (int got; (got = getopt_long(argc, argv, shorts, longs, nullptr)) != -1;)
        if (got == CHARSET && optarg && *optarg) names_drawn_in(optarg);
}

// The command's arguments as getopt_long sees them: argv[0] is the command. The operands, after
// the options, are left in [optind, argc).
bool parse_options(int argc, char** argv, const char* shorts, const option* longs, given_options& o,
                   std::string& error) {
    take_charset_first(argc, argv, shorts, longs);
    opterr = 0;
    optind = 1;
    for (int got; error.empty() && (got = getopt_long(argc, argv, shorts, longs, nullptr)) != -1;) {
        const std::string value = optarg ? optarg : "";
        if (got == 't')
            o.template_path = value;
        else if (got == 'q')
            o.quiet = true;
        else if (got == CHARSET && value.empty())
            error = "--charset needs a name";
        else if (got == CHARSET)
            o.charset = value;
        else if (got == WRAP && (value == "at-once" || value == "deferred"))
            o.wrap = value == "deferred" ? wrap_rule::deferred : wrap_rule::at_once;
        else if (got == WRAP)
            error = "--wrap takes at-once or deferred, not " + shown_name(value);
        else if (got == PNG && value.empty())
            error = "--png needs a file";
        else if (got == PNG)
            o.png = value;
        else if (got == WIDEST)
            o.widest = true;
        else
            error = option_error(got, argv);
    }
    return error.empty();
}

int try_command(int argc, char** argv) {
    static const option longs[] = {{"charset", required_argument, nullptr, CHARSET},
                                   {"wrap", required_argument, nullptr, WRAP},
                                   {nullptr, 0, nullptr, 0}};
    given_options given;
    std::string error;
    // The leading colon in the short options makes getopt_long return ':' for a missing argument
    // rather than '?', which option_error relies on.
    if (!parse_options(argc, argv, ":t:", longs, given, error)) return usage_error("try: " + error);
    // For "try -t x d f" argc is 5 and optind ends at 3, which leaves two operands, the directory
    // and the drop file.
    if (argc - optind > 2) return usage_error("try: too many arguments");
    try_options o;
    o.template_path = given.template_path;
    o.charset = given.charset;
    o.wrap = given.wrap;
    if (optind < argc) o.dir = argv[optind];
    if (optind + 1 < argc) o.dropfile = argv[optind + 1];
    return run_try(o);
}

int check_command(int argc, char** argv) {
    static const option longs[] = {{"charset", required_argument, nullptr, CHARSET},
                                   {"png", required_argument, nullptr, PNG},
                                   {"widest", no_argument, nullptr, WIDEST},
                                   {nullptr, 0, nullptr, 0}};
    given_options given;
    std::string error;
    if (!parse_options(argc, argv, ":q", longs, given, error))
        return usage_error("check: " + error);
    if (argc - optind > 1) return usage_error("check: too many arguments");
    // Tested only after the whole parse, so --widest may come before or after --png.
    if (given.widest && given.png.empty()) return usage_error("check: --widest goes with --png");
    check_options o;
    o.quiet = given.quiet;
    o.charset = given.charset;
    o.png_path = given.png;
    o.widest = given.widest;
    if (optind < argc) o.template_path = argv[optind];
    return run_check(o);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "try") return try_command(argc - 1, argv + 1);
    if (command == "check") return check_command(argc - 1, argv + 1);
    if (command == "cells") {
        if (argc > 2) return usage_error("cells: too many arguments");
        return run_cells();
    }
    if (command == "-h" || command == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    return usage_error(command.empty() ? "a command is needed"
                                       : "unknown command " + shown_name(command));
}
