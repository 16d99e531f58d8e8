// What the end-to-end tests share: the built program, the door under test and how it is started,
// the sample host data, the bytes every visit starts and ends with, and throwaway host
// directories made from the samples.
#pragma once

#include <string>
#include <vector>

#include "tests/support/expected_bytes.h"
#include "tests/support/pty_session.h"
#include "tests/support/test_files.h"

inline const std::string PLOVEN = PLOVEN_BINARY;
inline const std::string EXAMPLES = std::string(PLOVEN_SOURCE_DIR) + "/examples/";

// The door the door's end-to-end tests run: the command that starts it, to which a visit adds its
// arguments. By default it is this build's door, PLOVEN; for a port (scripts/ports) the test
// binary's variable PLOVEN_TEST_DOOR names another, as words separated by spaces: the words that
// start it, which are an emulator that runs it ("qemu-arm-static"), then its file.
const std::vector<std::string>& door_command();
// The door's command with `args` after it.
std::vector<std::string> door_argv(const std::vector<std::string>& args);
// Whether the door runs under an emulator: started through one, or on a machine that is itself
// emulated (scripts/machine-emulated, asked when the build was configured).
// An emulator differs from hardware in a few ways, and the rows that meet them are skipped there,
// each with its reason, and run on every native run.
bool door_emulated();
bool machine_emulated();

// A host directory with copies of the sample drop file, user file and template.
struct sample_host {
    temp_dir dir;
    sample_host();
    std::string drop() const { return dir.path + "dropfile.txt"; }
};

// Starts the program in `cwd` with the given arguments after its name, under a pty (or pipes, or
// a socket).
bool start_ploven(pty_session& s, const std::vector<std::string>& args, const std::string& cwd,
                  bool pipes = false, bool socket = false);

// Translates LF to CR LF, as the program does for everything it writes.
std::string as_sent(const std::string& bytes);

struct shown_figure {
    int column;
    int row;
    std::string text;
};

// User 1 of the sample data, in drawing order; the date is whatever the clock said.
std::vector<shown_figure> sample_figures(const std::string& date);
// The date a visit wrote, checked against its format; "(no date)" when there is none.
std::string date_shown(const std::string& output);
// The bytes of a visit to the sample host whose key wait made `passes` passes.
std::string expected_sample_visit(const std::string& output, int passes);
// How many passes of the prompt a visit made.
int passes_shown(const std::string& output);

// Says yes, waits for the first pass of the prompt, presses a key: one pass exactly.
bool visit_one_pass(pty_session& s);

// The exit status, or 128 + the signal that ended the program; -1 when it did not end in time.
int wait_status(pty_session& s, int timeout_ms = 10000);
