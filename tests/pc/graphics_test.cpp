// The graphics library on the headless display: modes, lines, clipping, the
// exclusive-or write mode, circles, filled ellipses, clearing and text, read
// back pixel by pixel from the framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/font8x8.h"
#include "pc/graphics.h"

namespace {

using pixel = std::pair<int, int>;  // screen x, y
using pixel_set = std::set<pixel>;

void open_graphics(int16_t driver, int16_t mode)
{
    display_choose(DISPLAY_HEADLESS);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), GR_OK);
}

// Every pixel of the screen rectangle that differs from colour bg.
pixel_set pixels_not(uint8_t bg, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    // A negative right or bottom edge stands for the screen's last column or row, so the bounds
    // follow the open mode. Both corners are inclusive.
    if (x1 < 0) x1 = getmaxx();
    if (y1 < 0) y1 = getmaxy();
    pixel_set s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (getpixel_screen(int16_t(x), int16_t(y)) != bg) s.insert({x, y});
    return s;
}

std::vector<uint8_t> snapshot()
{
    // The framebuffer holds one byte per pixel, row after row, so on VGA pixel (x, y) is element y
    // * 640 + x. The bytes are copied, so later drawing does not alter an earlier snapshot.
    const uint8_t* fb = graphics_framebuffer();
    return std::vector<uint8_t>(fb, fb + (getmaxx() + 1) * (getmaxy() + 1));
}

// Paints the whole screen with a pattern of every colour, so that both
// writing and not writing a pixel can be seen.
void paint_pattern()
{
    // The viewport, colour and position set here stay in force on return, so callers set their own
    // afterwards.
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    for (int16_t y = 0; y <= getmaxy(); ++y) {
        // Rows cycle through colours 1 to 7: row 101 gives 101 % 7 + 1 = 4. Colours 0 and 8 to 15
        // do not occur, so a test drawing in white, yellow or light green can tell its own pixels
        // from the background.
        setcolor(int16_t(y % 7 + 1));
        moveto(0, y);
        lineto(getmaxx(), y);
    }
}

// Test names from the cases' own descriptions.
template <class T>
std::string case_name(const ::testing::TestParamInfo<T>& info)
{
    // gtest accepts only letters, digits and underscores in a parameter name and wants each name
    // unique within its suite, so two descriptions must still differ after the replacement. "VGA
    // has no mode 1 here" becomes VGA_has_no_mode_1_here.
    std::string s = info.param.why;
    // Without the cast a negative char would be passed to isalnum, which is undefined behaviour.
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

// Each test gets a freshly opened 640x480 VGA screen, which is why the tests built on it may use
// 640 and 480 as plain numbers and count on a black screen with colour 15 current.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override { open_graphics(GR_DRIVER_VGA, GR_MODE_VGA_HI); }
    void TearDown() override { closegraph(); }
};

// --- Modes -------------------------------------------------------------------

struct mode_case {
    int16_t driver, mode;
    // When result is not GR_OK the test returns before it reads the other four values, so the
    // zeros in the refused cases are only fillers.
    int16_t result, chosen_driver, chosen_mode, maxx, maxy;
    const char* why;
};

// Not derived from Graphics, because each case makes its own initgraph call and some of those
// calls must fail.
class GraphicsMode : public ::testing::TestWithParam<mode_case> {
protected:
    void TearDown() override { closegraph(); }
};

TEST_P(GraphicsMode, OpensTheModesTheViewerAsksForAndRefusesOthers)
{
    const mode_case& c = GetParam();
    display_choose(DISPLAY_HEADLESS);
    int16_t d = c.driver, m = c.mode;
    initgraph(&d, &m, "");
    ASSERT_EQ(graphresult(), c.result) << c.why;
    if (c.result != GR_OK) {
        EXPECT_NE(std::strlen(grapherrormsg(c.result)), 0u);
        return;
    }
    EXPECT_EQ(d, c.chosen_driver) << c.why;
    EXPECT_EQ(m, c.chosen_mode) << c.why;
    EXPECT_EQ(getmaxx(), c.maxx) << c.why;
    EXPECT_EQ(getmaxy(), c.maxy) << c.why;
    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.top, 0);
    EXPECT_EQ(vp.right, c.maxx);
    EXPECT_EQ(vp.bottom, c.maxy);
    EXPECT_EQ(vp.clip, 1);
    EXPECT_EQ(getcolor(), 15) << "the mode's highest colour is current";
    EXPECT_TRUE(pixels_not(0).empty()) << "the screen starts black";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GraphicsMode,
    ::testing::Values(mode_case{0, 0, GR_OK, 9, 2, 639, 479, "detect picks VGA 640x480"},
                      mode_case{0, 4, GR_OK, 9, 2, 639, 479, "detect ignores the mode given"},
                      mode_case{1, 4, GR_OK, 1, 4, 639, 199, "CGA high resolution"},
                      mode_case{3, 1, GR_OK, 3, 1, 639, 349, "EGA high resolution"},
                      mode_case{9, 2, GR_OK, 9, 2, 639, 479, "VGA high resolution"},
                      mode_case{9, 1, GR_INVALID_MODE, 0, 0, 0, 0, "VGA has no mode 1 here"},
                      mode_case{1, 2, GR_INVALID_MODE, 0, 0, 0, 0, "CGA mode must be 4"},
                      mode_case{3, 4, GR_INVALID_MODE, 0, 0, 0, 0, "EGA mode must be 1"},
                      mode_case{2, 0, GR_INVALID_MODE, 0, 0, 0, 0, "an unknown driver"}),
    case_name<mode_case>);

// Colour, viewport and drawing are all changed on the first screen, and the second one is another
// mode, so any state that survives closegraph shows up as a wrong colour, a wrong viewport edge or
// a lit pixel.
TEST(GraphicsReopen, ASecondInitgraphAfterClosegraphStartsAfresh)
{
    open_graphics(GR_DRIVER_VGA, GR_MODE_VGA_HI);
    setcolor(3);
    setviewport(10, 10, 20, 20, 0);
    moveto(1, 1);
    lineto(5, 5);
    closegraph();
    open_graphics(GR_DRIVER_EGA, GR_MODE_EGA_HI);
    EXPECT_EQ(getmaxy(), 349);
    EXPECT_EQ(getcolor(), 15);
    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.bottom, 349);
    EXPECT_TRUE(pixels_not(0).empty());
    closegraph();
}

// --- Native screens ------------------------------------------------------------

