// Latitude and longitude to the viewport and back: the default view's centre
// both ways, hidden and off-disc positions that leave the caller's values
// alone, the sense of longitude, round trips, the finer w row of close narrow
// views; on hand-made projections the forward conversion's division, W and
// 16-bit guard, and which meeting point with the globe the backward one takes.
#include "globe/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "globe_screen.h"

using namespace globe_test;

namespace {

// The caller's values before a call: a conversion that does not write must
// leave them as they were.
const int16_t X_UNTOUCHED = -12345, Y_UNTOUCHED = 23456;
const float LAT_UNTOUCHED = 1234.5f, LON_UNTOUCHED = -4321.5f;

struct to_screen_case {
    const char* why;
    double lat, lon;
    int16_t result;
    bool written;
    // Bounds of the position when written (equal bounds: an exact pixel).
    int16_t x_min, x_max, y_min, y_max;
};

void PrintTo(const to_screen_case& c, std::ostream* os) { *os << c.why; }

class LatLongToScreen : public testing::TestWithParam<to_screen_case> {
protected:
    void SetUp() override
    {
        start_screen();
        default_view();
    }
};

TEST_P(LatLongToScreen, InTheDefaultView)
{
    const to_screen_case& c = GetParam();
    int16_t x = X_UNTOUCHED, y = Y_UNTOUCHED;
    EXPECT_EQ(latlong_to_screen(c.lat, c.lon, &x, &y), c.result) << c.why;
    if (!c.written) {
        EXPECT_EQ(x, X_UNTOUCHED) << c.why;
        EXPECT_EQ(y, Y_UNTOUCHED) << c.why;
        return;
    }
    EXPECT_GE(x, c.x_min) << c.why;
    EXPECT_LE(x, c.x_max) << c.why;
    EXPECT_GE(y, c.y_min) << c.why;
    EXPECT_LE(y, c.y_max) << c.why;
}

// The centre of the 636 x 439 view is (318, 219.5); the globe's radius is 217
// pixels, about 0.24 degrees to the pixel near the centre.  The view centre
// itself comes out one row up, at 218: its Y / W is -30 (30/4096 of a pixel
// above the centre line), and the arithmetic shift by 12 takes that to -1.
const to_screen_case to_screen_cases[] = {
    {"the view centre", 30, -90, 1, true, 318, 318, 218, 218},
    {"one degree east lies to the right, on the centre's row", 30, -89, 1, true, 319, 326, 218, 218},
    {"one degree west lies to the left", 30, -91, 1, true, 310, 317, 218, 218},
    {"one degree north lies straight above", 31, -90, 1, true, 318, 318, 210, 217},
    {"one degree south lies straight below", 29, -90, 1, true, 318, 318, 219, 226},
    {"the antipode is on the far side: nothing written", -30, 90, 0, false, 0, 0, 0, 0},
    {"just past the horizon, 79 degrees from the centre (the cap reaches 77.4)", 30, 5, 0, false, 0, 0,
     0, 0},
    {"inside the horizon, 67.6 degrees from the centre", 30, -5, 1, true, 450, 540, 100, 200},
    {"the north pole is visible from latitude 30", 90, 0, 1, true, 318, 318, 0, 100},
};

INSTANTIATE_TEST_SUITE_P(Convert, LatLongToScreen, testing::ValuesIn(to_screen_cases));

TEST(LatLongToScreen, VisibleButOutsideTheViewportIsWrittenAndGivesZero)
{
    // A narrow field from 4.6 radii: the globe is wider than the viewport,
    // and a position 35 degrees east of the centre, still on the near side,
    // lies beyond the right edge.
    start_screen();
    set_view(30, -90, 460, (float)(PI / 12), 0, 0);
    int16_t x = X_UNTOUCHED, y = Y_UNTOUCHED;
    EXPECT_EQ(latlong_to_screen(30, -55, &x, &y), 0);
    EXPECT_GT(x, view_geom.vx_max) << "the position is written";
    EXPECT_GE(y, view_geom.vy_min);
    EXPECT_LE(y, view_geom.vy_max);
    EXPECT_EQ(latlong_to_screen(30, -85, &x, &y), 1) << "closer in, it is on the screen";
}

TEST(LatLongToScreen, PointsBehindTheEyeAreNotOnTheScreen)
{
    // Tilted 90 degrees the line of sight runs level with the ground: the
    // visible cap reaches behind the eye's plane, where W is negative and a
    // division would mirror the point onto the screen.
    start_screen();
    set_view(30, -90, 460, FOV_DEFAULT, 90, 0);
    int16_t x = X_UNTOUCHED, y = Y_UNTOUCHED;
    const ll_point behind = at(5, -90);
    ASSERT_TRUE(fx_visible(behind.x, behind.y, behind.z)) << "the fixture must face the eye";
    ASSERT_LT(fx_dot(fx_state.fx_rows[FX_W], behind.x, behind.y, behind.z) >> 12, 0)
        << "the fixture must lie behind the eye";
    EXPECT_EQ(latlong_to_screen(5, -90, &x, &y), 0);
    EXPECT_EQ(x, X_UNTOUCHED);
    EXPECT_EQ(y, Y_UNTOUCHED);
}

TEST(LatLongToScreen, HandMadeRowsShowTheDivisionTheWrapAndW)
{
    // Hand-made rows: every point faces the eye (the eye's fourth element
    // weighs the implicit 1), and the position of latitude 0.1, longitude 0 is
    // the point (16383, 0, 28), so the w row's z element alone makes W:
    // (200 * 28) >> 12 = 1, (440 * 28) >> 12 = 3.  The y row is 0 throughout,
    // so y is the centre's 219 whenever it is written.
    start_screen();
    fx_state = fx_view{};
    fx_state.fx_eye[3] = 256;
    fx_state.fx_centre[0] = 318;
    fx_state.fx_centre[1] = 219;
    const struct {
        const char* why;
        int16_t w_row2, x_row0, x_row2, x_row3;
        int16_t result;
        bool written;
        int16_t x;
    } cases[] = {
        {"32767 * 16383 >> 12 = 131059, whose low 16 bits -13 would give 305", 200, 32767, 0, 0, 0, true,
         32767},
        {"-32768 * 16383 >> 12 = -131064, whose low 16 bits 8 would give 326", 200, -32768, 0, 0, 0,
         true, -32768},
        {"8192 * 16384 >> 12 = 32768: past the range by itself", 200, 0, 0, 8192, 0, true, 32767},
        {"25 * 16384 >> 12 = 100 adds to the centre", 200, 0, 0, 25, 1, true, 418},
        {"100 * 16384 >> 12 = 400: visible, written, outside the viewport", 200, 0, 0, 100, 0, true,
         718},
        {"divided, then shifted: -409575 / 3 = -136525, >> 12 = -34 (shifted first: -33)", 440, -25, 0,
         0, 1, true, 284},
        {"the quotient truncates toward zero: -921601 / 3 = -307200, >> 12 = -75 (-76 floored)", 440,
         -59, 1607, 0, 1, true, 243},
        {"a W of 0: not on the screen, nothing written", 100, 25, 0, 0, 0, false, 0},
        {"a negative W: behind the eye, nothing written", -200, 25, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        fx_state.fx_rows[FX_W][2] = c.w_row2;
        fx_state.fx_rows[FX_X][0] = c.x_row0;
        fx_state.fx_rows[FX_X][2] = c.x_row2;
        fx_state.fx_rows[FX_X][3] = c.x_row3;
        int16_t x = X_UNTOUCHED, y = Y_UNTOUCHED;
        EXPECT_EQ(latlong_to_screen(0.1, 0, &x, &y), c.result) << c.why;
        EXPECT_EQ(x, c.written ? c.x : X_UNTOUCHED) << c.why;
        EXPECT_EQ(y, c.written ? 219 : Y_UNTOUCHED) << c.why;
    }
}

struct to_latlong_case {
    const char* why;
    int16_t x, y;
    int16_t result;
    double lat, lon, tolerance;  // when result is 1
};

void PrintTo(const to_latlong_case& c, std::ostream* os) { *os << c.why; }

class ScreenToLatLong : public testing::TestWithParam<to_latlong_case> {
protected:
    void SetUp() override
    {
        start_screen();
        default_view();
    }
};

TEST_P(ScreenToLatLong, InTheDefaultView)
{
    const to_latlong_case& c = GetParam();
    float lat = LAT_UNTOUCHED, lon = LON_UNTOUCHED;
    EXPECT_EQ(screen_to_latlong(c.x, c.y, &lat, &lon), c.result) << c.why;
    if (c.result == 0) {
        EXPECT_EQ(lat, LAT_UNTOUCHED) << c.why;
        EXPECT_EQ(lon, LON_UNTOUCHED) << c.why;
        return;
    }
    EXPECT_NEAR(lat, c.lat, c.tolerance) << c.why;
    EXPECT_NEAR(lon, c.lon, c.tolerance) << c.why;
}

// About 0.24 degrees of latitude and 0.24 / cos 30 of longitude to the pixel
// near the centre; the centre pixel lies half a pixel below the viewport's
// true centre (219 against 219.5), a tenth of a degree south.
const to_latlong_case to_latlong_cases[] = {
    {"the viewport centre", 318, 219, 1, 30.1, -90, 0.05},
    {"12 pixels right of the centre: a larger longitude", 330, 219, 1, 30.07, -87.08, 0.05},
    {"12 pixels left: a smaller longitude", 306, 219, 1, 30.07, -92.92, 0.05},
    {"10 pixels above: further north", 318, 209, 1, 32.28, -90, 0.05},
    {"near the top of the disc: past the pole, longitude 90", 318, 10, 1, 78.63, 90, 0.05},
    {"the top-left corner is off the disc", 0, 0, 0, 0, 0, 0},
    {"just outside the rim on the right (radius 217)", 318 + 220, 219, 0, 0, 0, 0},
    {"far outside the viewport", -30000, 30000, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Convert, ScreenToLatLong, testing::ValuesIn(to_latlong_cases));

TEST(ScreenToLatLong, NearTheRimGivesTheNearSideNeverTheFarOne)
{
    // A line of sight just inside the rim meets the sphere twice; the answer
    // is the near meeting point, close to the horizon circle (77 degrees from
    // the centre), not the far one behind the globe.
    start_screen();
    default_view();
    float lat = 0, lon = 0;
    ASSERT_EQ(screen_to_latlong(318 + 215, 219, &lat, &lon), 1);
    EXPECT_GT(lon, -90 + 50) << "east of the centre, toward the horizon";
    EXPECT_LT(lon, -90 + 90) << "not past the horizon";
    int16_t x = 0, y = 0;
    EXPECT_EQ(latlong_to_screen(lat, lon, &x, &y), 1) << "the answer faces the eye";
}

TEST(ScreenToLatLong, HandMadeTransformsShowWhichMeetingPointIsTaken)
{
    // The current transform only moves z by t (screen = world + (0, 0, t)),
    // with a viewport offset of 0: the line of sight through (x, 0) is the
    // world line x = x, y = 0, with the near-plane point A at z = -t and the
    // eye toward -z.  Going away from the eye it meets the unit sphere first
    // at the south pole, then at the north pole.
    const struct {
        const char* why;
        double t;
        int16_t x;
        int16_t result;
        double lat;
    } cases[] = {
        {"A at z -2, both meeting points beyond it: the nearer, the south pole", 2, 0, 1, -90},
        {"A at the centre, inside the globe: the one beyond it, the north pole", 0, 0, 1, 90},
        {"A at z 2, the globe wholly on the eye's side of it: no answer", -2, 0, 0, 0},
        {"the line of sight x = 2 misses the globe", 2, 2, 0, 0},
        {"the line of sight x = 1 touches the globe on the equator", 2, 1, 1, 0},
    };
    for (const auto& c : cases) {
        Mstate = matrix_state{};
        Midentity();
        Mtranslate(0, 0, c.t);
        float lat = LAT_UNTOUCHED, lon = LON_UNTOUCHED;
        EXPECT_EQ(screen_to_latlong(c.x, 0, &lat, &lon), c.result) << c.why;
        EXPECT_NEAR(lat, c.result ? c.lat : LAT_UNTOUCHED, 1e-4) << c.why;
        EXPECT_NEAR(lon, c.result ? 0 : LON_UNTOUCHED, 1e-4) << c.why;
    }

    // A singular transform has a zero inverse: A and B are not numbers, which
    // counts as a miss.
    Mstate = matrix_state{};
    float lat = LAT_UNTOUCHED, lon = LON_UNTOUCHED;
    EXPECT_EQ(screen_to_latlong(0, 0, &lat, &lon), 0);
    EXPECT_EQ(lat, LAT_UNTOUCHED);
    EXPECT_EQ(lon, LON_UNTOUCHED);
}

// The data point latlong_to_screen makes: the angles, their cosines and sines
// rounded to float, the coordinates truncated toward zero.
ll_point truncated_point(double lat, double lon)
{
    const float a = (float)(lon * (-3.1415926 / 180)), b = (float)(lat * (3.1415926 / 180));
    const float cb = (float)cos((double)b), sb = (float)sin((double)b);
    const float ca = (float)cos((double)a), sa = (float)sin((double)a);
    ll_point p{};
    p.x = (int16_t)trunc(16384.0 * ca * cb);
    p.y = (int16_t)trunc(16384.0 * sa * cb);
    p.z = (int16_t)trunc(16384.0 * sb);
    return p;
}

// Where the current transform, in double, puts a world point (Earth radii):
// the pixel offsets X / W, Y / W added to centre.  False behind the eye.
bool project_exact(double wx, double wy, double wz, double cx, double cy, double* px, double* py)
{
    Mvector t;
    Mxform4(wx, wy, wz, 1, t);
    if (!(t[4] > 0)) return false;
    *px = cx + t[1] / t[4];
    *py = cy + t[2] / t[4];
    return true;
}

const double BACK_TOLERANCE = 0.5;

// Round trips on views where the two conversions must agree, including close
// narrow ones that divide by the finer w row.  latlong_to_screen lands within
// a pixel of fx_to_screen and within the rows' rounding of the exact
// projection of its data point; screen_to_latlong gives back a position whose
// exact projection is the pixel asked for.
struct trip_case {
    const char* why;
    int16_t alt;
    float fov;
    double tilt, heading;
    double step;       // degrees between samples
    double tolerance;  // pixels, latlong_to_screen against the exact projection
    bool fine;         // the view divides by the finer w row
};

void PrintTo(const trip_case& c, std::ostream* os) { *os << c.why; }

class RoundTrip : public testing::TestWithParam<trip_case> {};

TEST_P(RoundTrip, ScreenToLatLongUndoesLatLongToScreen)
{
    const trip_case& c = GetParam();
    start_screen();
    set_view(30, -90, c.alt, c.fov, c.tilt, c.heading);
    ASSERT_EQ(fx_state.fx_wshift > 0, c.fine) << c.why;
    const double cx = fx_state.fx_centre[0], cy = fx_state.fx_centre[1];
    const double ox = Mstate.Mviewport_offset[1], oy = Mstate.Mviewport_offset[2];

    int compared = 0;
    double worst = 0;
    for (int i = -6; i <= 6; i++)
        for (int j = -6; j <= 6; j++) {
            const double lat = 30 + i * c.step, lon = -90 + j * c.step;
            int16_t x, y;
            if (latlong_to_screen(lat, lon, &x, &y) != 1) continue;
            const ll_point p = truncated_point(lat, lon);
            const fx_xy s = fx_to_screen(p.x, p.y, p.z);
            EXPECT_NEAR(x, s.x, 1) << c.why << " at " << lat << "," << lon;
            EXPECT_NEAR(y, s.y, 1) << c.why << " at " << lat << "," << lon;
            double rx, ry;
            ASSERT_TRUE(project_exact(p.x / 16384.0, p.y / 16384.0, p.z / 16384.0, cx, cy, &rx, &ry));
            EXPECT_NEAR(x, rx, c.tolerance) << c.why << " at " << lat << "," << lon;
            EXPECT_NEAR(y, ry, c.tolerance) << c.why << " at " << lat << "," << lon;

            float back_lat, back_lon;
            ASSERT_EQ(screen_to_latlong(x, y, &back_lat, &back_lon), 1)
                << c.why << " at " << lat << "," << lon;
            const double bl = back_lat * PI / 180, bo = back_lon * PI / 180;
            ASSERT_TRUE(project_exact(cos(bl) * cos(bo), -cos(bl) * sin(bo), sin(bl), ox, oy, &rx, &ry));
            // The line of sight comes from two points 0.0005 radii apart,
            // taken through an inverse held in floats: its direction is good
            // to a few tenths of a pixel across the globe, not to the float
            // rounding of the answer.
            EXPECT_NEAR(rx, x, BACK_TOLERANCE) << c.why << " at " << lat << "," << lon;
            EXPECT_NEAR(ry, y, BACK_TOLERANCE) << c.why << " at " << lat << "," << lon;
            worst = std::max(worst, std::max(fabs(rx - x), fabs(ry - y)));
            compared++;
        }
    EXPECT_GT(compared, 60) << "the samples must cover the view";
    EXPECT_GT(worst, 0) << "the comparison ran";
}

// The exact-projection tolerances are those of the integer projection itself:
// truncation, and the rows' shared factor where the w row keeps few bits.
const trip_case trip_cases[] = {
    {"the default view", 460, FOV_DEFAULT, 0, 0, 5, 2.5, false},
    {"turned and tilted", 460, FOV_DEFAULT, 10, 40, 4, 2.5, false},
    {"close and wide", 150, 2.0f, 0, 0, 3, 2.5, false},
    // The shared w row keeps only a few bits here: divided by it, positions
    // near the centre get a W of 0 or below and are lost, or land tens of
    // pixels off.
    {"alt 110, fov pi/20: the finer w row", 110, (float)(PI / 20), 0, 0, 0.01, 1.5, true},
    {"the closest zoom, alt 105, fov pi/20", 105, (float)(PI / 20), 0, 0, 0.004, 1.5, true},
    {"alt 300, fov pi/5", 300, FOV_DEFAULT, 0, 0, 1.5, 1.5, true},
};

INSTANTIATE_TEST_SUITE_P(Convert, RoundTrip, testing::ValuesIn(trip_cases));

// ---- a view that is only a record

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct record_case {
    const char* why;
    double lat, lon;
    int16_t alt;
    float fov;
    double tilt, heading;
    int16_t pixels;  // between the viewport positions tried
    double degrees;  // between the world points tried, around the view centre
};

void PrintTo(const record_case& c, std::ostream* os) { *os << c.why; }

class ViewRecord : public testing::TestWithParam<record_case> {};

// Whether screen_to_latlong's answer at (x, y) changes within two pixels: the
// position lies on the globe's outline, where the float inverse and the
// record's closed form may each see the line of sight graze or miss.
bool on_the_outline(int x, int y, int16_t hit)
{
    float lat, lon;
    for (int d : {-2, 2})
        if (screen_to_latlong((int16_t)(x + d), (int16_t)y, &lat, &lon) != hit ||
            screen_to_latlong((int16_t)x, (int16_t)(y + d), &lat, &lon) != hit)
            return true;
    return false;
}

// The record's view is the one set_view builds from the same figures: the
// point under a viewport position is where the built view's exact
// projection puts it back, and a world point lands where that projection
// puts it; positions off the disc and points on the far side or behind the
// eye are neither.  Meanwhile the view on the screen stays as it was.
TEST_P(ViewRecord, IsTheViewSetViewBuildsAndLeavesTheScreensViewAlone)
{
    const record_case& c = GetParam();
    start_screen();
    const view_record r = {c.lat, c.lon, c.alt, c.fov, c.tilt, c.heading};
    set_view(r.latitude, r.longitude, r.alt, r.fov, r.tilt, r.heading);
    Minvert();  // screen_to_latlong below then changes nothing
    const matrix_state built = Mstate;
    const fx_view fixed = fx_state;
    const double ox = Mstate.Mviewport_offset[1], oy = Mstate.Mviewport_offset[2];

    int on_disc = 0;
    for (int y = 0; y <= 439; y += c.pixels)
        for (int x = 0; x <= 636; x += c.pixels) {
            double p[3] = {9, 9, 9};
            float lat, lon;
            const int16_t hit = screen_to_latlong((int16_t)x, (int16_t)y, &lat, &lon);
            const int16_t under = view_point_under(&r, x, y, p);
            if (under != hit) {
                EXPECT_TRUE(on_the_outline(x, y, hit)) << c.why << " at " << x << "," << y;
                continue;
            }
            if (!under) {
                EXPECT_EQ(p[0], 9) << "not written";
                continue;
            }
            EXPECT_NEAR(dot3(p, p), 1, 1e-12);
            double px, py;
            ASSERT_TRUE(project_exact(p[0], p[1], p[2], ox, oy, &px, &py));
            EXPECT_NEAR(px, x, 0.01) << c.why << " at " << x << "," << y;
            EXPECT_NEAR(py, y, 0.01) << c.why << " at " << x << "," << y;
            double fx, fy;
            ASSERT_EQ(view_to_viewport(&r, p, &fx, &fy), 1) << c.why << " at " << x << "," << y;
            EXPECT_NEAR(fx, x, 1e-6) << "and forward again";
            EXPECT_NEAR(fy, y, 1e-6) << "and forward again";
            on_disc++;
        }
    EXPECT_GT(on_disc, 20) << c.why;

    // Facing the eye as fx_visible counts it (away from the horizon, where
    // the eye's 8 fraction bits decide) and in front of it.
    int front = 0, back = 0;
    for (int i = -10; i <= 10; i++)
        for (int j = -10; j <= 10; j++) {
            const ll_point d = at(c.lat + i * c.degrees, c.lon + j * c.degrees);
            const double p[3] = {d.x / 16384.0, d.y / 16384.0, d.z / 16384.0};
            const double facing = (fx_dot(fx_state.fx_eye, d.x, d.y, d.z) - 4194304) / 4194304.0;
            if (fabs(facing) < 0.01) continue;
            double px = 0, py = 0, x = -1, y = -1;
            const bool ahead = project_exact(p[0], p[1], p[2], ox, oy, &px, &py);
            const int16_t seen = view_to_viewport(&r, p, &x, &y);
            ASSERT_EQ(seen, facing > 0 && ahead) << c.why << " at " << i << "," << j;
            if (!seen) {
                EXPECT_EQ(x, -1) << "not written";
                back++;
                continue;
            }
            // Far outside the viewport the float transform's rounding shows.
            EXPECT_NEAR(x, px, 0.01 + 1e-5 * fabs(px)) << c.why << " at " << i << "," << j;
            EXPECT_NEAR(y, py, 0.01 + 1e-5 * fabs(py)) << c.why << " at " << i << "," << j;
            front++;
        }
    EXPECT_GT(front, 20) << c.why;
    EXPECT_GT(back, 20) << c.why;
    EXPECT_EQ(memcmp(&Mstate, &built, sizeof Mstate), 0) << "the current transform is untouched";
    EXPECT_EQ(memcmp(&fx_state, &fixed, sizeof fx_state), 0) << "and so is its integer form";
}

const record_case record_cases[] = {
    {"the default view", 30, -90, 460, FOV_DEFAULT, 0, 0, 10, 10},
    {"turned and tilted", 30, -90, 460, FOV_DEFAULT, 20, 30, 10, 10},
    {"southern, far east", -40, 150, 300, FOV_DEFAULT, 0, 0, 10, 10},
    {"close and wide", 55, -4, 105, 2.0f, 0, 0, 10, 2},
    {"close and narrow", 55, -4, 130, (float)(PI / 20), 0, 0, 5, 5},
    {"far: a small globe", 0, 0, 3000, FOV_DEFAULT, 0, 0, 4, 10},
    {"over the pole, heading 200", 95, 10, 460, FOV_DEFAULT, 0, 200, 10, 10},
    {"close and tilted", 50, -2, 110, FOV_DEFAULT, 60, 0, 10, 2},
};

INSTANTIATE_TEST_SUITE_P(Convert, ViewRecord, testing::ValuesIn(record_cases));

}  // namespace
