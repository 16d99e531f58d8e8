// The program's entry: the terminal is set up for the visit and given back at the end.
#include "flow/flow.h"
#include "platform/session.h"

int main(int argc, char** argv) {
    platform_begin();
    static visit_records records{};  // large; zero-filled once for the whole run
    const int status = run_program(argc, argv, platform_dos_services(), records);
    platform_end();
    return status;
}