// A native screen has the size the display offers (the headless display's
// chosen size here), held within what the library draws.
TEST(GraphicsNative, TakesTheDisplaysSizeWithinTheLibrarysBounds)
{
    struct {
        int16_t width, height;  // display_choose_size
        int16_t maxx, maxy;
        const char* why;
    } cases[] = {
        {0, 0, 639, 479, "the headless display's own 640x480"},
        {1920, 1080, 1919, 1079, "as chosen"},
        {900, 1600, 899, 1599, "taller than wide"},
        {7680, 4320, 7679, 4319, "the largest"},
        {9000, 5000, 7679, 4319, "cut to the largest"},
        {10, 10, GR_NATIVE_MIN_WIDTH - 1, GR_NATIVE_MIN_HEIGHT - 1, "raised to the smallest"},
    };
    display_choose(DISPLAY_HEADLESS);
    for (const auto& c : cases) {
        display_choose_size(c.width, c.height);
        int16_t d = GR_DRIVER_NATIVE, m = GR_MODE_NATIVE;
        initgraph(&d, &m, "");
        ASSERT_EQ(graphresult(), GR_OK) << c.why;
        EXPECT_TRUE(graphics_native()) << c.why;
        EXPECT_EQ(d, GR_DRIVER_NATIVE);
        EXPECT_EQ(m, GR_MODE_NATIVE);
        EXPECT_EQ(getmaxx(), c.maxx) << c.why;
        EXPECT_EQ(getmaxy(), c.maxy) << c.why;
        EXPECT_EQ(graphics_frame()->width, c.maxx + 1);
        EXPECT_EQ(graphics_frame()->native, 1);
        viewport_settings vp;
        getviewsettings(&vp);
        EXPECT_EQ(vp.right, c.maxx);
        EXPECT_EQ(vp.bottom, c.maxy);
        // The last pixel is drawn and read back: the buffers have the size.
        setcolor(GR_YELLOW);
        moveto(c.maxx, c.maxy);
        lineto(c.maxx, c.maxy);
        EXPECT_EQ(getpixel_screen(c.maxx, c.maxy), GR_YELLOW) << c.why;
        EXPECT_FALSE(graphics_follow_display()) << "nothing changed";
        closegraph();
        EXPECT_FALSE(graphics_native());
    }
    display_choose_size(0, 0);
    int16_t d = GR_DRIVER_VGA, m = GR_MODE_VGA_HI;
    initgraph(&d, &m, "");
    EXPECT_FALSE(graphics_native()) << "a classic mode after a native one";
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_FALSE(graphics_follow_display());
    closegraph();
}

// A resize of the display (a scripted one here) is followed at the next
// look: the new size, all black, the whole screen the viewport, no texts;
// the colour stays.
TEST(GraphicsNative, FollowsTheDisplaysNewSizeOnce)
{
    display_choose(DISPLAY_HEADLESS);
    display_choose_size(1280, 960);
    int16_t d = GR_DRIVER_NATIVE, m = GR_MODE_NATIVE;
    initgraph(&d, &m, "");
    ASSERT_EQ(graphresult(), GR_OK);
    setcolor(GR_LIGHTGREEN);
    outtextxy(10, 10, "text");
    setviewport(1, 40, 1278, 919, 1);
    display_input resize[2] = {};
    resize[0].kind = DISPLAY_RESIZE;
    resize[0].x = 1500;
    resize[0].y = 900;
    resize[1].kind = DISPLAY_PAUSE;
    display_script(resize, 2);
    EXPECT_FALSE(graphics_follow_display()) << "not before the display has it";
    display_pump(0);
    ASSERT_TRUE(graphics_follow_display());
    EXPECT_EQ(getmaxx(), 1499);
    EXPECT_EQ(getmaxy(), 899);
    EXPECT_TRUE(pixels_not(0).empty()) << "all black";
    for (const display_text_run& r : graphics_frame()->runs) EXPECT_FALSE(r.live);
    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.right, 1499);
    EXPECT_EQ(vp.bottom, 899);
    EXPECT_EQ(getcolor(), GR_LIGHTGREEN);
    EXPECT_FALSE(graphics_follow_display()) << "followed once";
    display_script(nullptr, 0);
    closegraph();
    display_choose_size(0, 0);
}

// --- Lines -------------------------------------------------------------------

struct line_case {
    int16_t x0, y0, x1, y1;
    // The test reads back only columns and rows 0 to 40, so a case's pixels must lie inside that
    // square.
    std::vector<pixel> expected;
    const char* why;
};

class GraphicsLine : public Graphics, public ::testing::WithParamInterface<line_case> {};

// The expected pixels go into a set, so their order in the table is free and the same set serves
// both directions. A rounding rule that depended on the starting end would fail the second half.
TEST_P(GraphicsLine, DrawsExactlyThePixelsOfTheLineInBothDirections)
{
    const line_case& c = GetParam();
    const pixel_set want(c.expected.begin(), c.expected.end());
    setcolor(GR_LIGHTGREEN);
    moveto(c.x0, c.y0);
    lineto(c.x1, c.y1);
    EXPECT_EQ(pixels_not(0, 0, 0, 40, 40), want) << c.why;
    EXPECT_EQ(getpixel_screen(c.x0, c.y0), GR_LIGHTGREEN);
    EXPECT_EQ(getx(), c.x1);
    EXPECT_EQ(gety(), c.y1);

    // The viewport is still the whole screen, so this wipes the first line completely. It also
    // sets the position to (0, 0), and the moveto must therefore come after it.
    clearviewport();
    moveto(c.x1, c.y1);
    lineto(c.x0, c.y0);
    EXPECT_EQ(pixels_not(0, 0, 0, 40, 40), want) << c.why << ", reversed";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GraphicsLine,
    ::testing::Values(line_case{2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}, "horizontal"},
                      line_case{4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}, "vertical"},
                      line_case{1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, "diagonal"},
                      line_case{1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}, {4, 1}}, "rising diagonal"},
                      // minor offset round(i * 2 / 5), halves up: 0 0 1 1 2 2
                      line_case{0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}, "steep"},
                      line_case{0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, "shallow"},
                      // from the left end: offsets 0, 0.5, 1 upwards; the half rounds away
                      // from the left end, whichever end the line was drawn from
                      line_case{
                          10, 5, 12, 4, {{10, 5}, {11, 4}, {12, 4}}, "shallow rising, a half step"},
                      line_case{7, 7, 7, 7, {{7, 7}}, "a single point"}),
    case_name<line_case>);

