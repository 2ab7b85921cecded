// The graphics library over an 8-bit indexed framebuffer.  Every operation
// ends in plot(), which takes screen coordinates and drops what lies outside
// the clip rectangle: the viewport when it was set with clip 1, the whole
// screen otherwise, so that nothing is ever written outside the framebuffer.
// Viewport coordinates are widened to 32 bits before the viewport's corner is
// added, so a far-off 16-bit coordinate cannot wrap onto the screen.
#include "pc/graphics.h"

#include <cstring>

#include "pc/display.h"
#include "pc/font8x8.h"

enum : int16_t {
    MAX_WIDTH = 640,
    MAX_HEIGHT = 480,
};

struct graphics_state {
    uint8_t pixels[MAX_WIDTH * MAX_HEIGHT];  // one colour index per pixel, rows of width bytes
    int16_t width, height;                   // 0 x 0 while graphics are closed: nothing is drawn
    int16_t result;                          // of the last initgraph
    bool open;
    viewport_settings vp;  // screen coordinates, inclusive
    int16_t cp_x, cp_y;    // current position, viewport coordinates
    uint8_t colour;        // 0..15
    uint8_t fill_colour;   // 0..15
    int16_t write_mode;    // 0 copy, 1 exclusive-or
    uint32_t generation;   // bumped by every drawing operation
};

static graphics_state gr;

// The rectangle that drawing may touch, in screen coordinates, inclusive.
struct clip_rect {
    int32_t left, top, right, bottom;
};

static clip_rect current_clip()
{
    clip_rect c = {0, 0, gr.width - 1, gr.height - 1};
    if (gr.vp.clip) {
        if (gr.vp.left > c.left) c.left = gr.vp.left;
        if (gr.vp.top > c.top) c.top = gr.vp.top;
        if (gr.vp.right < c.right) c.right = gr.vp.right;
        if (gr.vp.bottom < c.bottom) c.bottom = gr.vp.bottom;
    }
    return c;
}

// One pixel at screen (x, y), by copy or by exclusive-or.
static void plot(const clip_rect& c, int32_t x, int32_t y, uint8_t colour, bool by_xor)
{
    if (x < c.left || x > c.right || y < c.top || y > c.bottom) return;
    uint8_t* p = &gr.pixels[y * gr.width + x];
    *p = by_xor ? uint8_t((*p ^ colour) & 0x0F) : colour;
}

// A straight line between two screen points, every pixel visited exactly once
// (so that exclusive-or twice restores the screen).  The endpoints are put in
// order along the major axis first, so a line and its reverse cover the same
// pixels.  Pixel i along the major axis sits at minor offset
// round(i * dminor / dmajor), halves rounded up; the offset is computed from
// scratch at the first pixel inside the clip rectangle, so a line to a far-off
// point costs no more than the part of it on the screen.
static void fill_span(const clip_rect& c, int32_t y, int32_t xa, int32_t xb, uint8_t colour);

static void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour, bool by_xor)
{
    const clip_rect c = current_clip();
    if (y0 == y1 && !by_xor) {  // a row by copy: the same pixels, filled at once
        fill_span(c, y0, x0 < x1 ? x0 : x1, x0 < x1 ? x1 : x0, colour);
        return;
    }
    int32_t dx = x1 - x0, dy = y1 - y0;
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // Work in (major, minor) terms: a = major coordinate, b = minor.
    int32_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
    int32_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    if (a1 < a0) {
        int32_t t = a0; a0 = a1; a1 = t;
        t = b0; b0 = b1; b1 = t;
    }
    const int32_t amin = x_major ? c.left : c.top, amax = x_major ? c.right : c.bottom;
    const int64_t da = int64_t(a1) - a0;  // >= 0
    int64_t db = int64_t(b1) - b0;
    const int32_t step = db < 0 ? -1 : 1;
    if (db < 0) db = -db;

    int64_t first = amin > a0 ? int64_t(amin) - a0 : 0;
    int64_t last = amax < a1 ? int64_t(amax) - a0 : da;
    if (first > last) return;
    if (da == 0) {  // a single point
        plot(c, x0, y0, colour, by_xor);
        return;
    }
    // minor offset = (2 i db + da) div (2 da); rem tracks the remainder.
    const int64_t den = 2 * da;
    int64_t num = 2 * first * db + da;
    int64_t off = num / den;
    int64_t rem = num % den;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t a = a0 + i, b = b0 + step * off;
        if (x_major)
            plot(c, int32_t(a), int32_t(b), colour, by_xor);
        else
            plot(c, int32_t(b), int32_t(a), colour, by_xor);
        rem += 2 * db;
        while (rem >= den) {
            rem -= den;
            ++off;
        }
    }
}

