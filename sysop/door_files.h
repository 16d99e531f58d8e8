// The files the door reads, as the console reads them: the template with its size limit, the
// iCE flag of its SAUCE record, and why a file the door would read cannot be read.
#pragma once

#include <cstdint>
#include <string>

// Why the door would not open `path`, errno being set by the failed open: what the file is when
// it is there but not a regular file (a directory, a FIFO, a device, a socket), else errno's text.
std::string why_unreadable(const std::string& path);

// Larger templates are refused before they are read: a template is one screen, seldom 100 KiB,
// and a stray multi-gigabyte file would fill the memory.
inline constexpr std::uint64_t LARGEST_TEMPLATE = 64ull << 20;

// The template's bytes, read as the door reads it: `path`, or PLOVEN.ANS here (found case-blind,
// as the door finds it) when `path` is empty. False, with one line that names the file (escaped)
// and says why, when it cannot be read or is larger than LARGEST_TEMPLATE; `command` (try,
// check) is the one whose limit that is.
bool read_template_file(const std::string& path, const char* command, std::string& bytes,
                        std::string& error);

// Whether the SAUCE record ending the template at `path` (found case-blind, as the door finds it)
// asks for iCE colours. Only the record is read; a template with none, or that cannot be read
// (the door then says why), keeps blink as blink.
bool template_asks_ice(const std::string& path);
