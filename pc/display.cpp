// The display: the one place that knows which driver shows the picture.  It
// keeps what every driver shares (the frame handed over at open, the mouse
// driver's cursor, when the picture was last shown) and hands each driver the
// picture: the window the framebuffer and the cursor to lay over it, the
// terminal the composed picture, the framebuffer with the cursor drawn in.
//
// The picture is shown only from display_pump and only when the frame's
// generation moved since the last showing (or the driver lost it), so a
// program that polls in a tight loop without drawing costs nothing.
#include "pc/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/display_headless.h"
#include "pc/display_window.h"
#include "pc/tty_display.h"

struct display_state {
    uint8_t driver;  // DISPLAY_WINDOW, DISPLAY_HEADLESS or DISPLAY_TERMINAL
    bool open;
    const display_frame* frame;
    int16_t first_width, first_height;  // display_choose_size
    bool must_show;                     // the cursor changed, or the picture was never shown
    uint32_t shown_generation;          // the frame's generation at the last showing
    uint32_t shown_count;
    // The picture shown: framebuffer and cursor, colour indices, room for
    // composed_capacity pixels (as large as the largest frame shown yet).
    uint8_t* composed;
    int32_t composed_capacity;
    bool cursor_exists;  // a mouse driver has put its cursor on the screen once
    bool cursor_shown;
    int16_t cursor_x, cursor_y;
    char error[256];
};

static display_state ds;

void display_choose(uint8_t driver) { ds.driver = driver; }

uint8_t display_chosen() { return ds.driver; }

void display_choose_size(int16_t width, int16_t height)
{
    ds.first_width = width > 0 ? width : 0;
    ds.first_height = height > 0 ? height : 0;
}

void display_size(int16_t* width, int16_t* height)
{
    *width = *height = 0;
    if (!ds.open) return;
    switch (ds.driver) {
    case DISPLAY_HEADLESS:
        display_headless_size(width, height);
        break;
    case DISPLAY_TERMINAL:
        tty_display_dots(width, height);
        break;
    default:
        display_window_drawable(width, height);
        break;
    }
}

void display_text_cell(int16_t* width, int16_t* height)
{
    *width = *height = 0;
    if (!ds.open || ds.driver != DISPLAY_TERMINAL || !ds.frame->native) return;
    const tty_fit& fit = tty_display_fit();
    *width = fit.dots_x;
    *height = fit.dots_y;
}

int16_t display_open(const display_frame* frame)
{
    ds.error[0] = 0;
    ds.frame = frame;
    display_input_clear();
    display_take_any_key();
    ds.shown_count = 0;
    ds.must_show = true;
    ds.cursor_exists = ds.cursor_shown = false;
    // The drivers show screens up to the largest the graphics library makes.
    if (!frame->native && (frame->width <= 0 || frame->height <= 0 || frame->width > FRAME_MAX_WIDTH ||
                           frame->height > FRAME_MAX_HEIGHT)) {
        std::snprintf(ds.error, sizeof ds.error, "a screen of %dx%d is more than the display shows",
                      int(frame->width), int(frame->height));
        ds.open = false;
        return DISPLAY_FAILED;
    }
    int16_t r = DISPLAY_OK;
    switch (ds.driver) {
    case DISPLAY_HEADLESS:
        display_headless_open(ds.first_width, ds.first_height);
        break;
    case DISPLAY_TERMINAL:
        r = tty_display_open(frame, ds.error, sizeof ds.error);
        break;
    default:
        r = display_window_open(frame, ds.first_width, ds.first_height, ds.error, sizeof ds.error);
        break;
    }
    ds.open = r == DISPLAY_OK;
    return r;
}

void display_close()
{
    if (!ds.open) return;
    ds.open = false;
    ds.cursor_exists = ds.cursor_shown = false;
    switch (ds.driver) {
    case DISPLAY_HEADLESS:
        break;
    case DISPLAY_TERMINAL:
        tty_display_close();
        break;
    default:
        display_window_close();
        break;
    }
}

bool display_is_open() { return ds.open; }

const char* display_error_text() { return ds.error; }

// The mouse driver's arrow, tip at the top left: '#' body (colour 15), 'o'
// outline (colour 0), '.' the picture shows through; each of its pixels
// cursor_scale() screen pixels square.
enum : int { CURSOR_W = 10, CURSOR_H = 16 };
static const char* const cursor_shape[CURSOR_H] = {
    "o.........", "oo........", "o#o.......", "o##o......", "o###o.....", "o####o....",
    "o#####o...", "o######o..", "o#######o.", "o####ooooo", "o##o##o...", "o#o.o##o..",
    "oo..o##o..", "o....o##o.", ".....o##o.", "......oo..",
};

// The arrow grows with the screen as the viewer's text does: one pixel a
// pixel of its shape below 600 rows, k from 600 (k - 1).
static int32_t cursor_scale() { return ds.frame ? 1 + ds.frame->height / 600 : 1; }

// The cursor's colour at screen pixel (x, y), or -1 where the picture shows.
static int cursor_colour(int32_t x, int32_t y)
{
    if (!ds.cursor_shown) return -1;
    const int32_t k = cursor_scale();
    const int32_t dx = x - ds.cursor_x, dy = y - ds.cursor_y;
    if (dx < 0 || dy < 0 || dx >= CURSOR_W * k || dy >= CURSOR_H * k) return -1;
    const char c = cursor_shape[dy / k][dx / k];
    return c == '#' ? 15 : c == 'o' ? 0 : -1;
}

