// The .COM's start: the stack, the zeroed BSS, the memory block shrunk to what the program uses,
// the command tail split into argc and argv, the static constructors, main, and function 4Ch.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_calls.h"

int main(int argc, char** argv);

// From the linker script: where each region starts and ends within the program's segment.
extern "C" {
extern char __bss_start[], __bss_end[], __stack_top[];
extern void (*__init_array_start[])(), (*__init_array_end[])();
void dos_start();
}

namespace {

constexpr std::uintptr_t COMMAND_TAIL = 0x80;  // in the PSP: a count, the text, a CR
constexpr int MAX_ARGUMENTS = 64;              // a tail of 127 bytes holds at most 64 words
constexpr std::uint8_t NO_MEMORY_STATUS = 2;

char tail[128];
char* arguments[MAX_ARGUMENTS + 1];
char program_name[] = "PLOVEN";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The tail as the host's shell left it, cut at blanks and tabs; no quoting, no case change.
int split_tail() {
    const auto* psp = reinterpret_cast<const unsigned char*>(COMMAND_TAIL);
    asm("" : "+r"(psp));  // an address in the PSP, not a null pointer's neighbour
    std::size_t length = psp[0] < sizeof tail ? psp[0] : sizeof tail - 1;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(psp[1 + i]);
        if (c == '\r') {
            length = i;
            break;
        }
        tail[i] = c;
    }
    int count = 0;
    arguments[count++] = program_name;
    std::size_t i = 0;
    while (i < length && count < MAX_ARGUMENTS) {
        while (i < length && is_blank(tail[i])) tail[i++] = '\0';
        if (i == length) break;
        arguments[count++] = tail + i;
        while (i < length && !is_blank(tail[i])) ++i;
    }
    for (; i < length; ++i)
        if (is_blank(tail[i])) tail[i] = '\0';
    arguments[count] = nullptr;
    return count;
}

// Gives DOS back every paragraph past the stack: a host may start other programs while the
// door runs, and the screen file's buffer is taken from that memory only while it is needed.
void shrink_block() {
    dos_regs r;
    r.ax = 0x4A00;
    r.bx = static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) >> 4);
    int21(r);  // ES is the PSP's segment; a shrink cannot fail on a .COM's own block
}

}  // namespace

extern "C" void dos_start() {
    shrink_block();
    for (auto* init = __init_array_start; init != __init_array_end; ++init) (*init)();
    console_start();
    const int status = main(split_tail(), arguments);
    dos_regs r;
    r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
    int21(r);
    for (;;) {
    }
}

// DOS starts a .COM with every segment register at the PSP and SP at the top of the memory it
// got, which can be less than 64 KiB: the program then ends before it touches the stack.
asm(R"(
    .section .text.start, "ax"
    .code16
    .globl _start
_start:
    cld
    mov $__stack_top, %ax
    cmp %sp, %ax
    ja  1f
    mov %ax, %sp
    xor %eax, %eax
    mov %sp, %ax
    mov %eax, %esp
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb
    calll dos_start
1:  mov $0x4C02, %ax
    int $0x21
    .code16gcc
    .text
)");

// Static objects with destructors register them here; a program that ends by 4Ch never runs
// them, as none of them holds anything that DOS does not take back itself.
extern "C" {
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void __cxa_pure_virtual() {
    for (;;) {
    }
}
}
