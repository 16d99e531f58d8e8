// The SAUCE record of a template as the door takes it, and what is wrong around it: a record the
// door sends as text, a line end after it, two byte 26s before it.
#pragma once

#include <string_view>

#include "screen/screen_facts.h"

struct sauce_info {
    sauce_facts facts;
    bool left_off = false;        // the door does not send it
    bool stray_line_end = false;  // a record, then CR LF or LF: sent as text
    bool two_ends = false;        // two byte 26s before the record: the first is sent
};

sauce_info read_sauce(std::string_view file);
