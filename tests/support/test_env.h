// The environment a test gives each program it starts: the tests' own, never the caller's.
#pragma once

#include <string>
#include <vector>

// The tests' environment (tests/support/test_env.cmake: PATH, HOME, TMPDIR, TZ; no locale, no
// terminal) with `changes` on top: "NAME=value" sets or overrides, a bare "NAME" removes.
std::vector<std::string> test_environment(const std::vector<std::string>& changes = {});

// The same as words in front of a shell's command: "env -i 'NAME=value'...", each quoted.
std::string test_environment_words(const std::vector<std::string>& changes = {});
