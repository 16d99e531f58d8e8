// Text on its way in: a host file read as DOS reads one in text mode, carriage returns vanish
// and a byte 26 ends the file. Portable: it reads the platform's raw bytes (platform/files.h).
#pragma once

#include <cstddef>

#include "platform/files.h"

struct text_file {
    host_file* file = nullptr;
    bool ended = false;
    std::size_t next = 0;
    std::size_t filled = 0;
    char piece[512];
};

// Opens the file exactly as named; false when it cannot be opened.
bool text_open(text_file& text, const char* path);
// The next character, or -1 at the end of the file.
int text_getc(text_file& text);
void text_close(text_file& text);
