// The graphics library over an 8-bit indexed framebuffer.  Every operation
// writes only inside the clip rectangle, in screen coordinates: the viewport
// when it was set with clip 1, the whole screen otherwise, so that nothing is
// ever written outside the framebuffer.  Lines, circles and fills are cut at
// the rectangle before their pixels are visited, so a shape far larger than
// the screen costs what its part on the screen costs.
// Viewport coordinates are widened to 32 bits before the viewport's corner is
// added, so a far-off 16-bit coordinate cannot wrap onto the screen.
#include "pc/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pc/display.h"
#include "pc/font8x8.h"
#include "pc/frame.h"

enum : int16_t {
    CLASSIC_WIDTH = 640,  // every graphics mode but the native one is 640 pixels across
};

struct graphics_state {
    // One colour index per pixel, rows of width bytes, and which text drew
    // each pixel last; both hold capacity pixels, kept from one screen to the
    // next (a native screen that grows takes larger ones).
    uint8_t* pixels;
    uint8_t* text_marks;
    int32_t capacity;
    int16_t width, height;  // 0 x 0 while graphics are closed: nothing is drawn
    int16_t result;         // of the last initgraph
    bool open;
    bool native;             // GR_DRIVER_NATIVE: square pixels, the display's size
    viewport_settings vp;    // screen coordinates, inclusive
    int16_t cp_x, cp_y;      // current position, viewport coordinates
    uint8_t colour;          // 0..15
    uint8_t fill_colour;     // 0..15
    int16_t write_mode;      // 0 copy, 1 exclusive-or
    int16_t cell_w, cell_h;  // a character's cell in pixels: 8 x 8 at the font's own size
    int16_t user_w, user_h;  // the cells of GR_USER_CHAR_SIZE
    display_frame frame;     // what the display reads: pixels, size, generation, texts
    // The texts on the screen (frame.runs): the text being drawn now (1 +
    // its run's index; 0 none) and the serial the next one gets.
    uint8_t text_mark;
    uint32_t text_serial;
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
    if (gr.text_mark) gr.text_marks[y * gr.width + x] = gr.text_mark;
}

// A straight line between two screen points, every pixel visited exactly once
// (so that exclusive-or twice restores the screen).  The endpoints are put in
// order along the major axis first, so a line and its reverse cover the same
// pixels.  Pixel i along the major axis sits at minor offset
// off(i) = round(i * dminor / dmajor), halves rounded up, that is
// (2 i dminor + dmajor) div (2 dmajor).  Only the pixels inside the clip
// rectangle are visited: the range of i is cut at the rectangle's edges along
// both axes (off(i) grows with i, so each edge is one bound on i), and the
// offset is computed from scratch at the first of them, so a line to a far-off
// point costs no more than the part of it on the screen.
static void fill_span(const clip_rect& c, int32_t y, int32_t xa, int32_t xb, uint8_t colour);

// Smallest i >= 0 with off(i) >= k, and largest i with off(i) <= k (db > 0).
static int64_t first_at_offset(int64_t k, int64_t da, int64_t db)
{
    if (k <= 0) return 0;
    const int64_t n = da * (2 * k - 1), d = 2 * db;  // i >= n / d
    return (n + d - 1) / d;
}

static int64_t last_at_offset(int64_t k, int64_t da, int64_t db)
{
    const int64_t n = da * (2 * k + 1), d = 2 * db;  // i < n / d
    return (n + d - 1) / d - 1;
}

// MARK: the line is a text's stroke, each pixel marked as the text's.
template <bool BY_XOR, bool MARK>
static void run_line(uint8_t* p, int32_t major_inc, int32_t minor_inc, int64_t count, int32_t rem,
                     int32_t den, int32_t rise, uint8_t colour)
{
    for (; count > 0; --count) {
        *p = BY_XOR ? uint8_t((*p ^ colour) & 0x0F) : colour;
        if (MARK) gr.text_marks[p - gr.pixels] = gr.text_mark;
        p += major_inc;
        rem += rise;
        if (rem >= den) {  // rise <= den and rem < den: one step at most
            rem -= den;
            p += minor_inc;
        }
    }
}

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
        int32_t t = a0;
        a0 = a1;
        a1 = t;
        t = b0;
        b0 = b1;
        b1 = t;
    }
    const int32_t amin = x_major ? c.left : c.top, amax = x_major ? c.right : c.bottom;
    const int32_t bmin = x_major ? c.top : c.left, bmax = x_major ? c.bottom : c.right;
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
    // The minor offsets that stay inside the rectangle: klo..khi.
    const int64_t klo = step > 0 ? int64_t(bmin) - b0 : int64_t(b0) - bmax;
    const int64_t khi = step > 0 ? int64_t(bmax) - b0 : int64_t(b0) - bmin;
    if (khi < 0) return;
    if (db == 0) {
        if (klo > 0) return;
    } else {
        // off(da) = db, so a line whose far end stays inside keeps its last.
        const int64_t lo = first_at_offset(klo, da, db),
                      hi = db > khi ? last_at_offset(khi, da, db) : da;
        if (lo > first) first = lo;
        if (hi < last) last = hi;
    }
    if (first > last) return;
    // off = (2 i db + da) div (2 da); rem tracks the remainder.  den is at
    // most 2 * 131070, so the walk runs in 32 bits.
    const int64_t den = 2 * da;
    int64_t off = 0, rem = da;
    if (first > 0) {
        const int64_t num = 2 * first * db + da;
        off = num / den;
        rem = num % den;
    }
    const int32_t a = int32_t(a0 + first), b = int32_t(b0 + step * off);
    const int32_t x = x_major ? a : b, y = x_major ? b : a;
    uint8_t* p = &gr.pixels[y * gr.width + x];
    const int32_t major_inc = x_major ? 1 : gr.width, minor_inc = x_major ? step * gr.width : step;
    const int64_t count = last - first + 1;
    if (gr.text_mark)
        (by_xor ? run_line<true, true> : run_line<false, true>)(p, major_inc, minor_inc, count,
                                                                int32_t(rem), int32_t(den),
                                                                int32_t(2 * db), colour);
    else if (by_xor)
        run_line<true, false>(p, major_inc, minor_inc, count, int32_t(rem), int32_t(den),
                              int32_t(2 * db), colour);
    else
        run_line<false, false>(p, major_inc, minor_inc, count, int32_t(rem), int32_t(den),
                               int32_t(2 * db), colour);
}

