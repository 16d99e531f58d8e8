// The DOS and hardware calls of the DOS platform: INT 21h with the registers it takes, copies
// between the program's segment and memory above it, and the interval timer's count. Only
// platform/dos/ includes this; the code is real-mode 386 code with DS = ES = SS = CS.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t STANDARD_INPUT = 0;
inline constexpr std::uint16_t STANDARD_OUTPUT = 1;

struct dos_regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// INT 21h; false when DOS sets the carry flag (AX then holds the error code).
inline bool int21(dos_regs& r) {
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
                 :
                 : "si", "di", "memory");
    return !carry;
}

// Function 35h: an interrupt's vector, which DOS gives in ES:BX.
inline void int21_read_vector(std::uint8_t number, std::uint16_t& segment, std::uint16_t& offset) {
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "mov %%es, %w1\n\t"
        "popw %%es"
        : "=b"(offset), "=r"(segment)
        : "a"(static_cast<std::uint16_t>(0x3500 | number))
        : "cc", "memory");
}

// INT 21h with DS set to `segment` for the call: reads and writes of memory above the program
// (functions 3Fh and 40h, which keep SI and DI).
inline bool int21_in(dos_regs& r, std::uint16_t segment) {
    bool carry;
    asm volatile(
        "pushw %%ds\n\t"
        "mov %w5, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
        : "r"(segment)
        : "memory");
    return !carry;
}

inline std::uint16_t program_segment() {
    std::uint16_t segment;
    asm("mov %%cs, %w0" : "=r"(segment));
    return segment;
}

// Copies `count` bytes (at most 64 KiB) from segment:offset to the program's memory.
inline void copy_from_segment(void* into, std::uint16_t segment, std::uint16_t offset,
                              std::uint16_t count) {
    auto to = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(into));
    asm volatile(
        "pushw %%ds\n\t"
        "mov %w3, %%ds\n\t"
        "rep movsb\n\t"
        "popw %%ds"
        : "+S"(offset), "+D"(to), "+c"(count)
        : "r"(segment)
        : "memory");
}

// IOCTL 4400h: whether a handle is a device (DX bit 7) rather than a file.
inline bool is_device(std::uint16_t handle) {
    dos_regs r;
    r.ax = 0x4400;
    r.bx = handle;
    return int21(r) && (r.dx & 0x80) != 0;
}

// Function 42h: moves a handle's pointer by `offset` from the start (AL = 0), the current
// position (1) or the end (2); `at` receives the new position. False when DOS refuses.
inline bool move_file_pointer(std::uint16_t handle, std::uint8_t from, std::uint32_t offset,
                              std::uint32_t& at) {
    dos_regs r;
    r.ax = static_cast<std::uint16_t>(0x4200 | from);
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(offset >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    if (!int21(r)) return false;
    at = (std::uint32_t{r.dx} << 16) | r.ax;
    return true;
}

// A handle's position and size: function 42h from the current position, to the end, and back
// to where it was, so that reading the size moves nothing. False when the pointer cannot move.
inline bool position_and_size(std::uint16_t handle, std::uint32_t& position, std::uint32_t& size) {
    std::uint32_t back = 0;
    if (!move_file_pointer(handle, 1, 0, position) || !move_file_pointer(handle, 2, 0, size))
        return false;
    return move_file_pointer(handle, 0, position, back);
}

// The latched count of the interval timer's channel 0, with interrupts off between the latch
// command and the two reads, so that no handler reads the port in between.
inline std::uint16_t timer_count() {
    std::uint16_t count;
    asm volatile(
        "pushf\n\t"
        "cli\n\t"
        "xorb %%al, %%al\n\t"
        "outb %%al, $0x43\n\t"
        "inb $0x40, %%al\n\t"
        "movb %%al, %%ah\n\t"
        "inb $0x40, %%al\n\t"
        "xchgb %%al, %%ah\n\t"
        "popf"
        : "=a"(count)
        :
        : "cc");
    return count;
}

// An open file: its DOS handle (files.cpp hands these out).
struct host_file {
    std::uint16_t handle;
    bool in_use;
};

// Function 3Fh until `count` bytes or the end of the file, into memory from the linear address
// `to` (segment * 16 + offset) on, in pieces that each fit their segment; the bytes read. The
// one read loop of the program, for its own segment and for the paragraphs above it.
std::uint32_t read_to_linear(std::uint16_t handle, std::uint32_t to, std::uint32_t count);
