// The stages of a visit, in order; the first that fails writes its message and sets the status.
#include "flow/flow.h"

#include <string_view>

#include "hostdata/drop_file.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "screen/key_wait.h"
#include "screen/overlay.h"
#include "screen/screen_file.h"
#include "screen/terminal.h"

namespace {

// Byte 3 and a digit are the host's colour codes; the host turns them into colours.
// "\0037" is byte 3, then the digit 7: an octal escape ends after three digits.
constexpr std::string_view QUESTION =
    "\n\0037Kelvo Stats: Check your Stats? \0031(\0037Y\0031/\0037n\0031)\0037: ";
constexpr std::string_view USAGE_LINES[] = {
    "\n\nKelvo Stats v.01 \n", "A caller statistics door, by the Kelvo Stats developers. \n",
    "Syntax as a logon event or chain is: \n",
    "    PLOVEN %1 \n",  // the host's placeholder for the drop file, shown as it is
};
constexpr int ENTER = 13;
constexpr std::string_view SCREEN_NAME = SCREEN_FILE;

int fail(std::string_view message) {
    console_write(message);
    return STATUS_FAILED;
}

// The message goes out in pieces: the path may be as long as the host makes it.
int unreadable(std::string_view what, std::string_view what_follows = {}) {
    console_write("\n## Error:  unable to read data from ");
    console_write(what);
    console_write(what_follows);
    return fail(". \n");
}

// As the C library's toupper does in the "C" locale, which the program never leaves.
int upper_case(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// After the caller said yes: the caller's data, the record, the screen and the key wait.
int show_visit(const char* path, visit_records& records) {
    if (!read_caller_data(path, records.caller)) return unreadable(path);
    if (!read_user_record(records.caller, records.record))
        return unreadable(records.caller.data_dir, USER_FILE);
    console_write(CLEAR_SCREEN);
    if (!show_screen_file(SCREEN_FILE)) {
        console_write("\n## Error:  unable to display ");
        console_write(SCREEN_NAME);
        return fail(". \n");
    }
    draw_stats(records.caller, records.record);
    wait_for_key(records.mt);
    console_write(CLEAR_SCREEN);
    return STATUS_DONE;
}

void show_usage() {
    for (std::string_view line : USAGE_LINES) console_write(line);
}

// True for Y or y; false for N, n, Enter or a hang-up. Other keys are ignored.
bool ask_to_show(const multitasker& mt) {
    for (;;) {
        give_up_time(mt);
        const int key = read_key();
        if (key == KEY_END) return false;  // the caller hung up
        const int upper = upper_case(key);
        if (upper == 'Y') return true;
        if (upper == 'N' || key == ENTER) return false;
    }
}

}  // namespace

int run_program(int argc, const char* const* argv, const dos_services& dos,
                visit_records& records) {
    if (argc < 2) {
        show_usage();
        return STATUS_NOT_RUN;
    }
    const char* path = argv[1];
    switch (ansi_gate(path)) {
        case ansi_answer::unreadable: return unreadable(path);
        case ansi_answer::no_ansi: return STATUS_NOT_RUN;
        case ansi_answer::ansi: break;
    }
    detect_multitaskers(dos, records.mt);
    console_write(QUESTION);
    if (!ask_to_show(records.mt)) {
        console_write("\n\n");
        return STATUS_DONE;
    }
    return show_visit(path, records);
}
