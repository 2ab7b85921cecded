// The screen furniture that start-up lays out: the caption in the bottom
// strip, the frame around the drawing area, and the quit box in the bottom
// right corner.  Every position derives from getmaxx() and getmaxy() with
// h = maxy / 24 (the height of the top and bottom strips) and
// w = (maxx - 1) / 35 (the width of the quit box), and from the text's
// cells: the 8x8 font at the text factor k, 1 on screens of fewer than 600
// rows (every classic screen), 2 from 600, 3 from 1200 and so on, so that
// text stays legible on a large native screen; on a native terminal screen
// (its dots) the terminal's own character cells, where it writes the texts.
// The small offsets of the layout (the caption's margin, the text's indent,
// the icon's bevels and the keyboard's arrow) are a cell or k times those of
// the 640x480 screen, and the strips are at least a cell and 8 pixels
// high.  The loop clears only the drawing viewport, so what is drawn here
// survives every redraw; a native screen that takes a new size has it all
// drawn again (draw_screen_furniture).
#pragma once
#include <cstdint>

struct quit_box_edges {
    // The quit box's outline in screen coordinates; a click strictly inside it
    // ends the view loop.
    int16_t quit_left, quit_right, quit_top, quit_bottom;
};
extern quit_box_edges quit_box;

// The text factor k of the screen as it is now: 1 + rows / 600 (1 on a
// terminal's cells).
int16_t text_factor();
// A character cell of the screen's text, in pixels (8k x 8k, or the
// terminal's), once set_screen_text has set it.
int16_t text_cell_width();
int16_t text_cell_height();
// The height of the top and bottom strips: maxy / 24, at least a text cell
// and 8 pixels.
int16_t strip_height();
// Sets the graphics library's text to the screen's cells; the layout, the
// loop's help and status lines and the caption draw with it.
void set_screen_text();

// Each of these draws with the full screen as viewport and the current colour
// (15, as initgraph leaves it).
void draw_caption(const char* caption);  // at (a cell, caption_top()); kept for draw_screen_furniture
void draw_frame();                       // (0, h - 1) to (maxx, maxy - h)
void draw_quit_box();                    // sets quit_box, draws its outline and icon

// Called by the view loop when the screen took a new size: the text at the
// new factor, and in colour 15 the caption drawn last, the frame and the
// quit box, and the strip's ticks where there were, laid out for the new
// size; the time text comes with the next picture.  Leaves the drawing
// viewport set.
void draw_screen_furniture();

// The caption's top row: two cells above the bottom, maxy - 16 on the
// 640x480 screen (rows 463..470); where that would lie above the bottom
// strip (the 640x350 and 640x200 screens), the text's rows centred in the
// strip (339..346 on 640x350, 192..199 on 640x200), so that each screen
// shows its caption whole.
int16_t caption_top();

// The drawing viewport just inside the frame, clipped: (1, h)-(maxx - 1, maxy - 1 - h).
void set_drawing_viewport();

// Called by start-up after the quit box, with -times: a tick at the bottom
// of the strip where each of the n time steps' zones of the pointer begins
// (the first column x with x * n / maxx reaching the step), 3k rows high.
void draw_step_ticks(int16_t n);
// Called with the pointer hidden, for each picture with -times: the text of
// the time step drawn, on black cells (the screen's) in the bottom strip,
// on the caption's row, ending a cell before the quit box (cut at its end where it would reach back past the
// first cell of the screen); the last text's cells are blackened first.  An
// empty text shows nothing.  Leaves the drawing viewport set.
void draw_step_time(const char* text);
