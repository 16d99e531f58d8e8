// The few C library functions that the compiler and the core call, for a program with no C
// library: the copies are string instructions, short and as fast as a 386 gets, with 32-bit
// counts (addr32), so that a count of 64 KiB is not taken as 0.
#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
    void* start = to;
    asm volatile("addr32 rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return start;
}

void* memmove(void* to, const void* from, std::size_t count) {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    if (t <= f || t >= f + count) return memcpy(to, from, count);
    // Overlapping with the target above: copy from the end down.
    t += count - 1;
    f += count - 1;
    asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(t), "+S"(f), "+c"(count) : : "memory");
    return to;
}

void* memset(void* to, int value, std::size_t count) {
    void* start = to;
    asm volatile("addr32 rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return start;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; count > 0; --count, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

void* memchr(const void* bytes, int value, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (; count > 0; --count, ++p)
        if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
    return nullptr;
}

std::size_t strlen(const char* text) {
    const char* end = text;
    while (*end) ++end;
    return static_cast<std::size_t>(end - text);
}
}
