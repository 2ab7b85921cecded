// Globe drawing, read back pixel by pixel from the headless display.
//
// Most polyline fixtures lie on the meridian of the default view's centre
// (longitude -90), which projects exactly onto viewport column 318: a
// segment between two of its points is a run of that column, and any pixel
// off the column shows a line that should not be there.
#include "globe/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "globe_screen.h"

using namespace globe_test;

namespace {

const int COLUMN = 318;  // viewport column of the meridian at longitude -90
const uint8_t P = LL_PEN_UP;
const uint8_t NS = LL_NO_STROKE;

struct rec {
    double lat, lon;
    uint8_t colour, flags;  // flags: class | pen-up
};

// Interior pixels of the column between two meridian latitudes all have colour.
struct run {
    double lat_a, lat_b;
    uint8_t colour;
};

// The pixel at a point's projection has colour.
struct spot {
    double lat, lon;
    uint8_t colour;
};

struct polyline_case {
    const char* why;
    std::vector<rec> records;
    int16_t level;
    std::vector<run> runs;
    std::vector<spot> spots;
};

void PrintTo(const polyline_case& c, std::ostream* os) { *os << c.why; }

class DrawPoints : public testing::TestWithParam<polyline_case> {
protected:
    void SetUp() override
    {
        start_screen();
        default_view();  // the first view clears the viewport
    }
};

TEST_P(DrawPoints, DrawsWhatTheRecordsSay)
{
    const polyline_case& c = GetParam();
    std::vector<ll_point> points;
    for (const rec& r : c.records) points.push_back(at(r.lat, r.lon, r.colour, r.flags));
    draw_points(points.data(), (int16_t)points.size(), c.level);

    std::set<std::pair<int, int>> expected_off_column;
    for (const run& r : c.runs) {
        const int ya = screen_of(at(r.lat_a, -90)).y, yb = screen_of(at(r.lat_b, -90)).y;
        ASSERT_GT(yb - ya, 2) << "the fixture's runs go southward";
        for (int y = ya + 1; y < yb; y++)
            EXPECT_EQ(pixel(COLUMN, y), r.colour)
                << c.why << ": run " << r.lat_a << ".." << r.lat_b << " at y " << y;
    }
    for (const spot& s : c.spots) {
        const fx_xy p = screen_of(at(s.lat, s.lon));
        EXPECT_EQ(pixel(p.x, p.y), s.colour) << c.why << ": spot " << s.lat << "," << s.lon;
        if (p.x != COLUMN) expected_off_column.insert({p.x, p.y});
    }
    // Nothing else anywhere: every pixel drawn off the column was named.
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
            if (x != COLUMN && !expected_off_column.count({x, y})) {
                ASSERT_EQ(pixel(x, y), 0) << c.why << ": stray pixel at " << x << "," << y;
            }
}

const polyline_case polyline_cases[] = {
    {"a polyline: a move to P1, lines P1-P2 in P2's colour, P2-P3 in P3's",
     {{40, -90, 2, P}, {30, -90, 3, 0}, {20, -90, 4, 0}},
     0,
     {{40, 30, 3}, {30, 20, 4}},
     {{40, -90, 3}, {30, -90, 4}, {20, -90, 4}}},
    {"the first drawn record starts a polyline without the pen-up flag",
     {{40, -90, 2, 0}, {30, -90, 3, 0}},
     0,
     {{40, 30, 3}},
     {{40, -90, 3}}},
    {"a pen-up record before another is an isolated dot; the next starts the line",
     {{40, -90, 2, P}, {30, -90, 3, P}, {20, -90, 4, 0}},
     0,
     {{40, 30, 0}, {30, 20, 4}},
     {{40, -90, 2}}},
    {"pen-up pairs at the end: the first a dot, the last never drawn",
     {{40, -90, 2, P}, {30, -90, 3, P}},
     0,
     {{40, 30, 0}},
     {{40, -90, 2}, {30, -90, 0}}},
    {"a single pen-up record: the last record, no dot", {{40, -90, 2, P}}, 0, {}, {{40, -90, 0}}},
    {"a hidden point breaks the line: a move to P3, no line from P1",
     {{40, -90, 2, P}, {-30, 90, 3, 0}, {20, -90, 4, 0}, {10, -90, 5, 0}},
     0,
     {{40, 20, 0}, {20, 10, 5}},
     {{40, -90, 0}}},
    {"the dot does not care whether the next pen-up record is hidden",
     {{40, -90, 2, P}, {-30, 90, 3, P}},
     0,
     {},
     {{40, -90, 2}}},
    {"a record below the level: the line goes from P1 to P3 in P3's colour",
     {{40, -90, 2, P | 5}, {30, -80, 3, 1}, {20, -90, 4, 5}},
     3,
     {{40, 20, 4}},
     {{30, -80, 0}}},
    {"a skipped record's pen-up flag does not break the line",
     {{40, -90, 2, P | 5}, {30, -80, 3, P | 1}, {20, -90, 4, 5}},
     3,
     {{40, 20, 4}},
     {{30, -80, 0}}},
    {"a pen-up record before a skipped pen-up record is still a dot",
     {{40, -90, 2, P | 5}, {30, -80, 3, P | 1}, {20, -90, 4, P | 5}, {10, -90, 6, 5}},
     3,
     {{40, 20, 0}, {20, 10, 6}},
     {{40, -90, 2}, {30, -80, 0}}},
    {"level 15 keeps only class 15",
     {{40, -90, 2, P | 15}, {30, -80, 3, 14}, {20, -90, 4, 15}},
     15,
     {{40, 20, 4}},
     {{30, -80, 0}}},
    {"the level compares unsigned: -1 draws nothing",
     {{40, -90, 2, P | 15}, {20, -90, 4, 15}},
     -1,
     {{40, 20, 0}},
     {}},
    {"a segment ending at a no-stroke record only moves the pen; the next is drawn from there",
     {{40, -90, 2, P}, {30, -90, 3, NS}, {20, -90, 4, 0}},
     0,
     {{40, 30, 0}, {30, 20, 4}},
     {{40, -90, 0}}},
    {"no-stroke records in a row draw nothing, however many",
     {{40, -90, 2, P}, {30, -90, 3, NS}, {20, -90, 4, NS}, {10, -90, 5, NS}},
     0,
     {{40, 10, 0}},
     {{40, -90, 0}, {10, -90, 0}}},
    {"a no-stroke record below the level is passed over: the line runs on to the next drawn one",
     {{40, -90, 2, P | 5}, {30, -80, 3, NS | 1}, {20, -90, 4, 5}},
     3,
     {{40, 20, 4}},
     {{30, -80, 0}}},
    {"a drawn no-stroke record after a skipped one: the whole way to it is not stroked",
     {{40, -90, 2, P | 5}, {30, -80, 3, 1}, {20, -90, 4, NS | 5}, {10, -90, 6, 5}},
     3,
     {{40, 20, 0}, {20, 10, 6}},
     {{30, -80, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Draw, DrawPoints, testing::ValuesIn(polyline_cases));

TEST(DrawPoints, BreaksThePolylineAtAnOverflowedPoint)
{
    // A hand-made projection in which points with x above 4096 lie behind the
    // projection's w (negative W, the overflow value) though they face the eye.
    start_screen();
    clearviewport();
    fx_state = fx_view{};
    fx_state.fx_eye[0] = 1280;         // the eye 5 radii out on +x: x >= 3277 is visible
    fx_state.fx_rows[FX_X][1] = 4096;  // x offset = y / 64
    fx_state.fx_rows[FX_Y][2] = 4096;  // y offset = z / 64
    fx_state.fx_rows[FX_W][0] = -64;   // W = (16 * 16384 - 64 x) >> 12
    fx_state.fx_rows[FX_W][3] = 16;
    fx_state.fx_centre[0] = 318;
    fx_state.fx_centre[1] = 219;

    ll_point pts[3] = {{3300, -3200, 0, 2, P}, {16000, 0, 0, 3, 0}, {3300, 3200, 0, 4, 0}};
    ASSERT_FALSE(fx_overflowed(fx_to_screen(pts[0].x, pts[0].y, pts[0].z)));
    ASSERT_TRUE(fx_visible(pts[1].x, pts[1].y, pts[1].z));
    ASSERT_TRUE(fx_overflowed(fx_to_screen(pts[1].x, pts[1].y, pts[1].z)));
    draw_points(pts, 3, 0);
    // No line toward the far-off overflow position (which lies up and to the
    // left) and none from P1 to P3: the picture stays black.
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
            ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
}

// The data pass record by record, as the drawing states it: the reference
// that draw_points, which takes the records in blocks, must match pixel for
// pixel, with the colour and the pen left as these calls leave them.
void draw_one_by_one(const ll_point* points, int16_t count, int16_t level)
{
    bool start_new = true;
    for (int16_t i = 0; i < count; i++) {
        const ll_point& p = points[i];
        if ((unsigned)(p.flags & LL_CLASS_MASK) < (unsigned)(uint16_t)level) continue;
        if (!fx_visible(p.x, p.y, p.z)) {
            start_new = true;
            continue;
        }
        const fx_xy s = fx_to_screen(p);
        if (fx_overflowed(s)) {
            start_new = true;
            continue;
        }
        const bool pen_up = (p.flags & LL_PEN_UP) != 0;
        if (pen_up || start_new) {
            start_new = false;
            moveto(s.x, s.y);
            if (pen_up && i + 1 < count && (points[i + 1].flags & LL_PEN_UP)) {
                setcolor(p.colour);
                lineto(s.x, s.y);
            }
        } else if (p.flags & LL_NO_STROKE) {
            moveto(s.x, s.y);
        } else {
            setcolor(p.colour);
            lineto(s.x, s.y);
        }
    }
}

// Random coasts about a view's centre: walks of short steps (most of them a
// pixel or less on the screen, some long), pen-up records (in runs of dust
// many of them, one after another), records that only
// close a ring, every class and colour byte, and now and then a point far
// off the globe's surface (beyond the horizon, or one whose projection
// overflows).
std::vector<ll_point> random_coasts(std::mt19937& random, double lat, double lon, double spread,
                                    int count)
{
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    std::vector<ll_point> out;
    double a = lat, b = lon;
    bool dust = false;  // a run of isolated dots and short lines
    for (int i = 0; i < count; i++) {
        const double u = unit(random);
        const double step = u < 0.7 ? 0.002 * spread : u < 0.95 ? 0.05 * spread : spread;
        a = std::max(-89.9, std::min(89.9, a + step * (unit(random) - 0.5)));
        b += step * (unit(random) - 0.5);
        if (unit(random) < 0.02) {  // back near the centre
            a = lat + spread * (unit(random) - 0.5);
            b = lon + spread * (unit(random) - 0.5);
        }
        if (unit(random) < 0.01) dust = !dust;
        const double f = unit(random);
        uint8_t flags = uint8_t(random() % 16);
        if (f < (dust ? 0.8 : 0.15)) flags |= LL_PEN_UP;
        if (f > 0.93) flags |= LL_NO_STROKE;
        if (unit(random) < 0.02) flags |= 0x80;  // the unused bit must not count
        ll_point p = at(a, b, uint8_t(random()), flags);
        if (unit(random) < 0.01) {
            p.x = int16_t(any16(random));
            p.y = int16_t(any16(random));
            p.z = int16_t(any16(random));
        }
        out.push_back(p);
    }
    return out;
}

struct same_case {
    const char* why;
    double lat, lon;
    int16_t alt;
    float fov;
    double tilt;
    double spread;  // degrees
    int16_t write_mode;
};

void PrintTo(const same_case& c, std::ostream* os) { *os << c.why; }

class DrawPointsAtOnce : public testing::TestWithParam<same_case> {};

TEST_P(DrawPointsAtOnce, DrawsAsTheRecordsOneByOne)
{
    const same_case& c = GetParam();
    start_screen();
    std::mt19937 random(20240613);
    std::vector<uint8_t> want, got;
    for (int16_t count : {int16_t(0), int16_t(1), int16_t(7), int16_t(1500), int16_t(5000)})
        for (int16_t level : {int16_t(0), int16_t(6), int16_t(15)}) {
            const std::vector<ll_point> records = random_coasts(random, c.lat, c.lon, c.spread, count);
            set_view(c.lat, c.lon, c.alt, c.fov, c.tilt, 0);
            setwritemode(c.write_mode);
            // The reference, draw_points, and the records kept once and
            // drawn from what was kept.
            std::vector<ll_point> kept(records.size() + 1);
            const int16_t kept_count = draw_keep(records.data(), count, level, kept.data());
            for (int pass = 0; pass < 3; pass++) {
                clearviewport();
                moveto(3, 4);
                setcolor(9);
                if (pass == 0)
                    draw_one_by_one(records.data(), count, level);
                else if (pass == 1)
                    draw_points(records.data(), count, level);
                else
                    draw_kept_points(kept.data(), kept_count);
                const int16_t w = (int16_t)(getmaxx() + 1), h = (int16_t)(getmaxy() + 1);
                std::vector<uint8_t>& shot = pass == 0 ? want : got;
                shot.assign(graphics_framebuffer(), graphics_framebuffer() + w * h);
                shot.push_back((uint8_t)getx());
                shot.push_back((uint8_t)gety());
                shot.push_back((uint8_t)getcolor());
                if (pass == 0) continue;
                ASSERT_EQ(want.size(), got.size());
                const size_t pixels = want.size() - 3;
                for (size_t i = 0; i < want.size(); i++)
                    ASSERT_EQ(got[i], want[i])
                        << c.why << (pass == 1 ? "" : ", kept") << ", " << count << " records at level "
                        << level << ": " << (i < pixels ? "the pixel at " : "the state after, item ")
                        << (i < pixels ? i % 640 : i - pixels) << "," << (i < pixels ? i / 640 : 0);
            }
            setwritemode(0);
        }
}

const same_case same_cases[] = {
    {"the whole globe", 30, -90, 460, FOV_DEFAULT, 0, 60, 0},
    {"300 over Europe, the globe beyond the viewport", 50, 10, 300, FOV_DEFAULT, 0, 30, 0},
    {"101 over a fjord, the finer w row", 61, 5.5, 101, FOV_DEFAULT, 0, 0.5, 0},
    {"tilted 60 at the limb", 61.5, 6, 105, FOV_DEFAULT, 60, 3, 0},
    {"far and wide: W beyond 16 bits", 30, -90, 3000, (float)(0.9 * PI), 0, 120, 0},
    {"close and narrow", 55, -4, 105, (float)(PI / 20), 0, 0.3, 0},
    {"drawn by exclusive-or", 30, -90, 460, FOV_DEFAULT, 0, 60, 1},
};

INSTANTIATE_TEST_SUITE_P(Draw, DrawPointsAtOnce, testing::ValuesIn(same_cases));

// ---------------------------------------------------------------------------
// The globe: disc, rings and rim.

// Fills the viewport with colour 14, so that what draw_globe blanks shows.
void paint_background()
{
    setcolor(14);
    for (int16_t y = view_geom.vy_min; y <= view_geom.vy_max; y++) {
        moveto(view_geom.vx_min, y);
        lineto(view_geom.vx_max, y);
    }
}

TEST(DrawGlobe, WithoutRecordsDrawsTheDiscTheRingsAndTheRim)
{
    start_screen();
    default_view();
    paint_background();
    ll_point none[1] = {at(30, -90, 2, P)};
    draw_globe(none, 0, 0);

    const int cx = 318, cy = 219;  // (0 + 636) / 2, (0 + 439) / 2
    // Along the four axes: disc (radius 216), rim 217, black rings 218 and
    // 219, the old picture from 220 on.
    const struct {
        int offset;
        uint8_t colour;
    } ladder[] = {{0, 0}, {100, 0}, {216, 0}, {217, 5}, {218, 0}, {219, 0}, {220, 14}};
    for (const auto& step : ladder) {
        EXPECT_EQ(pixel(cx + step.offset, cy), step.colour) << "right " << step.offset;
        EXPECT_EQ(pixel(cx - step.offset, cy), step.colour) << "left " << step.offset;
        EXPECT_EQ(pixel(cx, cy + step.offset), step.colour) << "down " << step.offset;
        if (cy - step.offset >= 0) {  // the viewport ends 219 rows above the centre
            EXPECT_EQ(pixel(cx, cy - step.offset), step.colour) << "up " << step.offset;
        }
    }
    EXPECT_EQ(pixel(cx + 100, cy + 100), 0) << "inside, on the diagonal";
    EXPECT_EQ(pixel(cx + 160, cy - 160), 14) << "outside, on the diagonal";
    EXPECT_EQ(getcolor(), 5);
}

TEST(DrawGlobe, DrawsTheDataBetweenDiscAndRim)
{
    start_screen();
    default_view();
    paint_background();
    const ll_point pts[] = {at(40, -90, 2, P), at(30, -90, 3), at(20, -90, 4)};
    draw_globe(pts, 3, 0);
    EXPECT_EQ(pixel(COLUMN, screen_of(at(35, -90)).y), 3);
    EXPECT_EQ(pixel(COLUMN, screen_of(at(25, -90)).y), 4);
    EXPECT_EQ(pixel(COLUMN, screen_of(at(45, -90)).y), 0) << "blanked by the disc";
}

// A turned or tilted view outlines the globe where it really is: every data
// point near the horizon lies inside the blanked area and next to the rim, and
// the rim is closed around it.
struct turned_case {
    const char* why;
    int16_t alt;
    double tilt, heading;
    int min_dots;  // limb points that land on the viewport
};

void PrintTo(const turned_case& c, std::ostream* os) { *os << c.why; }

class TurnedGlobe : public testing::TestWithParam<turned_case> {};

TEST_P(TurnedGlobe, RimFollowsTheOutline)
{
    const turned_case& c = GetParam();
    start_screen();
    set_view(30, -90, c.alt, FOV_DEFAULT, c.tilt, c.heading);
    paint_background();

    // The globe's limb as points just inside the horizon circle, each drawn
    // as a dot of colour 2, and for each a point further in.
    const double E = c.alt / 100.0;  // the eye's direction is (0, cos 30, sin 30)
    const double ey = cos(PI / 6), ez = sin(PI / 6);
    auto ring_point = [&](double angle, double along) {
        // (1, 0, 0) and (0, -sin 30, cos 30) span the plane of the horizon circle.
        const double across = sqrt(1 - along * along);
        ll_point p;
        p.x = (int16_t)lround(16384 * across * cos(angle));
        p.y = (int16_t)lround(16384 * (along * ey - across * sin(angle) * ez));
        p.z = (int16_t)lround(16384 * (along * ez + across * sin(angle) * ey));
        p.colour = 2;
        p.flags = P;
        return p;
    };
    std::vector<ll_point> limb, inner;
    for (int k = 0; k < 360; k += 10) {
        const ll_point p = ring_point(k * PI / 180, 1 / E + 0.005);
        limb.push_back(p);
        limb.push_back(p);                               // the pair makes the first one a dot
        inner.push_back(ring_point(k * PI / 180, 0.6));  // well inside, even near the limb
    }
    draw_globe(limb.data(), (int16_t)limb.size(), 0);

    auto on_screen = [](fx_xy s) { return s.x >= 3 && s.x <= 633 && s.y >= 3 && s.y <= 436; };
    int dots = 0;
    for (size_t k = 0; k < inner.size(); k++) {
        const ll_point& p = limb[2 * k];
        ASSERT_TRUE(fx_visible(p.x, p.y, p.z));
        const fx_xy s = fx_to_screen(p.x, p.y, p.z);
        if (!on_screen(s)) continue;
        dots++;
        // The dot, or the rim drawn over it: either way not the old picture.
        const uint8_t at_dot = pixel(s.x, s.y);
        EXPECT_TRUE(at_dot == 2 || at_dot == 5)
            << c.why << ": " << (int)at_dot << " at " << s.x << "," << s.y;
        // Within a few pixels there is rim.
        bool rim = false;
        for (int dy = -3; dy <= 3; dy++)
            for (int dx = -3; dx <= 3; dx++) rim = rim || pixel(s.x + dx, s.y + dy) == 5;
        EXPECT_TRUE(rim) << c.why << ": no rim near " << s.x << "," << s.y;
        // Further in, the disc has blanked the old picture.
        const fx_xy in = screen_of(inner[k]);
        if (on_screen(in)) {
            EXPECT_NE(pixel(in.x, in.y), 14) << c.why << ": not blanked at " << in.x << "," << in.y;
        }
    }
    EXPECT_GE(dots, c.min_dots) << c.why;
    // Far outside the outline the old picture survives: the corners.
    EXPECT_EQ(pixel(2, 2), 14) << c.why;
    EXPECT_EQ(pixel(634, 2), 14) << c.why;
}

const turned_case turned_cases[] = {
    {"heading 90: the outline is the same globe, the written radius is 0", 460, 0, 90, 36},
    {"heading 200", 460, 0, 200, 36},
    {"tilt 15: the globe moves down", 460, 15, 0, 15},
    {"tilt 10 and heading 45", 460, 10, 45, 20},
    {"close and tilted: the outline runs off the viewport", 150, 40, 10, 5},
};

INSTANTIATE_TEST_SUITE_P(Draw, TurnedGlobe, testing::ValuesIn(turned_cases));

TEST(DrawGlobe, TurnedGlobeBlanksOnlyInsideTheOutline)
{
    // Heading 90 sees the same globe as heading 0: the disc covers the same
    // pixels but for the outline's own row ends, whatever the written radius.
    start_screen();
    default_view(0, 90);
    ASSERT_EQ(view_geom.horizon_r, 0);
    paint_background();
    draw_globe(nullptr, 0, 0);
    EXPECT_EQ(pixel(318, 219), 0);
    EXPECT_EQ(pixel(318 + 150, 219), 0);
    EXPECT_EQ(pixel(318, 219 - 150), 0);
    EXPECT_EQ(pixel(318 + 230, 219), 14);
    EXPECT_EQ(pixel(318, 219 - 214), 14) << "the globe is 210 pixels high";
    // The rim on the horizontal axis lies where the heading-0 radius puts it.
    int rim_x = -1;
    for (int x = 318; x < 636; x++)
        if (pixel(x, 219) == 5) {
            rim_x = x;
            break;
        }
    EXPECT_NEAR(rim_x - 318, 217, 1);
}

TEST(DrawGlobe, WideTiltedViewOutlinesTheGlobeBeyondTheEyePlane)
{
    // Horizontal line of sight 1.05 radii from the centre with a 162 degree
    // field: part of the horizon circle lies behind the eye, and the outline
    // is an open curve across the viewport.
    start_screen();
    set_view(30, -90, 105, 2.8274333477020264f, 90, 30);
    paint_background();
    draw_globe(nullptr, 0, 0);
    EXPECT_EQ(pixel(318, 430), 0) << "the globe below";
    EXPECT_EQ(pixel(318, 10), 14) << "the sky above";
    EXPECT_EQ(pixel(2, 10), 14);
    int rim_rows = 0;
    for (int y = 0; y <= 439; y++) rim_rows += pixel(318, y) == 5;
    EXPECT_GE(rim_rows, 1) << "the rim crosses the middle column";
    int left_rim = 0;
    for (int y = 0; y <= 439; y++) left_rim += pixel(0, y) == 5 || pixel(1, y) == 5;
    EXPECT_GE(left_rim, 1) << "and runs off at the left edge";
}

}  // namespace