struct slope_case {
    int16_t dx, dy;
};

// The start is (300, 200), and an offset must keep the end on the screen, as a clipped line would
// have fewer pixels than the test counts.
class GraphicsLineSlope : public Graphics, public ::testing::WithParamInterface<slope_case> {};

// Any line: one pixel per step along its major axis, 8-connected, both ends in.
TEST_P(GraphicsLineSlope, OnePixelPerStepConnectedFromEndToEnd)
{
    const slope_case& c = GetParam();
    const int x0 = 300, y0 = 200, x1 = x0 + c.dx, y1 = y0 + c.dy;
    moveto(int16_t(x0), int16_t(y0));
    lineto(int16_t(x1), int16_t(y1));
    const pixel_set got = pixels_not(0);
    // The longer of the two extents sets the number of steps. For (37, 11) it is 37, so with both
    // ends included the line must have 38 pixels.
    const int major = std::max(std::abs(c.dx), std::abs(c.dy));
    ASSERT_EQ(int(got.size()), major + 1);
    EXPECT_TRUE(got.count({x0, y0}));
    EXPECT_TRUE(got.count({x1, y1}));
    for (const pixel& p : got) {
        // A line of a single pixel has nothing to touch, so it passes from the start. Otherwise
        // another pixel must lie within one column and one row, which lets diagonal steps count.
        bool neighbour = got.size() == 1;
        for (const pixel& q : got)
            if (p != q && std::abs(p.first - q.first) <= 1 && std::abs(p.second - q.second) <= 1)
                neighbour = true;
        EXPECT_TRUE(neighbour) << "pixel " << p.first << "," << p.second << " stands alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Slopes, GraphicsLineSlope,
                         ::testing::Values(slope_case{37, 11}, slope_case{-37, 11}, slope_case{11, -37},
                                           slope_case{-11, -37}, slope_case{100, 99}, slope_case{1, 100},
                                           slope_case{-200, 1}, slope_case{13, 13}),
                         [](const ::testing::TestParamInfo<slope_case>& p) {
                             // A minus sign is not allowed in a gtest name, so the sign is spelled
                             // out: the slope (-37, 11) is named dx_minus37_dy_11.
                             auto part = [](int v) {
                                 return (v < 0 ? "minus" : "") + std::to_string(std::abs(v));
                             };
                             return "dx_" + part(p.param.dx) + "_dy_" + part(p.param.dy);
                         });

TEST_F(Graphics, LinetoToTheCurrentPositionPlotsOnePixel)
{
    // Over a pattern a stray write in another colour is visible anywhere on the screen. White is
    // not in the pattern, so the one plotted pixel is sure to count as changed.
    paint_pattern();
    const std::vector<uint8_t> before = snapshot();
    setcolor(GR_WHITE);
    moveto(100, 101);
    lineto(100, 101);
    const std::vector<uint8_t> after = snapshot();
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(getpixel_screen(100, 101), GR_WHITE);
    EXPECT_EQ(getx(), 100);
    EXPECT_EQ(gety(), 101);
}

TEST_F(Graphics, ColourKeepsOnlyTheLowFourBits)
{
    // 0x1D is 29; its low four bits are 0xD, which is 13.
    setcolor(0x1D);  // a data record's colour byte with a high bit set
    EXPECT_EQ(getcolor(), 13);
    moveto(5, 5);
    lineto(5, 5);
    EXPECT_EQ(getpixel_screen(5, 5), 13);
}

// --- Exclusive-or ------------------------------------------------------------

TEST_F(Graphics, ExclusiveOrLinesDrawnTwiceRestoreTheScreen)
{
    paint_pattern();
    setviewport(1, 19, 638, 459, 1);
    const std::vector<uint8_t> before = snapshot();
    // The pointer's arrow, a steep and a shallow line, a dot and a line cut by
    // the viewport: every pixel must be visited once per drawing.
    auto draw = [] {
        // The lambda sets its own colour and write mode and puts copy mode back, so two calls do
        // exactly the same work and every flip of the first is undone by the second.
        setcolor(GR_WHITE);
        setwritemode(1);
        moveto(300, 400);
        lineto(309, 409);
        moveto(300, 407);
        lineto(300, 400);
        lineto(305, 400);
        moveto(10, 10);
        lineto(17, 90);
        lineto(200, 33);
        // The position is already (200, 33), so this is the dot. It flips the end pixel of the
        // line before it a second time, which brings that pixel back to the pattern within a
        // single drawing.
        lineto(200, 33);
        // Runs from left of the viewport to beyond its right edge, so both ends are cut; the cut
        // must fall on the same pixels in both drawings.
        moveto(-50, 5);
        lineto(700, 300);
        setwritemode(0);
    };
    draw();
    // The viewport starts at (1, 19), so the arrow's far end (309, 409) is screen pixel (310,
    // 428). Row 428 has colour 428 % 7 + 1 = 2, and 2 ^ 15 gives 13. No other line of the drawing
    // passes here, so the pixel is flipped just once.
    EXPECT_EQ(getpixel_screen(1 + 309, 19 + 409), (before[(19 + 409) * 640 + 310] ^ 15))
        << "a single exclusive-or changes the pixel by the colour";
    // Without this check a draw that did nothing at all would pass the final comparison.
    EXPECT_NE(snapshot(), before);
    draw();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Graphics, CopyModeOverwritesAndIsTheDefault)
{
    paint_pattern();
    setcolor(GR_YELLOW);
    moveto(20, 20);
    lineto(30, 20);
    // The position is already (30, 20), so this touches that one pixel again. In exclusive-or mode
    // it would flip back to the pattern's colour; in copy mode it stays yellow.
    lineto(30, 20);  // drawn again over itself: still yellow
    for (int16_t x = 20; x <= 30; ++x) EXPECT_EQ(getpixel_screen(x, 20), GR_YELLOW) << x;
}

// --- Viewport and clipping ---------------------------------------------------

TEST_F(Graphics, CoordinatesAreRelativeToTheViewport)
{
    setviewport(100, 50, 199, 99, 1);
    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 100);
    EXPECT_EQ(vp.top, 50);
    EXPECT_EQ(vp.right, 199);
    EXPECT_EQ(vp.bottom, 99);
    EXPECT_EQ(vp.clip, 1);
    moveto(0, 0);
    lineto(3, 0);
    outtextxy(10, 10, "\xDB");  // no glyph: nothing drawn
    // Radius 0 lights just the centre: (50, 25) in the viewport is (150, 75) on the screen, the
    // last pixel of the expected set.
    circle(50, 25, 0);
    EXPECT_EQ(pixels_not(0), (pixel_set{{100, 50}, {101, 50}, {102, 50}, {103, 50}, {150, 75}}));
}

