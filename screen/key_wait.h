// The animated "press a key" prompt that holds the screen until the caller presses a key.
#pragma once

#include <string_view>

#include "multitask/multitask.h"
#include "screen/screen_facts.h"  // the prompt and its place

// Returns once a key was read (or the caller hung up); the key itself is not used.
void wait_for_key(const multitasker& mt);
// One painting pass in dark grey from the cursor on; the cursor ends behind the text.
void animate_text(std::string_view text, const multitasker& mt);
