// The monitor orbview's picture appears on: an SDL2 window that shows the
// framebuffer of pc/graphics.h scaled by a whole factor that fits the desktop
// (640x350 and 640x200 stretched to the 4:3 shape of a CRT), or a headless
// display that keeps the pixels and shows nothing.
#pragma once
#include <cstdint>

// Called by a test (or a tool) once, before initgraph: no window is opened,
// the framebuffer is kept for the test to read.
void display_use_headless();
bool display_is_headless();

// Called by initgraph: opens the window for a screen of width x height.
// Returns GR_OK or a graphresult failure code; no display at all (neither
// DISPLAY nor WAYLAND_DISPLAY) is GR_NO_DISPLAY, never a silent offscreen window.
int16_t display_open(int16_t width, int16_t height);
// Called by closegraph.
void display_close();

// Called whenever the program polls for input: shows the framebuffer if it
// changed since the last showing, handles window events, and, when nothing
// arrived and nothing was drawn since the last poll, may wait up to wait_ms
// for an event so that an idle program costs nothing.
void display_pump(int wait_ms);

// True once the user has asked to close the window (the close button).
bool display_close_requested();
// True once any key was pressed in the window since the last call (used by the
// start-up's stand-in loop until the view loop exists).
bool display_take_any_key();
