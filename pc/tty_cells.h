// The picture as text cells for the terminal display: where the framebuffer
// goes on a terminal of a given size, the cells that show it (Unicode braille,
// 2x4 dots a cell, or half blocks, 1x2), the bytes that bring a terminal from
// one set of cells to the next, and the terminal's SGR mouse reports.  Plain
// functions over plain records, with no terminal of their own, so that tests
// and benchmarks run them on buffers.
//
// Colours are the program's 16 colour indices; on the terminal each is one of
// the 16 ANSI colours (tty_ansi_colour), so a terminal's own palette decides
// the exact shades, as a monitor's did.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/frame.h"

enum : int16_t {
    TTY_MAX_COLS = 512,  // cells beyond these are left unused
    TTY_MAX_ROWS = 256,
};

enum : uint8_t {
    TTY_BRAILLE = 0,      // U+2800..U+28FF, 2x4 dots, one colour on black
    TTY_HALF_BLOCKS = 1,  // U+2580 and U+2584, 1x2 dots, two colours
};

// Where the picture lies on the terminal, in cells (0-based), and how many
// dots each cell holds.
struct tty_fit {
    int16_t cols, rows;      // the terminal, held within TTY_MAX_COLS x TTY_MAX_ROWS
    int16_t left, top;       // the picture's first cell
    int16_t width, height;   // the picture in cells, at least 1x1
    int16_t dots_x, dots_y;  // dots per cell: 2x4 braille, 1x2 half blocks
};

// Called by the terminal display at every change of the terminal's size, and
// by tests: the largest picture of the screen's 4:3 shape that fits cols x
// rows cells, centred.  cell_w, cell_h give a cell's shape (pixels, or any
// unit; 0 means unknown and is taken as 1:2, the usual terminal cell).  The
// shape comes out as near 4:3 as whole cells allow.
void tty_fit_picture(int32_t cols, int32_t rows, int32_t cell_w, int32_t cell_h, uint8_t kind,
                     tty_fit* fit);

// Called by the terminal display for a native screen, and by tests: the
// picture on the whole terminal, cols x rows cells (held as above), one
// pixel a dot, so that the screen is cols * dots_x x rows * dots_y pixels.
void tty_fit_whole(int32_t cols, int32_t rows, uint8_t kind, tty_fit* fit);

// One cell on the terminal: its character (a Unicode code point) and its
// foreground and background colours (program colour indices).  An empty cell
// is a space; only its background counts then, and its foreground is 0.
struct tty_cell {
    uint16_t glyph;
    uint8_t fg, bg;
};

// Called by the terminal display at each showing, and by tests and the
// benchmark: the cells of a picture of width x height colour indices (low 4
// bits used) for fit, fit.width x fit.height of them row by row into cells.
// A dot stands for the rectangle of pixels under it and is lit when any of
// them is not black (a one-pixel line never falls between dots); a braille
// cell takes the colour of most of its lit pixels, a half block's dot the
// colour of most of its own.
void tty_encode_cells(const uint8_t* pixels, int16_t width, int16_t height, const tty_fit& fit,
                      uint8_t kind, tty_cell* cells);

// A rectangle of framebuffer pixels, inclusive; empty when left > right.
struct tty_area {
    int16_t left, top, right, bottom;
};

// Called by the terminal display at each showing, and by tests and the
// benchmark: pixels (the frame's size: the framebuffer with the cursor drawn
// in) into out with the pixels of the frame's texts black, so that the
// cells show the picture around the texts, whose characters are written
// instead (tty_place_text).  A text's pixel is one its live run marked,
// inside the run's box, that still has the run's colour and that the cursor
// does not cover (pixels and the framebuffer agree there).
void tty_hide_text(const display_frame& frame, const uint8_t* pixels, uint8_t* out);

// Called by the terminal display at each showing, and by tests: writes the
// characters of the live texts among runs[0..count) of a width x height
// screen over cells, which hold the whole terminal (fit.cols x fit.rows, row
// by row; the picture at fit.left, fit.top), in the order they were drawn.
// A character is written in its text's colour on black at the cell where it
// stands on the picture: an 8x8 text from the cell of its first character's
// left edge, on the row of its middle, and on the next row free of another
// 8x8 text there when the one above took the row (lines set 8 pixels apart
// keep a row each however few rows the terminal has); a label centred on its
// box.  A text longer than the room to the terminal's right edge moves left
// as far as it must, and one longer than the terminal is cut at its right
// edge.  Where the cells meet cursor (the mouse driver's arrow, in pixels;
// empty for none) a character is written in the arrow's colours, black on
// white, so that both the text and the pointer's place are seen.  Texts in
// colour 0 write nothing.
void tty_place_text(const tty_fit& fit, int16_t width, int16_t height, const display_text_run* runs,
                    int count, const tty_area& cursor, tty_cell* cells);

// Called by tty_place_text and tests: the Unicode character the terminal
// shows for a text's code page 437 character; a space for those the text
// fonts draw as nothing.
uint16_t tty_text_glyph(uint8_t c);

// Called by the terminal display and tests: the ANSI colour number (0..15) of
// a program colour, and the program colour of an ANSI one.
uint8_t tty_ansi_colour(uint8_t colour);
uint8_t tty_program_colour(uint8_t ansi);

// Called by the terminal display at each showing: writes to out (room for
// cap bytes) what brings the terminal from the cells before to the cells now
// (fit.width x fit.height each); full: the terminal's screen is unknown, so
// it is cleared to black and every cell is written (before is not read then).
// Only cells that differ are written, each after the shortest cursor move
// that reaches it; colours are set only when they change.  Returns the bytes
// written (0: nothing changed), or TTY_EMIT_OVERFLOW when they would not fit
// in cap.  Room for TTY_MAX_BYTES is always enough.
size_t tty_emit_cells(const tty_cell* before, const tty_cell* now, const tty_fit& fit, bool full,
                      char* out, size_t cap);
enum : size_t {
    TTY_MAX_BYTES = size_t(TTY_MAX_COLS) * TTY_MAX_ROWS * 24 + 64,  // a move, colours and a glyph a cell
    TTY_EMIT_OVERFLOW = ~size_t(0),
};

// One SGR mouse report of the terminal, "ESC [ < code ; col ; row M" (a
// press or a movement) or "... m" (a release).
struct tty_mouse_report {
    uint16_t code;     // button bits 0..1 (0 left, 1 middle, 2 right, 3 none), 32 movement, 64 wheel
    int16_t col, row;  // 1-based cells, held within 1..32767
    bool release;      // the final "m"
};
// Called by the terminal display for bytes the console found to start with
// "ESC [ <", and by the fuzz target: the length of the report at the start
// of in[0..n) (filled into *r), 0 when in could still grow into one, -1 when
// it is no mouse report.
int tty_decode_mouse(const uint8_t* in, int n, tty_mouse_report* r);

// Called by the terminal display: the framebuffer pixel (width x height
// screen) at the middle of the terminal's cell col, row (1-based, as reports
// give them), held within the screen.
void tty_pixel_of_cell(const tty_fit& fit, int16_t width, int16_t height, int32_t col, int32_t row,
                       int16_t* x, int16_t* y);
