// The DOS services the core calls (multitask/: finding a multitasker and giving it the time
// slice). Every other platform service is a function the build links in; this one is a table of
// operations that main hands to run_program, which hands it to the detection and, through the
// multitasker it finds, to every idle point. It is a table so that the tests can script the
// multitaskers' answers, case by case: a test passes its scripted table
// (tests/support/fake_platform.cpp) where the door passes platform_dos_services(). The door's
// build fills it with the host's answers: the real interrupts on DOS, plain DOS with no
// multitasker on Linux.
#pragma once

#include <cstdint>

struct far_address {
    std::uint16_t segment;
    std::uint16_t offset;
};

struct dos_services {
    std::uint8_t (*dos_major_version)();            // int 21h AX=3000h, AL
    far_address (*read_vector_2f)();                // int 21h AX=352Fh, ES:BX
    std::uint16_t (*call_int2f)(std::uint16_t ax);  // int 2Fh, AX as returned
    std::uint8_t (*desqview_check)();               // int 21h AH=2Bh AL=01h CX=4445h DX=5351h, AL
    void (*call_int15)(std::uint16_t ax);           // int 15h
};

// The table of the platform the program runs on.
const dos_services& platform_dos_services();
