// The .COM's start: the processor and the memory block checked first, then the stack, the zeroed
// BSS, the block shrunk to what the program uses, the command tail split into argc and argv,
// main, and function 4Ch. Every static object is constant-initialized (constinit), so there are
// no constructors to run, and the program ends by 4Ch, so there are no destructors either.
#include <cstddef>
#include <cstdint>

#include "platform/console_raw.h"
#include "platform/dos/dos_calls.h"
#include "platform/memory.h"

int main(int argc, char** argv);

// From the linker script: where each region starts and ends within the program's segment.
extern "C" {
extern char __bss_start[], __bss_end[], __stack_top[];
void dos_start();
[[noreturn]] void dos_no_memory();
}

namespace {

constexpr std::uintptr_t COMMAND_TAIL = 0x80;  // in the PSP: a count, the text, a CR
constexpr int MAX_ARGUMENTS = 64;              // a tail of 127 bytes holds at most 64 words
// The status of a door that cannot start: no 386, or too small a block.
constexpr std::uint8_t NOT_STARTED_STATUS = 2;

constinit char tail[128];
constinit char* arguments[MAX_ARGUMENTS + 1];
constinit char program_name[] = "PLOVEN";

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

// Gives DOS back every paragraph past the stack: DOS gave a .COM the largest block it had, and
// the screen file's buffer is taken from that memory (the block grown again, or a block of its
// own) only while it is needed.
void shrink_block() {
    dos_regs r;
    r.ax = 0x4A00;
    r.bx = static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) >> 4);
    int21(r);  // ES is the PSP's segment; a shrink cannot fail on a .COM's own block
}

[[noreturn]] void end_program(int status) {
    dos_regs r;
    r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
    int21(r);
    for (;;) {
    }
}

}  // namespace

// The block DOS gave is smaller than the program, its data and its stack: the door's message and
// its status, written straight to handle 1 (the console's raw write keeps no state). It runs on
// the stack at the block's end and uses no static data but constants, so that nothing outside
// the block is touched.
extern "C" [[noreturn]] void dos_no_memory() {
    raw_write(NO_MEMORY_MESSAGE, sizeof NO_MEMORY_MESSAGE - 1);
    raw_write("\r\n", 2);
    end_program(NOT_STARTED_STATUS);
}

extern "C" void dos_start() {
    shrink_block();
    end_program(main(split_tail(), arguments));
}

// DOS starts a .COM with every segment register at the PSP. SP is the top of the block on one
// DOS and FFFEh whatever the block's size on another (DOSBox), so the block's end is taken from
// the PSP (the word at offset 2, the first paragraph past it) and SP put inside it before the
// first push. Up to __cpu_checked the code is 8086 code, so that an 8086 or a 286 is told that
// the door needs a 386 (the FLAGS test: an 8086 keeps bits 12-15 set, a 286 in real mode keeps
// them clear). Then the block is checked against the program's paragraphs before the stack
// moves or the BSS is cleared.
extern "C" [[gnu::naked, gnu::section(".text.start")]] void _start() {
    asm volatile(R"(
    .code16
    .globl __cpu_checked
    cld
    mov 2, %%bp
    mov %%cs, %%ax
    sub %%ax, %%bp
    cmp $0x1000, %%bp
    jae 1f
    mov %%bp, %%ax
    mov $4, %%cl
    shl %%cl, %%ax
    mov %%ax, %%sp
1:  pushf
    pop %%dx
    mov %%dx, %%ax
    and $0x0FFF, %%ax
    push %%ax
    popf
    pushf
    pop %%ax
    and $0xF000, %%ax
    cmp $0xF000, %%ax
    je  2f
    mov %%dx, %%ax
    or  $0xF000, %%ax
    push %%ax
    popf
    pushf
    pop %%ax
    push %%dx
    popf
    test $0xF000, %%ax
    jnz __cpu_checked
2:  mov $0x4000, %%ax
    mov $1, %%bx
    mov $(4f - 3f), %%cx
    mov $3f, %%dx
    int $0x21
    mov %[refused], %%ax
    int $0x21
    .pushsection .rodata
3:  .ascii "needs a 386 or later\r\n"
4:
    .popsection
__cpu_checked:
    xor %%eax, %%eax
    mov %%sp, %%ax
    mov %%eax, %%esp
    cmp $__program_paragraphs, %%bp
    jae 5f
    calll dos_no_memory
5:  mov $__stack_top, %%ax
    mov %%eax, %%esp
    mov $__bss_start, %%di
    mov $__bss_end, %%cx
    sub %%di, %%cx
    xor %%al, %%al
    rep stosb
    calll dos_start
    .code16gcc
)"
                 :
                 : [refused] "i"(0x4C00 | NOT_STARTED_STATUS));
}