// A horizontal run of pixels by copy, screen coordinates.  The runs of a
// circle's outline are mostly one or two pixels long; they are written in
// place.
static void fill_span(const clip_rect& c, int32_t y, int32_t xa, int32_t xb, uint8_t colour)
{
    if (y < c.top || y > c.bottom) return;
    if (xa < c.left) xa = c.left;
    if (xb > c.right) xb = c.right;
    if (xa > xb) return;
    uint8_t* p = &gr.pixels[y * gr.width + xa];
    const int32_t n = xb - xa + 1;
    if (gr.text_mark) std::memset(&gr.text_marks[y * gr.width + xa], gr.text_mark, size_t(n));
    if (n <= 2) {  // one or two pixels, without a branch on which
        p[0] = colour;
        p[n - 1] = colour;
        return;
    }
    std::memset(p, colour, size_t(n));
}

// The outline of an axis-aligned ellipse by the midpoint method, walked in
// its first quadrant from (0, ry) to (rx, 0) and mirrored.  The decision
// values are kept four times their true size so that the half-pixel midpoints
// stay integers.  At every diagonal step the inner corner is taken too, which
// makes the outline 4-connected: a disc filled to radius r - 1 then meets a
// circle of radius r with no pixel left between them, so the globe's erasing
// disc and its rim together cover everything inside the rim.
//
// The pixels the walk visits in one row form a run of x offsets, so the
// outline is kept as one run per row of the quadrant, and only for the rows
// that lie inside the clip rectangle: the walk starts at the last state
// before the first of those rows, and stops below the last.  Such a state is
// found without walking up to it:
//  - Region 1 steps x every time, y at most once: while the true curve is
//    gentler than 45 degrees (x^2 (rx^2 + ry^2) < rx^4), y at column x is
//    exactly the largest y whose midpoint below, (x, y - 1/2), lies inside.
//  - Region 2 steps y every time, x at most once: once the curve is steeper
//    than 45 degrees (y^2 (rx^2 + ry^2) < ry^4), x follows the smallest x whose
//    midpoint to the right, (x + 1/2, y), lies outside, from wherever a walked
//    state (x_e, y_e) left it: x = max(x_e, min(x_e + (y_e - y), that x)).
// The few steps around the 45-degree point are walked.  The decision value of
// a state is a function of its x and y, so a state found either way goes on
// exactly as the walk from (0, ry) would.
struct ellipse_shape {
    int32_t rx, ry;
    int64_t rx2, ry2;
    int32_t xa;      // last column that region 1 reaches in closed form; -1: none
    int32_t xe, ye;  // a walked state of region 2 below the 45-degree point
    bool e_valid;
};

enum { WALK_REGION1, WALK_REGION2 };

struct walk_state {
    int32_t x, y;
    int16_t region;
};

// The quadrant's runs for rows wa..wb: lo[py - wa]..hi[py - wa], hi -1 where
// the walk visits nothing.
struct outline_rows {
    int32_t wa, wb;
    int32_t lo[FRAME_MAX_HEIGHT], hi[FRAME_MAX_HEIGHT];
    // The ellipse these runs belong to (rx -1: none yet).  A redraw at the
    // same size asks for the same runs again, which are then kept.
    int32_t rx, ry;
};

// Along the walk x never falls and y never rises, so a row's run begins at
// its first visit and ends at its last.
static void rows_visit(outline_rows& o, int32_t px, int32_t py)
{
    if (py < o.wa || py > o.wb) return;
    const int32_t i = py - o.wa;
    if (o.hi[i] < 0) o.lo[i] = px;
    o.hi[i] = px;
}

// The walk from state s: every pixel it visits in rows wa..wb goes into o (or,
// without o, nothing); it stops once it is below row wa.  With stop_at_e set
// and no o, it stops instead at the first region-2 state below the 45-degree
// point, stored in e (e_valid), or gives up after a bounded number of steps.
static void walk_from(ellipse_shape& e, walk_state s, outline_rows* o, bool stop_at_e)
{
    const int64_t rx2 = e.rx2, ry2 = e.ry2;
    const int32_t wa = o ? o->wa : 0;
    int32_t x = s.x, y = s.y;
    int32_t steps = 0;
    if (s.region == WALK_REGION1) {
        // Region 1: the slope is gentler than -1, x steps every time.
        // d = 4 F(x + 1, y - 1/2), F = ry^2 x^2 + rx^2 y^2 - rx^2 ry^2.
        int64_t d = 4 * ry2 * (int64_t(x) + 1) * (int64_t(x) + 1) +
                    rx2 * (2 * int64_t(y) - 1) * (2 * int64_t(y) - 1) - 4 * rx2 * ry2;
        while (ry2 * x < rx2 * y) {
            if (y < wa) return;
            if (stop_at_e && ++steps > 4096) return;
            if (o) rows_visit(*o, x, y);
            if (d >= 0) {
                if (x > 0 && o) rows_visit(*o, x, y - 1);
                --y;
                d -= 8 * rx2 * y;
            }
            ++x;
            d += 4 * ry2 * (2 * int64_t(x) + 1);
        }
    }
    // Region 2: steeper, y steps every time.  d = 4 F(x + 1/2, y - 1).
    int64_t d = ry2 * (2 * int64_t(x) + 1) * (2 * int64_t(x) + 1) +
                4 * rx2 * (int64_t(y) - 1) * (y - 1) - 4 * rx2 * ry2;
    while (y > 0) {
        if (y < wa) return;
        if (stop_at_e) {
            if (int64_t(y) * y * (rx2 + ry2) < ry2 * ry2) {
                e.xe = x;
                e.ye = y;
                e.e_valid = true;
                return;
            }
            if (++steps > 4096) return;
        }
        if (o) rows_visit(*o, x, y);
        if (d <= 0) {
            if (x > 0 && o) rows_visit(*o, x, y - 1);
            ++x;
            d += 8 * ry2 * x;
        }
        --y;
        d += 4 * rx2 * (1 - 2 * int64_t(y));
    }
    if (stop_at_e) return;
    // The centre row runs out to the tip: a very flat ellipse reaches it with
    // x still short of rx.
    if (o && o->wa == 0 && x <= e.rx) {
        rows_visit(*o, x, 0);
        rows_visit(*o, e.rx, 0);
    }
}

