// The mouse driver behind interrupt 33h.  The window's pointer records give
// absolute positions in framebuffer pixels; the driver's position is that
// position clamped to its ranges, so its cursor stays under the real pointer
// wherever the ranges allow.  Motion counters are kept apart from the
// position: they add up how far the real pointer moved, range or not, in
// eighths of a mickey so that a ratio that does not divide 8 loses nothing.
//
// The real pointer is the user's: the program setting the position moves the
// driver's position and its cursor, never the window system's pointer.  The
// set position holds on each axis until the real pointer next moves along
// that axis; from then on the driver follows the hand again, at the hand's
// place, so that the cursor on a held row comes back under the hand's column
// with its first sideways movement.
#include "pc/mouse_driver.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "pc/display.h"
#include "pc/graphics.h"

enum : int16_t { RATIO_DEFAULT = 8 };  // mickeys per 8 pixels after a reset

struct button_history {
    uint16_t count;  // presses (or releases) since the program last asked
    int16_t x, y;    // the driver's position at the last one
};

struct mouse_driver_state {
    bool set_up;   // defaults were taken from the screen once
    bool absent;   // a test took the pointing device away
    int16_t x, y;  // the driver's position, inside the ranges
    int16_t x_min, x_max, y_min, y_max;
    int16_t show_counter;                 // the cursor shows at 0; never above 0
    uint16_t buttons;                     // MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE
    button_history press[3], release[3];  // by button number: 0 left, 1 right, 2 middle
    int64_t motion8_x, motion8_y;         // motion since the last ask, eighths of a mickey
    int16_t ratio_x, ratio_y;             // mickeys per 8 pixels
    bool raw_known;                       // raw_x, raw_y hold the real pointer's last place
    int16_t raw_x, raw_y;
    int16_t hot_x, hot_y;  // the cursor's hot spot within the arrow
    uint16_t handler_mask, handler_segment, handler_offset;
    uint32_t calls[16];  // interrupts raised, by function number
};

// Until the first call the driver has no state of its own: that call takes
// the reset's values from the screen (set_up).
static mouse_driver_state md;

// A click in a window can come and go between two of the program's polls
// (the display waits a few milliseconds when idle, and the press and the
// release then arrive in one batch).  On a window a button therefore reads
// as held for at least this long after its press; the release is counted
// when it comes.  The headless display's scripts say when buttons go up.
enum : int64_t { BUTTON_HOLD_MS = 60 };

struct button_hold {
    int64_t pressed_ms[3];  // when each button went down, milliseconds
    uint16_t held;          // buttons released but still read as down
};
static button_hold hold;

static int64_t now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Lets go of the buttons whose minimum hold has passed.
static void release_held()
{
    if (!hold.held) return;
    const int64_t now = now_ms();
    for (int b = 0; b < 3; ++b) {
        const uint16_t bit = uint16_t(1u << b);
        if ((hold.held & bit) && now - hold.pressed_ms[b] >= BUTTON_HOLD_MS) {
            hold.held &= uint16_t(~bit);
            md.buttons &= uint16_t(~bit);
        }
    }
}

struct far_code_table {
    far_routine routine[FAR_CODE_LIMIT];  // entry i has offset 0x10 * (i + 1)
    uint16_t count;
};

static far_code_table far_code;

void far_code_address(far_routine fn, uint16_t* segment, uint16_t* offset)
{
    *segment = 0;
    *offset = 0;
    if (!fn) return;
    uint16_t i = 0;
    while (i < far_code.count && far_code.routine[i] != fn) ++i;
    if (i == far_code.count) {
        if (far_code.count == FAR_CODE_LIMIT) return;
        far_code.routine[far_code.count++] = fn;
    }
    *segment = FAR_CODE_SEGMENT;
    *offset = uint16_t(0x10 * (i + 1));
}

// The routine at segment:offset, or null where nothing was registered.
static far_routine far_code_at(uint16_t segment, uint16_t offset)
{
    if (segment != FAR_CODE_SEGMENT || offset == 0 || offset % 0x10 != 0) return nullptr;
    const uint16_t i = uint16_t(offset / 0x10 - 1);
    return i < far_code.count ? far_code.routine[i] : nullptr;
}

void mouse_driver_set_absent(bool absent) { md.absent = absent; }

static bool installed()
{
    if (getmaxx() < 0) return false;  // no display open, nothing to point at
    if (md.absent) return false;
    const char* v = std::getenv("PC_MOUSE");
    return !(v && std::strcmp(v, "none") == 0);
}

static int16_t clamp16(int32_t v, int32_t lo, int32_t hi)
{
    return int16_t(v < lo ? lo : v > hi ? hi : v);
}