// A horizontal run of pixels by copy, screen coordinates.
static void fill_span(const clip_rect& c, int32_t y, int32_t xa, int32_t xb, uint8_t colour)
{
    if (y < c.top || y > c.bottom) return;
    if (xa < c.left) xa = c.left;
    if (xb > c.right) xb = c.right;
    if (xa > xb) return;
    std::memset(&gr.pixels[y * gr.width + xa], colour, size_t(xb - xa + 1));
}

// The four mirror images of (dx, dy) about a centre.
static void plot4(const clip_rect& c, int32_t cx, int32_t cy, int32_t dx, int32_t dy, uint8_t colour)
{
    plot(c, cx + dx, cy + dy, colour, false);
    plot(c, cx - dx, cy + dy, colour, false);
    plot(c, cx + dx, cy - dy, colour, false);
    plot(c, cx - dx, cy - dy, colour, false);
}

// Where the outline walk goes: the pixels to plot (when c is set) and the
// outermost x offset of every row (when half_width is set).
struct ellipse_walk {
    const clip_rect* c;
    int32_t cx, cy;
    uint8_t colour;
    int32_t* half_width;  // ry + 1 entries, rows 0..ry above or below the centre
};

static void walk_visit(const ellipse_walk& w, int32_t px, int32_t py)
{
    if (w.c) plot4(*w.c, w.cx, w.cy, px, py, w.colour);
    if (w.half_width && px > w.half_width[py]) w.half_width[py] = px;
}

// The outline of an axis-aligned ellipse by the midpoint method, walked in
// its first quadrant from (0, ry) to (rx, 0) and mirrored.  The decision
// values are kept four times their true size so that the half-pixel midpoints
// stay integers.  At every diagonal step the inner corner is taken too, which
// makes the outline 4-connected: a disc filled to radius r - 1 then meets a
// circle of radius r with no pixel left between them, so the globe's erasing
// disc and its rim together cover everything inside the rim.
static void ellipse_quadrant(int32_t rx, int32_t ry, const ellipse_walk& w)
{
    const int64_t rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
    int32_t x = 0, y = ry;
    // Region 1: the slope is gentler than -1, x steps every time.
    int64_t d = 4 * ry2 - 4 * rx2 * ry + rx2;  // at the midpoint (1, ry - 1/2)
    while (ry2 * x < rx2 * y) {
        walk_visit(w, x, y);
        if (d >= 0) {
            if (x > 0) walk_visit(w, x, y - 1);
            --y;
            d -= 8 * rx2 * y;
        }
        ++x;
        d += 4 * ry2 * (2 * int64_t(x) + 1);
    }
    // Region 2: steeper, y steps every time.
    d = ry2 * (2 * int64_t(x) + 1) * (2 * int64_t(x) + 1) + 4 * rx2 * (int64_t(y) - 1) * (y - 1) -
        4 * rx2 * ry2;
    while (y > 0) {
        walk_visit(w, x, y);
        if (d <= 0) {
            if (x > 0) walk_visit(w, x, y - 1);
            ++x;
            d += 8 * ry2 * x;
        }
        --y;
        d += 4 * rx2 * (1 - 2 * int64_t(y));
    }
    // The centre row runs out to the tip: a very flat ellipse reaches it with
    // x still short of rx.
    for (; x <= rx; ++x) walk_visit(w, x, 0);
}