// Largest y >= 0 with rx^2 (2y - 1)^2 < 4 ry^2 (rx^2 - x^2): region 1's y at
// column x (0 <= x <= rx).
static int32_t region1_y(const ellipse_shape& e, int32_t x)
{
    const int64_t t = 4 * e.ry2 * (e.rx2 - int64_t(x) * x);
    auto inside = [&](int64_t y) { return e.rx2 * (2 * y - 1) * (2 * y - 1) < t; };
    int64_t y = int64_t((1 + std::sqrt(double(t) / double(e.rx2))) / 2);
    if (y > e.ry + 1) y = e.ry + 1;
    while (y > 0 && !inside(y)) --y;
    while (y < e.ry && inside(y + 1)) ++y;
    return int32_t(y);
}

// Largest x >= 0 whose midpoint (x, t - 1/2) lies inside: the last column of
// region 1 in row t (1 <= t <= ry).
static int32_t region1_last_column(const ellipse_shape& e, int32_t t)
{
    const int64_t r = e.rx2 * (4 * e.ry2 - (2 * int64_t(t) - 1) * (2 * int64_t(t) - 1));
    auto inside = [&](int64_t x) { return 4 * e.ry2 * x * x < r; };
    int64_t x = int64_t(std::sqrt(double(r) / double(4 * e.ry2)));
    if (x > e.rx + 1) x = e.rx + 1;
    while (x > 0 && !inside(x)) --x;
    while (x < e.rx && inside(x + 1)) ++x;
    return int32_t(x);
}

// Smallest x >= 0 whose midpoint (x + 1/2, t) lies outside (0 <= t <= ry).
static int32_t region2_x(const ellipse_shape& e, int32_t t)
{
    const int64_t q = 4 * e.rx2 * (e.ry2 - int64_t(t) * t);
    auto outside = [&](int64_t x) { return e.ry2 * (2 * x + 1) * (2 * x + 1) > q; };
    int64_t x = int64_t((std::sqrt(double(q) / double(e.ry2)) + 1) / 2);
    if (x > e.rx + 1) x = e.rx + 1;
    while (x > 0 && outside(x - 1)) --x;
    while (!outside(x)) ++x;
    return int32_t(x);
}

static ellipse_shape shape_of(int32_t rx, int32_t ry)
{
    ellipse_shape e;
    e.rx = rx;
    e.ry = ry;
    e.rx2 = int64_t(rx) * rx;
    e.ry2 = int64_t(ry) * ry;
    e.xa = -1;
    e.xe = e.ye = 0;
    e.e_valid = false;
    // Small ones are walked whole.
    if (rx < 8 || ry < 8) return e;
    // The last column gentler than 45 degrees...
    const int64_t rx4 = e.rx2 * e.rx2, sum = e.rx2 + e.ry2;
    int64_t x1 = int64_t(double(e.rx2) / std::sqrt(double(sum)));
    while (x1 > 0 && x1 * x1 * sum >= rx4) --x1;
    while ((x1 + 1) * (x1 + 1) * sum < rx4) ++x1;
    // ...and the last one before it that region 1 still reaches.
    auto in_region1 = [&](int32_t x) {
        const int32_t y = region1_y(e, x);
        return y >= 1 && e.ry2 * x < e.rx2 * y;
    };
    if (in_region1(int32_t(x1))) {
        e.xa = int32_t(x1);
    } else {
        int32_t lo = 0, hi = int32_t(x1);  // in_region1(lo) holds, hi does not
        if (!in_region1(0)) return e;
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            (in_region1(mid) ? lo : hi) = mid;
        }
        e.xa = lo;
    }
    walk_from(e, walk_state{e.xa, region1_y(e, e.xa), WALK_REGION1}, nullptr, true);
    return e;
}

// The quadrant's runs in rows wa..wb (0 <= wa <= wb <= ry).
static void outline_in_rows(ellipse_shape& e, int32_t wa, int32_t wb, outline_rows& o)
{
    o.wa = wa;
    o.wb = wb;
    for (int32_t i = 0; i <= wb - wa; ++i) o.hi[i] = -1;
    // The state that comes last before anything is visited in row wb: the
    // last of row wb + 1.
    const int32_t t = wb + 1;
    walk_state s{0, e.ry, WALK_REGION1};
    if (t <= e.ry) {
        const int32_t h = e.xa >= 0 ? region1_last_column(e, t) : -1;
        if (h >= 0 && h <= e.xa)
            s = walk_state{h, region1_y(e, h), WALK_REGION1};
        else if (e.e_valid && t <= e.ye) {
            const int32_t lag = e.xe + (e.ye - t), x = region2_x(e, t);
            s = walk_state{std::max(e.xe, std::min(lag, x)), t, WALK_REGION2};
        } else if (e.xa >= 0)
            s = walk_state{e.xa, region1_y(e, e.xa), WALK_REGION1};
    }
    walk_from(e, s, &o, false);
}

// The quadrant rows py (0..ry) that reach the clip rectangle's rows above or
// below the centre cy: one range, since both halves begin at row 0.
static bool rows_in_clip(const clip_rect& c, int32_t cy, int32_t ry, int32_t* wa, int32_t* wb)
{
    int32_t lo = INT32_MAX, hi = -1;
    // Below the centre: cy + py in top..bottom.
    int32_t a = std::max(c.top - cy, 0), b = std::min(c.bottom - cy, ry);
    if (a <= b) lo = a, hi = b;
    // Above: cy - py in top..bottom.
    a = std::max(cy - c.bottom, 0);
    b = std::min(cy - c.top, ry);
    if (a <= b) lo = std::min(lo, a), hi = std::max(hi, b);
    if (hi < 0) return false;
    *wa = lo;
    *wb = hi;
    return true;
}