uint8_t display_shown_pixel(int16_t x, int16_t y)
{
    const int c = cursor_colour(x, y);
    if (c >= 0) return uint8_t(c);
    if (!ds.frame || x < 0 || y < 0 || x >= ds.frame->width || y >= ds.frame->height) return 0;
    return uint8_t(ds.frame->pixels[int32_t(y) * ds.frame->width + x] & 0x0F);
}

// The framebuffer's colour indices with the driver's cursor drawn in, into
// ds.composed; false when there is no memory for a picture of its size.
static bool compose()
{
    const int16_t width = ds.frame->width, height = ds.frame->height;
    const uint8_t* fb = ds.frame->pixels;
    const int32_t n = int32_t(width) * height;
    if (n > ds.composed_capacity) {
        uint8_t* p = static_cast<uint8_t*>(std::malloc(size_t(n)));
        if (!p) return false;
        std::free(ds.composed);
        ds.composed = p;
        ds.composed_capacity = n;
    }
    for (int32_t i = 0; i < n; ++i) ds.composed[i] = fb[i] & 0x0F;
    if (ds.cursor_shown) {
        const int32_t k = cursor_scale();
        for (int32_t cy = 0; cy < CURSOR_H * k; ++cy) {
            for (int32_t cx = 0; cx < CURSOR_W * k; ++cx) {
                const int32_t x = ds.cursor_x + cx, y = ds.cursor_y + cy;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const int c = cursor_colour(x, y);
                if (c >= 0) ds.composed[y * width + x] = uint8_t(c);
            }
        }
    }
    return true;
}

// The cursor as a patch for a window that lays it over the framebuffer
// itself (a native frame), into patch; room for the largest arrow.
static uint8_t cursor_patch[CURSOR_W * CURSOR_H * 64];

static window_cursor make_cursor_patch()
{
    window_cursor c = {0, 0, 0, 0, cursor_patch};
    if (!ds.cursor_shown) return c;
    const int32_t k = cursor_scale() > 8 ? 8 : cursor_scale();
    c.x = ds.cursor_x;
    c.y = ds.cursor_y;
    c.w = int16_t(CURSOR_W * k);
    c.h = int16_t(CURSOR_H * k);
    for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x) {
            const char p = cursor_shape[y / k][x / k];
            cursor_patch[y * c.w + x] = p == '#' ? 15 : p == 'o' ? 0 : CURSOR_CLEAR;
        }
    return c;
}

// The picture to the driver; counted when it reached the screen.  The
// window takes the framebuffer as it is, the cursor laid over it there: the
// frame is not copied once more to draw the arrow in, and the window reads
// only the rows that changed.  The terminal takes the composed picture.
static void show()
{
    if (ds.frame->width <= 0 || ds.frame->height <= 0) return;
    if (ds.driver == DISPLAY_WINDOW) {
        ds.must_show = false;
        ds.shown_generation = ds.frame->generation;
        display_window_show(ds.frame->pixels, make_cursor_patch());
        ++ds.shown_count;
        return;
    }
    if (!compose()) return;
    ds.must_show = false;
    ds.shown_generation = ds.frame->generation;
    if (ds.driver == DISPLAY_TERMINAL) {
        tty_area cursor = {0, 0, -1, -1};
        const int32_t k = cursor_scale();
        if (ds.cursor_shown)
            cursor = tty_area{ds.cursor_x, ds.cursor_y, int16_t(ds.cursor_x + CURSOR_W * k - 1),
                              int16_t(ds.cursor_y + CURSOR_H * k - 1)};
        if (tty_display_show(ds.composed, cursor)) ++ds.shown_count;
    }
}

void display_set_cursor(bool shown, int16_t x, int16_t y)
{
    if (shown == ds.cursor_shown && x == ds.cursor_x && y == ds.cursor_y && ds.cursor_exists) return;
    const bool first = !ds.cursor_exists;
    ds.cursor_exists = true;
    // A cursor that stays hidden while it moves changes nothing on the screen.
    if (shown || ds.cursor_shown) ds.must_show = true;
    ds.cursor_shown = shown;
    ds.cursor_x = x;
    ds.cursor_y = y;
    if (ds.open && ds.driver == DISPLAY_WINDOW) display_window_cursor(first, y);
}

void display_wake_within(int ms)
{
    if (ds.driver == DISPLAY_WINDOW) display_window_wake_within(ms);
}

void display_note_input()
{
    if (ds.driver == DISPLAY_WINDOW) display_window_note_input();
}

void display_pump(int wait_ms, int also_fd)
{
    if (!ds.open) return;
    const bool changed = ds.frame->generation != ds.shown_generation || ds.must_show;
    switch (ds.driver) {
    case DISPLAY_HEADLESS:
        display_headless_pump(false);
        break;
    case DISPLAY_TERMINAL:
        // No events to wait for here: the console's wait on the terminal's
        // input is the idle wait.
        if (changed || tty_display_due()) show();
        break;
    default:
        if (changed || display_window_due()) show();
        display_window_pump(wait_ms, also_fd, ds.frame->generation);
        // An exposure met while waiting is repaired at once rather than a poll later.
        if (display_window_due()) show();
        break;
    }
}

void display_pump_input()
{
    if (!ds.open) return;
    switch (ds.driver) {
    case DISPLAY_HEADLESS:
        display_headless_pump(false);
        break;
    case DISPLAY_TERMINAL:
        break;  // the console reads the terminal's mouse reports
    default:
        display_window_pump_input();
        break;
    }
}

void display_pump_keys(int wait_ms, int also_fd)
{
    if (ds.open && ds.driver == DISPLAY_HEADLESS) {
        display_headless_pump(true);
        return;
    }
    display_pump(wait_ms, also_fd);
}

const uint32_t* display_palette() { return frame_palette(); }

uint32_t display_shown_count() { return ds.shown_count; }
