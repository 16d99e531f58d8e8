// The bytes every test of a visit expects: the question, the prompt and the end of a visit,
// as they reach the caller (every line feed as CR LF).
#pragma once

#include <string>

// Byte 3 and a digit are the host's colour codes ("\0037" is byte 3, then "7").
inline const std::string QUESTION =
    "\r\n\0037Kelvo Stats: Check your Stats? \0031(\0037Y\0031/\0037n\0031)\0037: ";
inline const std::string USAGE =
    "\r\n\r\nKelvo Stats v.01 \r\n"
    "A caller statistics door, by the Kelvo Stats developers. \r\n"
    "Syntax as a logon event or chain is: \r\n"
    "    PLOVEN %1 \r\n";
inline const std::string TO_PROMPT = "\x1b[24;37H";  // column 37 of row 24
inline const std::string RED = "\x1b[0m\x1b[31m";    // the figures, and the prompt at first
inline const std::string RED_PROMPT = RED + "press a key";
inline const std::string GREY = "\x1b[0m\x1b[1;30m";
inline const std::string END_OF_VISIT = GREY + "\x1b[2J";
// The prompt's pace: each of its characters takes so many waits of so long.
inline constexpr unsigned FRAME_MS = 18;
inline constexpr unsigned WAITS_PER_CHARACTER = 7;

// One pass of the prompt: red, back, grey, then each character spun and written, and back.
inline std::string one_pass() {
    std::string bytes = RED_PROMPT + "\x1b[11D" + GREY;
    for (char c : std::string("press a key")) {
        for (const char* glyph : {"|", "/", "-", "/", "|"}) bytes += std::string(glyph) + "\x1b[1D";
        bytes += c;
    }
    return bytes + "\x1b[11D";
}