enum { MAX_CIRCLES = 4, FILL_SLOT = MAX_CIRCLES, ROW_QUERY_SLOT = MAX_CIRCLES + 1 };
// One set of runs per circle of a draw_circles call, one for a filled
// ellipse, and one for the rows asked of a filled ellipse.
static outline_rows outline_scratch[MAX_CIRCLES + 2];
static bool outline_scratch_ready;

// The runs of the rx x ry ellipse's quadrant in rows wa..wb, in slot k,
// walked unless the slot already holds them.
static const outline_rows& outline_of(int k, int32_t rx, int32_t ry, int32_t wa, int32_t wb)
{
    if (!outline_scratch_ready) {
        for (outline_rows& o : outline_scratch) o.rx = -1;
        outline_scratch_ready = true;
    }
    outline_rows& o = outline_scratch[k];
    if (o.rx == rx && o.ry == ry && o.wa == wa && o.wb == wb) return o;
    ellipse_shape e = shape_of(rx, ry);
    outline_in_rows(e, wa, wb, o);
    o.rx = rx;
    o.ry = ry;
    return o;
}

static void bump() { ++gr.frame.generation; }

// ---- the texts on the screen

static void unmark_area(int k, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Forgets the marks run k left in its box.
static void unmark_run(int k)
{
    const display_text_run& r = gr.frame.runs[k];
    unmark_area(k, r.left, r.top, r.right, r.bottom);
}

static void empty_run(display_text_run* r)
{
    r->live = 0;
    r->left = r->top = 0;
    r->right = r->bottom = -1;
}

// No texts: every run forgotten with its marks (the screen closes).
static void clear_texts()
{
    for (int k = 0; k < FRAME_TEXT_RUNS; ++k) {
        unmark_run(k);
        empty_run(&gr.frame.runs[k]);
    }
    gr.text_mark = 0;
}

// A text begins: a run of its own (a free one, or the oldest), whose marks
// the pixels drawn until end_text get.  An 8x8 text drawn again at the same
// place replaces the one there.
static void begin_text(uint8_t kind, const char* text, size_t length, int32_t x, int32_t y)
{
    int k = -1;
    for (int i = 0; i < FRAME_TEXT_RUNS; ++i) {
        display_text_run& r = gr.frame.runs[i];
        if (r.live && kind == TEXT_FONT && r.kind == TEXT_FONT && r.x == x && r.y == y) r.live = 0;
        if (k < 0 ? true
                  : (r.live < gr.frame.runs[k].live ||
                     (r.live == gr.frame.runs[k].live && r.serial < gr.frame.runs[k].serial)))
            k = i;
    }
    unmark_run(k);
    display_text_run& r = gr.frame.runs[k];
    empty_run(&r);
    r.left = INT16_MAX;
    r.top = INT16_MAX;
    r.serial = ++gr.text_serial;
    r.kind = kind;
    r.colour = gr.colour;
    r.x = int16_t(x);
    r.y = int16_t(y);
    r.cell_w = uint8_t(kind == TEXT_FONT ? gr.cell_w : 8);
    r.cell_h = uint8_t(kind == TEXT_FONT ? gr.cell_h : 8);
    if (length > FRAME_TEXT_LENGTH) length = FRAME_TEXT_LENGTH;
    std::memcpy(r.text, text, length);
    r.text[length] = 0;
    r.length = uint8_t(length);
    gr.text_mark = uint8_t(k + 1);
}

// The text being drawn may touch the screen rectangle (x0, y0)-(x1, y1), in
// any order, as far as the clip lets it.
static void grow_text(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!gr.text_mark) return;
    const clip_rect c = current_clip();
    const int32_t l = std::max(std::min(x0, x1), c.left), r = std::min(std::max(x0, x1), c.right);
    const int32_t t = std::max(std::min(y0, y1), c.top), b = std::min(std::max(y0, y1), c.bottom);
    if (l > r || t > b) return;
    display_text_run& run = gr.frame.runs[gr.text_mark - 1];
    run.left = int16_t(std::min<int32_t>(run.left, l));
    run.top = int16_t(std::min<int32_t>(run.top, t));
    run.right = int16_t(std::max<int32_t>(run.right, r));
    run.bottom = int16_t(std::max<int32_t>(run.bottom, b));
}

// The text is drawn; one that could not touch the screen is not on it.
static void end_text()
{
    if (!gr.text_mark) return;
    display_text_run& r = gr.frame.runs[gr.text_mark - 1];
    if (r.left > r.right)
        empty_run(&r);
    else
        r.live = 1;
    gr.text_mark = 0;
}

// Forgets the marks run k left in the screen rectangle (x0, y0)-(x1, y1).
static void unmark_area(int k, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const uint8_t mark = uint8_t(k + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* m = &gr.text_marks[y * gr.width];
        for (int32_t x = x0; x <= x1; ++x)
            if (m[x] == mark) m[x] = 0;
    }
}

// A fill over the screen rectangle (left, top)-(right, bottom) covers the
// texts whose boxes it meets: a label whole, an 8x8 text the characters it
// meets (what is left of the text stays on the screen, in the window too; of
// two pieces the longer is kept).
static void cover_texts(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    for (int k = 0; k < FRAME_TEXT_RUNS; ++k) {
        display_text_run& r = gr.frame.runs[k];
        if (!r.live || r.left > right || r.right < left || r.top > bottom || r.bottom < top) continue;
        if (r.kind != TEXT_FONT) {
            r.live = 0;
            continue;
        }
        // The characters the fill meets: a .. b, in cells of cell pixels.
        const int32_t cell = r.cell_w ? r.cell_w : 8;
        const int32_t a = std::max<int32_t>(0, (std::max<int32_t>(left, r.x) - r.x) / cell);
        const int32_t b = std::min<int32_t>(r.length - 1, (right - r.x) / cell);
        const int32_t before = a, after = r.length - 1 - b;
        if (before <= 0 && after <= 0) {
            r.live = 0;
            continue;
        }
        const int32_t keep0 = after >= before ? b + 1 : 0,
                      keep1 = after >= before ? r.length - 1 : a - 1;
        const int32_t x0 = r.x + cell * keep0, x1 = r.x + cell * keep1 + cell - 1;
        if (r.left < x0) unmark_area(k, r.left, r.top, x0 - 1, r.bottom);
        if (x1 < r.right) unmark_area(k, x1 + 1, r.top, r.right, r.bottom);
        std::memmove(r.text, r.text + keep0, size_t(keep1 - keep0 + 1));
        r.length = uint8_t(keep1 - keep0 + 1);
        r.text[r.length] = 0;
        r.x = int16_t(x0);
        r.left = int16_t(std::max<int32_t>(r.left, x0));
        r.right = int16_t(std::min<int32_t>(r.right, x1));
    }
}

