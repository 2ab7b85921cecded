// The mouse layer over interrupt 33h.  All operations share one input and one
// output register record (and ES for the two that pass a far address): each
// loads the function number and its inputs, raises the interrupt and copies
// what its caller needs from the output record into its own record.  The
// input record is cleared first, so that no operation hands the driver what
// the one before it left in a register.
#include "viewer/mouse.h"

#include <cstring>

#include "pc/bios_timer.h"
#include "pc/mouse_driver.h"

mouse_reset_record mouse_reset_info;
pointer_record mouse_state;
pointer_record mouse_press;
pointer_record mouse_release;
mouse_motion_record mouse_motion_counts;
mouse_event_record mouse_event;
int16_t mouse_cursor_on;
mouse_handler_record mouse_handler;
mouse_handler_record mouse_saved_handler;

struct mouse_registers {
    int_registers in, out;
    int_segments seg;
};

static mouse_registers regs;

// Raises interrupt 33h with function in AX and the given inputs.
static void call_driver(uint16_t function, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t es)
{
    std::memset(&regs.in, 0, sizeof regs.in);
    regs.in.ax = function;
    regs.in.bx = bx;
    regs.in.cx = cx;
    regs.in.dx = dx;
    regs.seg.es = es;
    int33(&regs.in, &regs.out, &regs.seg);
}

static void call_driver(uint16_t function) { call_driver(function, 0, 0, 0, 0); }

mouse_reset_record* mouse_reset()
{
    // Without a driver AX comes back as passed, 0: no mouse.
    call_driver(MOUSE_RESET);
    mouse_reset_info.status = int16_t(regs.out.ax);
    mouse_reset_info.buttons = int16_t(regs.out.bx);
    return &mouse_reset_info;
}

void mouse_show()
{
    // Only a change reaches the driver, so repeated shows never pile up in
    // its show/hide counter.
    if (mouse_cursor_on) return;
    mouse_cursor_on = 1;
    call_driver(MOUSE_SHOW);
}

void mouse_hide()
{
    if (!mouse_cursor_on) return;
    mouse_cursor_on = 0;
    call_driver(MOUSE_HIDE);
}

int16_t mouse_cursor_shown() { return mouse_cursor_on; }

pointer_record* mouse_get_state()
{
    call_driver(MOUSE_GET_STATE);
    mouse_state.buttons = int16_t(regs.out.bx);
    mouse_state.x = int16_t(regs.out.cx);
    mouse_state.y = int16_t(regs.out.dx);
    return &mouse_state;
}

void mouse_set_position(int16_t x, int16_t y)
{
    call_driver(MOUSE_SET_POSITION, 0, uint16_t(x), uint16_t(y), 0);
}

// Press or release information: the current buttons, the count for the asked
// button since the last ask, and where the last one happened.
static void fill_button_info(uint16_t function, int16_t button, pointer_record* r)
{
    call_driver(function, uint16_t(button), 0, 0, 0);
    r->buttons = int16_t(regs.out.ax);
    r->count = int16_t(regs.out.bx);
    r->x = int16_t(regs.out.cx);
    r->y = int16_t(regs.out.dx);
}

pointer_record* mouse_press_info(int16_t button)
{
    fill_button_info(MOUSE_PRESS_INFO, button, &mouse_press);
    return &mouse_press;
}

pointer_record* mouse_release_info(int16_t button)
{
    fill_button_info(MOUSE_RELEASE_INFO, button, &mouse_release);
    return &mouse_release;
}

void mouse_set_x_range(int16_t min, int16_t max)
{
    call_driver(MOUSE_X_RANGE, 0, uint16_t(min), uint16_t(max), 0);
}

void mouse_set_y_range(int16_t min, int16_t max)
{
    call_driver(MOUSE_Y_RANGE, 0, uint16_t(min), uint16_t(max), 0);
}

void mouse_set_graphics_cursor(int16_t hot_x, int16_t hot_y, uint16_t segment, uint16_t offset)
{
    call_driver(MOUSE_GRAPHICS_CURSOR, uint16_t(hot_x), uint16_t(hot_y), offset, segment);
}

void mouse_set_text_cursor(int16_t type, int16_t screen_mask, int16_t cursor_mask)
{
    call_driver(MOUSE_TEXT_CURSOR, uint16_t(type), uint16_t(screen_mask), uint16_t(cursor_mask), 0);
}

mouse_motion_record* mouse_motion()
{
    call_driver(MOUSE_MOTION);
    mouse_motion_counts.horizontal = int16_t(regs.out.cx);
    mouse_motion_counts.vertical = int16_t(regs.out.dx);
    return &mouse_motion_counts;
}

void mouse_light_pen_on() { call_driver(MOUSE_LIGHT_PEN_ON); }

void mouse_light_pen_off() { call_driver(MOUSE_LIGHT_PEN_OFF); }

void mouse_set_ratio(int16_t horizontal, int16_t vertical)
{
    call_driver(MOUSE_SET_RATIO, 0, uint16_t(horizontal), uint16_t(vertical), 0);
}

void mouse_set_handler(int16_t mask, uint16_t segment, uint16_t offset)
{
    mouse_saved_handler = mouse_handler;
    mouse_handler.segment = segment;
    mouse_handler.offset = offset;
    mouse_handler.mask = mask;
    call_driver(MOUSE_SET_HANDLER, 0, uint16_t(mask), offset, segment);
}

mouse_event_record* mouse_install_handler(int16_t mask)
{
    uint16_t segment = 0, offset = 0;
    far_code_address(mouse_event_handler, &segment, &offset);
    mouse_set_handler(mask, segment, offset);
    return &mouse_event;
}

void mouse_restore_handler()
{
    // The saved handler is 0:0 until a second installation: nothing to go back to.
    if (mouse_saved_handler.segment != 0 && mouse_saved_handler.offset != 0)
        mouse_set_handler(mouse_saved_handler.mask, mouse_saved_handler.segment,
                          mouse_saved_handler.offset);
}

void mouse_event_handler(const int_registers* r)
{
    // One event, overwriting the last: there is no queue.
    mouse_event.mask = int16_t(r->ax);
    mouse_event.buttons = int16_t(r->bx);
    mouse_event.x = int16_t(r->cx);
    mouse_event.y = int16_t(r->dx);
    mouse_event.ticks = bios_timer_ticks();
}