static void clamp_position()
{
    md.x = clamp16(md.x, md.x_min, md.x_max);
    md.y = clamp16(md.y, md.y_min, md.y_max);
}

// The state a reset leaves; the buttons and the real pointer's place are
// physical facts and stay.
static void reset_state()
{
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    md.x_min = 0;
    md.x_max = maxx;
    md.y_min = 0;
    md.y_max = maxy;
    md.x = int16_t((maxx + 1) / 2);
    md.y = int16_t((maxy + 1) / 2);
    md.show_counter = -1;
    std::memset(md.press, 0, sizeof md.press);
    std::memset(md.release, 0, sizeof md.release);
    md.motion8_x = md.motion8_y = 0;
    md.ratio_x = md.ratio_y = RATIO_DEFAULT;
    md.hot_x = md.hot_y = 0;
    md.handler_mask = md.handler_segment = md.handler_offset = 0;
    md.set_up = true;
}

// The cursor as the display should show it: where the hot spot puts the
// arrow, shown exactly while the counter is 0.
static void sync_cursor()
{
    display_set_cursor(md.show_counter >= 0, clamp16(int32_t(md.x) - md.hot_x, -32768, 32767),
                       clamp16(int32_t(md.y) - md.hot_y, -32768, 32767));
}

// Motion counters as the program reads them: whole mickeys, held at the ends
// of 16 bits rather than wrapped into the other direction.
static int16_t peek_mickeys(int64_t motion8)
{
    const int64_t whole = motion8 / 8;
    return int16_t(whole < -32768 ? -32768 : whole > 32767 ? 32767 : whole);
}

// The same, emptying the counter down to the eighths not yet a whole mickey.
static int16_t take_mickeys(int64_t* motion8)
{
    const int16_t whole = peek_mickeys(*motion8);
    *motion8 %= 8;
    return whole;
}

// Button number (0 left, 1 right, 2 middle) of a window button (1 left,
// 2 middle, 3 right); -1 for the others.
static int button_number(uint8_t window_button)
{
    switch (window_button) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    default:
        return -1;
    }
}

static void call_handler(uint16_t events)
{
    const uint16_t masked = events & md.handler_mask;
    if (!masked) return;
    const far_routine fn = far_code_at(md.handler_segment, md.handler_offset);
    if (!fn) return;
    int_registers r;
    std::memset(&r, 0, sizeof r);
    r.ax = masked;
    r.bx = md.buttons;
    r.cx = uint16_t(md.x);
    r.dx = uint16_t(md.y);
    r.si = uint16_t(peek_mickeys(md.motion8_x));
    r.di = uint16_t(peek_mickeys(md.motion8_y));
    fn(&r);
}

static void take_record(const display_input& in)
{
    uint16_t events = 0;
    // An axis along which the real pointer did not move keeps the driver's
    // position, wherever the program put it.
    const bool moved_x = !md.raw_known || in.x != md.raw_x;
    const bool moved_y = !md.raw_known || in.y != md.raw_y;
    if (md.raw_known) {
        md.motion8_x += int64_t(in.x - md.raw_x) * md.ratio_x;
        md.motion8_y += int64_t(in.y - md.raw_y) * md.ratio_y;
    }
    const int16_t nx = moved_x ? clamp16(in.x, md.x_min, md.x_max) : md.x;
    const int16_t ny = moved_y ? clamp16(in.y, md.y_min, md.y_max) : md.y;
    if (nx != md.x || ny != md.y) events |= MOUSE_EVENT_MOVE;
    md.x = nx;
    md.y = ny;
    md.raw_known = true;
    md.raw_x = in.x;
    md.raw_y = in.y;

    const int b = button_number(in.button);
    if (b >= 0 && (in.kind == DISPLAY_BUTTON_DOWN || in.kind == DISPLAY_BUTTON_UP)) {
        const uint16_t bit = uint16_t(1u << b);
        const bool down = in.kind == DISPLAY_BUTTON_DOWN;
        button_history& h = down ? md.press[b] : md.release[b];
        ++h.count;  // 16 bits, as the program reads it; a wrap after 65535 is the register's
        h.x = md.x;
        h.y = md.y;
        if (down) {
            md.buttons |= bit;
            hold.pressed_ms[b] = now_ms();
            hold.held &= uint16_t(~bit);
        } else if (display_chosen() != DISPLAY_HEADLESS &&
                   now_ms() - hold.pressed_ms[b] < BUTTON_HOLD_MS) {
            hold.held |= bit;
            // An idle program's next look must come when the hold is over.
            display_wake_within(int(BUTTON_HOLD_MS - (now_ms() - hold.pressed_ms[b])) + 1);
        } else {
            md.buttons &= uint16_t(~bit);
        }
        // Event bits: left down 1, left up 2, right down 3, right up 4, middle down 5, up 6.
        events |= uint16_t(1u << (1 + 2 * b + (down ? 0 : 1)));
    }
    if (events & MOUSE_EVENT_MOVE) sync_cursor();
    call_handler(events);
}