struct clip_case {
    int16_t clip;
    int16_t x0, y0, x1, y1;  // viewport coordinates, viewport (100, 100)-(199, 149)
    // A first column greater than the last, as in 0 and -1, means that no pixel is lit. Only one
    // row is expected, so y0 and y1 must be equal.
    int first_x, last_x;     // lit screen columns on screen row 100 + y0
    const char* why;
};

class GraphicsClip : public Graphics, public ::testing::WithParamInterface<clip_case> {};

TEST_P(GraphicsClip, ClipOneCutsAtTheViewportClipZeroOnlyAtTheScreen)
{
    const clip_case& c = GetParam();
    setviewport(100, 100, 199, 149, c.clip);
    moveto(c.x0, c.y0);
    lineto(c.x1, c.y1);
    // With clip 0 a line from -50 to 150 becomes screen columns 50 to 250; with clip 1 the same
    // line keeps only 100 to 199. The whole screen is compared, so a pixel on any other row fails
    // too.
    pixel_set want;
    for (int x = c.first_x; x <= c.last_x; ++x) want.insert({x, 100 + c.y0});
    EXPECT_EQ(pixels_not(0), want) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicsClip,
    ::testing::Values(clip_case{1, -50, 20, 150, 20, 100, 199, "cut at both sides of the viewport"},
                      clip_case{0, -50, 20, 150, 20, 50, 250, "unclipped: runs past the viewport"},
                      clip_case{0, -1000, 20, 2000, 20, 0, 639, "unclipped: still cut at the screen"},
                      clip_case{1, 30, 60, 40, 60, 0, -1, "below the viewport: nothing"},
                      clip_case{0, -32768, -30, 32767, -30, 0, 639, "the farthest 16-bit coordinates"}),
    case_name<clip_case>);

TEST_F(Graphics, FarOffEndpointsKeepTheLineOnItsTrueCourse)
{
    // A line toward a point far outside the screen crosses the screen where
    // the true line does: at y = 10 + 200 * (x - 10) / 32000.
    setviewport(0, 0, 639, 479, 1);
    // Pulling the far end in to the screen's edge without moving its row in proportion would
    // change the slope. At column 330 the row is 10 + 200 * 320 / 32000 = 12, and at column 639 it
    // is 13.93, which rounds to 14.
    moveto(10, 10);
    lineto(32010, 210);
    EXPECT_EQ(getpixel_screen(10, 10), 15);
    EXPECT_EQ(getpixel_screen(330, 12), 15);
    EXPECT_EQ(getpixel_screen(639, 14), 15);
    // Columns 10 to 639 are 630 pixels.
    EXPECT_EQ(pixels_not(0).size(), 630u) << "one pixel per column on the screen";
}

TEST_F(Graphics, AViewportOffTheScreenIsRefused)
{
    // Only this first rectangle is valid. The next reaches column 700 on a screen that ends at
    // 639, and the third has its left edge right of its right edge; both must leave the first one
    // in force.
    setviewport(10, 10, 20, 20, 1);
    setviewport(600, 400, 700, 479, 1);
    setviewport(50, 40, 30, 60, 1);
    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 10);
    EXPECT_EQ(vp.right, 20);
}

TEST_F(Graphics, ClearviewportBlanksOnlyTheViewportAndHomesThePosition)
{
    paint_pattern();
    const std::vector<uint8_t> before = snapshot();
    setviewport(10, 20, 30, 40, 0);  // unclipped: the clearing still stops at the rectangle
    // A position other than (0, 0), so that the homing can be seen.
    moveto(5, 6);
    clearviewport();
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(gety(), 0);
    const std::vector<uint8_t> after = snapshot();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Both edges belong to the viewport, so the blanked area is 21 by 21 pixels.
            const bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 40;
            const uint8_t want = inside ? 0 : before[y * 640 + x];
            // ASSERT stops at the first wrong pixel instead of reporting up to 307200 of them.
            ASSERT_EQ(after[y * 640 + x], want) << x << "," << y;
        }
}

// --- Circles and ellipses ----------------------------------------------------

class GraphicsCircle : public Graphics, public ::testing::WithParamInterface<int16_t> {};

TEST_P(GraphicsCircle, ReachesItsRadiusOnBothAxesAndIsSymmetric)
{
    const int r = GetParam(), cx = 320, cy = 240;
    // A viewport away from the origin, so the circle is given its centre less (20, 40) while the
    // checks use screen coordinates. The largest radius, 199, reaches rows 41 to 439 and is still
    // not cut by the edges at 40 and 440.
    setviewport(20, 40, 620, 440, 1);
    circle(int16_t(cx - 20), int16_t(cy - 40), int16_t(r));
    const pixel_set got = pixels_not(0);
    ASSERT_FALSE(got.empty());
    for (const pixel& p : {pixel{cx + r, cy}, pixel{cx - r, cy}, pixel{cx, cy + r}, pixel{cx, cy - r}})
        EXPECT_TRUE(got.count(p)) << "extreme point " << p.first << "," << p.second;
    for (const pixel& p : got) {
        const int dx = p.first - cx, dy = p.second - cy;
        EXPECT_LE(std::max(std::abs(dx), std::abs(dy)), r) << "beyond the radius";
        // The bound distance >= r - 1.5 is doubled and squared to stay in whole numbers: for r =
        // 5, 4 * (dx * dx + dy * dy) must be at least 49. Below r = 2 the term 2 * r - 3 is
        // negative and its square misleads: r = 0 would ask for 9 from the centre pixel itself.
        if (r >= 2) {  // the ring is about one pixel wide: nothing nearer than r - 1.5
            EXPECT_GE(4 * (dx * dx + dy * dy), (2 * r - 3) * (2 * r - 3)) << "inside the ring";
        }
        EXPECT_TRUE(got.count({cx - dx, cy + dy}) && got.count({cx + dx, cy - dy}))
            << "mirror of " << dx << "," << dy;
        // Swapping dx and dy is a valid mirror only because VGA pixels are square; on the flatter
        // EGA and CGA shapes it would not hold.
        EXPECT_TRUE(got.count({cx + dy, cy + dx})) << "diagonal mirror of " << dx << "," << dy;
    }
    EXPECT_EQ(getpixel_screen(int16_t(cx), int16_t(cy)), r == 0 ? 15 : 0) << "the centre";
}

