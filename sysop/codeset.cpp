// The names each codeset goes by, compared without regard to case.
#include "sysop/codeset.h"

#include <langinfo.h>
#include <strings.h>

namespace {

constexpr std::string_view CP437_NAMES[] = {"CP437", "IBM437", "437"};
// ANSI_X3.4-1968 is what glibc reports for the C locale.
constexpr std::string_view ASCII_NAMES[] = {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646"};
constexpr std::string_view UTF8_NAMES[] = {"UTF-8", "UTF8"};

// Sizes must match before strncasecmp runs, so a prefix never passes: "utf8" matches UTF8,
// "UTF-8x" matches nothing.
bool named(std::string_view name, const auto& names) {
    for (std::string_view n : names)
        if (name.size() == n.size() && strncasecmp(name.data(), n.data(), n.size()) == 0)
            return true;
    return false;
}

}  // namespace

// Copied into a string because a later nl_langinfo or setlocale call may overwrite the returned
// buffer.
std::string locale_codeset() { return nl_langinfo(CODESET); }

bool is_ascii_codeset(std::string_view codeset) {
    // An empty name counts as ASCII, though the table has no such entry.
    return codeset.empty() || named(codeset, ASCII_NAMES);
}

bool is_utf8_codeset(std::string_view codeset) { return named(codeset, UTF8_NAMES); }

bool is_cp437_codeset(std::string_view codeset) { return named(codeset, CP437_NAMES); }