static void bump()
{
    ++gr.generation;
}

void initgraph(int16_t* driver, int16_t* mode, const char* path)
{
    (void)path;  // there are no driver files to look for
    if (gr.open) closegraph();
    if (!driver || !mode) {
        gr.result = GR_INVALID_MODE;
        return;
    }
    int16_t d = *driver, m = *mode;
    if (d == GR_DRIVER_DETECT) {  // every machine here has a VGA
        d = GR_DRIVER_VGA;
        m = GR_MODE_VGA_HI;
    }
    int16_t height = 0;
    if (d == GR_DRIVER_CGA && m == GR_MODE_CGA_HI)
        height = 200;
    else if (d == GR_DRIVER_EGA && m == GR_MODE_EGA_HI)
        height = 350;
    else if (d == GR_DRIVER_VGA && m == GR_MODE_VGA_HI)
        height = 480;
    if (height == 0) {
        gr.result = GR_INVALID_MODE;
        return;
    }
    const int16_t r = display_open(MAX_WIDTH, height);
    if (r != GR_OK) {
        gr.result = r;
        return;
    }
    *driver = d;
    *mode = m;
    std::memset(gr.pixels, 0, sizeof gr.pixels);
    gr.width = MAX_WIDTH;
    gr.height = height;
    gr.result = GR_OK;
    gr.open = true;
    gr.vp = viewport_settings{0, 0, int16_t(MAX_WIDTH - 1), int16_t(height - 1), 1};
    gr.cp_x = gr.cp_y = 0;
    gr.colour = 15;
    gr.fill_colour = 15;
    gr.write_mode = 0;
    bump();
}

int16_t graphresult()
{
    return gr.result;
}

const char* grapherrormsg(int16_t code)
{
    switch (code) {
    case GR_OK:
        return "no error";
    case GR_INVALID_MODE:
        return "invalid graphics mode for the selected driver";
    case GR_NO_DISPLAY:
    case GR_WINDOW_FAILED:
        // The display knows what was missing or what the window system said.
        return display_error_text(code);
    default:
        return "unknown graphics error";
    }
}

void closegraph()
{
    if (!gr.open) return;
    display_close();
    gr.open = false;
    gr.width = gr.height = 0;
}

int16_t getmaxx()
{
    return int16_t(gr.width - 1);
}

int16_t getmaxy()
{
    return int16_t(gr.height - 1);
}

void setviewport(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t clip)
{
    // A rectangle that is not on the screen is refused and the viewport kept.
    if (left < 0 || top < 0 || right >= gr.width || bottom >= gr.height || left > right ||
        top > bottom)
        return;
    gr.vp = viewport_settings{left, top, right, bottom, int16_t(clip ? 1 : 0)};
    gr.cp_x = gr.cp_y = 0;
}

void getviewsettings(viewport_settings* vp)
{
    *vp = gr.vp;
}

void clearviewport()
{
    clip_rect c = {gr.vp.left, gr.vp.top, gr.vp.right, gr.vp.bottom};
    if (c.right >= gr.width) c.right = gr.width - 1;
    if (c.bottom >= gr.height) c.bottom = gr.height - 1;
    for (int32_t y = c.top; y <= c.bottom; ++y) fill_span(c, y, c.left, c.right, 0);
    gr.cp_x = gr.cp_y = 0;
    bump();
}

void moveto(int16_t x, int16_t y)
{
    gr.cp_x = x;
    gr.cp_y = y;
}

void lineto(int16_t x, int16_t y)
{
    draw_line(int32_t(gr.vp.left) + gr.cp_x, int32_t(gr.vp.top) + gr.cp_y, int32_t(gr.vp.left) + x,
              int32_t(gr.vp.top) + y, gr.colour, gr.write_mode == 1);
    gr.cp_x = x;
    gr.cp_y = y;
    bump();
}

int16_t getx()
{
    return gr.cp_x;
}

