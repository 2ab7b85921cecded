// Text read back from a picture: a row of the text font's 8x8 cells, each
// the glyph whose pixels it shows in one colour on any other, as the loop and
// start-up draw their texts.
#pragma once
#include <cstdint>
#include <string>

#include "pc/font8x8.h"
#include "pc/graphics.h"

// The cells cells wide from pixel (x, y) of a picture of colour indices,
// width pixels a row, each the character whose glyph it shows in colour
// (every other colour unlit), the font at k times its size (cells of 8k,
// each glyph pixel a k x k block, all of it lit or unlit): the printable
// ones and the degree sign; '?' for a cell that shows no glyph whole.
inline std::string text_in(const uint8_t* pixels, int width, int x, int y, int cells, uint8_t colour,
                           int k = 1)
{
    std::string text;
    for (int i = 0; i < cells; ++i) {
        char found = '?';
        for (int code = 32; code < 256 && found == '?'; ++code) {
            if (code >= 127 && code != 0xF8) continue;
            const uint8_t* rows = font8x8_glyph(uint8_t(code));
            bool same = true;
            for (int r = 0; r < 8 * k && same; ++r)
                for (int b = 0; b < 8 * k && same; ++b) {
                    const bool lit = pixels[(y + r) * width + x + 8 * k * i + b] == colour;
                    same = lit == ((rows[r / k] & (0x80 >> (b / k))) != 0);
                }
            if (same) found = char(code);
        }
        text += found;
    }
    return text;
}

// The same on the screen.
inline std::string screen_text(int x, int y, int cells, uint8_t colour, int k = 1)
{
    return text_in(graphics_framebuffer(), getmaxx() + 1, x, y, cells, colour, k);
}

// How many pixels of colour the rows y..y + 7 of a picture hold from x to
// its right edge.
inline int pixels_right_of(const uint8_t* pixels, int width, int x, int y, uint8_t colour)
{
    int n = 0;
    for (int r = y; r < y + 8; ++r)
        for (int c = x; c < width; ++c) n += pixels[r * width + c] == colour;
    return n;
}
