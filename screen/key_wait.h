// The animated "press a key" prompt that holds the screen until the caller presses a key.
#pragma once

#include "multitask/multitask.h"
#include "screen/screen_facts.h"  // the prompt and its place

// Returns once a key was read (or the caller hung up); the key itself is not used.
void wait_for_key(const multitasker& mt);
