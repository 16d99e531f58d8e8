// ploven-sysop, the sysop's console: `try` runs a visit of the door on the sysop's own terminal
// as a host would, `check` tells whether a template will hold on a caller's screen. Here are the
// options of both; sysop/try.cpp and sysop/check.cpp do the work.
#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "sysop/check.h"
#include "sysop/try.h"

namespace {

constexpr int STATUS_BAD_INPUT = 2;
constexpr const char* USAGE =
    "usage: ploven-sysop try [-t TEMPLATE] [--charset NAME] [DIR [DROPFILE]]\n"
    "       ploven-sysop check [-q] [--charset NAME] [TEMPLATE]\n";

enum long_only { CHARSET = 256 };

int usage_error(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: %s\n%s", line.c_str(), USAGE);
    return STATUS_BAD_INPUT;
}

// What getopt_long found wrong with the option just read.
std::string option_error(int got, char** argv, const char* needs) {
    const std::string seen = argv[optind - 1];
    if (got == ':') return (optopt == CHARSET ? "--charset needs a name" : needs);
    if (optopt != 0 && optopt < CHARSET) return std::string("unknown option -") + char(optopt);
    return "unknown option " + seen.substr(0, seen.find('='));
}

// The command's arguments as getopt_long sees them: argv[0] is the command. The rest, after the
// options, is left in [optind, argc).
bool parse_options(int argc, char** argv, const char* shorts, const char* needs,
                   std::string& template_path, bool& quiet, std::string& charset,
                   std::string& error) {
    static const option longs[] = {{"charset", required_argument, nullptr, CHARSET},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    optind = 1;
    for (int got; error.empty() && (got = getopt_long(argc, argv, shorts, longs, nullptr)) != -1;) {
        if (got == 't')
            template_path = optarg;
        else if (got == 'q')
            quiet = true;
        else if (got == CHARSET && *optarg == '\0')
            error = "--charset needs a name";
        else if (got == CHARSET)
            charset = optarg;
        else
            error = option_error(got, argv, needs);
    }
    return error.empty();
}

int try_command(int argc, char** argv) {
    try_options o;
    std::string error;
    bool no_quiet = false;
    if (!parse_options(argc, argv, ":t:", "-t needs a template", o.template_path, no_quiet,
                       o.charset, error))
        return usage_error("try: " + error);
    if (argc - optind > 2) return usage_error("try: too many arguments");
    if (optind < argc) o.dir = argv[optind];
    if (optind + 1 < argc) o.dropfile = argv[optind + 1];
    return run_try(o);
}

int check_command(int argc, char** argv) {
    check_options o;
    std::string error, no_template;
    if (!parse_options(argc, argv, ":q", "", no_template, o.quiet, o.charset, error))
        return usage_error("check: " + error);
    if (argc - optind > 1) return usage_error("check: too many arguments");
    if (optind < argc) o.template_path = argv[optind];
    return run_check(o);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "try") return try_command(argc - 1, argv + 1);
    if (command == "check") return check_command(argc - 1, argv + 1);
    if (command == "-h" || command == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    return usage_error(command.empty() ? "a command is needed" : "unknown command " + command);
}
