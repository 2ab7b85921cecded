// The scripted keyboard and mouse: the records a window would deliver for a
// DOS key code or a pointer change, for tests and measurements, which drive
// a program through the headless display (display_script).  Programs link
// none of it: orbview's -keys posts its key codes straight into the console
// (console_post_key).
#pragma once
#include <cstdint>

#include "pc/display_headless.h"

// Called by tests and benchmarks: appends to records (room for at
// least 3) what the window gives for the key code (1..255 a character, 256 +
// scan code an extended key) and returns how many.  Printable characters come as their text;
// control characters, extended keys and Alt and Ctrl combinations as key
// presses and releases with the modifiers held.  Returns 0 for a code the
// window cannot produce.
int key_script_records(int16_t code, display_input* records);
// A pointer movement to (x, y), and a button press or release (button 1
// left, 2 middle, 3 right).
display_input mouse_script_move(int16_t x, int16_t y);
display_input mouse_script_button(bool down, uint8_t button, int16_t x, int16_t y);
// Wheel notches (positive away from the user) with the pointer where it is.
display_input mouse_script_wheel(int16_t notches);
// The end of what one poll receives.
display_input script_pause();
