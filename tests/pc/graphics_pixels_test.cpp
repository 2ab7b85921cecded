// The drawing primitives, pixel for pixel: fixed pseudo-random batches of
// lines, circles and filled ellipses on each screen, with every kind of
// clipping they meet (the viewport cut with clip 1, only the screen with
// clip 0, endpoints and centres far outside, radii far larger than the
// screen), and a checksum of the whole framebuffer compared with the table
// below.  The table was taken from the primitives as they stood before any
// work on their speed; a faster primitive must keep every pixel.
//
// A deliberate change of the pixels: a failing case prints its checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/display.h"
#include "tests/framebuffer_checksum.h"
#include "pc/graphics.h"

namespace {

enum batch {
    LINES,         // copy mode, ends near the screen
    FAR_LINES,     // ends anywhere in the 16-bit range
    XOR_LINES,     // exclusive-or over a pattern, crossing each other
    CIRCLES,       // centres near the screen, radii up to a few screens
    HUGE_CIRCLES,  // radii up to 32767, centres far off
    ELLIPSES,      // filled, outline and fill in different colours
    TEXT,          // every character, placed across the viewport's edges
};

enum screen { VGA, EGA, CGA };

struct pixels_case {
    const char* name;
    batch what;
    screen mode;
    uint64_t checksum;  // FNV-1a of the framebuffer after the batch
};

void PrintTo(const pixels_case& c, std::ostream* os) { *os << c.name; }

// A fixed stream of numbers, the same on every machine.
struct lcg {
    uint32_t s;
    int32_t in(int32_t lo, int32_t hi)  // lo..hi inclusive
    {
        s = s * 1664525u + 1013904223u;
        return lo + (int32_t)((s >> 8) % (uint32_t)(hi - lo + 1));
    }
};

int16_t s16(int32_t v) { return (int16_t)v; }

// Three viewports in turn: the start-up one, clipped; a small one inside the
// screen, not clipped (drawing runs on to the screen's edges); and a small
// clipped one off centre.
void pick_viewport(int k)
{
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    switch (k % 3) {
    case 0:
        setviewport(1, maxy / 24, maxx - 1, s16(maxy - 1 - maxy / 24), 1);
        break;
    case 1:
        setviewport(200, s16(maxy / 4), 420, s16(maxy / 2), 0);
        break;
    default:
        setviewport(30, 10, 250, s16(maxy / 3), 1);
        break;
    }
}

void draw_batch(batch what)
{
    lcg r{(uint32_t)what * 7919u + 17u};
    const int32_t w = getmaxx() + 1, h = getmaxy() + 1;
    if (what == XOR_LINES) {
        // A pattern underneath, so that exclusive-or shows what it touched.
        setviewport(0, 0, s16(w - 1), s16(h - 1), 1);
        for (int16_t y = 0; y < h; y++) {
            setcolor(s16(y % 5 + 3));
            moveto(0, y);
            lineto(s16(w - 1), y);
        }
        setwritemode(1);
    }
    for (int k = 0; k < 300; k++) {
        pick_viewport(k / 25);
        setcolor(s16(r.in(1, 15)));
        switch (what) {
        case LINES:
        case XOR_LINES: {
            const int16_t x0 = s16(r.in(-300, w + 300)), y0 = s16(r.in(-300, h + 300));
            int16_t x1 = s16(r.in(-300, w + 300)), y1 = s16(r.in(-300, h + 300));
            if (k % 10 == 1) y1 = y0;                   // a row
            if (k % 10 == 2) x1 = x0;                   // a column
            if (k % 10 == 3) x1 = x0, y1 = y0;          // a single pixel
            if (k % 10 == 4) y1 = s16(y0 + (x1 - x0));  // a diagonal
            moveto(x0, y0);
            lineto(x1, y1);
            break;
        }
        case FAR_LINES: {
            moveto(s16(r.in(-32768, 32767)), s16(r.in(-32768, 32767)));
            if (k % 3 == 0)
                lineto(s16(r.in(-10, w + 10)), s16(r.in(-10, h + 10)));
            else
                lineto(s16(r.in(-32768, 32767)), s16(r.in(-32768, 32767)));
            break;
        }
        case CIRCLES:
            circle(s16(r.in(-600, w + 600)), s16(r.in(-600, h + 600)), s16(r.in(0, 1500)));
            break;
        case HUGE_CIRCLES:
            if (k % 4 == 0) {
                // Big enough to reach the screen from where it stands.
                const int16_t cx = s16(r.in(-6000, 6000)), cy = s16(r.in(-6000, 6000));
                const int32_t dx = cx - w / 2, dy = cy - h / 2;
                const int32_t d = (int32_t)std::sqrt((double)(dx * dx + dy * dy)) + r.in(-300, 300);
                circle(cx, cy, s16(d < 0 ? 0 : d));
            } else {
                circle(s16(r.in(-32768, 32767)), s16(r.in(-32768, 32767)), s16(r.in(0, 32767)));
            }
            break;
        case TEXT: {
            char text[12];
            for (int i = 0; i < 11; i++) text[i] = char(r.in(1, 255));
            text[11] = 0;
            if (k % 2)
                outtextxy(s16(r.in(-100, w + 10)), s16(r.in(-20, h + 10)), text);
            else {
                moveto(s16(r.in(-100, w + 10)), s16(r.in(-20, h + 10)));
                outtext(text);
            }
            break;
        }
        case ELLIPSES:
            setfillstyle(0, s16(r.in(0, 15)));
            if (k % 15 == 0)
                fillellipse(s16(r.in(-4000, 4000)), s16(r.in(-4000, 4000)), s16(r.in(0, 6000)),
                            s16(r.in(0, 6000)));
            else
                fillellipse(s16(r.in(-200, w + 200)), s16(r.in(-200, h + 200)), s16(r.in(0, 300)),
                            s16(r.in(0, 300)));
            break;
        }
    }
    setwritemode(0);
}

class GraphicsPixels : public testing::TestWithParam<pixels_case> {
protected:
    void TearDown() override { closegraph(); }
};

TEST_P(GraphicsPixels, EveryBatchDrawsTheSamePixelsAsBefore)
{
    const pixels_case& c = GetParam();
    int16_t driver = c.mode == VGA ? GR_DRIVER_VGA : c.mode == EGA ? GR_DRIVER_EGA : GR_DRIVER_CGA;
    int16_t mode = c.mode == VGA ? GR_MODE_VGA_HI : c.mode == EGA ? GR_MODE_EGA_HI : GR_MODE_CGA_HI;
    display_choose(DISPLAY_HEADLESS);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), GR_OK);
    draw_batch(c.what);
    const uint64_t sum = framebuffer_checksum();
    char line[64];
    snprintf(line, sizeof line, "0x%016llxull", (unsigned long long)sum);
    EXPECT_EQ(sum, c.checksum) << c.name << " drew other pixels; its checksum now: " << line;
}

