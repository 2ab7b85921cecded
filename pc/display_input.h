// The display's input: one record per event of the window (or of the
// terminal's mouse, or of a test's script), in arrival order, in two queues:
// keys and text for the keyboard and console services, pointer movements and
// buttons for the mouse driver.  The display drivers post the records; the
// services take them.  A full queue drops the newest records.
#pragma once
#include <cstdint>

enum : uint8_t {
    DISPLAY_PAUSE = 0,     // script only: ends what one pump hands over
    DISPLAY_KEY_DOWN = 1,  // key, scancode, mod; repeat set for auto-repeat
    DISPLAY_KEY_UP,        // key, scancode, mod
    DISPLAY_TEXT,          // text: the UTF-8 text a key press produced
    DISPLAY_MOUSE_MOVE,    // x, y
    DISPLAY_BUTTON_DOWN,   // x, y, button (1 left, 2 middle, 3 right)
    DISPLAY_BUTTON_UP,     // x, y, button
    DISPLAY_WHEEL,         // wheel: notches, positive away from the user
    DISPLAY_RESIZE,        // script only: the headless display is now x by y pixels
};
struct display_input {
    uint8_t kind;      // DISPLAY_KEY_DOWN ...
    uint8_t repeat;    // 1 for an auto-repeated key press
    uint8_t button;    // mouse button
    int32_t key;       // the SDL key code (layout-dependent symbol)
    int32_t scancode;  // the SDL scan code (physical key)
    uint16_t mod;      // the SDL modifier bits at the time of the event
    int16_t x, y;      // pointer position in framebuffer pixels, clamped to the screen
    char text[32];     // zero-terminated
    uint8_t clicks;    // a button press: 1 a single click, 2 the second of a double click
    uint8_t inside;    // pointer records: 1 when the pointer is over the picture
    int16_t wheel;     // DISPLAY_WHEEL: notches, positive away from the user
};

// Called by the display drivers for every event they turn into a record:
// keys and text go to the key queue, pointer records to the mouse queue
// (wheel records only to the pointer below).  A DISPLAY_PAUSE is nothing.
void display_input_post(const display_input& in);
// Called by the display drivers: the user asked to close the window (the
// close button), or nobody is left to give input (a used-up script).
void display_input_close();
// Called by the display when it opens and by the headless display when a
// test sets a script: both queues empty, the pointer at rest, no close asked
// (a key pressed since the last display_take_any_key still counts).
void display_input_clear();
// Called by the headless display: key records not yet taken; and the pointer
// records nobody took, thrown away.
int display_input_keys_queued();
int display_input_mouse_queued();
void display_input_drop_mouse();

// Called by the keyboard and console services after display_pump: takes the
// oldest queued key or text record; false when none is left.
bool display_next_key(display_input* in);
// Called by the mouse driver after display_pump: takes the oldest queued
// pointer movement or button record; false when none is left.
bool display_next_mouse(display_input* in);
// Either queue, oldest first (tests and tools that take every record).
bool display_next_input(display_input* in);

// Called by the viewer's loop after each pump: true once the user has asked
// to close the window (the close button).
bool display_close_requested();
// Called by tools that only wait for any key (window_check): true once any
// key was pressed in the window since the last call.
bool display_take_any_key();

// The window's own pointer as the program's loop polls it (the mouse driver
// keeps its own position, held to its ranges): where it is in framebuffer
// pixels, through the picture's letterbox and scale, what is held, and what
// happened since the last look.  Wheel records go only here.
struct display_pointer {
    int16_t x, y;              // framebuffer pixels, clamped to the screen
    uint8_t inside;            // 1 when the pointer is over the picture
    uint8_t buttons;           // held now: bit 0 left, bit 1 right, bit 2 middle
    uint16_t presses;          // left-button presses since the last look
    int16_t press_x, press_y;  // where the last of them was
    uint8_t press_inside;      // and whether that was over the picture
    uint16_t releases;         // left-button releases since the last look
    uint16_t double_clicks;    // left presses that were the second of a double click
    int16_t wheel;             // wheel notches since the last look, positive away from the user
};
// Called by the view loop once a pass, after the pumps of its key and mouse
// polls: the pointer's state, and the counts since the last call (which start
// again from 0).
void display_take_pointer(display_pointer* out);
// Called by the window driver: the pointer as the last record left it,
// without taking its counts.
const display_pointer& display_input_pointer();
