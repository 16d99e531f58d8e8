// The choice of codeset: the request, the locale, then the terminal's answer.
#include "sysop/charset_choice.h"

#include <unistd.h>

#include "sysop/shown_name.h"
#include "sysop/try_terminal_probe.h"

namespace {

// The same two tests, in the same order, by which terminal_codeset comes to use its `takes_utf8`;
// they must stay in step.
bool only_the_terminal_tells(const std::string& requested) {
    return requested.empty() && is_ascii_codeset(locale_codeset());
}

bool charset_for(const std::string& codeset, charset_table& charset, std::string& error) {
    if (make_charset(codeset, charset, error)) return true;
    if (error.empty()) error = "cannot draw in " + shown_name(codeset);
    return false;
}

}  // namespace

bool choose_charset(const std::string& requested, int terminal_fd, charset_table& charset,
                    std::string& error) {
    const bool ask = only_the_terminal_tells(requested);
    // The terminal is queried only when its answer counts and there is one; with `terminal_fd` -1
    // this is false and an ASCII locale gives "ASCII".
    const bool takes_utf8 =
        ask && terminal_fd >= 0 && terminal_takes_utf8(STDIN_FILENO, terminal_fd);
    return charset_for(terminal_codeset(requested, !ask || takes_utf8), charset, error);
}

bool choose_charsets(const std::string& requested, charset_table& charset, charset_table& eight_bit,
                     bool& ask, std::string& error) {
    ask = only_the_terminal_tells(requested);
    // `eight_bit` is filled only when `ask` is set, and otherwise left as the caller passed it, so
    // `ask` must be looked at first.
    return charset_for(terminal_codeset(requested, true), charset, error) &&
           (!ask || charset_for(terminal_codeset(requested, false), eight_bit, error));
}
