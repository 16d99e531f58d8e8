// Throwaway directories and files for tests that read real files.
#pragma once

#include <string>

struct temp_dir {
    std::string path;  // ends in "/"
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    // Writes `bytes` to the file `name` inside the directory; returns its full path.
    std::string write(const std::string& name, const std::string& bytes) const;
};

// Moves into a directory for the life of the object (the screen file is read from there).
struct working_dir {
    std::string before;
    explicit working_dir(const std::string& path);
    ~working_dir();
};

std::string read_file(const std::string& path);
