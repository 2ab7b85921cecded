// The picture as the graphics library hands it to the display: the
// framebuffer's record and the 16 colours its indices stand for.  Plain
// records and no code of either side, so that the graphics library, the
// display and every display driver share them without including each other.
#pragma once
#include <cstdint>

// The framebuffer of an open screen.  The graphics library owns the record
// and keeps it current (generation moves at every drawing operation); the
// display reads it, and never writes it, from display_open to display_close.
struct display_frame {
    const uint8_t* pixels;  // width x height colour indices (low 4 bits), rows of width bytes
    int16_t width, height;  // the screen in pixels
    uint32_t generation;    // bumped by every drawing operation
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
