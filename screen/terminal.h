// The ANSI sequences the statistics screen is made of, written to the console.
#pragma once

#include <string_view>

inline constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";
inline constexpr std::string_view COLOUR_RED = "\x1b[0m\x1b[31m";  // figures, the red prompt
// Bold black, which ANSI terminals show as dark grey: the animation and after the key.
inline constexpr std::string_view COLOUR_GREY = "\x1b[0m\x1b[1;30m";

// Both 1-based; the sequence takes the row first.
void cursor_to(int column, int row);
void cursor_back(int count);
// The text, then the cursor back to where the text began, as one write: a frame of the prompt
// goes out whole, in one write on a terminal.
void write_then_back(std::string_view text);