int16_t gety()
{
    return gr.cp_y;
}

void setcolor(int16_t colour)
{
    gr.colour = uint8_t(colour & 0x0F);
}

int16_t getcolor()
{
    return gr.colour;
}

void setwritemode(int16_t mode)
{
    gr.write_mode = mode == 1 ? 1 : 0;
}

void setfillstyle(int16_t pattern, int16_t colour)
{
    (void)pattern;  // every pattern paints the fill colour
    gr.fill_colour = uint8_t(colour & 0x0F);
}

void fillellipse(int16_t x, int16_t y, int16_t rx, int16_t ry)
{
    bump();
    if (rx < 0 || ry < 0) return;
    const clip_rect c = current_clip();
    const int32_t cx = int32_t(gr.vp.left) + x, cy = int32_t(gr.vp.top) + y;
    // The fill covers each row out to the outline's outermost pixel, so the
    // filled area and its outline leave no gap between them.
    static int32_t half_width[32768];  // any int16_t radius
    for (int32_t i = 0; i <= ry; ++i) half_width[i] = -1;
    ellipse_quadrant(rx, ry, ellipse_walk{nullptr, 0, 0, 0, half_width});
    for (int32_t i = 0; i <= ry; ++i) {
        if (half_width[i] < 0) continue;
        fill_span(c, cy + i, cx - half_width[i], cx + half_width[i], gr.fill_colour);
        if (i) fill_span(c, cy - i, cx - half_width[i], cx + half_width[i], gr.fill_colour);
    }
    ellipse_quadrant(rx, ry, ellipse_walk{&c, cx, cy, gr.colour, nullptr});
}

void circle(int16_t x, int16_t y, int16_t r)
{
    bump();
    if (r < 0) return;
    const clip_rect c = current_clip();
    // Round as the monitor shows it: the 350- and 200-line screens are
    // stretched to the 480 lines of a 4:3 tube, so their rows are taller than
    // wide and the vertical radius shrinks by the same factor.  (A filled
    // ellipse takes both radii as given.)
    const int32_t ry = (int32_t(r) * gr.height + 240) / 480;
    ellipse_quadrant(r, ry, ellipse_walk{&c, int32_t(gr.vp.left) + x, int32_t(gr.vp.top) + y,
                                         gr.colour, nullptr});
}

void bar(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    bump();
    const clip_rect c = current_clip();
    const int32_t dx = gr.vp.left, dy = gr.vp.top;
    for (int32_t y = top; y <= bottom; ++y) fill_span(c, dy + y, dx + left, dx + right, gr.fill_colour);
}

// One character cell at screen (x, y): only the glyph's set pixels, by copy.
static void draw_char(const clip_rect& c, int32_t x, int32_t y, uint8_t code)
{
    const uint8_t* rows = font8x8_glyph(code);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t b = 0; b < 8; ++b)
            if (rows[r] & (0x80 >> b)) plot(c, x + b, y + r, gr.colour, false);
}

static void draw_text(int32_t x, int32_t y, const char* s)
{
    const clip_rect c = current_clip();
    for (; *s; ++s, x += 8) draw_char(c, int32_t(gr.vp.left) + x, int32_t(gr.vp.top) + y, uint8_t(*s));
}

void outtext(const char* s)
{
    draw_text(gr.cp_x, gr.cp_y, s);
    gr.cp_x = int16_t(gr.cp_x + 8 * int32_t(std::strlen(s)));  // wraps as the 16-bit position does
    bump();
}

void outtextxy(int16_t x, int16_t y, const char* s)
{
    draw_text(x, y, s);
    bump();
}

const uint8_t* graphics_framebuffer()
{
    return gr.pixels;
}

uint8_t getpixel_screen(int16_t x, int16_t y)
{
    if (x < 0 || y < 0 || x >= gr.width || y >= gr.height) return 0;
    return gr.pixels[y * gr.width + x];
}

uint32_t graphics_generation()
{
    return gr.generation;
}
