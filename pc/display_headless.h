// The headless display: keeps the framebuffer for a test (or a tool) to read
// and shows nothing.  Nobody can press a key or close a window there; its
// input is a script of the records a window would deliver, set by a test.
// The display (pc/display.h) calls the driver's functions; tests call
// display_script and display_script_passes.
#pragma once
#include <cstdint>

#include "pc/display_input.h"

// Called by a test before it drives a program on the headless display: the
// records the "window" will deliver, in groups that end at a DISPLAY_PAUSE
// (a group that is only a DISPLAY_PAUSE is a poll that finds nothing).
// display_script hands the next group over at any pump once the program has
// taken everything handed over before: one group per call of a service.
// display_script_passes drives a polling loop instead, one group per pass:
// only display_pump_keys hands a group over, once the keys handed over before
// are taken, and never at the key poll right after the one that handed a
// group over (pointer records still untaken then are dropped).  When the
// script is used up, the next pump that would hand a group over reports the
// window's close (display_close_requested), so a driven loop always ends;
// without a script that is the first pump (the headless display has nobody
// to press a key).  count 0 clears the script.  At most DISPLAY_SCRIPT_LIMIT
// records.
enum : int { DISPLAY_SCRIPT_LIMIT = 1024 };
void display_script(const display_input* records, int count);
void display_script_passes(const display_input* records, int count);

// Called by the picture run around its view loop: while kept open, a
// headless display whose script is used up (or that has none) reports no
// close, for a run that types its keys itself (console_post_key) and ends
// the loop itself.  Keeping it open forgets the input so far, as a new
// script does (the close that start-up's polls met).
void display_keep_open(bool keep);

// display_pump, display_pump_input (key_poll false) and display_pump_keys
// (key_poll true): the next group of the script, as above.  A DISPLAY_RESIZE
// record in a group changes the headless display's size when the group is
// handed over, as a window resized by its user would.
void display_headless_pump(bool key_poll);

// display_open: the headless display's size for a native screen is width x
// height (display_choose_size; 640x480 for 0 x 0) until a DISPLAY_RESIZE.
void display_headless_open(int16_t width, int16_t height);
// display_size: that size.
void display_headless_size(int16_t* width, int16_t* height);
