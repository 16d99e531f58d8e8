// The multitaskers' services as real interrupts: the DOS version, the vector of INT 2Fh, the
// Windows check and release on INT 2Fh, DESQview's check through set-date and its pause on
// INT 15h.
#include "platform/dos_services.h"

#include "platform/dos/dos_calls.h"

namespace {

std::uint8_t major_version() {
    dos_regs r;
    r.ax = 0x3000;
    int21(r);
    return static_cast<std::uint8_t>(r.ax & 0xFF);
}

far_address read_vector_2f() {
    std::uint16_t segment, offset;
    int21_read_vector(0x2F, segment, offset);
    return {segment, offset};
}

// A handler of INT 2Fh or 15h may change any general register but SP: AX is its answer; BX, CX,
// DX, SI and DI are given up to the compiler as changed; EBP, which the compiler cannot be told
// of while it may hold the frame, is saved on the stack. The segment registers and the flags'
// direction bit are trusted to come back as they went, as every handler keeps them.
std::uint16_t call_int2f(std::uint16_t ax) {
    asm volatile("pushl %%ebp\n\tint $0x2F\n\tpopl %%ebp"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "si", "di", "cc", "memory");
    return ax;
}

std::uint8_t desqview_check() {
    dos_regs r;
    r.ax = 0x2B01;
    r.cx = 0x4445;  // "DE"
    r.dx = 0x5351;  // "SQ"
    int21(r);
    return static_cast<std::uint8_t>(r.ax & 0xFF);
}

// As for INT 2Fh.
void call_int15(std::uint16_t ax) {
    asm volatile("pushl %%ebp\n\tint $0x15\n\tpopl %%ebp"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "si", "di", "cc", "memory");
}

constexpr dos_services REAL_DOS = {major_version, read_vector_2f, call_int2f, desqview_check,
                                   call_int15};

}  // namespace

const dos_services& platform_dos_services() { return REAL_DOS; }
