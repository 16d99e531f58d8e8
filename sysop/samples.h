// Where the console is installed: its own directory, and the samples installed with it in
// share/ploven beside its bin directory; and the test both use to find a file there.
#pragma once

#include <filesystem>

// The directory of the running program; empty when /proc/self/exe cannot be read.
std::filesystem::path own_directory();

// share/ploven of the installation, whether it is there or not. From a build tree there is
// none: `make demo` names examples/.
std::filesystem::path installed_samples();

// A regular file at `p` (a link followed); false where it cannot be asked.
bool regular_file(const std::filesystem::path& p);
