// Memory on DOS. The program's own segment holds a buffer up to its 64 KiB: the block that the
// start shrank is grown again with function 4Ah for as long as the buffer lives. A larger one is
// taken from DOS in paragraphs (function 48h) and reached in pieces through segment registers.
#include "platform/memory.h"

#include "platform/dos/dos_calls.h"

extern "C" char __stack_top[];

namespace {

constexpr std::uint32_t SEGMENT_END = 0x10000;
constexpr std::uint16_t LARGEST_PIECE = 0x8000;  // a piece never crosses 64 KiB from its segment

constinit bool near_in_use = false;

// An offset in the program's segment: below 64 KiB, as the linker script asserts.
std::uint32_t heap_start() {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__stack_top));
}

bool resize_block(std::uint32_t end) {
    dos_regs r;
    r.ax = 0x4A00;
    r.bx = static_cast<std::uint16_t>((end + 15) >> 4);
    return int21(r);  // ES is the PSP's segment, as DOS started the program
}

}  // namespace

void* buffer_alloc(std::size_t size) {
    if (near_in_use || size > SEGMENT_END - heap_start()) return nullptr;
    if (!resize_block(heap_start() + static_cast<std::uint32_t>(size))) return nullptr;
    near_in_use = true;
    return __stack_top;
}

void buffer_free(void* buffer) {
    if (!buffer || !near_in_use) return;
    resize_block(heap_start());
    near_in_use = false;
}

// A file's pages are DOS's own: the buffer and a read take their place.
const unsigned char* file_pages(host_file&, std::size_t) { return nullptr; }
void file_pages_free(host_file&) {}

struct piece_buffer {
    std::uint16_t segment;
    std::uint32_t size;
};

namespace {

constinit piece_buffer far_buffer = {};
constinit bool far_in_use = false;

// The segment and offset of byte `at`: the offset stays below 16, so a piece of up to
// LARGEST_PIECE bytes fits behind it.
std::uint16_t segment_of(const piece_buffer& buffer, std::uint64_t at) {
    return static_cast<std::uint16_t>(buffer.segment + (at >> 4));
}
std::uint16_t offset_of(std::uint64_t at) { return static_cast<std::uint16_t>(at & 15); }

}  // namespace

piece_buffer* pieces_alloc(std::uint64_t size) {
    const std::uint64_t paragraphs = (size + 15) >> 4;
    if (far_in_use || paragraphs > 0xFFFF) return nullptr;
    dos_regs r;
    r.ax = 0x4800;
    r.bx = static_cast<std::uint16_t>(paragraphs);
    if (!int21(r)) return nullptr;
    far_buffer = {r.ax, static_cast<std::uint32_t>(size)};
    far_in_use = true;
    return &far_buffer;
}

std::uint64_t pieces_fill(piece_buffer& buffer, host_file& file, std::uint64_t count) {
    if (count > buffer.size) count = buffer.size;
    return read_to_linear(file.handle, std::uint32_t{buffer.segment} * 16,
                          static_cast<std::uint32_t>(count));
}

void pieces_copy(const piece_buffer& buffer, std::uint64_t at, void* into, std::size_t count) {
    auto* to = static_cast<char*>(into);
    while (count > 0) {
        const auto part = static_cast<std::uint16_t>(count < LARGEST_PIECE ? count : LARGEST_PIECE);
        copy_from_segment(to, segment_of(buffer, at), offset_of(at), part);
        to += part;
        at += part;
        count -= part;
    }
}

void pieces_free(piece_buffer* buffer) {
    if (!buffer) return;
    dos_regs r;
    r.ax = 0x4900;
    // ES names the block for function 49h; it is the program's segment again afterwards.
    asm volatile(
        "pushw %%es\n\t"
        "mov %w1, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(r.ax)
        : "r"(buffer->segment)
        : "cc", "memory");
    far_in_use = false;
}