const pixels_case CASES[] = {
    {"lines_vga", LINES, VGA, 0xec9ec5b0d443e99aull},
    {"lines_cga", LINES, CGA, 0x886d994974e78ac0ull},
    {"far_lines_vga", FAR_LINES, VGA, 0x60f7a077413447c1ull},
    {"far_lines_ega", FAR_LINES, EGA, 0x63168f2b955eb11eull},
    {"xor_lines_vga", XOR_LINES, VGA, 0x2fbb6698109274d5ull},
    {"xor_lines_ega", XOR_LINES, EGA, 0x8012b97a8fe8aed3ull},
    {"circles_vga", CIRCLES, VGA, 0x2cbdd30cc6516532ull},
    {"circles_ega", CIRCLES, EGA, 0x8e4527e7401a6210ull},
    {"circles_cga", CIRCLES, CGA, 0x74a95085e5f7cbb1ull},
    {"huge_circles_vga", HUGE_CIRCLES, VGA, 0x70d45b82134252b3ull},
    {"huge_circles_ega", HUGE_CIRCLES, EGA, 0xcb5696a041fd300bull},
    {"huge_circles_cga", HUGE_CIRCLES, CGA, 0x6475136138c3db06ull},
    {"ellipses_vga", ELLIPSES, VGA, 0x4b0940873b79fafeull},
    {"text_vga", TEXT, VGA, 0x91bd9fa37a3ea4e5ull},
    {"text_cga", TEXT, CGA, 0x4d11d291aee8f675ull},
    {"ellipses_cga", ELLIPSES, CGA, 0x07b48c29a0400b80ull},
};

INSTANTIATE_TEST_SUITE_P(Batches, GraphicsPixels, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<pixels_case>& i) {
                             return std::string(i.param.name);
                         });