void graphics_text_begin(const char* text)
{
    end_text();
    begin_text(TEXT_STROKE, text, std::strlen(text), 0, 0);
}

void graphics_text_end() { end_text(); }

// Room for a screen of width x height in both buffers; false (the buffers as
// they were) when there is no memory for it.
static bool make_room(int16_t width, int16_t height)
{
    const int32_t n = int32_t(width) * height;
    if (n <= gr.capacity) return true;
    uint8_t* p = static_cast<uint8_t*>(std::malloc(size_t(n)));
    uint8_t* m = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (!p || !m) {
        std::free(p);
        std::free(m);
        return false;
    }
    std::free(gr.pixels);
    std::free(gr.text_marks);
    gr.pixels = p;
    gr.text_marks = m;
    gr.capacity = n;
    return true;
}

// The size the display offers a native screen, held within the screens the
// library draws.
static void native_size(int16_t* width, int16_t* height)
{
    int16_t w = 0, h = 0;
    display_size(&w, &h);
    *width = std::max<int16_t>(GR_NATIVE_MIN_WIDTH, std::min<int16_t>(w, FRAME_MAX_WIDTH));
    *height = std::max<int16_t>(GR_NATIVE_MIN_HEIGHT, std::min<int16_t>(h, FRAME_MAX_HEIGHT));
}

// A black screen of width x height in the buffers, nothing on it: the whole
// screen as viewport, no texts.
static void blank_screen(int16_t width, int16_t height)
{
    const size_t n = size_t(width) * size_t(height);
    std::memset(gr.pixels, 0, n);
    std::memset(gr.text_marks, 0, n);
    for (display_text_run& r : gr.frame.runs) empty_run(&r);
    gr.text_mark = 0;
    gr.width = width;
    gr.height = height;
    gr.frame.pixels = gr.pixels;
    gr.frame.text_marks = gr.text_marks;
    gr.frame.width = width;
    gr.frame.height = height;
    gr.vp = viewport_settings{0, 0, int16_t(width - 1), int16_t(height - 1), 1};
    gr.cp_x = gr.cp_y = 0;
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
    int16_t width = CLASSIC_WIDTH, height = 0;
    const bool native = d == GR_DRIVER_NATIVE && m == GR_MODE_NATIVE;
    if (d == GR_DRIVER_CGA && m == GR_MODE_CGA_HI)
        height = 200;
    else if (d == GR_DRIVER_EGA && m == GR_MODE_EGA_HI)
        height = 350;
    else if (d == GR_DRIVER_VGA && m == GR_MODE_VGA_HI)
        height = 480;
    else if (!native) {
        gr.result = GR_INVALID_MODE;
        return;
    }
    // A native frame is sized once the display is open and has said how
    // large it is.
    gr.frame.native = native ? 1 : 0;
    gr.frame.width = native ? 0 : width;
    gr.frame.height = height;
    if (!native && !make_room(width, height)) {
        gr.result = GR_NO_MEMORY;
        return;
    }
    gr.frame.pixels = gr.pixels;
    gr.frame.text_marks = gr.text_marks;
    const int16_t r = display_open(&gr.frame);
    if (r != DISPLAY_OK) {
        gr.frame.width = gr.frame.height = 0;
        gr.result = r == DISPLAY_NONE ? GR_NO_DISPLAY : GR_WINDOW_FAILED;
        return;
    }
    if (native) {
        native_size(&width, &height);
        if (!make_room(width, height)) {
            display_close();
            gr.frame.width = gr.frame.height = 0;
            gr.result = GR_NO_MEMORY;
            return;
        }
    }
    *driver = d;
    *mode = m;
    gr.native = native;
    blank_screen(width, height);
    gr.result = GR_OK;
    gr.open = true;
    gr.colour = 15;
    gr.fill_colour = 15;
    gr.write_mode = 0;
    gr.cell_w = gr.cell_h = gr.user_w = gr.user_h = 8;
    bump();
}

bool graphics_native() { return gr.open && gr.native; }

bool graphics_follow_display()
{
    if (!gr.open || !gr.native) return false;
    int16_t width, height;
    native_size(&width, &height);
    if (width == gr.width && height == gr.height) return false;
    if (!make_room(width, height)) return false;
    blank_screen(width, height);
    bump();
    return true;
}

int16_t graphresult() { return gr.result; }

const char* grapherrormsg(int16_t code)
{
    switch (code) {
    case GR_OK:
        return "no error";
    case GR_INVALID_MODE:
        return "invalid graphics mode for the selected driver";
    case GR_NO_MEMORY:
        return "not enough memory for a screen of the display's size";
    case GR_NO_DISPLAY:
    case GR_WINDOW_FAILED:
        // The display knows what was missing or what the window system said.
        if (display_error_text()[0]) return display_error_text();
        return code == GR_NO_DISPLAY ? "no graphics display" : "the graphics window could not be opened";
    default:
        return "unknown graphics error";
    }
}

void closegraph()
{
    if (!gr.open) return;
    display_close();
    clear_texts();
    gr.open = false;
    gr.native = false;
    gr.width = gr.height = 0;
    gr.frame.width = gr.frame.height = 0;
}

int16_t getmaxx() { return int16_t(gr.width - 1); }

int16_t getmaxy() { return int16_t(gr.height - 1); }

