// The mouse driver of orbview's machine, reached as software interrupt 33h:
// functions 0..15 with the registers and results a mouse driver gives.
//
// The driver keeps its own position, clamped to its ranges, from the window's
// pointer records (framebuffer pixels), its buttons from the button records,
// and its own show/hide counter; it draws its cursor over the picture through
// the display (pc/display.h), never into the framebuffer, and never moves the
// window system's pointer, which is the user's.  It takes the
// pointer records only when it is called: every function first takes the
// window's events (display_pump_input: no waiting, no showing) and works
// through the records queued since the last call, calling the program's event handler for each record that brings
// a masked event.
//
// The driver is installed while graphics are open (a window or the headless
// display), unless the machine has no pointing device: a test asks for that
// with mouse_driver_set_absent(true); a person running a program asks for it
// with the environment setting PC_MOUSE=none.  Without a driver interrupt 33h
// returns every register as it was passed, so a reset leaves AX at 0.
#pragma once
#include <cstdint>

// The CPU's general registers as a program loads them before an interrupt and
// finds them afterwards.  cflag is the carry flag (0 or 1).
struct int_registers {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
// The segment register passed with a far address (ES:DX for functions 9 and 12).
struct int_segments {
    uint16_t es;
};

// Called by the viewer's mouse layer for every driver function: out receives
// the registers as the driver leaves them (everything the function does not
// set is copied from in).  seg may be null (ES 0).  in and out may be the same.
void int33(const int_registers* in, int_registers* out, const int_segments* seg);

// Function numbers (AX on entry).
enum : uint16_t {
    MOUSE_RESET =
        0,  // out AX 0xFFFF, BX buttons; position centre, full ranges, cursor hidden (counter -1)
    MOUSE_SHOW = 1,          // counter +1, never above 0; the cursor shows at 0
    MOUSE_HIDE = 2,          // counter -1
    MOUSE_GET_STATE = 3,     // out BX buttons, CX x, DX y
    MOUSE_SET_POSITION = 4,  // CX x, DX y, clamped to the ranges; the real pointer stays
    MOUSE_PRESS_INFO =
        5,  // BX button 0..2; out AX buttons, BX presses since the last ask, CX DX where the last was
    MOUSE_RELEASE_INFO = 6,  // the same for releases
    MOUSE_X_RANGE = 7,       // CX min, DX max (swapped when min > max); the position is clamped
    MOUSE_Y_RANGE = 8,
    MOUSE_GRAPHICS_CURSOR = 9,  // BX, CX hot spot (signed); ES:DX masks, not read: the arrow stays
    MOUSE_TEXT_CURSOR = 10,     // accepted; no effect in graphics modes
    MOUSE_MOTION = 11,          // out CX, DX mickeys moved since the last ask, signed
    MOUSE_SET_HANDLER = 12,     // CX event mask, ES:DX far code address (0:0 or mask 0: none)
    MOUSE_LIGHT_PEN_ON = 13,    // accepted; no light pen
    MOUSE_LIGHT_PEN_OFF = 14,
    MOUSE_SET_RATIO = 15,  // CX, DX mickeys per 8 pixels (8 and 8 after a reset)
};

// Button bits (BX of the state, AX of press and release info) and numbers.
enum : uint16_t {
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 4,
    MOUSE_BUTTONS = 3,  // reported by the reset
};

// Event bits: the handler's mask (CX of function 12) and its AX when called.
enum : uint16_t {
    MOUSE_EVENT_MOVE = 0x01,
    MOUSE_EVENT_LEFT_DOWN = 0x02,
    MOUSE_EVENT_LEFT_UP = 0x04,
    MOUSE_EVENT_RIGHT_DOWN = 0x08,
    MOUSE_EVENT_RIGHT_UP = 0x10,
    MOUSE_EVENT_MIDDLE_DOWN = 0x20,
    MOUSE_EVENT_MIDDLE_UP = 0x40,
};

// Far code addresses.  A routine the driver may call is registered once and
// gets a segment:offset token, which the program passes in ES:DX as it would
// pass the routine's address.  The driver calls the routine with the
// registers it loads for it (for the event handler: AX the events that
// occurred and are in the mask, BX buttons, CX x, DX y); the routine cannot
// change them.  It runs inside the driver's call, so it must not call the
// driver itself.
typedef void (*far_routine)(const int_registers* regs);
enum : uint16_t {
    FAR_CODE_SEGMENT = 0x1000,  // the segment every token carries
    FAR_CODE_LIMIT = 8,         // routines a program can register
};
// Called by a program before it hands a routine's address to the driver (the
// mouse layer, for its event handler): the token of fn, the same one each
// time for the same fn; 0:0 when the table is full.
void far_code_address(far_routine fn, uint16_t* segment, uint16_t* offset);

// Called by a test before it opens graphics (or at any time): true makes the
// machine one without a pointing device; false withdraws that, leaving the
// environment to decide (PC_MOUSE=none: no pointing device).
void mouse_driver_set_absent(bool absent);

// Called by tests: what the driver holds now, without pumping the display.
struct mouse_driver_view {
    bool installed;        // a driver answers interrupt 33h
    int16_t show_counter;  // -1 after a reset; the cursor shows at 0
    int16_t x, y;          // the driver's position
    int16_t x_min, x_max, y_min, y_max;
    uint16_t buttons;
    int16_t hot_x, hot_y;  // the cursor's hot spot
    uint16_t handler_mask;
    uint16_t handler_segment, handler_offset;
};
mouse_driver_view mouse_driver_peek();
// Called by tests: how many times interrupt 33h was raised with AX = function
// since the program began (whether a driver answered or not).
uint32_t mouse_driver_calls(uint16_t function);
