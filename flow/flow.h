// One visit, from the drop file's path to the return to the host.
#pragma once

#include "hostdata/caller_data.h"
#include "hostdata/user_record.h"
#include "multitask/multitask.h"
#include "platform/dos_services.h"

// Exit statuses the host sees.
inline constexpr int STATUS_DONE = 0;     // a visit shown, or the caller said no
inline constexpr int STATUS_NOT_RUN = 1;  // no argument, or no ANSI on the caller's side
inline constexpr int STATUS_FAILED = 2;   // a file could not be read, or no memory for the template

// The run's three records: zero at start, each filled by one stage and then only read.
struct visit_records {
    caller_data caller;
    user_record record;
    multitasker mt;
};

// Runs the stages in order and returns the exit status of the one that ended the visit.
int run_program(int argc, const char* const* argv, const dos_services& dos, visit_records& records);
void show_usage();
// True for Y or y; false for N, n, Enter or a hang-up. Other keys are ignored.
bool ask_to_show(const multitasker& mt);
