// The window driver of orbview's display: one SDL2 window that shows the
// framebuffer scaled by a whole factor that fits the window (640x350 and
// 640x200 stretched to the 4:3 shape of a CRT), letterboxed in black,
// smoothly scaled down in a window smaller than 640x480; a native frame
// pixel for pixel, at the drawable's own size.  The window is
// resizable; F11 and Alt+Enter in it toggle full screen (those keys never
// reach the program).  Its events become the display's input records
// (pc/display_input.h).  The display (pc/display.h) calls these; tests call
// the ones marked so.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/frame.h"

// display_open: opens the window for the frame (kept until
// display_window_close).  WINDOW_SYSTEM_OK, or WINDOW_SYSTEM_NONE or
// WINDOW_SYSTEM_FAILED (pc/window_system.h) with the reason in error.  A
// native frame's window is first_width x first_height points (0 x 0: the
// classic screen's window), never smaller than 320x240, and its frame is
// shown pixel for pixel, the drawable's size being the frame's.
int16_t display_window_open(const display_frame* frame, int16_t first_width, int16_t first_height,
                            char* error, size_t cap);
// display_size: the window's drawable in pixels (device pixels on a dense
// display), as it is since the last resize; 0 x 0 while no window is open.
void display_window_drawable(int16_t* width, int16_t* height);
// display_close.
void display_window_close();

// display_pump: true when the window needs a showing although the picture
// did not change (it lost its contents, was resized or was never shown).
bool display_window_due();
// The driver's arrow as the window lays it over a native frame's pixels: a
// patch of w x h pixels whose top left is at (x, y) of the frame, each a
// colour index or CURSOR_CLEAR where the picture shows through; w 0: none.
enum : uint8_t { CURSOR_CLEAR = 0xFF };
struct window_cursor {
    int16_t x, y, w, h;
    const uint8_t* pixels;  // w x h, row by row
};
// display_pump: puts pixels (the frame's size, colour indices) on the
// window: the framebuffer itself, with the cursor laid over it.
void display_window_show(const uint8_t* pixels, const window_cursor& cursor);
// display_pump, after the showing: takes the window's events and, when
// neither this pump nor the one before it found input and generation is
// the one of the pump before, waits up to wait_ms for a window event or for
// also_fd (-1 none) to become readable.
void display_window_pump(int wait_ms, int also_fd, uint32_t generation);
// display_pump_input: takes the window's events, never waits.
void display_window_pump_input();
// display_note_input: input came from elsewhere; the next pump does not wait.
void display_window_note_input();
// display_wake_within: the next idle wait ends within ms.
void display_window_wake_within(int ms);
// display_set_cursor: the driver's arrow now has its top at row y; first
// when it appeared on the screen for the first time.
void display_window_cursor(bool first, int16_t y);

// Called when showing, and by tests: colour indices in[0..n) (low four
// bits used) as the 16 colours' xRGB pixels at out.
void display_window_expand(const uint8_t* in, int32_t n, uint32_t* out);

// Called by tests and the console: the window's size in window pixels;
// false when no window is open.
bool display_window_size(int* width, int* height);
// Called by tests: whether the window is in full screen now.
bool display_is_fullscreen();
// Called when showing and by tests: where the picture lies in a drawable of
// pixel_w x pixel_h window pixels: 640x480 times the largest whole factor
// that fits, centred; when none fits, the largest centred 4:3 rectangle, to
// be scaled down smoothly (*smooth).
void display_fit_picture(int pixel_w, int pixel_h, int* x, int* y, int* w, int* h, bool* smooth);
