// The native screen on the headless display: the layout for any size (the
// frame, the quit box, the pointer's row, the caption and the status line in
// cells that suit the height, the rim a circle centred in the drawing
// viewport), a resize followed by the whole screen drawn again with the quit
// box still answering a click at its new place, and the picture's coast at a
// large size against the 640x480 screen's picture of the same view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "globe/fixed.h"
#include "globe/view.h"
#include "lldata/lldata.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/mouse_driver.h"
#include "tests/scratch_folder.h"
#include "tests/viewer/loop_script.h"
#include "tests/viewer/screen_text.h"
#include "viewer/picture.h"
#include "viewer/pointer.h"
#include "viewer/screen.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

namespace {

std::string sample(const char* name) { return std::string(ORB_SOURCE_DIR) + "/samples/" + name; }

const char CAPTION[] = "Orbit 17, SE pass: {g,j,p,q,y}";

class NativeScreen : public testing::Test {
protected:
    void SetUp() override
    {
        display_choose(DISPLAY_HEADLESS);
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
        FILE* f = fopen(caption_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(CAPTION, f);
        fclose(f);
    }
    void TearDown() override
    {
        if (open) closegraph();
        display_script(nullptr, 0);
        display_choose_size(0, 0);
        mouse_driver_set_absent(false);
    }

    // Start-up on a native screen of size (WxH) with the world sample.
    void start(const char* size, bool mouse)
    {
        mouse_driver_set_absent(!mouse);
        std::vector<std::string> words{"orbview", "-m",   "native",     "-size",
                                       size,      "-msg", caption_file, sample("world.glo")};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        open = true;
        ASSERT_TRUE(orbview_startup(int(words.size()), argv.data()));
    }

    void run(const script& s)
    {
        display_script_passes(s.records.data(), int(s.records.size()));
        view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
                  step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
                  startup.mouse_present);
    }

    scratch_folder dir{"native_screen_test", scratch_folder::ENTER};
    const std::string caption_file = "caption.msg";
    bool open = false;
};

// The screen's layout as the furniture, the pointer and the rim show it.
struct layout {
    int16_t maxx, maxy;
    int16_t k;                        // the text factor
    int16_t frame_top, frame_bottom;  // the frame's lines
    quit_box_edges quit;
    int16_t pointer_row;
    int16_t caption_top;
    int16_t cx, cy, r;  // the rim's centre (screen) and radius
};

// Every rim pixel of the drawing viewport lies within a pixel's diagonal of
// the circle of radius r about (cx, cy) (its outline is 4-connected, inner
// corners included), and the circle reaches r on both axes: a circle, round
// in square pixels.
testing::AssertionResult rim_is_a_circle(int16_t cx, int16_t cy, int16_t r)
{
    viewport_settings vp;
    getviewsettings(&vp);
    int n = 0;
    for (int y = vp.top; y <= vp.bottom; ++y)
        for (int x = vp.left; x <= vp.right; ++x) {
            if (getpixel_screen(int16_t(x), int16_t(y)) != GR_MAGENTA) continue;
            ++n;
            const double d = std::hypot(x - cx, y - cy);
            if (std::fabs(d - r) > std::sqrt(2.0))
                return testing::AssertionFailure()
                       << "a rim pixel at " << x << "," << y << " lies " << d << " from the centre";
        }
    const int16_t ends[4][2] = {
        {int16_t(cx - r), cy}, {int16_t(cx + r), cy}, {cx, int16_t(cy - r)}, {cx, int16_t(cy + r)}};
    for (const auto& e : ends)
        if (getpixel_screen(e[0], e[1]) != GR_MAGENTA)
            return testing::AssertionFailure() << "no rim at " << e[0] << "," << e[1];
    return n > 4 * r ? testing::AssertionSuccess() : testing::AssertionFailure() << n << " rim pixels";
}

// The screen shows the layout l: the furniture where l puts it, the pointer
// on its row inside the quit box, the caption whole in its cells of 8k, the
// rim a circle centred in the drawing viewport.
void expect_layout(const layout& l, const char* why)
{
    ASSERT_EQ(getmaxx(), l.maxx) << why;
    ASSERT_EQ(getmaxy(), l.maxy) << why;
    EXPECT_EQ(text_factor(), l.k) << why;
    for (int16_t y : {l.frame_top, l.frame_bottom})
        for (int16_t x : {int16_t(0), int16_t(l.maxx / 2), l.maxx})
            EXPECT_EQ(getpixel_screen(x, y), GR_WHITE) << why << ": the frame at " << x << "," << y;
    EXPECT_EQ(getpixel_screen(int16_t(l.maxx / 2), int16_t(l.frame_top - 1)), GR_BLACK) << why;
    EXPECT_EQ(quit_box.quit_left, l.quit.quit_left) << why;
    EXPECT_EQ(quit_box.quit_right, l.quit.quit_right) << why;
    EXPECT_EQ(quit_box.quit_top, l.quit.quit_top) << why;
    EXPECT_EQ(quit_box.quit_bottom, l.quit.quit_bottom) << why;
    for (int16_t x : {l.quit.quit_left, l.quit.quit_right})
        for (int16_t y : {l.quit.quit_top, l.quit.quit_bottom})
            EXPECT_EQ(getpixel_screen(x, y), GR_WHITE) << why << ": the quit box at " << x << "," << y;
    EXPECT_EQ(pointer.keyboard_pointer.y, l.pointer_row) << why;
    EXPECT_GT(l.pointer_row, l.quit.quit_top) << why;
    EXPECT_LT(l.pointer_row, l.quit.quit_bottom) << why;
    EXPECT_EQ(caption_top(), l.caption_top) << why;
    EXPECT_EQ(screen_text(8 * l.k, l.caption_top, int(sizeof CAPTION - 1), GR_WHITE, l.k), CAPTION)
        << why;
    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 1) << why;
    EXPECT_EQ(vp.top, l.frame_top + 1) << why;
    EXPECT_EQ(vp.right, l.maxx - 1) << why;
    EXPECT_EQ(vp.bottom, l.frame_bottom - 1) << why;
    // Centred as the globe's geometry centres it: at half of 0..vx_max.
    EXPECT_EQ(l.cx, vp.left + (vp.right - vp.left - 1) / 2) << why;
    EXPECT_EQ(l.cy, vp.top + (vp.bottom - vp.top - 1) / 2) << why;
    EXPECT_TRUE(rim_is_a_circle(l.cx, l.cy, l.r)) << why;
}

