// Findings of the template's own bytes and of its SAUCE record, at offsets of what is sent: text
// saved as UTF-8, NUL bytes, a byte 26 that is sent, and a record the door sends, misreads or
// finds too big for the screen.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "sysop/check_places.h"
#include "sysop/check_sauce.h"

// `art`: the file less the record the door leaves off.
void report_bytes(std::vector<placed>& all, std::string_view art, const sauce_info& sauce);

// At the end of the art, `sent_end` bytes into what is sent (the stray line end at its last byte).
void report_sauce(std::vector<placed>& all, const sauce_info& s, std::size_t sent_end);