// --- The outline against the plain walk ------------------------------------
//
// The outline of an ellipse is the midpoint walk of its quadrant from (0, ry)
// to (rx, 0), every visited pixel mirrored four times, and with a filled
// ellipse each row filled out to its outermost visited pixel first.  The
// library finds the part of the walk that reaches the clip rectangle without
// walking the rest; here the whole walk is taken, plainly, as the reference,
// with the rectangle seen from every direction and at every distance from
// the centre.

const int16_t CLIP_L = 100, CLIP_T = 120, CLIP_R = 299, CLIP_B = 259;  // screen, VGA

struct reference_screen {
    std::vector<uint8_t> px;  // the clip rectangle, row by row
    void set(int32_t x, int32_t y, uint8_t c)
    {
        if (x < CLIP_L || x > CLIP_R || y < CLIP_T || y > CLIP_B) return;
        px[size_t((y - CLIP_T) * (CLIP_R - CLIP_L + 1) + (x - CLIP_L))] = c;
    }
};

// The walk, calling visit(x, y) for every pixel of the quadrant it passes.
template <class F>
void reference_walk(int32_t rx, int32_t ry, F visit)
{
    const int64_t rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
    int32_t x = 0, y = ry;
    int64_t d = 4 * ry2 - 4 * rx2 * ry + rx2;
    while (ry2 * x < rx2 * y) {
        visit(x, y);
        if (d >= 0) {
            if (x > 0) visit(x, y - 1);
            --y;
            d -= 8 * rx2 * y;
        }
        ++x;
        d += 4 * ry2 * (2 * int64_t(x) + 1);
    }
    d = ry2 * (2 * int64_t(x) + 1) * (2 * int64_t(x) + 1) + 4 * rx2 * (int64_t(y) - 1) * (y - 1) -
        4 * rx2 * ry2;
    while (y > 0) {
        visit(x, y);
        if (d <= 0) {
            if (x > 0) visit(x, y - 1);
            ++x;
            d += 8 * ry2 * x;
        }
        --y;
        d += 4 * rx2 * (1 - 2 * int64_t(y));
    }
    for (; x <= rx; ++x) visit(x, 0);
}

reference_screen reference_ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool filled,
                                   uint8_t outline, uint8_t fill)
{
    reference_screen s;
    s.px.assign(size_t((CLIP_R - CLIP_L + 1) * (CLIP_B - CLIP_T + 1)), 0);
    if (filled) {
        std::vector<int32_t> half(size_t(ry) + 1, -1);
        reference_walk(rx, ry, [&](int32_t x, int32_t y) {
            if (x > half[size_t(y)]) half[size_t(y)] = x;
        });
        for (int32_t i = 0; i <= ry; ++i) {
            const bool below = cy + i >= CLIP_T && cy + i <= CLIP_B;
            const bool above = cy - i >= CLIP_T && cy - i <= CLIP_B;
            if (!below && !above) continue;
            const int32_t x0 = std::max(cx - half[size_t(i)], int32_t(CLIP_L));
            const int32_t x1 = std::min(cx + half[size_t(i)], int32_t(CLIP_R));
            for (int32_t x = x0; x <= x1; ++x) {
                s.set(x, cy + i, fill);
                s.set(x, cy - i, fill);
            }
        }
    }
    reference_walk(rx, ry, [&](int32_t x, int32_t y) {
        s.set(cx + x, cy + y, outline);
        s.set(cx - x, cy + y, outline);
        s.set(cx + x, cy - y, outline);
        s.set(cx - x, cy - y, outline);
    });
    return s;
}

struct outline_case {
    const char* why;
    std::vector<std::pair<int32_t, int32_t>> radii;  // rx, ry
};

void PrintTo(const outline_case& c, std::ostream* os) { *os << c.why; }

class OutlineAgainstTheWalk : public testing::TestWithParam<outline_case> {
protected:
    void SetUp() override
    {
        int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
        display_choose(DISPLAY_HEADLESS);
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), GR_OK);
    }
    void TearDown() override { closegraph(); }
};