INSTANTIATE_TEST_SUITE_P(Radii, GraphicsCircle, ::testing::Values(0, 1, 2, 5, 17, 100, 199));

// The 350- and 200-line screens are shown stretched to 4:3, so a circle that
// looks round is flatter in pixels by 350/480 or 200/480.
TEST(GraphicsCircleShape, RoundOnTheScreenAsTheMonitorShowsIt)
{
    struct {
        int16_t driver, mode;
        int vertical;  // radius in rows of a circle of radius 100
        const char* why;
    } cases[] = {
        {GR_DRIVER_VGA, GR_MODE_VGA_HI, 100, "square pixels"},
        {GR_DRIVER_EGA, GR_MODE_EGA_HI, 73, "100 * 350 / 480 = 72.9"},
        {GR_DRIVER_CGA, GR_MODE_CGA_HI, 42, "100 * 200 / 480 = 41.7"},
        {GR_DRIVER_NATIVE, GR_MODE_NATIVE, 100, "a native 640x350: square pixels"},
    };
    display_choose(DISPLAY_HEADLESS);
    display_choose_size(640, 350);
    for (const auto& c : cases) {
        int16_t driver = c.driver, mode = c.mode;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), GR_OK) << c.why;
        const int16_t cx = 320, cy = int16_t(getmaxy() / 2);
        circle(cx, cy, 100);
        int top = -1, bottom = -1, left = -1, right = -1;
        for (int y = 0; y <= getmaxy(); ++y)
            for (int x = 0; x <= getmaxx(); ++x)
                if (getpixel_screen(int16_t(x), int16_t(y))) {
                    if (top < 0) top = y;
                    bottom = y;
                    if (left < 0 || x < left) left = x;
                    if (x > right) right = x;
                }
        EXPECT_EQ(cy - top, c.vertical) << c.why;
        EXPECT_EQ(bottom - cy, c.vertical) << c.why;
        EXPECT_EQ(cx - left, 100) << c.why;
        EXPECT_EQ(right - cx, 100) << c.why;
        closegraph();
    }
    display_choose_size(0, 0);
}

TEST_F(Graphics, CircleIsCutByTheViewport)
{
    setviewport(100, 100, 199, 199, 1);
    // The centre falls on screen (100, 150), right on the viewport's left edge, so columns 70 to
    // 99 are cut and the rightmost point, 130, remains.
    circle(0, 50, 30);  // the left half lies outside
    for (const pixel& p : pixels_not(0)) EXPECT_GE(p.first, 100);
    EXPECT_EQ(getpixel_screen(130, 150), 15);
}

TEST_F(Graphics, FillellipseFillsWithTheFillColourInsideAnOutlineInTheCurrentColour)
{
    paint_pattern();
    const std::vector<uint8_t> before = snapshot();
    const int cx = 200, cy = 100, rx = 40, ry = 15;
    setfillstyle(0, GR_LIGHTGREEN);  // neither colour is in the background pattern
    setcolor(GR_YELLOW);
    fillellipse(int16_t(cx), int16_t(cy), int16_t(rx), int16_t(ry));
    // Two rows and columns beyond the radii are scanned as well, to catch drawing that spills
    // outside the ellipse.
    for (int y = cy - ry - 2; y <= cy + ry + 2; ++y) {
        // Each row: one unbroken run, yellow at both ends, green or yellow inside.
        int first = -1, last = -1;
        for (int x = cx - rx - 2; x <= cx + rx + 2; ++x) {
            const uint8_t p = getpixel_screen(int16_t(x), int16_t(y));
            if (p == GR_LIGHTGREEN || p == GR_YELLOW) {
                if (first < 0) first = x;
                last = x;
            } else {
                EXPECT_EQ(p, before[y * 640 + x]) << "touched outside at " << x << "," << y;
            }
        }
        if (y < cy - ry || y > cy + ry) {
            EXPECT_EQ(first, -1) << "row " << y << " is beyond ry";
            continue;
        }
        ASSERT_GE(first, 0) << "row " << y;
        // Both sides must be equally far from the centre: in the middle row, 160 - 200 and 200 -
        // 240 are both -40.
        EXPECT_EQ(first - cx, cx - last) << "row " << y << " is centred";
        EXPECT_EQ(getpixel_screen(int16_t(first), int16_t(y)), GR_YELLOW);
        EXPECT_EQ(getpixel_screen(int16_t(last), int16_t(y)), GR_YELLOW);
        for (int x = first; x <= last; ++x) {
            const uint8_t p = getpixel_screen(int16_t(x), int16_t(y));
            EXPECT_TRUE(p == GR_LIGHTGREEN || p == GR_YELLOW) << "hole at " << x << "," << y;
        }
    }
    EXPECT_EQ(getpixel_screen(int16_t(cx - rx), int16_t(cy)), GR_YELLOW);
    EXPECT_EQ(getpixel_screen(int16_t(cx + rx), int16_t(cy)), GR_YELLOW);
    EXPECT_EQ(getpixel_screen(int16_t(cx), int16_t(cy - ry)), GR_YELLOW);
    EXPECT_EQ(getpixel_screen(int16_t(cx), int16_t(cy)), GR_LIGHTGREEN);
    // Three pixels in from the right end the fill must already show, which keeps the outline from
    // being thick there.
    EXPECT_EQ(getpixel_screen(int16_t(cx + rx - 3), int16_t(cy)), GR_LIGHTGREEN);
}