void setviewport(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t clip)
{
    // A rectangle that is not on the screen is refused and the viewport kept.
    if (left < 0 || top < 0 || right >= gr.width || bottom >= gr.height || left > right || top > bottom)
        return;
    gr.vp = viewport_settings{left, top, right, bottom, int16_t(clip ? 1 : 0)};
    gr.cp_x = gr.cp_y = 0;
}

void getviewsettings(viewport_settings* vp) { *vp = gr.vp; }

void clearviewport()
{
    clip_rect c = {gr.vp.left, gr.vp.top, gr.vp.right, gr.vp.bottom};
    if (c.right >= gr.width) c.right = gr.width - 1;
    if (c.bottom >= gr.height) c.bottom = gr.height - 1;
    for (int32_t y = c.top; y <= c.bottom; ++y) fill_span(c, y, c.left, c.right, 0);
    cover_texts(c.left, c.top, c.right, c.bottom);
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
    grow_text(int32_t(gr.vp.left) + gr.cp_x, int32_t(gr.vp.top) + gr.cp_y, int32_t(gr.vp.left) + x,
              int32_t(gr.vp.top) + y);
    draw_line(int32_t(gr.vp.left) + gr.cp_x, int32_t(gr.vp.top) + gr.cp_y, int32_t(gr.vp.left) + x,
              int32_t(gr.vp.top) + y, gr.colour, gr.write_mode == 1);
    gr.cp_x = x;
    gr.cp_y = y;
    bump();
}

// A line by copy whose two ends lie inside the clip rectangle: the pixels
// draw_line visits for it, walked from the end that comes first along the
// major axis, with nothing to cut.
static void line_inside(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour)
{
    int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    // From the first end along the major axis (the later one when both
    // have the same major coordinate, as draw_line orders them).
    if (x_major ? x1 < x0 : y1 < y0) {
        x0 = x1;
        y0 = y1;
        dx = -dx;
        dy = -dy;
    }
    uint8_t* p = &gr.pixels[y0 * gr.width + x0];
    *p = colour;
    const int32_t da = x_major ? adx : ady, rise = 2 * (x_major ? ady : adx), den = 2 * da;
    const int32_t minor = x_major ? dy : dx;
    const int32_t major_inc = x_major ? 1 : gr.width;
    const int32_t minor_inc = (minor < 0 ? -1 : 1) * (x_major ? gr.width : 1);
    int32_t rem = da;
    for (int32_t i = 0; i < da; ++i) {
        p += major_inc;
        rem += rise;
        if (rem >= den) {
            rem -= den;
            p += minor_inc;
        }
        *p = colour;
    }
}

void line_segments(const line_segment* lines, int32_t n)
{
    if (n <= 0) return;
    // Exclusive-or, and the marks of a text's strokes, the ordinary way.
    if (gr.write_mode == 1 || gr.text_mark) {
        for (int32_t k = 0; k < n; ++k) {
            setcolor(lines[k].colour);
            moveto(lines[k].x0, lines[k].y0);
            lineto(lines[k].x1, lines[k].y1);
        }
        return;
    }
    const clip_rect c = current_clip();
    const int32_t left = gr.vp.left, top = gr.vp.top, width = gr.width;
    const uint32_t across = uint32_t(c.right - c.left), down = uint32_t(c.bottom - c.top);
    uint8_t* const pixels = gr.pixels;
    for (int32_t k = 0; k < n; ++k) {
        const line_segment& s = lines[k];
        const int32_t x0 = left + s.x0, y0 = top + s.y0, x1 = left + s.x1, y1 = top + s.y1;
        const bool in0 = uint32_t(x0 - c.left) <= across && uint32_t(y0 - c.top) <= down;
        const bool in1 = uint32_t(x1 - c.left) <= across && uint32_t(y1 - c.top) <= down;
        const uint8_t colour = uint8_t(s.colour & 0x0F);
        // Most lines of a coast are one pixel long or none: inside the clip
        // such a line is its two ends.
        if (in0 & in1 & (uint32_t(x1 - x0 + 1) <= 2) & (uint32_t(y1 - y0 + 1) <= 2)) {
            pixels[y0 * width + x0] = colour;
            pixels[y1 * width + x1] = colour;
        } else if (in0 && in1) {
            line_inside(x0, y0, x1, y1, colour);
        } else {
            draw_line(x0, y0, x1, y1, colour, false);
        }
    }
    gr.colour = uint8_t(lines[n - 1].colour & 0x0F);
    gr.cp_x = lines[n - 1].x1;
    gr.cp_y = lines[n - 1].y1;
    bump();
}

int16_t getx() { return gr.cp_x; }

int16_t gety() { return gr.cp_y; }

void setcolor(int16_t colour) { gr.colour = uint8_t(colour & 0x0F); }

int16_t getcolor() { return gr.colour; }

void setwritemode(int16_t mode) { gr.write_mode = mode == 1 ? 1 : 0; }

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
    int32_t wa, wb;
    if (!rows_in_clip(c, cy, ry, &wa, &wb)) return;
    cover_texts(std::max(c.left, cx - rx), std::max(c.top, cy - ry), std::min(c.right, cx + rx),
                std::min(c.bottom, cy + ry));
    const outline_rows& o = outline_of(FILL_SLOT, rx, ry, wa, wb);
    // The fill covers each row out to the outline's outermost pixel, so the
    // filled area and its outline leave no gap between them.  Each screen row
    // is filled and then outlined: no row's pixels are touched by another's,
    // so this leaves what filling all rows and then outlining them would.
    const int32_t top = std::max(c.top, cy - ry), bottom = std::min(c.bottom, cy + ry);
    for (int32_t sy = top; sy <= bottom; ++sy) {
        const int32_t py = sy < cy ? cy - sy : sy - cy;
        if (py < wa || py > wb || o.hi[py - wa] < 0) continue;
        fill_span(c, sy, cx - o.hi[py - wa], cx + o.hi[py - wa], gr.fill_colour);
        const uint8_t outline = gr.colour;
        if (outline == gr.fill_colour) continue;  // the outline lies inside the fill
        fill_span(c, sy, cx - o.hi[py - wa], cx - o.lo[py - wa], outline);
        fill_span(c, sy, cx + o.lo[py - wa], cx + o.hi[py - wa], outline);
    }
}

