// The heap, as the C library gives it. A large buffer is aligned to huge pages and faulted in at
// once: faulting it in page by page inside the read costs more than the read itself.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t HUGE_PAGE = 2u << 20;
// From here on a buffer is rounded up to whole huge pages: at most a huge page is left unused.
constexpr std::size_t HUGE_FROM = HUGE_PAGE / 2;

}  // namespace

void* buffer_alloc(std::size_t size) {
    if (size < HUGE_FROM) return std::malloc(size);
    if (size > SIZE_MAX - HUGE_PAGE) return nullptr;
    const std::size_t length = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* buffer = std::aligned_alloc(HUGE_PAGE, length);
    if (!buffer) return nullptr;
    // Advice only: without huge pages or prefaulting the buffer is the same, only slower.
    ::madvise(buffer, length, MADV_HUGEPAGE);
    ::madvise(buffer, length, MADV_POPULATE_WRITE);
    return buffer;
}

void buffer_free(void* buffer) { std::free(buffer); }

// One address space: what buffer_alloc cannot give cannot be had in pieces either.
struct piece_buffer {};
piece_buffer* pieces_alloc(std::uint64_t) { return nullptr; }
std::uint64_t pieces_fill(piece_buffer&, host_file&, std::uint64_t) { return 0; }
void pieces_copy(const piece_buffer&, std::uint64_t, void*, std::size_t) {}
void pieces_free(piece_buffer*) {}
