// The view set-up: viewport geometry, view width, scale and detail level, the
// clearing rule of set_view, the eye distance floor and the figures of the
// default view.
#include "globe/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "globe_screen.h"

using namespace globe_test;

namespace {

// Expected geometry for one screen mode. vx_max and vy_max count from 0 at the viewport's corner
// and stop one short of its far edge: a viewport from 1 to 638 gives 638 - 1 - 1 = 636, and rows
// 19 to 459 give 439.
struct geometry_case {
    const char* why;
    int16_t driver, mode;
    int16_t vx_max, vy_max;
    double scale_y, offset_y, pixel_aspect;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type; a failing case is then shown by its reason instead of by raw bytes.
void PrintTo(const geometry_case& c, std::ostream* os) { *os << c.why; }

class Geometry : public testing::TestWithParam<geometry_case> {};

TEST_P(Geometry, FollowsTheViewportAndTheScreen)
{
    const geometry_case& c = GetParam();
    start_screen(c.mode, c.driver);
    EXPECT_EQ(view_geom.vx_min, 0);
    EXPECT_EQ(view_geom.vy_min, 0);
    EXPECT_EQ(view_geom.vx_max, c.vx_max);
    EXPECT_EQ(view_geom.vy_max, c.vy_max);
    EXPECT_EQ(Mstate.Mviewport_scale[1], 318);
    EXPECT_EQ(Mstate.Mviewport_offset[1], 318);
    // The scale is half the viewport's height with a minus sign, because screen rows grow
    // downward: with 219.5 for both figures, +1 maps to row 0 and -1 to row 439. Halves are exact
    // in binary, so these can be compared without a tolerance.
    EXPECT_EQ(Mstate.Mviewport_scale[2], c.scale_y);
    EXPECT_EQ(Mstate.Mviewport_offset[2], c.offset_y);
    EXPECT_NEAR(view_geom.pixel_aspect, c.pixel_aspect, 5e-7);
}

const geometry_case geometry_cases[] = {
    {"639x479, viewport (1,19,638,459): the figures of the view set-up", GR_DRIVER_VGA, GR_MODE_VGA_HI,
     636, 439, -219.5, 219.5, 0.714135},
    {"639x349, viewport (1,14,638,334)", GR_DRIVER_EGA, GR_MODE_EGA_HI, 636, 319, -159.5, 159.5,
     0.712833},
    {"639x199, viewport (1,8,638,190)", GR_DRIVER_CGA, GR_MODE_CGA_HI, 636, 181, -90.5, 90.5, 0.711019},
};

INSTANTIATE_TEST_SUITE_P(View, Geometry, testing::ValuesIn(geometry_cases));

// alt is the eye's distance from the globe's centre in hundredths of a radius, D = alt / 100. The
// plane of the horizon lies 1/D from the centre, so the eye is D - 1/D away from it, and the view
// there is 2 tan(fov / 2) times that wide, in radii.
TEST(ViewWidth, IsTheFieldOfViewInThePlaneOfTheHorizon)
{
    // 2 tan(pi/10) (4.6 - 1/4.6)
    EXPECT_NEAR((double)view_width(460, FOV_DEFAULT), 2.847992, 5e-7);
    EXPECT_EQ(view_width(100, FOV_DEFAULT), 0.0L);  // the eye on the surface sees nothing
    EXPECT_LT(view_width(50, FOV_DEFAULT), 0.0L);   // inside the globe: negative
    // Long double throughout: the float fov is widened, not rounded again.
    const long double a = 300;
    // 0.5f is exact in binary, so half of it is exactly 0.25L and the two sides can be equal to
    // the last bit. An intermediate result rounded to double could break the equality.
    EXPECT_EQ(view_width(300, 0.5f), 2.0L * tanl(0.25L) * (a / 100 - 100 / a));
}

// The scale is view_width turned into miles, at about 3986.25 miles to the radius: 2.847992 *
// 3986.25 = 11352.8 for the default view.
struct detail_case {
    const char* why;
    int16_t alt;
    float fov;
    double scale;  // miles, to 0.05
    int16_t level;
};

void PrintTo(const detail_case& c, std::ostream* os) { *os << c.why; }

class DetailOfView : public testing::TestWithParam<detail_case> {
protected:
    // detail_level depends on the screen as well as on its arguments, so the display and view_geom
    // must be set up before each case.
    void SetUp() override { start_screen(); }
};

TEST_P(DetailOfView, GivesScaleAndLevel)
{
    const detail_case& c = GetParam();
    // No case expects -1, so a call that left the scale unwritten would fail.
    float scale = -1;
    EXPECT_EQ(detail_level(c.alt, c.fov, &scale), c.level) << c.why;
    // For the widest case this is an exact comparison: near five million a float moves in steps of
    // 0.5, so only 5033134.5 itself comes within 0.05.
    EXPECT_NEAR(scale, c.scale, 0.05) << c.why;
}

const detail_case detail_cases[] = {
    {"the default view: 11352.8 mi, d 11388.5, level 12", 460, FOV_DEFAULT, 11352.8, 12},
    {"the closest zoom, alt 101: 2 tan(pi/10) (1.01 - 1/1.01) radii", 101, FOV_DEFAULT, 51.552, 0},
    {"alt 300: 2 tan(pi/10) (3 - 1/3) radii", 300, FOV_DEFAULT, 6907.793, 11},
    {"alt 10000, fov 0.9 pi: 2 tan(0.45 pi) (100 - 1/100) radii", 10000, 2.8274333477020264f, 5033134.5,
     15},
    {"alt 50, inside the globe: 2 tan(pi/10) (0.5 - 2) radii, negative", 50, FOV_DEFAULT, -3885.634, 0},
};

INSTANTIATE_TEST_SUITE_P(View, DetailOfView, testing::ValuesIn(detail_cases));

TEST(DetailOfView, DistanceWidensTheScaleToTheScreen)
{
    // A plain TEST does not run the fixture's SetUp, even under the same suite name, so the screen
    // is started here.
    start_screen();
    float scale;
    detail_level(460, FOV_DEFAULT, &scale);
    // d = scale (1 + 640/636) / 2 = 11388.5 lies between the thresholds 9051 and 12800.
    const float d = (float)(scale * (1 + 640.0 / 636) / 2.0);
    // The factor is the mean of 1 and 640/636, about 1.003145, which takes 11352.8 to 11388.5.
    // Twelve thresholds lie below that, the last being 9051, hence level 12.
    EXPECT_NEAR(d, 11388.5, 0.05);
    EXPECT_EQ(detail_of_miles(d), 12);
}

TEST(DetailOfMiles, CountsTheThresholdsExceededStrictly)
{
    // Each threshold takes the lower level; anything above it the next.
    const float thresholds[15] = {200,  280,  400,  566,  800,   1131,  1600, 2263,
                                  3200, 4525, 6400, 9051, 12800, 18102, 25600};
    for (int16_t i = 0; i < 15; i++) {
        const float t = thresholds[i];
        // The level is the number of thresholds below d. At thresholds[i] itself only the i
        // smaller ones count; the next float up adds one more, so 200 gives 0 and the float after
        // it gives 1.
        EXPECT_EQ(detail_of_miles(t), i) << "exactly " << t;
        EXPECT_EQ(detail_of_miles(std::nextafter(t, 1e9f)), i + 1) << "just above " << t;
    }
}

// NaN compares false with everything, so counting with d > threshold stays at 0. The same count
// written as !(d <= threshold) would give 15, which is what the NaN case guards against.
TEST(DetailOfMiles, OutsideTheTable)
{
    const struct {
        float d;
        int16_t level;
        const char* why;
    } cases[] = {
        {0, 0, "nothing"},
        {-5000, 0, "a negative width (alt below 100)"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "not a number exceeds no threshold"},
        {1e30f, 15, "far above the last threshold"},
        {std::numeric_limits<float>::infinity(), 15, "infinite"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail_of_miles(c.d), c.level) << c.why;
}

// ---------------------------------------------------------------------------
// set_view

// A mark in the viewport's corner, where no globe reaches: it survives a
// redraw unless set_view cleared the viewport.
void mark()
{
    // A line from a point to itself sets that one pixel. The colour only has to differ from 0, the
    // value cleared() looks for.
    setcolor(14);
    moveto(0, 0);
    lineto(0, 0);
}

bool cleared() { return pixel(0, 0) == 0; }

// fov stands last with a default so that the steps which keep the field of view can leave it out.
struct view_step {
    int16_t alt;
    double tilt, heading;
    bool clears;
    const char* why;
    double fov = FOV_DEFAULT;
};

TEST(SetView, ClearsOnTheFirstCallAndWhenTheGlobeShrinksOrMoves)
{
    start_screen();
    // The order matters: each step is judged against the view the step before it left, with no
    // fresh start between them. Inserting or moving a step can change what the next one expects.
    const view_step steps[] = {
        {460, 0, 0, true, "the first call, alt above 0"},
        {460, 0, 0, false, "alt the same"},
        {300, 0, 0, false, "alt fell: the globe grows over the old one"},
        {301, 0, 0, true, "alt grew by one"},
        {301, 3, 0, true, "tilt changed: the outline moved"},
        {301, 3, 0, false, "tilt kept"},
        {200, 3, 0, false, "alt fell with tilt kept"},
        {200, 3, 357, true, "heading changed"},
        {200, 0, 0, true, "both back to 0"},
        {200, 0, 0, false, "nothing changed"},
        {200, 0, 0, true, "a wider field of view: the globe shrinks", FOV_DEFAULT * 1.2},
        {200, 0, 0, false, "narrower again: the globe grows over the old one", FOV_DEFAULT},
    };
    for (const view_step& s : steps) {
        mark();
        set_view(30, -90, s.alt, s.fov, s.tilt, s.heading);
        EXPECT_EQ(cleared(), s.clears) << s.why;
        // The altitude is remembered whether or not the call cleared; otherwise the next step
        // would be compared with an older view.
        EXPECT_EQ(view_geom.last_alt, s.alt);
    }
}

TEST(SetView, FirstCallWithAltZeroOrBelowDoesNotClear)
{
    for (int16_t alt : {int16_t{0}, int16_t{-5}}) {
        // Starting again resets view_geom, so -5 is tested as a first call too and not as a step
        // down from 0.
        start_screen();
        mark();
        set_view(30, -90, alt, FOV_DEFAULT, 0, 0);
        EXPECT_FALSE(cleared()) << alt;
        // last_alt keeps the value passed in, even a negative one, although the eye itself is held
        // at 1.05 radii.
        EXPECT_EQ(view_geom.last_alt, alt);
    }
}

// The whole view state that a set_view leaves behind, for comparing views.
struct built_view {
    matrix_state matrix;
    fx_view fx;
    int16_t horizon_r;
};

// Returns copies of the globals, so a later build cannot alter an earlier result. The fresh screen
// keeps the preceding view from having any influence.
built_view build(int16_t alt)
{
    start_screen();
    set_view(30, -90, alt, FOV_DEFAULT, 0, 0);
    return {Mstate, fx_state, view_geom.horizon_r};
}

// Of the geometry only horizon_r is compared. last_alt has to stay out, since it differs between
// alt 101 and 105 even when the views are the same.
bool same(const built_view& a, const built_view& b)
{
    return memcmp(&a.matrix.Mmatrix, &b.matrix.Mmatrix, sizeof a.matrix.Mmatrix) == 0 &&
           memcmp(&a.fx, &b.fx, sizeof a.fx) == 0 && a.horizon_r == b.horizon_r;
}

TEST(SetView, EyeStaysAtLeastFivePercentAboveTheSurface)
{
    const built_view at105 = build(105);
    EXPECT_TRUE(same(build(101), at105)) << "alt 101 and 105 both put the eye at 1.05";
    EXPECT_TRUE(same(build(-50), at105)) << "a negative alt too";
    // Without this check the two above would also pass if alt had no effect at all.
    EXPECT_FALSE(same(build(106), at105)) << "alt 106 is D = 1.06";
}

TEST(SetView, DefaultViewFigures)
{
    start_screen();
    default_view();
    EXPECT_EQ(view_geom.horizon_r, 217);
    // 256 * 4.599 * (0, cos 30, sin 30), truncated: the eye stands 0.001 radii
    // in front of its true place.
    EXPECT_EQ(fx_state.fx_eye[0], 0);
    // The eye is held in 1/256 radii: 256 * 4.599 * cos 30 = 1019.6 and 256 * 4.599 * sin 30 =
    // 588.7. Rounding instead of truncating would give 1020 and 589.
    EXPECT_EQ(fx_state.fx_eye[1], 1019);
    EXPECT_EQ(fx_state.fx_eye[2], 588);
    EXPECT_EQ(fx_state.fx_eye[3], 0);
    int largest = 0;
    for (const auto& row : fx_state.fx_rows)
        for (int16_t e : row) largest = std::max(largest, std::abs((int)e));
    // The matrix entries are scaled so that the largest nearly fills 16 bits, one short of the
    // limit 32767.
    EXPECT_EQ(largest, 32766);
    EXPECT_EQ(fx_state.fx_centre[0], 318);
    // The whole part of the viewport offset 219.5.
    EXPECT_EQ(fx_state.fx_centre[1], 219);
}

TEST(SetView, DefaultViewPutsNorthUpAndEastRight)
{
    start_screen();
    default_view();
    const fx_xy centre = screen_of(at(30, -90));
    EXPECT_EQ(centre.x, 318);
    EXPECT_EQ(centre.y, 219);
    const fx_xy north = screen_of(at(31, -90));
    // Both points lie on the meridian through the centre, so x must match exactly; north is up,
    // which means a smaller y.
    EXPECT_EQ(north.x, centre.x);
    EXPECT_LT(north.y, centre.y);
    const fx_xy east = screen_of(at(30, -89));
    EXPECT_GT(east.x, centre.x);
    EXPECT_EQ(east.y, centre.y);
}

TEST(SetView, HeadingTurnsThePictureCounterClockwise)
{
    // With heading 90 the compass direction east is at the top: a point east
    // of the centre lies straight above it.
    start_screen();
    default_view(0, 90);
    const fx_xy centre = screen_of(at(30, -90));
    const fx_xy east = screen_of(at(30, -89));
    EXPECT_EQ(centre.x, 318);
    EXPECT_EQ(centre.y, 219);
    // Heading turns the picture about its centre, which therefore stays at (318, 219) above. The
    // turned point may be a pixel off sideways through integer rounding.
    EXPECT_NEAR(east.x, centre.x, 1);
    EXPECT_LT(east.y, centre.y - 2);
}

TEST(SetView, TiltMovesTheGlobeDown)
{
    start_screen();
    default_view(9, 0);
    const fx_xy centre = screen_of(at(30, -90));
    EXPECT_EQ(centre.x, 318);
    // With heading 0 the tilt acts only vertically, so x stays put. Fifty pixels is a loose bound,
    // far beyond any rounding.
    EXPECT_GT(centre.y, 219 + 50);
}

struct horizon_case {
    const char* why;
    int16_t alt;
    float fov;
    double tilt, heading;
    int16_t horizon_r;
};

void PrintTo(const horizon_case& c, std::ostream* os) { *os << c.why; }

class HorizonRadius : public testing::TestWithParam<horizon_case> {};

// horizon_r is a signed offset, not a distance: it follows one point of the horizon as the heading
// turns it, and so can be 0 or negative.
TEST_P(HorizonRadius, IsTheXOffsetOfOneHorizonPoint)
{
    const horizon_case& c = GetParam();
    start_screen();
    set_view(30, -90, c.alt, c.fov, c.tilt, c.heading);
    EXPECT_EQ(view_geom.horizon_r, c.horizon_r) << c.why;
}

// The default offset is about 217.98 pixels. Dropping fractions from the columns 318 + 217.98 =
// 535.98 and 318 - 217.98 = 100.02 leaves 535 and 100, which is why heading 0 gives 217 but
// heading 180 gives -218.
const horizon_case horizon_cases[] = {
    {"the default view", 460, FOV_DEFAULT, 0, 0, 217},
    {"twice as far: k h / (D - m) = 0.3365 of 318 pixels", 920, FOV_DEFAULT, 0, 0, 107},
    {"heading 90: the point turned to the top, offset 0", 460, FOV_DEFAULT, 0, 90, 0},
    {"heading 180: the point on the left", 460, FOV_DEFAULT, 0, 180, -218},
};

INSTANTIATE_TEST_SUITE_P(View, HorizonRadius, testing::ValuesIn(horizon_cases));

// A view built aside is the one set_view builds, bit for bit, and building it
// changes nothing of the screen's view: neither the transform, nor its
// integer form, nor the geometry, nor a pixel (set_view would have cleared).
struct built_case {
    const char* why;
    view_record v;
};

void PrintTo(const built_case& c, std::ostream* os) { *os << c.why; }

class ViewBuild : public testing::TestWithParam<built_case> {};

TEST_P(ViewBuild, IsWhatSetViewBuildsAndChangesNothingOnTheScreen)
{
    const built_case& c = GetParam();
    start_screen();
    default_view();
    // The line gives the screen something to lose; on a blank screen an unwanted clear would go
    // unnoticed.
    setcolor(14);
    moveto(10, 10);
    lineto(200, 100);
    const matrix_state matrix = Mstate;
    const fx_view fixed = fx_state;
    const view_geometry geometry = view_geom;
    const std::vector<uint8_t> pixels(graphics_framebuffer(), graphics_framebuffer() + 640 * 480);

    view_built b;
    view_build(&c.v, &b);
    EXPECT_EQ(memcmp(&Mstate, &matrix, sizeof Mstate), 0) << c.why;
    // Comparing the bytes of Mstate cannot show this: were the library still pointed at another
    // transform, later matrix calls would miss the screen's one.
    EXPECT_EQ(Mcurrent(), &Mstate) << "the library works on the screen's transform again";
    EXPECT_EQ(memcmp(&fx_state, &fixed, sizeof fx_state), 0) << c.why;
    EXPECT_EQ(memcmp(&view_geom, &geometry, sizeof view_geom), 0) << c.why;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), graphics_framebuffer())) << c.why;

