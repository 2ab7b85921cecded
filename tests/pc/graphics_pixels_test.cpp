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

#include <cmath>
#include <cstdio>
#include <string>

#include "pc/display.h"
#include "pc/graphics.h"

namespace {

enum batch {
    LINES,        // copy mode, ends near the screen
    FAR_LINES,    // ends anywhere in the 16-bit range
    XOR_LINES,    // exclusive-or over a pattern, crossing each other
    CIRCLES,      // centres near the screen, radii up to a few screens
    HUGE_CIRCLES, // radii up to 32767, centres far off
    ELLIPSES,     // filled, outline and fill in different colours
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

uint64_t framebuffer_checksum()
{
    const uint8_t* p = graphics_framebuffer();
    const size_t n = (size_t)(getmaxx() + 1) * (size_t)(getmaxy() + 1);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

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
            if (k % 10 == 1) y1 = y0;          // a row
            if (k % 10 == 2) x1 = x0;          // a column
            if (k % 10 == 3) x1 = x0, y1 = y0; // a single pixel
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
    display_use_headless();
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
    {"ellipses_cga", ELLIPSES, CGA, 0x07b48c29a0400b80ull},
};

INSTANTIATE_TEST_SUITE_P(Batches, GraphicsPixels, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<pixels_case>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
