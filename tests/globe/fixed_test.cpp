// The integer projection: the dot product's widths and wrap-around, the
// visibility bound, the range test and division of one coordinate, the
// divisor of fx_to_screen, and the whole projection against the floating-point
// transform it was built from.
#include "globe/fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "globe_screen.h"

using namespace globe_test;

namespace {

struct dot_case {
    const char* why;
    int16_t row[4];
    int16_t x, y, z;
    int32_t expected;
};

void PrintTo(const dot_case& c, std::ostream* os) { *os << c.why; }

class FxDot : public testing::TestWithParam<dot_case> {};

TEST_P(FxDot, SumsFullProductsIn32Bits)
{
    const dot_case& c = GetParam();
    EXPECT_EQ(fx_dot(c.row, c.x, c.y, c.z), c.expected) << c.why;
}

const dot_case dot_cases[] = {
    {"each coordinate has its own element", {1, 10, 100, 0}, 3, 5, 7, 3 + 50 + 700},
    {"the implicit 1 is 16384", {0, 0, 0, 3}, 1000, 1000, 1000, 3 * 16384},
    {"the fourth element is unsigned: -1 weighs 65535", {0, 0, 0, -1}, 0, 0, 0, 65535 * 16384},
    {"full 32-bit products of 16-bit factors", {-32768, 0, 0, 0}, -32768, 0, 0, 1073741824},
    {"the sum wraps: 3 * 32767^2 + 65535 * 16384 - 2^32",
     {32767, 32767, 32767, -1},
     32767,
     32767,
     32767,
     -212989},
    {"negative products", {-2, 3, -4, 0}, 5, -6, 7, -10 - 18 - 28},
};

INSTANTIATE_TEST_SUITE_P(Fixed, FxDot, testing::ValuesIn(dot_cases));

struct visible_case {
    const char* why;
    int16_t eye[4];
    int16_t x, y, z;
    bool visible;
};

void PrintTo(const visible_case& c, std::ostream* os) { *os << c.why; }

class FxVisible : public testing::TestWithParam<visible_case> {};

TEST_P(FxVisible, NeedsTheEyeDotProductToReachOne)
{
    const visible_case& c = GetParam();
    fx_state = fx_view{};
    for (int i = 0; i < 4; i++) fx_state.fx_eye[i] = c.eye[i];
    EXPECT_EQ(fx_visible(c.x, c.y, c.z), c.visible) << c.why;
}

const visible_case visible_cases[] = {
    {"exactly 4194304 (1.0): on the horizon circle, visible", {256, 0, 0, 0}, 16384, 0, 0, true},
    {"4194303 = 267 * 15709: just short", {267, 0, 0, 0}, 15709, 0, 0, false},
    {"4194303 from two terms", {0, 1, 256, 0}, 0, -1, 16384, false},
    {"4194304 from three terms", {128, 64, 64, 0}, 16384, 16384, 16384, true},
    {"the far side of the default view", {0, 1019, 588, 0}, 0, -16384, 0, false},
    {"a wrapped sum is negative: not visible", {32767, 32767, 32767, 0}, 32767, 32767, 32767, false},
};

INSTANTIATE_TEST_SUITE_P(Fixed, FxVisible, testing::ValuesIn(visible_cases));

struct project_case {
    const char* why;
    int16_t row[4];
    int16_t x, y;
    int16_t w;
    int16_t expected;
    int16_t reach;  // 0: the classic screens' range
};

void PrintTo(const project_case& c, std::ostream* os) { *os << c.why; }

class FxProject : public testing::TestWithParam<project_case> {};

TEST_P(FxProject, DividesOnlyWithinTheRange)
{
    const project_case& c = GetParam();
    if (c.reach == 0) {
        EXPECT_EQ(fx_project(c.row, c.x, c.y, 0, c.w), c.expected) << c.why;
    }
    EXPECT_EQ(fx_project_finer(c.row, c.x, c.y, 0, c.w, 0, c.reach), c.expected) << c.why;
}

// S = 1024 * 16384 = 2^24 has h = 1; 2048 * 16384 = 2^25 has h = 2.
const project_case project_cases[] = {
    {"h = w divides: 2^24 >> 12 = 4096", {1024, 0, 0, 0}, 16384, 0, 1, 4096, 0},
    {"h = w + 1 overflows", {2048, 0, 0, 0}, 16384, 0, 1, FX_OVERFLOW, 0},
    {"h = -w divides", {-1024, 0, 0, 0}, 16384, 0, 1, -4096, 0},
    {"S = -2^24 - 1 shifts to h = -2 = -w - 1: overflows",
     {-1024, -1, 0, 0},
     16384,
     1,
     1,
     FX_OVERFLOW,
     0},
    {"the quotient truncates toward zero: -4097 / 2", {-1024, -1, 0, 0}, 16384, 4096, 2, -2048, 0},
    {"the shift is arithmetic: -1 >> 12 = -1", {0, -1, 0, 0}, 0, 1, 1, -1, 0},
    {"w = -1 overflows whatever the point", {0, 0, 0, 0}, 0, 0, -1, FX_OVERFLOW, 0},
    {"any negative w overflows", {1024, 0, 0, 0}, 1, 0, -32768, FX_OVERFLOW, 0},
    {"w = 0 never reaches the division", {0, 0, 0, 0}, 0, 0, 0, FX_OVERFLOW, 0},
    // A native screen's reach of 2: h up to 4 w divides, offsets to 16384.
    {"reach 0: h = 4 w overflows", {4096, 0, 0, 0}, 16384, 0, 1, FX_OVERFLOW, 0},
    {"reach 2: h = 4 w divides: 2^26 >> 12 = 16384", {4096, 0, 0, 0}, 16384, 0, 1, 16384, 2},
    {"reach 2: h = -4 w divides", {-4096, 0, 0, 0}, 16384, 0, 1, -16384, 2},
    {"reach 2: h = 4 w + 1 overflows", {5120, 0, 0, 0}, 16384, 0, 1, FX_OVERFLOW, 2},
    {"reach 2: h = 3 within 4 w = 12: 3 * 2^24 >> 12 / 3",
     {4096, 0, 0, 0},
     16384 * 3 / 4,
     0,
     3,
     4096,
     2},
    {"reach 2: a negative w still overflows", {4096, 0, 0, 0}, 1, 0, -1, FX_OVERFLOW, 2},
    {"a large w divides", {1024, 0, 0, 0}, 16384, 0, 32767, 0, 0},
    {"the largest h, 127, divides by w = 127: 2147418112 >> 12 = 524272, / 127",
     {-32768, -32768, 0, 0},
     -32767,
     -32767,
     127,
     4128,
     0},
};

INSTANTIATE_TEST_SUITE_P(Fixed, FxProject, testing::ValuesIn(project_cases));

// fx_to_screen on hand-made rows: x row r_x, w row r_w, centre (318, 219).
struct screen_case {
    const char* why;
    int16_t x_row[4], w_row[4];
    int16_t x;
    int16_t expected_x;
    bool overflow;
};

void PrintTo(const screen_case& c, std::ostream* os) { *os << c.why; }

class FxToScreen : public testing::TestWithParam<screen_case> {};

TEST_P(FxToScreen, KeepsTheDivisorSound)
{
    const screen_case& c = GetParam();
    fx_state = fx_view{};
    for (int i = 0; i < 4; i++) {
        fx_state.fx_rows[FX_X][i] = c.x_row[i];
        fx_state.fx_rows[FX_W][i] = c.w_row[i];
    }
    fx_state.fx_centre[0] = 318;
    fx_state.fx_centre[1] = 219;
    const fx_xy p = fx_to_screen(c.x, 0, 0);
    EXPECT_EQ(p.x, c.expected_x) << c.why;
    EXPECT_EQ(fx_overflowed(p), c.overflow) << c.why;
    if (!c.overflow) {
        EXPECT_EQ(p.y, 219) << c.why << ": the y row is zero";
    }
}

// (int16_t)(32767 + 318): the overflow value wrapped to 16 bits.
const int16_t X_OVERFLOW = -32451;

const screen_case screen_cases[] = {
    {"W = 64: (327680 >> 12) / 64 = 1", {20, 0, 0, 0}, {0, 0, 0, 16}, 16384, 319, false},
    {"W = 0 is taken as 1: 20480 >> 12 = 5", {1, 0, 0, 0}, {0, 0, 0, 0}, 20480, 323, false},
    {"W = -1: both coordinates overflow", {1, 0, 0, 0}, {-4096, 0, 0, 0}, 1, X_OVERFLOW, true},
    {"W = -32768, still 16 bits: overflow", {1, 0, 0, 0}, {-8192, 0, 0, 0}, 16384, X_OVERFLOW, true},
    {"W = 32767, the widest 16-bit divisor: 32768 / 32767 = 1",
     {0, 0, 0, 8192},
     {32767, 0, 0, 0},
     4096,
     319,
     false},
    {"W = 32768, low 16 bits negative: the full W keeps x at 2^27 >> 12 / 32768 = 1",
     {0, 0, 0, 8192},
     {0, 0, 0, 8192},
     0,
     319,
     false},
    {"W = 65536, low 16 bits 0: no fault, 2^28 >> 12 / 65536 = 1",
     {0, 0, 0, 16384},
     {0, 0, 0, 16384},
     0,
     319,
     false},
    {"W = 262127, low 16 bits -17: 65536 / 262127 = 0",
     {0, 0, 0, 16384},
     {32767, 0, 0, 32767},
     16383,
     318,
     false},
};

INSTANTIATE_TEST_SUITE_P(Fixed, FxToScreen, testing::ValuesIn(screen_cases));

TEST(FxToScreen, FinerWRowScalesTheDivisorAndTheSumsAlike)
{
    // x row: S = 16 * 16384 = 2^18.  The shared w row is all zeros (W taken
    // as 1, which would put x 64 pixels out); the finer row with shift 3
    // gives W = 16384 >> 12 = 4 and the sum 2^21 >> 12 = 512: 128 pixels.
    const struct {
        const char* why;
        int16_t fine_row[4];
        int16_t expected_x;
    } cases[] = {
        {"both carry 2^3 more: 512 / 4", {0, 0, 0, 1}, 318 + 128},
        {"a fine W of -1 overflows", {-4096, 0, 0, 0}, X_OVERFLOW},
        {"a fine W of 0 is taken as 1: 512 / 1", {0, 0, 0, 0}, 318 + 512},
    };
    for (const auto& c : cases) {
        fx_state = fx_view{};
        fx_state.fx_rows[FX_X][3] = 16;
        fx_state.fx_centre[0] = 318;
        fx_state.fx_wshift = 3;
        for (int i = 0; i < 4; i++) fx_state.fx_wfine[i] = c.fine_row[i];
        EXPECT_EQ(fx_to_screen(1, 0, 0).x, c.expected_x) << c.why;
    }
}

// ---------------------------------------------------------------------------
// Whole views: the integer projection against the floating-point transform
// that it was built from (the current transform after set_view, which maps a
// world point to pixel offsets X/W, Y/W from the viewport offset).

struct view_case {
    const char* why;
    int16_t alt;
    float fov;
    double tilt, heading;
    double step;       // degrees between the sample points around the view centre
    double tolerance;  // pixels
    bool fine;         // the view divides by the finer w row
};

void PrintTo(const view_case& c, std::ostream* os) { *os << c.why; }

class WholeView : public testing::TestWithParam<view_case> {};

TEST_P(WholeView, AgreesWithTheFloatingPointTransform)
{
    const view_case& c = GetParam();
    start_screen();
    set_view(30, -90, c.alt, c.fov, c.tilt, c.heading);
    EXPECT_EQ(fx_state.fx_wshift > 0, c.fine) << c.why;
    int compared = 0;
    for (int i = -40; i <= 40; i++)
        for (int j = -40; j <= 40; j++) {
            const double lat = 30 + i * c.step, lon = -90 + j * c.step;
            if (lat < -90 || lat > 90) continue;
            const ll_point p = at(lat, lon);
            if (!fx_visible(p.x, p.y, p.z)) continue;
            // The reference, in double, from the same 16-bit point.
            Mvector t;
            Mxform4(p.x / 16384.0, p.y / 16384.0, p.z / 16384.0, 1, t);
            ASSERT_GT(t[4], 0) << "a visible point lies in front of the eye";
            const double rx = fx_state.fx_centre[0] + t[1] / t[4];
            const double ry = fx_state.fx_centre[1] + t[2] / t[4];
            if (rx < 0 || rx > 636 || ry < 0 || ry > 439) continue;  // off the viewport
            const fx_xy s = fx_to_screen(p.x, p.y, p.z);
            ASSERT_FALSE(fx_overflowed(s)) << c.why << " at " << lat << "," << lon;
            EXPECT_NEAR(s.x, rx, c.tolerance) << c.why << " at " << lat << "," << lon;
            EXPECT_NEAR(s.y, ry, c.tolerance) << c.why << " at " << lat << "," << lon;
            compared++;
        }
    EXPECT_GT(compared, 50) << "the samples must cover the view";
}

// Truncation toward zero alone is up to one pixel; the shared factor of the
// rows adds up to about another where the w row keeps 8 bits or more.
const view_case view_cases[] = {
    {"the default view", 460, FOV_DEFAULT, 0, 0, 2, 2.5, false},
    {"turned and tilted", 460, FOV_DEFAULT, 12, 33, 2, 2.5, false},
    {"close, wide field", 150, 2.0f, 0, 0, 2, 2.5, false},
    {"far away, narrow field", 3000, (float)(PI / 20), 0, 0, 0.1, 2.5, false},
    {"fov 0.9 pi from alt 1500: W beyond 16 bits", 1500, 2.8274333477020264f, 0, 0, 4, 2.5, false},
    // Narrow fields near the surface, where the shared factor leaves the w
    // row a few bits: the finer row keeps them within the truncation.
    {"the closest zoom, fov pi/20", 105, (float)(PI / 20), 0, 0, 0.005, 1.5, true},
    {"alt 110, fov pi/10", 110, (float)(PI / 10), 0, 0, 0.01, 1.5, true},
    {"alt 120, fov pi/5", 120, FOV_DEFAULT, 0, 0, 0.05, 1.5, true},
    {"alt 300, fov pi/5", 300, FOV_DEFAULT, 0, 0, 1, 1.5, true},
    {"alt 150, fov pi/20, turned and tilted", 150, (float)(PI / 20), 3, 100, 0.05, 1.5, true},
};

INSTANTIATE_TEST_SUITE_P(Fixed, WholeView, testing::ValuesIn(view_cases));

TEST(WholeView, DeepPointsStayOnTheTinyGlobe)
{
    start_screen();
    set_view(30, -90, 10000, 2.8274333477020264f, 0, 0);
    const ll_point centre = at(30, -90);
    ASSERT_GT(fx_dot(fx_state.fx_rows[FX_W], centre.x, centre.y, centre.z) >> 12, 65535)
        << "the fixture must reach beyond 16 bits of W";
    for (int lat = -60; lat <= 90; lat += 30) {
        const ll_point p = at(lat, -90);
        if (!fx_visible(p.x, p.y, p.z)) continue;
        const fx_xy s = fx_to_screen(p.x, p.y, p.z);
        EXPECT_EQ(s.x, 318) << lat;
        EXPECT_NEAR(s.y, 219, 1) << lat;
    }
}

TEST(WholeView, FinerWRowKeepsTheClosestZoomOnScreen)
{
    // The shared factor leaves the w row about 3 bits at alt 105 with fov
    // pi/20: its W is -1 at the view centre, the overflow value.  The finer
    // row puts the centre where it is and a point 0.01 degrees north above it.
    start_screen();
    set_view(30, -90, 105, (float)(PI / 20), 0, 0);
    const ll_point centre = at(30, -90), north = at(30.01, -90);
    EXPECT_LT(fx_dot(fx_state.fx_rows[FX_W], centre.x, centre.y, centre.z) >> 12, 1);
    ASSERT_GT(fx_state.fx_wshift, 0);
    const fx_xy c = screen_of(centre), n = screen_of(north);
    EXPECT_EQ(c.x, 318);
    EXPECT_EQ(c.y, 219);
    EXPECT_EQ(n.x, 318);
    EXPECT_LT(n.y, c.y - 5);
}

TEST(WholeView, FinerWRowOnlyWhereTheSharedOneIsCoarse)
{
    start_screen();
    default_view();
    EXPECT_EQ(fx_state.fx_wshift, 0) << "the default view's w row reaches 154";
    set_view(30, -90, 300, FOV_DEFAULT, 0, 0);
    ASSERT_GT(fx_state.fx_wshift, 0) << "alt 300's reaches 100";
    int finest = 0;
    for (int16_t e : fx_state.fx_wfine) finest = std::max(finest, std::abs((int)e));
    EXPECT_GT(finest, 16383) << "the finer row uses its 15 bits";
    EXPECT_LE(finest, 32766);
}

struct view_case_views {
    double lat, lon;
    int16_t alt;
    float fov;
    double tilt, heading;
};

// fx_to_screen as the integer arithmetic states it, one scalar step after
// another: the reference for the projection's faster forms.
fx_xy stated_to_screen(const fx_view* f, int16_t x, int16_t y, int16_t z)
{
    const int16_t shift = f->fx_wshift;
    int32_t w = fx_dot(shift > 0 ? f->fx_wfine : f->fx_rows[FX_W], x, y, z) >> 12;
    if (w == 0) w = 1;
    const int16_t px = fx_project_finer(f->fx_rows[FX_X], x, y, z, w, shift, f->fx_reach);
    const int16_t py = fx_project_finer(f->fx_rows[FX_Y], x, y, z, w, shift, f->fx_reach);
    fx_xy p;
    p.x = (int16_t)(uint16_t)((uint16_t)px + (uint16_t)f->fx_centre[0]);
    p.y = (int16_t)(uint16_t)((uint16_t)py + (uint16_t)f->fx_centre[1]);
    return p;
}

// The projection of a point, of a data record and in a given view gives the
// stated arithmetic's pixel, bit for bit: on the views set_view builds (the
// finer w row among them), and on rows of any 16-bit values, the fourth
// elements read unsigned, every shift of the finer row, sums that wrap, and
// points at the ends of the range.
TEST(FxToScreen, EveryFormGivesTheStatedArithmeticsPixel)
{
    start_screen();
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    const int16_t ends[] = {-32768, -32767, -16384, -1, 0, 1, 16384, 32767};
    std::vector<ll_point> records(4000);
    std::vector<fx_xy> wanted(4000);
    auto check = [&](const fx_view& f, const char* what) {
        int compared = 0;
        for (int i = 0; i < 4000; ++i) {
            ll_point p;
            p.x = int16_t(i < 512 ? ends[i % 8] : any16(random));
            p.y = int16_t(i < 512 ? ends[i / 8 % 8] : any16(random));
            p.z = int16_t(i < 512 ? ends[i / 64 % 8] : any16(random));
            p.colour = uint8_t(any16(random));  // the record's other bytes must not count
            p.flags = uint8_t(any16(random));
            const fx_xy want = stated_to_screen(&f, p.x, p.y, p.z);
            records[i] = p;
            wanted[i] = want;
            const fx_xy of = fx_to_screen_of(&f, p.x, p.y, p.z);
            const fx_view screen = fx_state;
            fx_state = f;
            const fx_xy a = fx_to_screen(p.x, p.y, p.z), b = fx_to_screen(p);
            fx_state = screen;
            for (const fx_xy& got : {of, a, b}) {
                if (got.x != want.x || got.y != want.y) {
                    ADD_FAILURE() << what << " at " << p.x << "," << p.y << "," << p.z << ": " << got.x
                                  << "," << got.y << " for " << want.x << "," << want.y;
                    return compared;
                }
            }
            ++compared;
        }
        // The records all at once, from an odd start and with a short last
        // step, four at a time and (at the odd levels, where the processor
        // can) eight: the class against the level, the side of the globe,
        // the overflow and the position, record by record.
        const int16_t overflow_x = int16_t(uint16_t(FX_OVERFLOW + uint16_t(f.fx_centre[0])));
        const int16_t overflow_y = int16_t(uint16_t(FX_OVERFLOW + uint16_t(f.fx_centre[1])));
        std::vector<fx_xy> at(4000);
        std::vector<uint8_t> kind(4000);
        for (int16_t level : {int16_t(0), int16_t(7), int16_t(15), int16_t(16), int16_t(-1)}) {
            fx_allow_avx2(level % 2 != 0);
            fx_project_records(&f, records.data() + 1, 3998, level, at.data() + 1, kind.data() + 1);
            fx_allow_avx2(true);
            for (int i = 1; i < 3999; ++i) {
                const ll_point& p = records[i];
                const fx_xy& want = wanted[i];
                const uint8_t expected = unsigned(p.flags & LL_CLASS_MASK) < uint16_t(level) ? FX_BELOW
                                         : !fx_visible_of(&f, p.x, p.y, p.z)                 ? FX_FAR
                                         : want.x == overflow_x || want.y == overflow_y      ? FX_BEYOND
                                                                                             : FX_SHOWN;
                const bool placed = expected == FX_BELOW || expected == FX_FAR ||
                                    (at[i].x == want.x && at[i].y == want.y);
                if (kind[i] != expected || !placed) {
                    ADD_FAILURE() << what << ", all at once at level " << level << ", at " << p.x << ","
                                  << p.y << "," << p.z << ": kind " << int(kind[i]) << " at " << at[i].x
                                  << "," << at[i].y << " for " << int(expected) << " at " << want.x
                                  << "," << want.y;
                    return compared - 1;
                }
            }
        }
        return compared;
    };
    const view_case_views views[] = {
        {30, -90, 460, FOV_DEFAULT, 0, 0},
        {55, -4, 105, (float)(PI / 20), 0, 0},
        {30, -90, 3000, (float)(0.9 * PI), 0, 0},
        {50, -2, 110, FOV_DEFAULT, 60, 200},
    };
    bool fine = false;
    for (const view_case_views& v : views) {
        set_view(v.lat, v.lon, v.alt, v.fov, v.tilt, v.heading);
        fine = fine || fx_state.fx_wshift > 0;
        EXPECT_EQ(check(fx_state, "a built view"), 4000);
    }
    EXPECT_TRUE(fine) << "the views include the finer w row";
    // Every x and y against small divisors: the range's edges, where
    // |dot >> 24| is w itself, come up for each.
    for (int16_t reach : {int16_t(0), int16_t(2)})
        for (int16_t r4 : {int16_t(1), int16_t(2), int16_t(3), int16_t(100)}) {
            fx_view f{};
            f.fx_rows[FX_X][0] = 32767;
            f.fx_rows[FX_Y][1] = -32768;
            f.fx_rows[FX_W][3] = r4;  // W = r4 * 16384: w = 4 r4
            f.fx_reach = reach;
            std::vector<ll_point> line(65536);
            for (int v = -32768; v <= 32767; ++v) {
                const fx_xy want = stated_to_screen(&f, int16_t(v), int16_t(v), 0);
                const fx_xy got = fx_to_screen_of(&f, int16_t(v), int16_t(v), 0);
                ASSERT_TRUE(got.x == want.x && got.y == want.y)
                    << "w " << 4 * r4 << " reach " << reach << " at " << v;
                line[size_t(v + 32768)] = ll_point{int16_t(v), int16_t(v), 0, 0, 0};
            }
            // All at once, every point facing the eye (its fourth element
            // alone reaches one).
            f.fx_eye[3] = 256;
            std::vector<fx_xy> at(65536);
            std::vector<uint8_t> kind(65536);
            for (bool eights : {false, true}) {
                if (!fx_allow_avx2(eights) && eights) continue;
                fx_project_records(&f, line.data(), 65536, 0, at.data(), kind.data());
                fx_allow_avx2(true);
                for (int v = -32768; v <= 32767; ++v) {
                    const fx_xy want = stated_to_screen(&f, int16_t(v), int16_t(v), 0);
                    const fx_xy& got = at[size_t(v + 32768)];
                    ASSERT_TRUE(kind[size_t(v + 32768)] != FX_FAR && got.x == want.x && got.y == want.y)
                        << "all at once" << (eights ? ", eight at a time" : "") << ": w " << 4 * r4
                        << " reach " << reach << " at " << v;
                }
            }
        }
    std::mt19937 eyes(20240612);  // apart, so that the rows' values stay those above
    for (int k = 0; k < 60; ++k) {
        fx_view f{};
        for (auto& row : f.fx_rows)
            for (int16_t& e : row) e = int16_t(any16(random));
        for (int16_t& e : f.fx_wfine) e = int16_t(any16(random));
        for (int16_t& e : f.fx_eye) e = int16_t(any16(eyes));
        f.fx_wshift = int16_t(k % 15);  // 0 uses the w row, 1..14 the finer one
        f.fx_reach = int16_t(k % 3 == 0 ? 2 : 0);
        f.fx_centre[0] = int16_t(any16(random));
        f.fx_centre[1] = int16_t(any16(random));
        EXPECT_EQ(check(f, "rows of any values"), 4000);
    }
}

}  // namespace
