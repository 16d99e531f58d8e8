// The heap, as the C library gives it.
#include "platform/memory.h"

#include <cstdlib>

void* buffer_alloc(std::size_t size) { return std::malloc(size); }

void buffer_free(void* buffer) { std::free(buffer); }