void fillellipse_rows(int16_t x, int16_t y, int16_t rx, int16_t ry, int16_t first, int16_t count,
                      int16_t* left, int16_t* right)
{
    for (int16_t i = 0; i < count; ++i) {
        left[i] = 1;
        right[i] = 0;
    }
    if (rx < 0 || ry < 0) return;
    const clip_rect c = current_clip();
    const int32_t cx = int32_t(gr.vp.left) + x, cy = int32_t(gr.vp.top) + y;
    int32_t wa, wb;
    if (!rows_in_clip(c, cy, ry, &wa, &wb)) return;
    // The runs of every row in the clip rectangle, kept for the next view
    // of the same size.
    const outline_rows& o = outline_of(ROW_QUERY_SLOT, rx, ry, wa, wb);
    for (int16_t i = 0; i < count; ++i) {
        const int32_t sy = int32_t(gr.vp.top) + first + i;
        if (sy < c.top || sy > c.bottom) continue;
        const int32_t py = sy < cy ? cy - sy : sy - cy;
        if (py < wa || py > wb || o.hi[py - wa] < 0) continue;
        const int32_t xa = std::max(c.left, cx - o.hi[py - wa]),
                      xb = std::min(c.right, cx + o.hi[py - wa]);
        if (xa > xb) continue;
        left[i] = int16_t(xa - gr.vp.left);
        right[i] = int16_t(xb - gr.vp.left);
    }
}

void fill_runs(const int16_t* row, const int16_t* left, const int16_t* right, int32_t n)
{
    bump();
    if (n <= 0) return;
    const clip_rect c = current_clip();
    const int32_t dx = gr.vp.left, dy = gr.vp.top;
    // A fill has runs by the thousand: each is clipped and filled here, in
    // one loop, as fill_span would fill it, with the state it needs in
    // locals (the fills could otherwise be taken to change it).
    const uint8_t colour = gr.fill_colour, mark = gr.text_mark;
    const int32_t width = gr.width;
    uint8_t* const pixels = gr.pixels;
    uint8_t* const marks = gr.text_marks;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t y = dy + row[k], l = dx + left[k], r = dx + right[k];
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
        const int32_t a = std::max(l, c.left), b = std::min(r, c.right);
        if (y < c.top || y > c.bottom || a > b) continue;
        std::memset(&pixels[y * width + a], colour, size_t(b - a + 1));
        if (mark) std::memset(&marks[y * width + a], mark, size_t(b - a + 1));
    }
    // The texts the runs cover, as bars would: run by run, where one of them
    // lies in the runs' box at all.
    x0 = std::max(c.left, x0);
    y0 = std::max(c.top, y0);
    x1 = std::min(c.right, x1);
    y1 = std::min(c.bottom, y1);
    bool text_there = false;
    for (int k = 0; k < FRAME_TEXT_RUNS && !text_there; ++k) {
        const display_text_run& r = gr.frame.runs[k];
        text_there = r.live && r.left <= x1 && r.right >= x0 && r.top <= y1 && r.bottom >= y0;
    }
    for (int32_t k = 0; text_there && k < n; ++k) {
        const int32_t y = dy + row[k];
        if (y < c.top || y > c.bottom) continue;
        const int32_t a = std::max(c.left, dx + left[k]), b = std::min(c.right, dx + right[k]);
        if (a <= b) cover_texts(a, y, b, y);
    }
}

// Round as the monitor shows it: the 350- and 200-line screens are stretched
// to the 480 lines of a 4:3 tube, so their rows are taller than wide and the
// vertical radius shrinks by the same factor; a native screen's pixels are
// square.
static int32_t shown_ry(int32_t r) { return gr.native ? r : (r * gr.height + 240) / 480; }

int16_t circle_ry(int16_t r) { return int16_t(shown_ry(r)); }

// Circles about one screen centre, drawn row by row: in each screen row the
// circles' runs in their order, which leaves every pixel as drawing the whole
// circles one after another would.
static void draw_circles(int32_t cx, int32_t cy, const int16_t* radii, const uint8_t* colours, int16_t n)
{
    const clip_rect c = current_clip();
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    int16_t used = 0;
    uint8_t colour[MAX_CIRCLES];
    for (int16_t k = 0; k < n; ++k) {
        if (radii[k] < 0) continue;
        // Round as the monitor shows it (a filled ellipse takes both radii
        // as given).
        const int32_t ry = shown_ry(radii[k]);
        int32_t wa, wb;
        if (!rows_in_clip(c, cy, ry, &wa, &wb)) continue;
        outline_of(used, radii[k], ry, wa, wb);
        top = std::min(top, std::max(c.top, cy - ry));
        bottom = std::max(bottom, std::min(c.bottom, cy + ry));
        colour[used++] = uint8_t(colours[k] & 0x0F);
    }
    // Each row: the left runs of all circles, then the right runs.  The two
    // sides share a pixel only at cx, which a circle's runs cover on both
    // sides or on neither, so the last circle to cover it still wins.
    for (int32_t sy = top; sy <= bottom; ++sy) {
        const int32_t py = sy < cy ? cy - sy : sy - cy;
        uint8_t* row = &gr.pixels[sy * gr.width];
        for (int side = -1; side <= 1; side += 2)
            for (int16_t u = 0; u < used; ++u) {
                const outline_rows& o = outline_scratch[u];
                if (py < o.wa || py > o.wb) continue;
                const int32_t i = py - o.wa;
                if (o.hi[i] < 0) continue;
                int32_t xa = side < 0 ? cx - o.hi[i] : cx + o.lo[i];
                int32_t xb = side < 0 ? cx - o.lo[i] : cx + o.hi[i];
                if (xa < c.left) xa = c.left;
                if (xb > c.right) xb = c.right;
                if (xa > xb) continue;
                // Mostly one or two pixels: written in place, not through a
                // call of memset.
                if (xb - xa <= 1) {
                    row[xa] = colour[u];
                    row[xb] = colour[u];
                } else {
                    std::memset(&row[xa], colour[u], size_t(xb - xa + 1));
                }
            }
    }
}

