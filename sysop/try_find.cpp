// The samples where the installation puts them; the door looked for beside the console first,
// then along the PATH's absolute entries.
#include "sysop/try_find.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "sysop/samples.h"
#include "sysop/shown_name.h"

namespace fs = std::filesystem;

bool sample_directory(std::string& dir, std::string& tried) {
    const fs::path installed = installed_samples();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) {
        dir = installed.string();
        return true;
    }
    tried = installed.string();
    return false;
}

bool find_door(std::string& door, std::string& error) {
    const fs::path beside = own_directory() / "ploven";
    if (regular_file(beside)) {
        door = beside.string();
        return true;
    }
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    std::string relative_entry;
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string entry = dirs.substr(at, end - at);
        at = end + 1;
        const fs::path candidate = fs::path(entry.empty() ? "." : entry) / "ploven";
        if (!regular_file(candidate) || ::access(candidate.c_str(), X_OK) != 0) continue;
        if (!candidate.is_absolute()) {
            if (relative_entry.empty())
                relative_entry = std::string("\"") + shown_name(entry) + "\"";
            continue;
        }
        door = candidate.lexically_normal().string();
        return true;
    }
    if (!relative_entry.empty()) {
        error = "the only ploven on the PATH is found through its relative entry " +
                relative_entry +
                ", which would name another file once the door runs in DIR; put the door's "
                "directory on the PATH as an absolute name";
        return false;
    }
    error = "no ploven to run: tried " + shown_name(beside.string()) + " and the PATH (" +
            shown_name(dirs) + ")";
    return false;
}
