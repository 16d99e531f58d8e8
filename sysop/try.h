// `ploven-sysop try`: what the visit needs before it starts (the sample directory, the door, the
// drop file, a scratch copy for a template of the sysop's) and the visit itself.
#pragma once

#include <string>

#include "sysop/bbs/screen.h"

struct try_options {
    std::string template_path;  // empty: DIR's own PLOVEN.ANS
    std::string charset;        // empty: the locale's codeset
    std::string dir;            // empty: the installed samples
    std::string dropfile = "dropfile.txt";
    wrap_rule wrap = wrap_rule::at_once;  // as BBS terminal programs wrap
};

// The console's exit status: the door's, or STATUS_CANNOT_RUN (sysop/exit_status.h) when the visit
// could not start.
int run_try(const try_options& options);