// The globe blanks its disc with a filled ellipse of radius r - 1 and then
// draws the rim as a circle of radius r: together they must cover every pixel
// inside the rim, or old picture would survive between them.
TEST_F(Graphics, ADiscOfRadiusRMinusOneAndARimOfRadiusRLeaveNoGap)
{
    const int cx = 320, cy = 240;
    // At 230 the white square reaches rows 9 to 471, so it still fits on the screen.
    for (int r = 1; r <= 230; ++r) {
        setcolor(GR_WHITE);
        // The white square extends one pixel past the rim on each side and stands for the old
        // picture. It is larger than the square of the previous radius, so it also covers
        // everything left from that pass.
        for (int16_t y = int16_t(cy - r - 1); y <= cy + r + 1; ++y) {
            moveto(int16_t(cx - r - 1), y);
            lineto(int16_t(cx + r + 1), y);
        }
        setfillstyle(0, 0);
        // Outline and fill are both black, so no pixel of the disc can be mistaken for white or
        // for the rim.
        setcolor(0);
        fillellipse(int16_t(cx), int16_t(cy), int16_t(r - 1), int16_t(r - 1));
        setcolor(GR_MAGENTA);
        circle(int16_t(cx), int16_t(cy), int16_t(r));
        int left_over = 0;
        for (int y = cy - r; y <= cy + r; ++y) {
            int first = -1, last = -1;
            for (int x = cx - r; x <= cx + r; ++x)
                if (getpixel_screen(int16_t(x), int16_t(y)) == GR_MAGENTA) {
                    if (first < 0) first = x;
                    last = x;
                }
            // Only white between the outermost rim pixels of a row is a gap; the corners of the
            // square outside the rim rightly stay white. The test on first skips a row without rim
            // pixels, where the loop would otherwise start at column -1.
            for (int x = first; first >= 0 && x <= last; ++x)
                left_over += getpixel_screen(int16_t(x), int16_t(y)) == GR_WHITE;
        }
        ASSERT_EQ(left_over, 0) << "radius " << r;
    }
}

TEST_F(Graphics, FillellipseIsCutByTheViewport)
{
    setviewport(100, 100, 199, 199, 1);
    setfillstyle(0, GR_BLUE);
    // The centre is the viewport's top left corner, so only the lower right quarter may appear.
    fillellipse(0, 0, 20, 20);
    for (const pixel& p : pixels_not(0)) {
        EXPECT_GE(p.first, 100);
        EXPECT_GE(p.second, 100);
    }
    EXPECT_EQ(getpixel_screen(105, 105), GR_BLUE);
}

// Corners included, in viewport coordinates, cut by the viewport; the fill
// colour, not the current colour; the current position stays.
TEST_F(Graphics, BarFillsItsRectangleInTheFillColourCutByTheViewport)
{
    setviewport(100, 100, 199, 199, 1);
    setcolor(GR_WHITE);
    setfillstyle(0, GR_BLUE);
    moveto(7, 9);
    // Columns 90 to 120 become screen columns 190 to 220 and are cut at 199; rows 2 to 4 become
    // 102 to 104.
    bar(90, 2, 120, 4);  // runs out of the viewport on the right
    for (int y = 95; y < 210; ++y)
        for (int x = 95; x < 230; ++x) {
            const bool inside = x >= 190 && x <= 199 && y >= 102 && y <= 104;
            ASSERT_EQ(getpixel_screen(int16_t(x), int16_t(y)), inside ? GR_BLUE : 0) << x << "," << y;
        }
    EXPECT_EQ(getx(), 7);
    EXPECT_EQ(gety(), 9);
    bar(10, 10, 9, 12);
    EXPECT_EQ(getpixel_screen(110, 110), 0) << "right of left: nothing";
}

// --- Text --------------------------------------------------------------------

// Checks the 8x8 cell at screen (x, y): glyph pixels in colour, others bg.
void expect_glyph(uint8_t code, int x, int y, uint8_t colour, const std::vector<uint8_t>& bg)
{
    // The position is in screen coordinates, and the background is indexed with a width of 640.
    // The helper therefore suits only the VGA screen, with the whole cell on it and unclipped.
    const uint8_t* rows = font8x8_glyph(code);
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            // The highest bit of a row is its leftmost pixel, so column 0 tests 0x80 and column 7
            // tests 0x01.
            const bool on = rows[r] & (0x80 >> b);
            const uint8_t want = on ? colour : bg[(y + r) * 640 + x + b];
            EXPECT_EQ(getpixel_screen(int16_t(x + b), int16_t(y + r)), want)
                << "glyph " << int(code) << " row " << r << " column " << b;
        }
}

TEST_F(Graphics, OuttextDrawsGlyphsOverTheBackgroundAndAdvancesByEight)
{
    paint_pattern();
    const std::vector<uint8_t> before = snapshot();
    setviewport(1, 19, 638, 459, 1);
    setcolor(GR_WHITE);
    moveto(4, 12);
    outtext("Hg");
    EXPECT_EQ(getx(), 4 + 16);
    EXPECT_EQ(gety(), 12);
    // No moveto in between: the text goes on where the last call ended, at 4 + 16 = 20, which is
    // screen column 21.
    outtext("\xF8");
    EXPECT_EQ(getx(), 4 + 24);
    expect_glyph('H', 1 + 4, 19 + 12, GR_WHITE, before);
    expect_glyph('g', 1 + 12, 19 + 12, GR_WHITE, before);
    expect_glyph(0xF8, 1 + 20, 19 + 12, GR_WHITE, before);

    outtextxy(100, 200, "Q");
    EXPECT_EQ(getx(), 4 + 24) << "outtextxy leaves the position";
    expect_glyph('Q', 101, 219, GR_WHITE, before);
}

TEST_F(Graphics, TextIsCutAtTheViewportPixelByPixel)
{
    // The viewport is only four columns wide, half a character cell. The first loop shows that
    // nothing passes column 103, the second that the left half is still drawn, so a glyph must not
    // be dropped whole when it is cut.
    setviewport(100, 100, 103, 199, 1);
    setcolor(GR_WHITE);
    outtextxy(0, 0, "H");  // columns 4..7 of the cell fall outside
    for (const pixel& p : pixels_not(0)) EXPECT_LE(p.first, 103);
    const uint8_t* rows = font8x8_glyph('H');
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(getpixel_screen(int16_t(100 + b), int16_t(100 + r)),
                      (rows[r] & (0x80 >> b)) ? 15 : 0);
}

// --- Texts on the screen -------------------------------------------------------

// The live texts of the frame, in the order they were drawn.
std::vector<display_text_run> live_texts()
{
    std::vector<display_text_run> v;
    for (const display_text_run& r : graphics_frame()->runs)
        if (r.live) v.push_back(r);
    std::sort(v.begin(), v.end(),
              [](const display_text_run& a, const display_text_run& b) { return a.serial < b.serial; });
    return v;
}

// The pixels the text in run slot of r marks as its own.
pixel_set marked_by(const display_text_run& r)
{
    const display_frame* f = graphics_frame();
    const int k = int(&r - f->runs) + 1;
    pixel_set s;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            if (f->text_marks[y * f->width + x] == k) s.insert({x, y});
    return s;
}

const display_text_run* live_slot(const char* text)
{
    for (const display_text_run& r : graphics_frame()->runs)
        if (r.live && std::strcmp(r.text, text) == 0) return &r;
    return nullptr;
}

