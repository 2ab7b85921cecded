// Decluttered labels on the globe, read back from the headless display.  The
// test font's one glyph outlines its whole cell, so a label's pixels fill
// out its box: boxes that do not overlap show as pixels that do not.
#include "lldata/declutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "globe/fixed.h"
#include "globe/view.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/graphics.h"

namespace {

const double PI = 3.14159265358979323846;

// '#': the outline of the cell, columns 0..15, rows 0..15.
struct font {
    std::vector<uint8_t> glyphs;
    std::vector<uint16_t> offsets;
};

font box_font()
{
    font f;
    f.offsets.assign(128, 0);
    f.glyphs = {0, 1, 6, 0x00, 0x0F, 0xFF, 0xF0, 0x00};
    f.offsets['#'] = 1;
    return f;
}

const font FONT = box_font();

void start_view(double lat, double lon)
{
    display_choose(DISPLAY_HEADLESS);
    int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
    initgraph(&driver, &mode, "");
    setviewport(1, 19, 638, 459, 1);
    Mstate = matrix_state{};
    view_geom = view_geometry{};
    fx_state = fx_view{};
    init_view_geometry();
    set_view(lat, lon, 460, (float)(PI / 5), 0, 0);
}

void anchor(double lat, double lon, int16_t* p)
{
    p[0] = (int16_t)lround(16384 * cos(lat * PI / 180) * cos(lon * PI / 180));
    p[1] = (int16_t)lround(-16384 * cos(lat * PI / 180) * sin(lon * PI / 180));
    p[2] = (int16_t)lround(16384 * sin(lat * PI / 180));
}

// A label of n cells from (lat, lon), height degrees of latitude tall and
// width degrees of longitude long, in colour.
ll_label label(double lat, double lon, double width, double height, uint8_t colour, int n = 3,
               uint8_t levels = 0x0F)
{
    ll_label l = {};
    anchor(lat, lon, l.start);
    anchor(lat + height, lon, l.top);
    anchor(lat, lon + width, l.end);
    l.colour = colour;
    l.levels = levels;
    memset(l.text, '#', (size_t)n);
    return l;
}

struct extent {
    int left = 9999, top = 9999, right = -1, bottom = -1;
    int pixels = 0;
};

// The extent of each colour's pixels on the screen.
std::vector<extent> extents()
{
    std::vector<extent> e(16);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const uint8_t c = getpixel_screen((int16_t)x, (int16_t)y);
            if (c == 0) continue;
            extent& k = e[c];
            k.pixels++;
            if (x < k.left) k.left = x;
            if (x > k.right) k.right = x;
            if (y < k.top) k.top = y;
            if (y > k.bottom) k.bottom = y;
        }
    return e;
}

void declutter(const std::vector<ll_label>& l, int16_t level = 5)
{
    ll_draw_labels_decluttered(l.data(), (int16_t)l.size(), level, FONT.glyphs.data(),
                               FONT.offsets.data());
}

TEST(Declutter, TwoLabelsAtOnePlaceDrawAsOne)
{
    start_view(30, -90);
    const std::vector<ll_label> two = {label(30, -90, 6, 2, 1), label(30, -90, 6, 2, 2)};
    declutter(two);
    const std::vector<extent> e = extents();
    EXPECT_GT(e[1].pixels, 50) << "the first is drawn";
    EXPECT_EQ(e[2].pixels, 0) << "the second would cover it";
    // Without declutter both are drawn, the second over the first.
    clearviewport();
    ll_draw_labels(two.data(), 2, 5, FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_GT(extents()[2].pixels, 50);
    closegraph();
}

TEST(Declutter, TenLabelsAlongALineDrawWithoutOverlapping)
{
    // Along the parallel through the view's centre, each label 8 degrees
    // long and the next 3 degrees further on: every label runs into the next
    // two.
    start_view(30, -90);
    std::vector<ll_label> ten;
    for (int k = 0; k < 10; k++) ten.push_back(label(30, -110 + 3 * k, 8, 2, (uint8_t)(k + 1)));
    declutter(ten);
    const std::vector<extent> e = extents();
    std::vector<int> drawn;
    for (int k = 0; k < 10; k++)
        if (e[(size_t)k + 1].pixels > 0) drawn.push_back(k);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], 0) << "the first in the file comes first";
    // The drawn ones keep apart; each left out would have met one drawn
    // before it.
    for (size_t a = 0; a < drawn.size(); a++)
        for (size_t b = a + 1; b < drawn.size(); b++) {
            const extent &p = e[(size_t)drawn[a] + 1], &q = e[(size_t)drawn[b] + 1];
            EXPECT_TRUE(p.right < q.left || q.right < p.left || p.bottom < q.top || q.bottom < p.top)
                << "labels " << drawn[a] << " and " << drawn[b] << " overlap";
        }
    auto box_of = [](const ll_label& l) {
        const fx_xy s0 = fx_to_screen(l.start[0], l.start[1], l.start[2]);
        const fx_xy s1 = fx_to_screen(l.top[0], l.top[1], l.top[2]);
        const fx_xy s2 = fx_to_screen(l.end[0], l.end[1], l.end[2]);
        return ll_label_box_of(s0.x, s0.y, s1.x, s1.y, s2.x, s2.y, (int16_t)strlen(l.text));
    };
    for (int k = 0; k < 10; k++) {
        if (e[(size_t)k + 1].pixels > 0) continue;
        const ll_label_box mine = box_of(ten[(size_t)k]);
        bool met = false;
        for (int d : drawn) {
            if (d > k) break;
            const ll_label_box b = box_of(ten[(size_t)d]);
            met = met || (mine.left <= b.right && b.left <= mine.right && mine.top <= b.bottom &&
                          b.top <= mine.bottom);
        }
        EXPECT_TRUE(met) << "label " << k << " left out without meeting a label drawn before it";
    }
    // Without declutter every one is drawn.
    clearviewport();
    ll_draw_labels(ten.data(), 10, 5, FONT.glyphs.data(), FONT.offsets.data());
    const std::vector<extent> all = extents();
    for (int k = 0; k < 10; k++) EXPECT_GT(all[(size_t)k + 1].pixels, 0) << "label " << k;
    closegraph();
}

