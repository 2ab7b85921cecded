// The 8x8 bitmap font of the graphics library's text: code page 437 layout,
// with glyphs for the printable ASCII codes 32..126 and the degree sign 0xF8.
// A glyph is 8 rows from the top, bit 7 of a row being its leftmost pixel.
#pragma once
#include <cstdint>

// Called by outtext and outtextxy for every character, and by tests: the
// glyph's 8 rows.  A code without a glyph gives 8 empty rows (drawn as nothing,
// yet the text still advances by a cell).
const uint8_t* font8x8_glyph(uint8_t code);
// Called by tests: whether the code has a glyph of its own.
bool font8x8_has_glyph(uint8_t code);