// An 8x8 text is kept with its place, colour and box; its marks are exactly
// the pixels it drew; the characters the clip leaves out are not part of it.
TEST_F(Graphics, TextsAreKeptWithExactlyThePixelsTheyDrew)
{
    setviewport(1, 20, 638, 459, 1);
    setcolor(GR_LIGHTGRAY);
    moveto(4, 4);
    outtext("Scale: 1");
    std::vector<display_text_run> t = live_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(t[0].text, "Scale: 1");
    EXPECT_EQ(t[0].kind, TEXT_FONT);
    EXPECT_EQ(t[0].colour, GR_LIGHTGRAY);
    EXPECT_EQ(t[0].x, 5) << "screen, not viewport, coordinates";
    EXPECT_EQ(t[0].y, 24);
    EXPECT_EQ(t[0].left, 5);
    EXPECT_EQ(t[0].right, 5 + 8 * 8 - 1);
    EXPECT_EQ(t[0].top, 24);
    EXPECT_EQ(t[0].bottom, 31);
    EXPECT_EQ(marked_by(*live_slot("Scale: 1")), pixels_not(0))
        << "the black screen's lit pixels are the text's";

    // Cut by a viewport ending inside the third character: three characters
    // stand on the screen; a text wholly outside it is none.
    setviewport(0, 0, 99, 99, 1);
    setcolor(GR_YELLOW);
    outtextxy(80, 10, "ABCDEF");
    outtextxy(120, 10, "gone");
    outtextxy(0, 95, "low");  // rows 95..99 of its 95..102 show
    t = live_texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_STREQ(t[1].text, "ABC");
    EXPECT_EQ(t[1].right, 99);
    EXPECT_STREQ(t[2].text, "low");
    EXPECT_EQ(t[2].bottom, 99);
}

// The font drawn larger: each glyph pixel a k x k block, cells of 8k, the
// position moving a cell a character, the text kept with its size, and a
// fill taking the characters of its cells.
TEST_F(Graphics, TextAtALargerSizeDrawsEachGlyphPixelAsABlock)
{
    settextstyle(GR_DEFAULT_FONT, GR_HORIZ_DIR, 3);
    EXPECT_EQ(textheight("Hg"), 24);
    EXPECT_EQ(textwidth("Hg"), 48);
    setcolor(GR_WHITE);
    moveto(100, 50);
    outtext("Hg");
    EXPECT_EQ(getx(), 148);
    const uint8_t* rows = font8x8_glyph('g');
    for (int r = 0; r < 24; ++r)
        for (int b = 0; b < 24; ++b)
            EXPECT_EQ(getpixel_screen(int16_t(124 + b), int16_t(50 + r)),
                      (rows[r / 3] & (0x80 >> (b / 3))) ? GR_WHITE : 0)
                << "row " << r << " column " << b;
    std::vector<display_text_run> t = live_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].cell_w, 24);
    EXPECT_EQ(t[0].cell_h, 24);
    EXPECT_EQ(t[0].right, 147);
    EXPECT_EQ(t[0].bottom, 73);
    EXPECT_EQ(marked_by(*live_slot("Hg")), pixels_not(0));
    setfillstyle(0, GR_BLACK);
    bar(100, 50, 100, 50);  // one pixel of the first cell
    t = live_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(t[0].text, "g");
    EXPECT_EQ(t[0].x, 124);
    // Out of range sizes are held at the ends; the user's size is the
    // font's own until it is set.
    settextstyle(GR_DEFAULT_FONT, GR_HORIZ_DIR, GR_USER_CHAR_SIZE);
    EXPECT_EQ(textheight("x"), 8);
    settextstyle(GR_DEFAULT_FONT, GR_HORIZ_DIR, 40);
    EXPECT_EQ(textheight("x"), 8 * GR_TEXT_SIZE_MAX);
    closegraph();
    open_graphics(GR_DRIVER_VGA, GR_MODE_VGA_HI);
    EXPECT_EQ(textheight("x"), 8) << "a new screen starts at the font's own size";
}

// Cells smaller than the font (a terminal's character cell of 2x4 dots): a
// glyph shrunk to its cell lights a cell pixel where any glyph pixel under
// it is lit, and the text advances a cell a character.
TEST_F(Graphics, TextInSmallerCellsShrinksEachGlyph)
{
    setusercharsize(1, 4, 1, 2);
    settextstyle(GR_DEFAULT_FONT, GR_HORIZ_DIR, GR_USER_CHAR_SIZE);
    EXPECT_EQ(textwidth("abc"), 6);
    EXPECT_EQ(textheight("abc"), 4);
    setcolor(GR_WHITE);
    moveto(10, 20);
    outtext("._|");
    EXPECT_EQ(getx(), 16);
    // '.' lights glyph rows 5 and 6, '_' row 7, '|' column 3 of rows 0..6.
    const char* const want[4] = {"....#.", "....#.", "##..#.", "#####."};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(getpixel_screen(int16_t(10 + c), int16_t(20 + r)),
                      want[r][c] == '#' ? GR_WHITE : 0)
                << "row " << r << " column " << c;
    const std::vector<display_text_run> t = live_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].cell_w, 2);
    EXPECT_EQ(t[0].cell_h, 4);
    EXPECT_EQ(t[0].right, 15);
    EXPECT_EQ(t[0].bottom, 23);
    closegraph();
    open_graphics(GR_DRIVER_VGA, GR_MODE_VGA_HI);
    EXPECT_EQ(textheight("x"), 8) << "a new screen starts at the font's own size";
}

struct cover_case {
    int16_t left, top, right, bottom;  // a bar, screen coordinates (the viewport is the screen)
    const char* left_over;             // what stays of "ABCDEFGH" at (100, 100); "" none
    int16_t x;                         // where it then begins
    const char* why;
};

class GraphicsTextCover : public Graphics, public ::testing::WithParamInterface<cover_case> {};