    // This must come after the comparisons with the saved state, since set_view overwrites that
    // state and may clear the pixels.
    set_view(c.v.latitude, c.v.longitude, c.v.alt, c.v.fov, c.v.tilt, c.v.heading);
    EXPECT_EQ(memcmp(Mstate.Mmatrix, b.matrix.Mmatrix, sizeof Mstate.Mmatrix), 0) << c.why;
    EXPECT_EQ(memcmp(&fx_state, &b.fixed, sizeof fx_state), 0) << c.why;
    EXPECT_EQ(view_geom.horizon_r, b.horizon_r) << c.why;
}

// Each view follows the default one at alt 460, so alt 2000 makes set_view clear while alt 300
// does not. Latitude 135.3 runs over the pole to 180 - 135.3 = 44.7 on the opposite meridian, and
// is passed on unreduced.
const built_case built_cases[] = {
    {"another centre", {45, 10, 460, FOV_DEFAULT, 0, 0}},
    {"nearer than the screen's view", {30, -90, 300, FOV_DEFAULT, 0, 0}},
    {"farther, where set_view clears", {30, -90, 2000, FOV_DEFAULT, 0, 0}},
    {"turned and tilted", {-20, 140, 250, FOV_DEFAULT, 15, 300}},
    {"close and narrow: the finer w row", {55, -4, 105, (float)(PI / 20), 0, 0}},
    {"past the pole", {135.3, -90, 460, FOV_DEFAULT, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(View, ViewBuild, testing::ValuesIn(built_cases));

}  // namespace