struct layout_case {
    const char* size;
    layout l;
    const char* why;
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.why; }

class NativeLayout : public NativeScreen, public testing::WithParamInterface<layout_case> {};

// h = max(maxy / 24, 8k), the quit box (maxx - 1) / 35 wide and h - 4 high,
// the pointer row 4k into it, the caption 16k above the bottom; the rim's
// radius the 640x480 screen's 0.68545 of the half width 318 (217 there),
// times the largest factor that fits 636 x 439 into the viewport.
TEST_P(NativeLayout, FurnitureTextAndRimTakeTheirPlacesForTheSize)
{
    const layout_case& c = GetParam();
    start(c.size, true);
    expect_layout(c.l, c.why);
    // The status line, read back from its cells of 8k from viewport (4k,
    // 4k): as much of it as the viewport's width holds.
    run(script().keys({KEY_ALT_T}).idle(2));
    ASSERT_TRUE(view_loop_result.last.status_shown);
    char line[128];
    format_status_line(line, &view_loop_result.last, pointer.keyboard_pointer.x,
                       pointer.keyboard_pointer.y);
    const int k = c.l.k, x = 1 + 4 * k, y = c.l.frame_top + 1 + 4 * k;
    const int fits = std::min(int(std::strlen(line)), (c.l.maxx - 1 - x + 1) / (8 * k));
    EXPECT_EQ(screen_text(x, y, fits, GR_LIGHTGRAY, k), std::string(line, size_t(fits))) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NativeLayout,
    testing::Values(
        layout_case{"1280x960",
                    {1279, 959, 2, 38, 920, {1241, 1277, 921, 956}, 929, 927, 639, 478, 436},
                    "1280x960: twice 640x480, k 2, h 39; r 0.68545 * 318 * 2.0023"},
        layout_case{"1920x1080",
                    {1919, 1079, 2, 43, 1035, {1863, 1917, 1036, 1076}, 1044, 1047, 959, 538, 491},
                    "1920x1080: k 2, h 44; the height sets the factor, 2.2528: r 491"},
        layout_case{"900x1600",
                    {899, 1599, 3, 65, 1533, {872, 897, 1534, 1596}, 1546, 1551, 449, 798, 307},
                    "900x1600: tall, k 3, h 66; the width sets the factor, 1.4088: r 307"}));