// Each ellipse is placed so that the middle of the clip rectangle lies on its
// outline at one of 16 directions, then 6 pixels inside and outside it, and
// the filled and the plain one are both compared.
// Draws the ellipse (filled or not) about screen (cx, cy) and compares the
// clip rectangle with the whole walk; false (with a failure) where it differs.
bool same_as_walk(const char* why, int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool filled,
                  uint8_t fill = GR_CYAN)
{
    const int32_t x = cx - CLIP_L, y = cy - CLIP_T;
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return true;
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    clearviewport();
    setviewport(CLIP_L, CLIP_T, CLIP_R, CLIP_B, 1);
    setcolor(GR_LIGHTMAGENTA);
    setfillstyle(0, fill);
    if (filled)
        fillellipse(int16_t(x), int16_t(y), int16_t(rx), int16_t(ry));
    else
        circle(int16_t(x), int16_t(y), int16_t(rx));  // ry = rx on this screen
    if (!filled) ry = rx;
    const reference_screen want = reference_ellipse(cx, cy, rx, ry, filled, GR_LIGHTMAGENTA, fill);
    for (int32_t yy = CLIP_T; yy <= CLIP_B; ++yy)
        if (std::memcmp(graphics_framebuffer() + yy * 640 + CLIP_L,
                        &want.px[size_t((yy - CLIP_T) * (CLIP_R - CLIP_L + 1))],
                        size_t(CLIP_R - CLIP_L + 1)) != 0) {
            ADD_FAILURE() << why << ": " << (filled ? "fillellipse" : "circle") << " rx " << rx << " ry "
                          << ry << " at " << cx << "," << cy << ", row " << yy;
            return false;
        }
    return true;
}

// Each ellipse is placed so that the middle of the clip rectangle lies on its
// outline at one of 16 directions, then 6 pixels inside and outside it; and so
// that the rectangle's top row meets the outline where it turns through 45
// degrees (where the walk changes its step), give or take a few rows.  The
// filled and the plain one are both compared.
TEST_P(OutlineAgainstTheWalk, DrawsWhatTheWholeWalkDraws)
{
    const outline_case& c = GetParam();
    const double mx = (CLIP_L + CLIP_R) / 2.0, my = (CLIP_T + CLIP_B) / 2.0;
    int failures = 0;
    for (const auto& r : c.radii) {
        for (int filled = 0; filled < 2 && failures < 5; filled++) {
            const int32_t ry = filled ? r.second : r.first;
            for (int k = 0; k < 16; k++) {
                const double a = 2 * 3.14159265358979 * k / 16 + 0.01;
                for (int inward = -6; inward <= 6; inward += 6) {
                    const double ex = std::max(0, r.first + inward), ey = std::max(0, ry + inward);
                    const int32_t cx = int32_t(std::lround(mx - ex * std::cos(a)));
                    const int32_t cy = int32_t(std::lround(my - ey * std::sin(a)));
                    failures += !same_as_walk(c.why, cx, cy, r.first, ry, filled != 0);
                }
            }
            const double rx2 = double(r.first) * r.first, ry2 = double(ry) * ry;
            const double norm = std::sqrt(rx2 + ry2);
            if (norm == 0) continue;
            const int32_t x45 = int32_t(rx2 / norm), y45 = int32_t(ry2 / norm);
            for (int j = -4; j <= 4; j++)
                failures += !same_as_walk(c.why, int32_t(mx) - x45, y45 + CLIP_T - 1 + j, r.first, ry,
                                          filled != 0);
        }
    }
}

// A shape's runs are kept from one call to the next of the same size and
// rows.  Each step below draws on a cleared screen and is compared with the
// whole walk: the same size again at the same rows (moved sideways), lower
// down (other rows), after a shape of another size, a filled one between
// plain ones of the same radius, and a fill in its outline's own colour.
TEST(OutlineRunsKept, DrawWhatTheWholeWalkDraws)
{
    int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
    display_choose(DISPLAY_HEADLESS);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), GR_OK);
    struct step {
        int32_t dx, dy, rx, ry;
        bool filled;
        uint8_t fill;
    };
    const int32_t mx = (CLIP_L + CLIP_R) / 2, my = (CLIP_T + CLIP_B) / 2;
    const step steps[] = {
        {0, 0, 150, 150, false, GR_CYAN},        {37, 0, 150, 150, false, GR_CYAN},
        {37, 40, 150, 150, false, GR_CYAN},      {0, 0, 151, 151, false, GR_CYAN},
        {0, 0, 150, 150, false, GR_CYAN},        {0, 0, 150, 150, true, GR_CYAN},
        {-20, 0, 150, 150, false, GR_CYAN},      {-20, 0, 150, 150, true, GR_LIGHTMAGENTA},
        {5, 0, 150, 150, true, GR_CYAN},         {0, 90, 120, 140, true, GR_LIGHTMAGENTA},
        {0, 90, 120, 140, true, GR_CYAN},        {3, 90, 120, 140, true, GR_LIGHTMAGENTA},
        {0, -95, 300, 3, true, GR_LIGHTMAGENTA}, {0, -95, 300, 3, true, GR_CYAN},
    };
    for (const step& s : steps)
        same_as_walk("kept runs", mx + s.dx, my + s.dy, s.rx, s.ry, s.filled, s.fill);
    closegraph();
}

