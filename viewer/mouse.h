// The mouse layer: one operation per function 0..15 of the mouse driver, each
// loading the function number and its inputs into the shared register record,
// raising the driver's interrupt, and copying the results into a record of
// its own.  Every record is one static instance that the next call of the
// same operation overwrites.  Coordinates are screen pixels; button bits:
// 0 left, 1 right, 2 middle.
#pragma once
#include <cstdint>

// A pointer's buttons and position, shared with the keyboard pointer.  count
// is filled only by the press and release queries.
struct pointer_record {
    int16_t buttons;
    int16_t count;
    int16_t x, y;
};

struct mouse_reset_record {
    int16_t status;   // non-zero when a driver is installed
    int16_t buttons;  // number of buttons
};

struct mouse_motion_record {
    int16_t horizontal, vertical;  // mickeys since the last query, signed
};

struct mouse_event_record {
    int16_t mask;  // the events that occurred
    int16_t buttons;
    int16_t x, y;
    uint32_t ticks;  // the BIOS timer tick count when the event arrived
};

extern mouse_reset_record mouse_reset_info;
extern pointer_record mouse_state;
extern pointer_record mouse_press;
extern pointer_record mouse_release;
extern mouse_motion_record mouse_motion_counts;
extern mouse_event_record mouse_event;
extern int16_t mouse_cursor_on;  // this layer has shown the driver's cursor

// Used by the viewer.
mouse_reset_record* mouse_reset();                 // 0
void mouse_show();                                 // 1: only when mouse_cursor_on is off
void mouse_hide();                                 // 2: only when mouse_cursor_on is on
pointer_record* mouse_get_state();                 // 3
void mouse_set_position(int16_t x, int16_t y);     // 4
void mouse_set_y_range(int16_t min, int16_t max);  // 8
int16_t mouse_cursor_shown();                      // mouse_cursor_on

// The rest of the driver's functions, which the viewer does not call.
// button: 0 left, 1 right, 2 middle.
pointer_record* mouse_press_info(int16_t button);    // 5
pointer_record* mouse_release_info(int16_t button);  // 6
void mouse_set_x_range(int16_t min, int16_t max);    // 7
// 9: hot spot within the cursor, and the far address of its screen and cursor masks.
void mouse_set_graphics_cursor(int16_t hot_x, int16_t hot_y, uint16_t segment, uint16_t offset);
void mouse_set_text_cursor(int16_t type, int16_t screen_mask, int16_t cursor_mask);  // 10
mouse_motion_record* mouse_motion();                                                 // 11
void mouse_light_pen_on();                                                           // 13
void mouse_light_pen_off();                                                          // 14
void mouse_set_ratio(int16_t horizontal, int16_t vertical);  // 15: mickeys per 8 pixels

// Event handlers.  The current handler is the one this layer last installed,
// the saved handler the one installed before it (not what the driver had
// before this layer began); both start 0.
struct mouse_handler_record {
    uint16_t segment, offset;  // the handler's far address; 0:0 is none
    int16_t mask;              // the events it is called for
};
extern mouse_handler_record mouse_handler;
extern mouse_handler_record mouse_saved_handler;

// 12: saved handler = current handler, current = (segment, offset, mask), and
// the driver told.
void mouse_set_handler(int16_t mask, uint16_t segment, uint16_t offset);
// Installs mouse_event_handler for the events in mask; every event the
// driver reports overwrites mouse_event, whose address is returned.
mouse_event_record* mouse_install_handler(int16_t mask);
// Reinstalls the saved handler, when it has an address.
void mouse_restore_handler();

// Entered by the driver, never by the program, when a masked event occurs:
// AX the events, BX buttons, CX x, DX y, stored into mouse_event with the
// BIOS timer tick count.  It changes no register and calls no operation here.
struct int_registers;
void mouse_event_handler(const int_registers* regs);