// A resize (the window's user, here the headless display's script) lays the
// screen out for the new size and draws it whole; the quit box at its new
// place ends the loop at a click, with the mouse and with the keyboard.
TEST_F(NativeScreen, AResizeDrawsTheWholeScreenAndTheMovedQuitBoxStillQuits)
{
    // 1500x900: k 2, h 37, the quit box 1455..1497 x 863..896, the pointer
    // row 871; the viewport 1496 x 823 wide and high inside: factor 1.8747,
    // r 408.
    const layout after = {1499, 899, 2, 36, 862, {1455, 1497, 863, 896}, 871, 867, 749, 448, 408};
    for (bool mouse : {true, false}) {
        start("1280x960", mouse);
        script s;
        s.idle(1).resize(1500, 900).idle(2);
        if (mouse) {
            s.move(1470, 0).button(true, 1470, 0);  // held to the row by the driver
        } else {
            // The arrow keeps its share of the strip: 639 of 1279 is 748 of
            // 1499; 143 steps of 5 go to 1463, inside the box.
            for (int i = 0; i < 143; ++i) s.keys({KEY_RIGHT});
            s.keys({KEY_ENTER});
        }
        s.keys({KEY_PAGE_UP});
        run(s);
        EXPECT_TRUE(view_loop_result.last.quit) << (mouse ? "the mouse" : "the keyboard");
        EXPECT_EQ(view_loop_result.last.alt, 460) << "the loop ended at the click";
        expect_layout(after, mouse ? "after the resize, with the mouse" : "after the resize, without");
        closegraph();
        open = false;
        display_script(nullptr, 0);
    }
}

// The coast of a view at 1920x1080, reduced by the picture's factor about
// the globe's centre, lies within a pixel of the 640x480 screen's coast of
// the same view, drawn at the same detail level, and the other way round.
struct coast_view {
    double lat, lon;
    int16_t alt;
    const char* why;
};

// The coast pixels of the screen (neither black nor the rim's) inside the
// disc of radius r about (cx, cy).
std::vector<std::pair<int, int>> coast_pixels(int cx, int cy, int r)
{
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) {
            const uint8_t c = getpixel_screen(int16_t(x), int16_t(y));
            if (c == GR_BLACK || c == GR_MAGENTA || c == GR_WHITE) continue;
            if (std::hypot(x - cx, y - cy) < r) out.push_back({x, y});
        }
    return out;
}

// The points of a that lie farther than tol from every pixel of b (a
// picture of width pixels a row), along either axis (the larger of the two
// distances); points outside the rectangle inside (left, top)-(right,
// bottom) of b are not asked about (the two viewports' edges differ by a
// rounding).
std::vector<std::pair<double, double>> strays(const std::vector<std::pair<double, double>>& a,
                                              const std::vector<uint8_t>& b, int width, int left,
                                              int top, int right, int bottom, double tol)
{
    std::vector<std::pair<double, double>> out;
    const int reach = int(std::ceil(tol)) + 1;
    for (const auto& p : a) {
        const int x = int(std::lround(p.first)), y = int(std::lround(p.second));
        if (x <= left || y <= top || x >= right || y >= bottom) continue;
        bool near = false;
        for (int dy = -reach; dy <= reach && !near; ++dy)
            for (int dx = -reach; dx <= reach && !near; ++dx) {
                const int bx = x + dx, by = y + dy;
                if (bx < left || by < top || bx > right || by > bottom || !b[size_t(by * width + bx)])
                    continue;
                near = std::max(std::fabs(bx - p.first), std::fabs(by - p.second)) <= tol;
            }
        if (!near) out.push_back(p);
    }
    return out;
}

std::vector<ll_point> read_world()
{
    std::vector<ll_point> block(STEP_RECORD_LIMIT);
    FILE* f = fopen(sample("world.glo").c_str(), "rb");
    if (!f) return {};
    const int16_t n = ll_read_binary_file(f, block.data(), STEP_RECORD_LIMIT);
    fclose(f);
    block.resize(size_t(n));
    return block;
}

// The view on a fresh screen of driver d (a native one of width x height),
// at level (-1: the view's own); its level, centre and radius.
struct drawn {
    int16_t level;
    int cx, cy, r;
    double k;     // the native picture's factor over the 640x480 screen's
    int w_units;  // the largest magnitude in the w row the projection divides by
};

