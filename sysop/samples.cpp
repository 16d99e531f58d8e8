// Where the console is installed: its own directory, and the samples installed with it.
#include "sysop/samples.h"

namespace fs = std::filesystem;

fs::path own_directory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

fs::path installed_samples() {
    return (own_directory().parent_path() / "share" / "ploven").lexically_normal();
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
