// The multitasker services a DOS program asks about, as a table of operations.
// The program's build fills it with what this host answers; tests fill it with scripted answers.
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
