// The heap buffer of the screen file, behind a seam so that a refused allocation can be shown.
#pragma once

#include <cstddef>

// nullptr when the memory cannot be had.
void* buffer_alloc(std::size_t size);
void buffer_free(void* buffer);
