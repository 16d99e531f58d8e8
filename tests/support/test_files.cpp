// Temporary directories under $TMPDIR, removed with their contents.
#include "tests/support/test_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ploven-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real directory name afterwards.
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern + "/";
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string temp_dir::write(const std::string& name, const std::string& bytes) const {
    const std::string full = path + name;
    // The temporary stream closes with this statement, flushing the bytes before the caller gets
    // the path.
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
}

working_dir::working_dir(const std::string& path) : before(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

working_dir::~working_dir() { std::filesystem::current_path(before); }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    // A missing file and an empty one both give an empty string.
    all << in.rdbuf();
    return all.str();
}
