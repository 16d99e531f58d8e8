// One visit, from the drop file's path to the return to the host.
#pragma once

#include "hostdata/caller_data.h"
#include "hostdata/user_record.h"
#include "multitask/multitask.h"
#include "platform/dos.h"
#include "platform/session.h"

// The run's three records: zero at start, each filled by one stage and then only read.
struct visit_records {
    caller_data caller;
    user_record record;
    multitasker mt;
};

// Runs the stages in order and returns the exit status of the one that ended the visit.
int run_program(int argc, const char* const* argv, const dos_services& dos, visit_records& records);
