// The animated "press a key" prompt that holds the screen until the caller presses a key.
#pragma once

#include <string_view>

#include "multitask/multitask.h"

inline constexpr std::string_view PROMPT = "press a key";
inline constexpr int PROMPT_COLUMN = 37;
inline constexpr int PROMPT_ROW = 24;

// Returns once a key was read (or the caller hung up); the key itself is not used.
void wait_for_key(const multitasker& mt);
// One painting pass in dark grey from the cursor on; the cursor ends behind the text.
void animate_text(std::string_view text, const multitasker& mt);
