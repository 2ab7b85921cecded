// FNV-1a 64 of the whole framebuffer: what the pixel tables of the tests
// compare, so that a faster drawing can show it draws the same.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/graphics.h"

inline uint64_t framebuffer_checksum()
{
    const uint8_t* p = graphics_framebuffer();
    const size_t n = (size_t)(getmaxx() + 1) * (size_t)(getmaxy() + 1);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}