std::vector<std::pair<int32_t, int32_t>> circles_from(int32_t from, int32_t to, int32_t step)
{
    std::vector<std::pair<int32_t, int32_t>> v;
    for (int32_t r = from; r <= to; r += step) v.push_back({r, r});
    return v;
}

std::vector<std::pair<int32_t, int32_t>> random_ellipses(uint32_t seed, int n, int32_t max)
{
    lcg g{seed};
    std::vector<std::pair<int32_t, int32_t>> v;
    for (int i = 0; i < n; i++) v.push_back({g.in(0, max), g.in(0, max)});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OutlineAgainstTheWalk,
    testing::Values(outline_case{"every small circle", circles_from(0, 70, 1)},
                    outline_case{"circles up to a few screens", circles_from(71, 2500, 23)},
                    outline_case{"circles of a globe seen from close by", circles_from(2900, 3300, 13)},
                    outline_case{"the largest circles",
                                 {{32767, 32767}, {32766, 32766}, {20000, 20000}}},
                    outline_case{"ellipses", random_ellipses(5, 60, 3000)},
                    outline_case{"small ellipses", random_ellipses(9, 60, 40)},
                    outline_case{"flat and tall ellipses",
                                 {{30000, 9},
                                  {9, 30000},
                                  {32767, 1},
                                  {1, 32767},
                                  {5000, 300},
                                  {300, 5000},
                                  {32767, 13653},
                                  {3058, 1274},
                                  {3058, 2230},
                                  {700, 0},
                                  {0, 700}}}),
    [](const testing::TestParamInfo<outline_case>& i) {
        std::string s = i.param.why;
        for (char& ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

// Circles about one centre drawn together leave what drawing them one after
// another leaves: overlapping rings in different colours, more of them than
// are drawn in one pass, on each screen, cut by the viewport.
TEST(GraphicsCircles, TogetherLeaveWhatOneAfterAnotherLeaves)
{
    lcg r{77};
    const int16_t drivers[3] = {GR_DRIVER_VGA, GR_DRIVER_EGA, GR_DRIVER_CGA};
    const int16_t modes[3] = {GR_MODE_VGA_HI, GR_MODE_EGA_HI, GR_MODE_CGA_HI};
    for (int m = 0; m < 3; m++) {
        int16_t driver = drivers[m], mode = modes[m];
        display_choose(DISPLAY_HEADLESS);
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), GR_OK);
        const size_t size = size_t((getmaxx() + 1) * (getmaxy() + 1));
        for (int k = 0; k < 40; k++) {
            const int16_t n = s16(r.in(1, 7));
            int16_t radii[7];
            uint8_t colours[7];
            const int32_t base = k % 4 == 0 ? r.in(1000, 4000) : r.in(0, 400);
            for (int i = 0; i < n; i++) {
                radii[i] = s16(i == 3 ? -1 : base + r.in(-3, 3));
                colours[i] = uint8_t(r.in(0, 31));
            }
            const int16_t x = s16(r.in(-200, 800)), y = s16(r.in(-200, 600));
            pick_viewport(k);
            setviewport(0, 0, getmaxx(), getmaxy(), 1);
            clearviewport();
            pick_viewport(k);
            for (int i = 0; i < n; i++) {
                setcolor(colours[i]);
                circle(x, y, radii[i]);
            }
            const std::vector<uint8_t> one_by_one(graphics_framebuffer(), graphics_framebuffer() + size);
            const int16_t colour_after = getcolor();
            setviewport(0, 0, getmaxx(), getmaxy(), 1);
            clearviewport();
            pick_viewport(k);
            setcolor(9);
            circles(x, y, radii, colours, n);
            EXPECT_EQ(std::memcmp(one_by_one.data(), graphics_framebuffer(), size), 0)
                << "screen " << m << ", set " << k << " of " << n << " circles about " << x << "," << y
                << " radius about " << base;
            EXPECT_EQ(getcolor(), colour_after);
        }
        closegraph();
    }
}

}  // namespace