void circle(int16_t x, int16_t y, int16_t r)
{
    bump();
    draw_circles(int32_t(gr.vp.left) + x, int32_t(gr.vp.top) + y, &r, &gr.colour, 1);
}

void circles(int16_t x, int16_t y, const int16_t* radii, const uint8_t* colours, int16_t n)
{
    bump();
    if (n <= 0) return;
    for (int16_t k = 0; k < n; k = int16_t(k + MAX_CIRCLES)) {
        const int16_t m = int16_t(n - k < MAX_CIRCLES ? n - k : MAX_CIRCLES);
        draw_circles(int32_t(gr.vp.left) + x, int32_t(gr.vp.top) + y, radii + k, colours + k, m);
    }
    gr.colour = uint8_t(colours[n - 1] & 0x0F);
}

void bar(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    bump();
    const clip_rect c = current_clip();
    const int32_t dx = gr.vp.left, dy = gr.vp.top;
    for (int32_t y = top; y <= bottom; ++y) fill_span(c, dy + y, dx + left, dx + right, gr.fill_colour);
    if (left <= right && top <= bottom)
        cover_texts(std::max(c.left, dx + left), std::max(c.top, dy + top),
                    std::min(c.right, dx + right), std::min(c.bottom, dy + bottom));
}

// One character cell at screen (x, y): only the glyph's set pixels, by
// copy, the 8x8 glyph stretched or shrunk to the cell.  Cell row j shows
// the glyph rows j * 8 / h .. (j + 1) * 8 / h - 1 together (at least one),
// cell column i the glyph columns likewise; a cell pixel is lit where any
// of them is.  A row's runs of lit pixels are filled at once.
static void draw_char(const clip_rect& c, int32_t x, int32_t y, uint8_t code)
{
    const uint8_t* rows = font8x8_glyph(code);
    const int32_t w = gr.cell_w, h = gr.cell_h;
    if (x > c.right || x + w - 1 < c.left) return;
    for (int32_t j = 0; j < h; ++j) {
        const int32_t r0 = j * 8 / h, r1 = std::max(r0 + 1, (j + 1) * 8 / h);
        uint8_t bits = 0;
        for (int32_t r = r0; r < r1; ++r) bits = uint8_t(bits | rows[r]);
        if (!bits) continue;
        for (int32_t i = 0; i < w;) {
            const auto lit = [&](int32_t col) {
                const int32_t b0 = col * 8 / w, b1 = std::max(b0 + 1, (col + 1) * 8 / w);
                return (bits & ((0xFF >> b0) & (0xFF << (8 - b1)) & 0xFF)) != 0;
            };
            if (!lit(i)) {
                ++i;
                continue;
            }
            int32_t e = i;
            while (e + 1 < w && lit(e + 1)) ++e;
            fill_span(c, y + j, x + i, x + e, gr.colour);
            i = e + 1;
        }
    }
}

// The text at viewport (x, y), recorded as a text on the screen from its
// first character to its last that the clip lets show.
static void draw_text(int32_t x, int32_t y, const char* s)
{
    const clip_rect c = current_clip();
    const int32_t cw = gr.cell_w, ch = gr.cell_h;
    const int32_t sx = int32_t(gr.vp.left) + x, sy = int32_t(gr.vp.top) + y;
    const int32_t n = int32_t(std::strlen(s));
    int32_t first = 0, last = n - 1;
    if (sy > c.bottom || sy + ch - 1 < c.top) last = -1;
    while (first <= last && sx + cw * int64_t(first) + cw - 1 < c.left) ++first;
    while (last >= first && sx + cw * int64_t(last) > c.right) --last;
    if (first > last) return;
    begin_text(TEXT_FONT, s + first, size_t(last - first + 1), sx + cw * first, sy);
    grow_text(sx + cw * first, sy, sx + cw * last + cw - 1, sy + ch - 1);
    for (int32_t i = first; i <= last; ++i) draw_char(c, sx + cw * i, sy, uint8_t(s[i]));
    end_text();
}

void settextstyle(int16_t font, int16_t direction, int16_t charsize)
{
    (void)font;  // the 8x8 font, left to right, is the only one
    (void)direction;
    if (charsize <= GR_USER_CHAR_SIZE) {
        gr.cell_w = gr.user_w;
        gr.cell_h = gr.user_h;
        return;
    }
    const int16_t k = charsize > GR_TEXT_SIZE_MAX ? int16_t(GR_TEXT_SIZE_MAX) : charsize;
    gr.cell_w = gr.cell_h = int16_t(8 * k);
}

// 8 * mult / div held within 1..80.
static int16_t user_cell(int16_t mult, int16_t div)
{
    const int32_t v = 8 * int32_t(mult) / (div == 0 ? 1 : div);
    return int16_t(v < 1 ? 1 : v > 8 * GR_TEXT_SIZE_MAX ? 8 * GR_TEXT_SIZE_MAX : v);
}

void setusercharsize(int16_t multx, int16_t divx, int16_t multy, int16_t divy)
{
    gr.user_w = user_cell(multx, divx);
    gr.user_h = user_cell(multy, divy);
}

int16_t textheight(const char* s)
{
    (void)s;
    return gr.cell_h;
}

int16_t textwidth(const char* s)
{
    const int64_t w = int64_t(gr.cell_w) * int64_t(std::strlen(s));
    return int16_t(w > INT16_MAX ? INT16_MAX : w);
}

void outtext(const char* s)
{
    draw_text(gr.cp_x, gr.cp_y, s);
    // Wraps as the 16-bit position does.
    gr.cp_x = int16_t(gr.cp_x + gr.cell_w * int32_t(std::strlen(s)));
    bump();
}

void outtextxy(int16_t x, int16_t y, const char* s)
{
    draw_text(x, y, s);
    bump();
}

const uint8_t* graphics_framebuffer() { return gr.pixels; }

uint8_t getpixel_screen(int16_t x, int16_t y)
{
    if (x < 0 || y < 0 || x >= gr.width || y >= gr.height) return 0;
    return gr.pixels[y * gr.width + x];
}

uint32_t graphics_generation() { return gr.frame.generation; }

const display_frame* graphics_frame() { return &gr.frame; }
