// The monitor orbview's picture appears on, behind one interface whatever
// shows it: a window of the window system (pc/display_window.h), the
// terminal of standard output drawn with text cells (pc/tty_display.h), or
// a headless display that keeps the pixels and shows nothing, for tests
// (pc/display_headless.h).  Which one is chosen once, before graphics open.
//
// The graphics library hands the display its framebuffer when it opens; the
// display shows it whenever the program polls for input (a key test or a
// mouse query) and the framebuffer has changed since the last showing, with
// the mouse driver's cursor drawn over it.  Input from any of them arrives
// as the records of pc/display_input.h.
#pragma once
#include <cstdint>

#include "pc/display_input.h"
#include "pc/frame.h"

enum : uint8_t {
    DISPLAY_WINDOW = 0,  // the start value: a window
    DISPLAY_HEADLESS,
    DISPLAY_TERMINAL,
};
// Called once before initgraph: by start-up for -tty (DISPLAY_TERMINAL), by
// the picture run and by tests and tools (DISPLAY_HEADLESS).  display_open
// then fails with DISPLAY_NONE for the terminal only when standard output is
// no terminal; the headless display never fails.
void display_choose(uint8_t driver);
// Called by the machine's services whose behaviour depends on who is there
// (the mouse driver's timing, the console's waiting): the driver chosen.
uint8_t display_chosen();
// Called before initgraph by start-up, the picture run and tests: the first
// size of a native screen (pc/frame.h), width x height: the window's first
// size in the window system's points (its drawable, and so the screen, may
// have more pixels on a dense display), or the headless display's size.
// 0 x 0, the start value: the window as large as the classic screen's
// window, the headless display 640x480.  The terminal's size is its own.
void display_choose_size(int16_t width, int16_t height);
// Called by the graphics library for a native frame, once the display is
// open and at every pass's look for a change: the size the screen should
// have now, in pixels (the window's drawable, the terminal's dots, the
// headless display's size).  A size beyond what the graphics library draws
// is the library's to cut.
void display_size(int16_t* width, int16_t* height);

// Called by the viewer's screen layout: the pixels of one character cell
// where the display writes the frame's texts as characters of its own on a
// native frame (the terminal: its dots per cell, 2x4 in braille, 1x2 in half
// blocks), so that a text laid out in such cells stands where its
// characters appear; 0 x 0 where the texts' own pixels are shown.
void display_text_cell(int16_t* width, int16_t* height);

// Called by initgraph: opens the chosen display for the frame, which the
// graphics library keeps current until display_close.  DISPLAY_OK, or
// DISPLAY_NONE (no window system at all, never a silent offscreen window; no
// terminal) or DISPLAY_FAILED with display_error_text telling why.  A frame
// of a graphics mode is at most FRAME_MAX_WIDTH x FRAME_MAX_HEIGHT; a native
// frame comes with no size, which it takes from display_size afterwards.
int16_t display_open(const display_frame* frame);
// Called by closegraph.
void display_close();
// Called by the console: whether a display is open.
bool display_is_open();
// Called by grapherrormsg: what was missing, or the window system's own
// words, from the last display_open; "" when it did not say.
const char* display_error_text();

// Called whenever the program polls for input: shows the framebuffer if it
// changed since the last showing, handles window events, and, when neither
// this poll nor the one before it found input and nothing was drawn since the
// last poll, waits up to wait_ms for a window event, or for also_fd (a
// terminal; -1 none) to become readable, so that an idle program sleeps.
void display_pump(int wait_ms, int also_fd = -1);
// Called by services whose state changes with time alone (the mouse driver's
// shortest button hold): the next idle wait ends within ms.
void display_wake_within(int ms);
// Called by the console when it took bytes from the terminal: input came, so
// the next pump does not wait (the pass that answers it must not sleep first).
void display_note_input();

// Called by the mouse driver at every query: takes the window's events into
// the queues, never shows the picture and never waits, so that the hiding and
// showing of the cursor around a redraw do not put half-done pictures on the
// screen; the next display_pump shows what changed.
void display_pump_input();

// Called by the console whenever the program looks for a key: display_pump,
// and on the headless display the next group of the script (display_script).
void display_pump_keys(int wait_ms, int also_fd = -1);

// Called by the mouse driver: its cursor, an arrow with its tip at (x, y) in
// framebuffer pixels, drawn over the picture when shown without touching the
// framebuffer.  The window's own pointer is hidden over the picture while a
// driver cursor exists (shown or not), so that one arrow is seen.  The arrow
// is 10x16 pixels on a screen of fewer than 600 rows and grows with the
// screen as its text does: k times from 600 (k - 1) rows.
void display_set_cursor(bool shown, int16_t x, int16_t y);

// Called by whoever writes the framebuffer to a picture file: the 16 colours
// the display shows for the colour indices, as 0xAARRGGBB.
const uint32_t* display_palette();

// Called by tests: how many times the picture was shown since display_open
// (0 on the headless display), and the colour index the viewer sees at
// (x, y), the driver's cursor included (0..15; the cursor's outline is 0 and
// its body 15).
uint32_t display_shown_count();
uint8_t display_shown_pixel(int16_t x, int16_t y);
