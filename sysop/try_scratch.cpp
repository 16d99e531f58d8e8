// The scratch directory made under TMPDIR, DIR's entries linked into it, the template written as
// a file of its own; removed whole afterwards, the links and not what they name.
#include "sysop/try_scratch.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "screen/screen_file.h"
#include "sysop/shown_name.h"

namespace fs = std::filesystem;

bool make_scratch(const std::string& dir, const std::string& art, std::string& scratch,
                  std::string& error) {
    // An empty TMPDIR is no setting at all, as for the shell's own tools, not the root.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = tmpdir && *tmpdir ? tmpdir : "/tmp";
    std::error_code absolute_ec;
    pattern = fs::absolute(pattern, absolute_ec).string() + "/ploven-try.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error =
            "cannot make a scratch directory " + shown_name(pattern) + ": " + std::strerror(errno);
        return false;
    }
    scratch = pattern;
    std::error_code ec;
    const fs::path from = fs::absolute(dir, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const std::string name = e.path().filename().string();
        if (strcasecmp(name.c_str(), SCREEN_FILE) == 0) continue;
        std::error_code link_ec;
        fs::create_symlink(e.path(), fs::path(scratch) / name, link_ec);
    }
    std::ofstream copy(fs::path(scratch) / SCREEN_FILE, std::ios::binary);
    copy.write(art.data(), static_cast<std::streamsize>(art.size()));
    copy.close();
    if (ec || !copy) {
        error = "cannot set up the scratch directory " + shown_name(scratch);
        return false;
    }
    return true;
}

void remove_scratch(const std::string& scratch) {
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);  // removes the links, not what they name
}