TEST(Declutter, ABoxCoversTheCellsOfItsText)
{
    start_view(30, -90);
    for (int n = 1; n <= 4; n++) {
        clearviewport();
        const ll_label l = label(30, -90, 8, 2, 3, n);
        declutter({l});
        const extent e = extents()[3];
        const fx_xy s0 = fx_to_screen(l.start[0], l.start[1], l.start[2]);
        const fx_xy s1 = fx_to_screen(l.top[0], l.top[1], l.top[2]);
        const fx_xy s2 = fx_to_screen(l.end[0], l.end[1], l.end[2]);
        const ll_label_box b = ll_label_box_of(s0.x, s0.y, s1.x, s1.y, s2.x, s2.y, (int16_t)n);
        // Screen pixels are viewport pixels shifted by the viewport's
        // corner.  The outlined cells lie in the box and reach its edges but
        // for the glyph grid's last unit (a sixteenth of a cell: the grid's
        // columns and rows stop one short of the cell's right edge and its
        // baseline) and the box's two pixels for rounding all round.
        const int unit_x = (b.right - b.left) / (2 * n) + 4, unit_y = (b.bottom - b.top) / 16 + 4;
        EXPECT_GE(e.left - 1, b.left) << n;
        EXPECT_LE(e.left - 1, b.left + 4) << n;
        EXPECT_LE(e.right - 1, b.right) << n;
        EXPECT_GE(e.right - 1, b.right - unit_x) << n;
        EXPECT_GE(e.top - 19, b.top) << n;
        EXPECT_LE(e.top - 19, b.top + 4) << n;
        EXPECT_LE(e.bottom - 19, b.bottom) << n;
        EXPECT_GE(e.bottom - 19, b.bottom - unit_y) << n;
    }
    closegraph();
}

struct squash_case {
    const char* why;
    double lat, lon;
    bool drawn;
};

void PrintTo(const squash_case& c, std::ostream* os) { *os << c.why; }

class DeclutterLimb : public testing::TestWithParam<squash_case> {};

// Seen from above (0, 0), a label whose height points north.
TEST_P(DeclutterLimb, LeavesOutALabelSquashedBelowHalfItsHeightOrLength)
{
    const squash_case& c = GetParam();
    start_view(0, 0);
    declutter({label(c.lat, c.lon, 4, 2, 4, 2)});
    EXPECT_EQ(extents()[4].pixels > 0, c.drawn) << c.why;
    closegraph();
}

INSTANTIATE_TEST_SUITE_P(
    Labels, DeclutterLimb,
    testing::Values(squash_case{"under the eye", 0, 0, true},
                    squash_case{"half way to the limb", 40, 0, true},
                    squash_case{"toward the limb its height is squashed", 68, 0, false},
                    squash_case{"toward the limb its height is just over half", 46, 0, true},
                    squash_case{"beside the limb its length is squashed", 0, 62, false},
                    squash_case{"nearer, its length is still more than half", 0, 44, true}));

TEST(Declutter, LabelsNotDrawnBlockNothing)
{
    // Out of its level range, or behind the globe, a label leaves its place
    // free for the next one.
    start_view(30, -90);
    ll_label out_of_range = label(30, -90, 6, 2, 1, 3, 0x77);
    ll_label behind = label(-30, 90, 6, 2, 2);
    anchor(30, -90, behind.start);  // start in view, the rest behind the globe
    declutter({out_of_range, behind, label(30, -90, 6, 2, 3)});
    const std::vector<extent> e = extents();
    EXPECT_EQ(e[1].pixels + e[2].pixels, 0);
    EXPECT_GT(e[3].pixels, 50);
    closegraph();
}

}  // namespace
