// The picture as the graphics library hands it to the display: the
// framebuffer's record and the 16 colours its indices stand for.  Plain
// records and no code of either side, so that the graphics library, the
// display and every display driver share them without including each other.
#pragma once
#include <cstdint>

// The texts on the screen: every text the graphics library drew (its 8x8
// font, and the stroke-font labels, which announce their strokes) that no
// fill has covered since.  A display that can write characters (the
// terminal) writes these as characters instead of showing their pixels.
enum : uint8_t {
    TEXT_FONT = 0,    // the 8x8 font, left- and top-justified at (x, y)
    TEXT_STROKE = 1,  // a stroke-font label, its characters spread over the box
};
enum : int {
    FRAME_TEXT_RUNS = 255,    // texts kept at once; a new one replaces the oldest beyond
    FRAME_TEXT_LENGTH = 127,  // characters kept of a text (its drawing keeps them all)
};
struct display_text_run {
    uint32_t serial;  // the order of drawing: a later text has a larger one
    int16_t left, top, right,
        bottom;      // screen pixels the text may have drawn (cut at the clip), inclusive
    int16_t x, y;    // TEXT_FONT: the top left of its first character, screen pixels
    uint8_t live;    // 0: covered by a fill since, replaced, or never on the screen
    uint8_t kind;    // TEXT_FONT or TEXT_STROKE
    uint8_t colour;  // the colour it was drawn in, 0..15
    uint8_t length;  // characters in text
    // TEXT_FONT: a character's cell in screen pixels, cell_w across and
    // cell_h down (0 is taken as 8, the font's own size).
    uint8_t cell_w, cell_h;
    char text[FRAME_TEXT_LENGTH +
              1];  // code page 437, zero-terminated; TEXT_FONT: only those inside the clip
};

// The largest screen: a framebuffer of at most this many pixels across and
// down, whatever the display would offer (every coordinate fits 16 bits).
enum : int16_t {
    FRAME_MAX_WIDTH = 7680,
    FRAME_MAX_HEIGHT = 4320,
};

// The framebuffer of an open screen.  The graphics library owns the record
// and keeps it current (generation moves at every drawing operation); the
// display reads it, and never writes it, from display_open to display_close.
// A native frame takes its size from the display after display_open, and a
// new size (pixels, width and height all change) whenever the graphics
// library follows the display's (graphics_follow_display), between two pumps.
struct display_frame {
    const uint8_t* pixels;  // width x height colour indices (low 4 bits), rows of width bytes
    int16_t width, height;  // the screen in pixels
    // 1: the screen takes the display's own size (display_size) and follows
    // it when it changes; 0: the size is the graphics mode's, and the display
    // shows it as the monitor of that mode did.
    uint8_t native;
    uint32_t generation;  // bumped by every drawing operation
    // Which text drew each pixel last: 1 + the index of its run in runs, 0
    // none.  A pixel is the text's while its run is live, the pixel lies in
    // the run's box and it still has the run's colour.
    const uint8_t* text_marks;
    display_text_run runs[FRAME_TEXT_RUNS];
};

// What display_open and each display driver's open give back.
enum : int16_t {
    DISPLAY_OK = 0,
    DISPLAY_NONE = 1,    // nothing to show the picture on (no window system, no terminal)
    DISPLAY_FAILED = 2,  // the window system refused the window
};

// Called by the display drivers and by whoever writes the framebuffer to a
// picture file: the 16 standard colours as 0xAARRGGBB, by colour index.
const uint32_t* frame_palette();
