// The globe data record: one point of a polyline or an isolated dot, 8 bytes,
// the same layout in a globe data file and in memory (files are memory images).
#pragma once
#include <cstdint>

struct ll_point {
    int16_t x, y, z;  // world frame, 16384 units per Earth radius; z to the north pole
    uint8_t colour;   // colour index handed to setcolor unchanged
    uint8_t flags;    // bits 0..3 detail class 0..15; bit 4 pen-up; bits 5, 6 below; bit 7 unused
};
static_assert(sizeof(ll_point) == 8, "ll_point is an 8-byte file record");

enum : uint8_t {
    LL_CLASS_MASK = 0x0F,
    LL_PEN_UP = 0x10,
    // The record belongs to a closed ring of land (every record of the ring
    // carries it, and the ring's last point is its first): a viewer asked to
    // fill land fills it.  Files made before it have the bit clear.
    LL_FILL = 0x20,
    // The segment that ends at this record only closes a ring (along a
    // tile's edge, the 180th meridian, or to a pole): it bounds a fill but is
    // never drawn as a line.
    LL_NO_STROKE = 0x40,
};