drawn draw_view(int16_t d, int16_t width, int16_t height, const coast_view& v, int16_t level,
                const std::vector<ll_point>& step)
{
    display_choose(DISPLAY_HEADLESS);
    display_choose_size(width, height);
    int16_t m = d == GR_DRIVER_NATIVE ? GR_MODE_NATIVE : GR_MODE_VGA_HI;
    initgraph(&d, &m, "");
    EXPECT_EQ(graphresult(), GR_OK);
    set_screen_text();
    set_drawing_viewport();
    Mstate = matrix_state{};
    view_geom = view_geometry{};
    init_view_geometry();
    float scale;
    const float fov = float(3.141592653589793 / 5);
    const int16_t own = detail_level(v.alt, fov, &scale);
    set_view(v.lat, v.lon, v.alt, fov, 0, 0);
    draw_picture(step.data(), int16_t(step.size()), level < 0 ? own : level);
    viewport_settings vp;
    getviewsettings(&vp);
    int w_units = 0;
    for (int16_t e : fx_state.fx_wshift > 0 ? fx_state.fx_wfine : fx_state.fx_rows[FX_W])
        w_units = std::max(w_units, std::abs(int(e)));
    return drawn{own,
                 vp.left + (view_geom.vx_max) / 2,
                 vp.top + (view_geom.vy_max) / 2,
                 view_geom.horizon_r,
                 Mstate.Mviewport_scale[1] / 318,
                 w_units};
}

class NativeCoast : public testing::TestWithParam<coast_view> {
protected:
    void TearDown() override
    {
        closegraph();
        display_choose_size(0, 0);
    }
};

TEST_P(NativeCoast, ReducedLiesWithinAPixelOfThe640x480Picture)
{
    const coast_view& v = GetParam();
    const std::vector<ll_point> step = read_world();
    ASSERT_FALSE(step.empty());
    // Each picture's coast in full for the other's pixels to find, and the
    // pixels a few pixels inside its rim to look for in the other.
    const drawn small = draw_view(GR_DRIVER_VGA, 0, 0, v, -1, step);
    const std::vector<std::pair<int, int>> old_coast = coast_pixels(small.cx, small.cy, small.r - 2);
    std::vector<uint8_t> old_map(640 * 480, 0);
    for (const auto& p : coast_pixels(small.cx, small.cy, small.r + 3))
        old_map[size_t(p.second * 640 + p.first)] = 1;
    closegraph();
    const drawn big = draw_view(GR_DRIVER_NATIVE, 1920, 1080, v, small.level, step);
    const std::vector<std::pair<int, int>> new_coast =
        coast_pixels(big.cx, big.cy, int(big.r - 2 * big.k));
    std::vector<uint8_t> new_map(1920 * 1080, 0);
    for (const auto& p : coast_pixels(big.cx, big.cy, big.r + 3))
        new_map[size_t(p.second * 1920 + p.first)] = 1;
    ASSERT_GT(old_coast.size(), 100u) << v.why;
    ASSERT_GT(new_coast.size(), old_coast.size()) << v.why;
    // Both ways, in the 640x480 picture's pixels: each native pixel reduced
    // about the centre against the 640x480 picture's, and each of those
    // enlarged against the native ones.  Each picture puts a point up to a
    // pixel off toward the centre (its divisions truncate) and a line up to
    // half a pixel off its true course, the native one in pixels 1/k the
    // size: 1.5 (1 + 1/k) along either axis, 2.17 at k = 2.2528.  And the w
    // row the 640x480 picture divides by has only so many units (154 at the
    // starting view), each a part in that many of its distances from the
    // centre (1.4 pixels at the rim there); the native one's is finer.
    const double tol = 1.5 * (1 + 1 / big.k) + double(small.r) / small.w_units +
                       double(small.r) / (big.k * big.w_units);
    std::vector<std::pair<double, double>> reduced, enlarged;
    for (const auto& p : new_coast)
        reduced.push_back(
            {small.cx + (p.first - big.cx) / big.k, small.cy + (p.second - big.cy) / big.k});
    for (const auto& p : old_coast)
        enlarged.push_back(
            {big.cx + (p.first - small.cx) * big.k, big.cy + (p.second - small.cy) * big.k});
    const auto far = strays(reduced, old_map, 640, 1, 19, 638, 459, tol);

    EXPECT_TRUE(far.empty()) << v.why << ": " << far.size() << " of " << reduced.size()
                             << " reduced pixels, the first at " << (far.empty() ? 0 : far[0].first)
                             << "," << (far.empty() ? 0 : far[0].second);
    const auto lost = strays(enlarged, new_map, 1920, 1, 44, 1918, 1034, tol * big.k);
    EXPECT_TRUE(lost.empty()) << v.why << ": " << lost.size() << " of " << enlarged.size()
                              << " enlarged pixels, the first at " << (lost.empty() ? 0 : lost[0].first)
                              << "," << (lost.empty() ? 0 : lost[0].second);
}

INSTANTIATE_TEST_SUITE_P(Views, NativeCoast,
                         testing::Values(coast_view{30, -90, 460, "the starting view"},
                                         coast_view{45, 10, 200, "Europe, nearer"},
                                         coast_view{-30, 140, 900, "Australia, far"}));

}  // namespace