// Every call starts here: the window's news since the last call.
static void take_records()
{
    display_pump_input();
    display_input in;
    while (display_next_mouse(&in)) take_record(in);
    release_held();
}

static void fill_history(const button_history& h, uint16_t bx, int_registers* out)
{
    out->ax = md.buttons;
    out->bx = 0;
    out->cx = uint16_t(md.x);
    out->dx = uint16_t(md.y);
    if (bx > 2) return;
    out->bx = h.count;
    out->cx = uint16_t(h.x);
    out->dx = uint16_t(h.y);
}

static void set_range(int16_t a, int16_t b, int16_t* lo, int16_t* hi)
{
    *lo = a < b ? a : b;
    *hi = a < b ? b : a;
    clamp_position();
}

void int33(const int_registers* in, int_registers* out, const int_segments* seg)
{
    const int_registers r = *in;  // in and out may be one record
    *out = r;
    if (r.ax < 16) ++md.calls[r.ax];
    if (!installed()) return;  // nobody answers: every register comes back as passed
    if (!md.set_up) reset_state();
    take_records();
    const uint16_t es = seg ? seg->es : 0;
    switch (r.ax) {
    case MOUSE_RESET:
        reset_state();
        out->ax = 0xFFFF;
        out->bx = MOUSE_BUTTONS;
        break;
    case MOUSE_SHOW:
        if (md.show_counter < 0) ++md.show_counter;
        break;
    case MOUSE_HIDE:
        if (md.show_counter > -32768) --md.show_counter;
        break;
    case MOUSE_GET_STATE:
        out->bx = md.buttons;
        out->cx = uint16_t(md.x);
        out->dx = uint16_t(md.y);
        break;
    case MOUSE_SET_POSITION: {
        // The driver's position and cursor only: the real pointer stays
        // where the hand left it.
        md.x = int16_t(r.cx);
        md.y = int16_t(r.dx);
        clamp_position();
        break;
    }
    case MOUSE_PRESS_INFO:
    case MOUSE_RELEASE_INFO: {
        button_history* h = r.ax == MOUSE_PRESS_INFO ? md.press : md.release;
        const uint16_t b = r.bx;
        fill_history(h[b > 2 ? 0 : b], b, out);
        if (b <= 2) h[b].count = 0;
        break;
    }
    case MOUSE_X_RANGE:
        set_range(int16_t(r.cx), int16_t(r.dx), &md.x_min, &md.x_max);
        break;
    case MOUSE_Y_RANGE:
        set_range(int16_t(r.cx), int16_t(r.dx), &md.y_min, &md.y_max);
        break;
    case MOUSE_GRAPHICS_CURSOR:
        // The masks at ES:DX are not read: the display draws one arrow, and
        // only where the hot spot puts it changes.
        md.hot_x = int16_t(r.bx);
        md.hot_y = int16_t(r.cx);
        break;
    case MOUSE_MOTION:
        out->cx = uint16_t(take_mickeys(&md.motion8_x));
        out->dx = uint16_t(take_mickeys(&md.motion8_y));
        break;
    case MOUSE_SET_HANDLER:
        md.handler_mask = r.cx;
        md.handler_segment = es;
        md.handler_offset = r.dx;
        break;
    case MOUSE_SET_RATIO:
        md.ratio_x = int16_t(r.cx);
        md.ratio_y = int16_t(r.dx);
        break;
    default:  // 10 text cursor, 13 and 14 light pen, and the rest: nothing to do
        break;
    }
    sync_cursor();
}

mouse_driver_view mouse_driver_peek()
{
    mouse_driver_view v;
    v.installed = installed();
    v.show_counter = md.set_up ? md.show_counter : -1;
    v.x = md.x;
    v.y = md.y;
    v.x_min = md.x_min;
    v.x_max = md.x_max;
    v.y_min = md.y_min;
    v.y_max = md.y_max;
    v.buttons = md.buttons;
    v.hot_x = md.hot_x;
    v.hot_y = md.hot_y;
    v.handler_mask = md.handler_mask;
    v.handler_segment = md.handler_segment;
    v.handler_offset = md.handler_offset;
    return v;
}

uint32_t mouse_driver_calls(uint16_t function) { return function < 16 ? md.calls[function] : 0; }
