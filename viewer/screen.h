// The screen furniture that start-up lays out once: the caption in the bottom
// strip, the frame around the drawing area, and the quit box in the bottom
// right corner.  Every position derives from getmaxx() and getmaxy() with
// h = maxy / 24 (the height of the top and bottom strips) and
// w = (maxx - 1) / 35 (the width of the quit box).  The loop clears only the
// drawing viewport, so what is drawn here survives every redraw.
#pragma once
#include <cstdint>

struct quit_box_edges {
    // The quit box's outline in screen coordinates; a click strictly inside it
    // ends the view loop.
    int16_t quit_left, quit_right, quit_top, quit_bottom;
};
extern quit_box_edges quit_box;

// Each of these draws with the full screen as viewport and the current colour
// (15, as initgraph leaves it).
void draw_caption(const char* caption);  // at (8, caption_top())
void draw_frame();                       // (0, h - 1) to (maxx, maxy - h)
void draw_quit_box();                    // sets quit_box, draws its outline and icon

// The caption's top row: maxy - 16 on the 640x480 screen (rows 463..470);
// on the others, where that would lie above the bottom strip, the text's 8
// rows centred in the strip (339..346 on 640x350, 192..199 on 640x200), so
// that each screen shows its caption whole.
int16_t caption_top();

// The drawing viewport just inside the frame, clipped: (1, h)-(maxx - 1, maxy - 1 - h).
void set_drawing_viewport();

// Called by start-up after the quit box, with -times: a tick at the bottom
// of the strip where each of the n time steps' zones of the pointer begins
// (the first column x with x * n / maxx reaching the step).
void draw_step_ticks(int16_t n);
// Called with the pointer hidden, for each picture with -times: the text of
// the time step drawn, on black cells in the bottom strip, ending a cell
// before the quit box (cut at its end where it would reach back past the
// first cell of the screen); the last text's cells are blackened first.  An
// empty text shows nothing.  Leaves the drawing viewport set.
void draw_step_time(const char* text);