// A fill covers the characters it meets; the rest of the text stays a text
// (its pixels are still on the screen), the longer piece when it is cut in
// two, and the marks of what is covered are forgotten.
TEST_P(GraphicsTextCover, AFillTakesTheCharactersItMeets)
{
    const cover_case& c = GetParam();
    setcolor(GR_WHITE);
    outtextxy(100, 100, "ABCDEFGH");
    setfillstyle(0, GR_BLACK);
    bar(c.left, c.top, c.right, c.bottom);
    const std::vector<display_text_run> t = live_texts();
    if (c.left_over[0] == 0) {
        EXPECT_TRUE(t.empty()) << c.why;
        return;
    }
    ASSERT_EQ(t.size(), 1u) << c.why;
    EXPECT_STREQ(t[0].text, c.left_over) << c.why;
    EXPECT_EQ(t[0].x, c.x) << c.why;
    const display_text_run* r = live_slot(c.left_over);
    for (const pixel& p : marked_by(*r)) {
        EXPECT_GE(p.first, c.x) << c.why;
        EXPECT_LT(p.first, c.x + 8 * int(std::strlen(c.left_over))) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bars, GraphicsTextCover,
    ::testing::Values(
        cover_case{0, 0, 639, 479, "", 0, "all of it"},
        cover_case{100, 100, 115, 107, "CDEFGH", 116, "the first two"},
        cover_case{148, 90, 200, 120, "ABCDEF", 100, "the last two"},
        cover_case{116, 100, 131, 107, "EFGH", 132, "two in the middle: the longer piece after"},
        cover_case{135, 103, 135, 103, "ABCD", 100, "one pixel of the fifth: the longer piece before"},
        cover_case{100, 108, 200, 120, "ABCDEFGH", 100, "the row below touches nothing"}),
    case_name<cover_case>);

// A label's strokes make one text of its box; the disc blanked under the
// next picture covers it, and the screen's closing forgets every text.
TEST_F(Graphics, StrokesBetweenTheTextCallsAreOneTextUntilAFillCoversIt)
{
    setcolor(GR_LIGHTRED);
    graphics_text_begin("Rome");
    moveto(300, 200);
    lineto(330, 190);
    moveto(310, 205);
    lineto(312, 205);
    graphics_text_end();
    lineto(400, 300);  // after the text: not its own
    std::vector<display_text_run> t = live_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].kind, TEXT_STROKE);
    EXPECT_STREQ(t[0].text, "Rome");
    EXPECT_EQ(t[0].colour, GR_LIGHTRED);
    EXPECT_EQ((std::vector<int>{t[0].left, t[0].top, t[0].right, t[0].bottom}),
              (std::vector<int>{300, 190, 330, 205}));
    const pixel_set marked = marked_by(*live_slot("Rome"));
    EXPECT_EQ(marked.size(), 31u + 3u) << "the two strokes' pixels";
    EXPECT_EQ(marked.count({400, 300}), 0u);

    setfillstyle(0, GR_BLACK);
    fillellipse(320, 240, 60, 60);
    EXPECT_TRUE(live_texts().empty());

    outtextxy(8, 463, "caption");
    closegraph();
    open_graphics(GR_DRIVER_VGA, GR_MODE_VGA_HI);
    EXPECT_TRUE(live_texts().empty()) << "a new screen has no texts";
}

// The same text drawn again where it stands replaces it; beyond the table's
// room the oldest goes first.
TEST_F(Graphics, TextsDrawnAgainReplaceAndTheOldestMakesRoom)
{
    outtextxy(8, 8, "one");
    outtextxy(8, 8, "two");
    std::vector<display_text_run> t = live_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(t[0].text, "two");
    for (int i = 0; i < FRAME_TEXT_RUNS; ++i) {
        char s[8];
        std::snprintf(s, sizeof s, "%d", i);
        outtextxy(int16_t(8 + (i % 16) * 32), int16_t(24 + (i / 16) * 16), s);
    }
    t = live_texts();
    EXPECT_EQ(t.size(), size_t(FRAME_TEXT_RUNS));
    EXPECT_STREQ(t.front().text, "0") << "\"two\" was the oldest";
    EXPECT_EQ(live_slot("two"), nullptr);
}

TEST(Font8x8, EveryPrintableCharacterAndTheDegreeSignHaveTheirOwnGlyph)
{
    // Holds the eight rows of each glyph met so far; insert reports false when the same shape was
    // already there.
    std::set<std::vector<uint8_t>> seen;
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c) codes.push_back(c);
    codes.push_back(0xF8);
    for (int c : codes) {
        EXPECT_TRUE(font8x8_has_glyph(uint8_t(c))) << c;
        const uint8_t* g = font8x8_glyph(uint8_t(c));
        std::vector<uint8_t> rows(g, g + 8);
        const bool blank = rows == std::vector<uint8_t>(8, 0);
        // Space must be blank, and no other listed code may be.
        EXPECT_EQ(blank, c == ' ') << "code " << c;
        EXPECT_TRUE(seen.insert(rows).second) << "code " << c << " repeats another glyph";
    }
    // Codes just outside the covered ranges and at the ends of the byte range. They must still
    // give eight readable rows, all zero, so a caller can draw any byte and simply light nothing.
    for (int c : {0, 31, 127, 0xF7, 0xFF}) {
        EXPECT_FALSE(font8x8_has_glyph(uint8_t(c))) << c;
        EXPECT_EQ(std::vector<uint8_t>(font8x8_glyph(uint8_t(c)), font8x8_glyph(uint8_t(c)) + 8),
                  std::vector<uint8_t>(8, 0));
    }
}

// --- Generation --------------------------------------------------------------

TEST_F(Graphics, DrawingBumpsTheGenerationStateChangesDoNot)
{
    // The calls up to the next check change only state and light no pixel, so the value must stay
    // the same.
    uint32_t g = graphics_generation();
    setcolor(3);
    setwritemode(1);
    setwritemode(0);
    moveto(4, 4);
    setfillstyle(0, 2);
    setviewport(0, 0, 100, 100, 1);
    EXPECT_EQ(graphics_generation(), g);
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    struct {
        void (*draw)();
        const char* name;
    } ops[] = {
        {[] { lineto(5, 5); }, "lineto"},
        {[] { circle(50, 50, 5); }, "circle"},
        {[] { fillellipse(50, 50, 5, 5); }, "fillellipse"},
        {[] { outtext("a"); }, "outtext"},
        {[] { outtextxy(1, 1, "a"); }, "outtextxy"},
        {[] { bar(1, 1, 2, 2); }, "bar"},
        {[] { clearviewport(); }, "clearviewport"},
    };
    for (const auto& op : ops) {
        op.draw();
        EXPECT_NE(graphics_generation(), g) << op.name;
        // Taken anew after each operation, so the next one is compared with the value just before
        // it and cannot pass on an earlier operation's change. Only a difference is asked for, not
        // a step of one.
        g = graphics_generation();
    }
}

}  // namespace
