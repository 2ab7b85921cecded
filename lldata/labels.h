// Text labels fixed to the globe: the label file ("llLB", a 16-bit count, then
// the ll_label records as a memory image), its reader, and the drawing of the
// labels with a stroke font, projected through the integer projection so that
// the text is stretched, slanted and turned with the globe under it.
//
// The stroke font is the caller's: two tables handed to the drawing.
//  - offsets: one 16-bit entry per character code 0..127, the byte offset of
//    the character's glyph from the start of the glyph data.
//  - glyphs: each glyph is a stroke count byte (0..255) followed by that many
//    strokes; a stroke is a length byte (1 + its number of points, at least 2)
//    and one byte per point, bits 0..3 the column 0..15 from the cell's left
//    edge, bits 4..7 the row 0..15 downward from the cell's top.  The cell is
//    16 x 16 units; row m lies 16 - m units above the baseline.  The first
//    point of a stroke is moved to, each further one joined by a line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "globe/fixed.h"

// One label, 34 bytes, the same layout in the file and in memory.  Points are
// world coordinates x, y, z with 16384 units per Earth radius, as in ll_point.
struct ll_label {
    int16_t start[3];  // the baseline's start: the first cell's lower left corner
    int16_t top[3];    // the point above start at the full height of the cells
    int16_t end[3];    // the baseline's end, one character pitch after the last cell's start
    uint8_t colour;    // colour index handed to setcolor unchanged
    uint8_t levels;    // bits 4..7 the lowest, bits 0..3 the highest detail level drawn at
    char text[14];     // up to 13 characters and a zero byte; the field ends the text
};
static_assert(sizeof(ll_label) == 34, "ll_label is a 34-byte file record");
static_assert(offsetof(ll_label, top) == 6 && offsetof(ll_label, end) == 12 &&
                  offsetof(ll_label, colour) == 18 && offsetof(ll_label, levels) == 19 &&
                  offsetof(ll_label, text) == 20,
              "ll_label fields sit where the file has them");

// Reads one label file from stream (opened "rb", standing at the start of the
// file) into block, which has room for max - 1 records.  Returns the count,
// 0 <= count < max, with the stream standing just after the last record.  A
// bad header (short or wrong magic, no count, a negative count, count >= max)
// or a short block is reported on the error stream and ends the program with
// status 1 (ll_fail); where a test has made ll_fail return, the read returns
// -1 then.
int16_t ll_read_label_file(FILE* stream, ll_label* block, int16_t max);

// Draws, in the view of the last set_view, the count labels whose level range
// holds level, each in its own colour: a label is skipped when one of its
// anchors faces away from the eye or projects off the 16-bit range.  Leaves
// the colour at the last drawn label's.
void ll_draw_labels(const ll_label* labels, int16_t count, int16_t level, const uint8_t* glyphs,
                    const uint16_t* offsets);

// Called by start-up on a screen whose pixels are much taller than wide
// (640x200 shown 4:3, each pixel 2.4 times as tall as wide): labels whose
// cells would be fewer rows tall than rows are drawn taller, up to three
// times, so that their letters can be read; 0 (the default) draws every label
// as its anchors say.
void ll_set_label_rows_min(int16_t rows);
// Called by the label drawings with a label's projected start (x0, y0) and
// top (*x1, *y1): moves the top away from the start as ll_set_label_rows_min
// asks, for a label that stands more upright than on its side.
void ll_fit_label_top(int16_t x0, int16_t y0, int16_t* x1, int16_t* y1);

// Where label l stands in the view of the last set_view at level: its
// start, top and end on the screen, the top fitted as ll_fit_label_top
// does; false when it is out of its level range, an anchor lies behind the
// globe or a projection overflowed (nothing of it would show).
bool ll_place_label(const ll_label& l, int16_t level, fx_xy* s0, fx_xy* s1, fx_xy* s2);

// Draws the zero-terminated text in the current colour, its baseline from
// viewport point (x0, y0) to (x2, y2) and the top of its cells at (x1, y1)
// above the start.  Nothing is drawn for an empty text or when an anchor lies
// more than 4096 pixels from the start in x or y.
void ll_draw_text(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                  const char* text, const uint8_t* glyphs, const uint16_t* offsets);

// Draws the glyph of ch with its cell's lower left corner at viewport point
// (x, y); (ux, uy) is the cell's column direction and (vx, vy) its upward row
// direction, in 1/64 pixel per cell unit.  Codes 128..255 have no glyph and
// draw nothing.  Changes neither colour nor write mode.
void ll_draw_char(int16_t x, int16_t y, int16_t ux, int16_t uy, int16_t vx, int16_t vy, char ch,
                  const uint8_t* glyphs, const uint16_t* offsets);
