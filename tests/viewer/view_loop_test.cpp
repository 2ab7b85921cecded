// The view loop driven through the headless display: the key table as a
// table of cases on the view state, then whole loops fed by a scripted
// keyboard and mouse, read back through what the loop leaves behind
// (view_loop_result), the pointer and the framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "globe/fixed.h"
#include "globe/view.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/font8x8.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/mouse_driver.h"
#include "viewer/pointer.h"
#include "viewer/screen.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"
#include "viewer/window_pointer.h"
#include "globe/convert.h"
#include "tests/scratch_folder.h"
#include "tests/viewer/loop_script.h"
#include "tests/viewer/screen_text.h"

namespace fs = std::filesystem;

namespace {

const double PI = 3.141592653589793;

// Runs the viewer's start-up and loop in the test process on a scripted display. The script and
// the absent-mouse switch are global, so both are reset before and after a test; otherwise one
// test's input could reach the next.
class Loop : public testing::Test {
protected:
    void SetUp() override
    {
        display_choose(DISPLAY_HEADLESS);
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
    }
    void TearDown() override
    {
        if (open) closegraph();
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
    }

    // Steps step0..step<n-1>, each a dot of its own colour at the view centre
    // (latitude 30, longitude -90), so the colour there tells the step shown.
    void start(int steps, bool mouse, std::vector<std::string> extra = {})
    {
        // Start-up looks for the mouse while it runs, so its presence is settled first. An ASSERT
        // that fails further down leaves this function but not the calling test.
        mouse_driver_set_absent(!mouse);
        std::vector<std::string> words{"orbview"};
        words.insert(words.end(), extra.begin(), extra.end());
        for (int i = 0; i < steps; ++i) {
            std::string name = "step" + std::to_string(i);
            FILE* f = fopen((name + ".glo").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // A pen-up record directly followed by another is a dot.
            const unsigned char head[6] = {0x67, 0x6C, 0x0A, 0x1A, 2, 0};
            // (0, 14189, 8192) is 30 N, 90 W on a sphere of radius 16384. The colour is the step
            // number plus one, so step 9 has colour 10; from step 15 on the colours repeat.
            ll_point dot[2] = {{0, 14189, 8192, uint8_t(1 + i % 15), LL_PEN_UP | 15},
                               {0, 14189, 8192, uint8_t(1 + i % 15), LL_PEN_UP | 15}};
            fwrite(head, 1, 6, f);
            fwrite(dot, sizeof dot[0], 2, f);
            fclose(f);
            words.push_back(name);
        }
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        open = true;
        orbview_startup(int(words.size()), argv.data());
    }

    // Hands over the script and returns when the loop has ended. The starting view is passed in
    // again at each call, so a second run does not continue from the view the first one ended
    // with.
    void run(const script& s)
    {
        display_script_passes(s.records.data(), int(s.records.size()));
        view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
                  step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
                  startup.mouse_present);
    }

    // Refers to the loop's own result, so it changes with the next run; a value needed across runs
    // must be copied.
    const view_state& last() const { return view_loop_result.last; }

    scratch_folder dir{"view_loop_test", scratch_folder::ENTER};
    bool open = false;
};

// A view state as the loop starts it, from the default starting view.
view_state fresh()
{
    // Zeroes the fields not set below, among them tilt, heading, quit and redraw. act_on_key moves
    // by the stored spin_step, so the 3 given here is what takes latitude 179 to -178 in the key
    // table.
    view_state v = {};
    v.latitude = 30;
    v.longitude = -90;
    v.alt = 460;
    v.start_alt = 460;
    v.fov = FOV_START_FLOAT;
    v.spin_factor = 1;
    v.spin_step = 3;
    return v;
}

// One row of the table: prepare alters a fresh view, key is pressed presses times, and field picks
// the value to compare. With tolerance 0 the expected double is narrowed to float before an exact
// comparison.
struct key_case {
    const char* why;
    void (*prepare)(view_state*);
    int16_t key;
    int presses;
    float (*field)(const view_state&);
    double expected;
    double tolerance;  // 0: exactly the float
    int16_t redraw;    // the last press leaves redraw on
};

// These accessors return float whatever the member's type, so one function pointer type serves
// integers, flags and angles alike. An altitude up to 10000 is exact in a float.
float lat(const view_state& v) { return v.latitude; }
float lon(const view_state& v) { return v.longitude; }
float alt(const view_state& v) { return v.alt; }
float fov(const view_state& v) { return v.fov; }
float tilt(const view_state& v) { return v.tilt; }
float heading(const view_state& v) { return v.heading; }
float spin(const view_state& v) { return v.spin_factor; }
float step(const view_state& v) { return spin_step_of(&v); }
float quit(const view_state& v) { return v.quit; }
float clicked(const view_state& v) { return v.clicked; }
float help(const view_state& v) { return v.help_shown; }
float status(const view_state& v) { return v.status_shown; }

void none(view_state*) {}
void at_alt_610(view_state* v) { v->alt = 610; }
void at_alt_101(view_state* v) { v->alt = 101; }
void at_alt_8266(view_state* v) { v->alt = 8266; }
void at_lat_179(view_state* v) { v->latitude = 179; }
void at_lat_minus_179(view_state* v) { v->latitude = -179; }
void at_lon_179(view_state* v) { v->longitude = 179; }
void at_heading_357(view_state* v) { v->heading = 357; }
// Moves away from the defaults the fields that Home must restore, and also tilt and heading, which
// it must leave alone.
void elsewhere(view_state* v)
{
    v->latitude = 12;
    v->longitude = 34;
    v->alt = 2000;
    v->fov = 1.0f;
    v->tilt = 9;
    v->heading = 21;
}

class KeyTable : public Loop, public testing::WithParamInterface<key_case> {};

void PrintTo(const key_case& c, std::ostream* os) { *os << c.why; }

TEST_P(KeyTable, ChangesTheViewState)
{
    const key_case& c = GetParam();
    start(1, false);
    view_state v = fresh();
    c.prepare(&v);
    for (int i = 0; i < c.presses; ++i) act_on_key(&v, c.key);
    if (c.tolerance == 0) {
        EXPECT_EQ(c.field(v), static_cast<float>(c.expected));
    } else {
        EXPECT_NEAR(c.field(v), c.expected, c.tolerance);
    }
    EXPECT_EQ(v.redraw, c.redraw);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTable,
    testing::Values(
        key_case{"Page Up from 460: trunc(360 * 1.414) + 101", none, KEY_PAGE_UP, 1, alt, 610, 0, 1},
        key_case{"Page Down from 610: trunc(509 / 1.414) + 100, not back to 460", at_alt_610,
                 KEY_PAGE_DOWN, 1, alt, 459, 0, 1},
        key_case{"Page Down at 101 stays", at_alt_101, KEY_PAGE_DOWN, 1, alt, 101, 0, 1},
        key_case{"Page Up from 8266 is held at 10000", at_alt_8266, KEY_PAGE_UP, 1, alt, 10000, 0, 1},
        key_case{"Alt+O eight times from pi/5: pi/5 * 1.2^8", none, KEY_ALT_O, 8, fov, 2.7017, 1e-4, 1},
        key_case{"Alt+O a ninth time would reach pi: 0.9 pi", none, KEY_ALT_O, 9, fov,
                 2.8274333477020264, 0, 1},
        key_case{"Alt+I eight times from pi/5 rests on pi/20", none, KEY_ALT_I, 8, fov,
                 0.15707963705062866, 0, 1},
        key_case{"Alt+I seven times is still above pi/20", none, KEY_ALT_I, 7, fov,
                 0.6283185 / std::pow(1.2, 7), 1e-6, 1},
        key_case{"Up from 179 by 3 wraps to -178", at_lat_179, KEY_UP, 1, lat, -178, 0, 1},
        key_case{"Down from -179 by 3 wraps to 178", at_lat_minus_179, KEY_DOWN, 1, lat, 178, 0, 1},
        key_case{"Ctrl+Right from 179 wraps to -178", at_lon_179, KEY_CTRL_RIGHT, 1, lon, -178, 0, 1},
        key_case{"Ctrl+Left from -90 by 3", none, KEY_CTRL_LEFT, 1, lon, -93, 0, 1},
        key_case{"/ at tilt 0 stays 0, without a redraw", none, '/', 1, tilt, 0, 0, 0},
        key_case{"backslash 30 times reaches 90", none, '\\', 30, tilt, 90, 0, 0},
        key_case{"backslash 31 times stays 90", none, '\\', 31, tilt, 90, 0, 0},
        key_case{"< at heading 0 gives 357", none, '<', 1, heading, 357, 0, 0},
        key_case{"> at 357 gives 360, not 0", at_heading_357, '>', 1, heading, 360, 0, 0},
        key_case{"> twice from 357 gives 3", at_heading_357, '>', 2, heading, 3, 0, 0},
        key_case{"+ divides the spin factor by 0.75", none, '+', 1, spin, 1 / 0.75f, 0, 0},
        key_case{"- multiplies it by 0.75", none, '-', 2, spin, 0.5625, 0, 0},
        key_case{"+ 309 times (once infinite) stops at 1/0.75^8: 9 more would step 216 degrees", none,
                 '+', 309, spin, 1 / std::pow(0.75, 8), 1e-5, 0},
        key_case{"... where the step is 162.46 degrees, within half a turn", none, '+', 309, step,
                 162.46, 0.01, 0},
        key_case{"- 1000 times (once 0) stops at 0.75^33: 34 would step 0.000916 degree", none, '-',
                 1000, spin, std::pow(0.75, 33), 1e-9, 0},
        key_case{"at alt 101 the floor step 0.1 lets + go to 1/0.75^26: 176.4 degrees", at_alt_101, '+',
                 400, step, 0.1 / std::pow(0.75, 26), 0.01, 0},
        key_case{"Home goes to 30 north, not to the start", elsewhere, KEY_HOME, 1, lat, 30, 0, 1},
        key_case{"Home goes to 90 west", elsewhere, KEY_HOME, 1, lon, -90, 0, 1},
        key_case{"Home restores the starting alt", elsewhere, KEY_HOME, 1, alt, 460, 0, 1},
        key_case{"Home restores pi/5", elsewhere, KEY_HOME, 1, fov, FOV_START_FLOAT, 0, 1},
        key_case{"Home keeps the tilt", elsewhere, KEY_HOME, 1, tilt, 9, 0, 1},
        key_case{"Home keeps the heading", elsewhere, KEY_HOME, 1, heading, 21, 0, 1},
        key_case{"Escape quits without a redraw", none, KEY_ESCAPE, 1, quit, 1, 0, 0},
        key_case{"q quits", none, 'q', 1, quit, 1, 0, 0},
        key_case{"U quits", none, 'U', 1, quit, 1, 0, 0},
        key_case{"Enter is a click and redraws", none, KEY_ENTER, 1, clicked, 1, 0, 1},
        key_case{"Ctrl+Enter is a click", none, KEY_CTRL_ENTER, 1, clicked, 1, 0, 1},
        key_case{"? shows the help", none, '?', 1, help, 1, 0, 1},
        key_case{"F1 twice hides it again", none, KEY_F1, 2, help, 0, 0, 1},
        key_case{"Alt+T shows the status line", none, KEY_ALT_T, 1, status, 1, 0, 1},
        key_case{"Ctrl+C (3) does nothing", none, 3, 1, lat, 30, 0, 0}));

// Needs no start-up or display, because the step follows from the view state alone.
TEST(SpinStep, TenthOfTheArcTheViewSpansWithAFloor)
{
    // Altitudes are hundredths of an Earth radius from the centre, so 460 is 4.6 radii. The two
    // 101 rows fix the order of operations: the floor comes first and the factor after it, so
    // factor 2 gives 0.1 * 2 = 0.2. The other way round it would be 0.0748 * 2, about 0.15, which
    // the floor would not touch.
    struct {
        int16_t alt;
        float factor;
        double expected, tolerance;  // tolerance 0: exactly the float
        const char* why;
    } cases[] = {
        {460, 1, 16.264, 0.001,
         "w = 2 tan(pi/10) (4.6 - 1/4.6) = 2.848 radii; arc = 2 atan2(w/2, 1/4.6) = 162.64 degrees"},
        {460, 0.75f, 12.198, 0.001, "the factor scales the step"},
        {10000, 1, 17.996, 0.001, "from 100 radii the view spans nearly half a circle: arc 179.96"},
        {101, 1, 0.1f, 0, "arc 0.748 gives a base of 0.0748, raised to the floor 0.1"},
        {101, 2, 0.2f, 0, "the factor multiplies the floor as well"},
    };
    for (const auto& c : cases) {
        view_state v = fresh();
        v.alt = c.alt;
        v.spin_factor = c.factor;
        if (c.tolerance == 0) {
            EXPECT_EQ(spin_step_of(&v), static_cast<float>(c.expected)) << c.why;
        } else {
            EXPECT_NEAR(spin_step_of(&v), c.expected, c.tolerance) << c.why;
        }
    }
}

// The bounds of the spin step hold whatever comes after: a factor raised close
// to the Earth gives a step of half a turn at most from afar, the wrap then
// keeps the centre within -180..180, and "-" and "+" bring the step back.
TEST_F(Loop, SpinStepStaysFiniteAndRecoverable)
{
    start(1, false);
    view_state v = fresh();
    v.alt = 101;
    // From 101 the presses stop having an effect after 26: the floor step 0.1 divided by 0.75^26
    // is still under 180 degrees, and one more press would pass that.
    for (int i = 0; i < 400; ++i) act_on_key(&v, '+');
    // More presses than the climb needs: the altitude goes 101, 102, 103, 105, 108 and on, and
    // arrives at 10000 on the 25th.
    for (int i = 0; i < 30; ++i) act_on_key(&v, KEY_PAGE_UP);
    ASSERT_EQ(v.alt, 10000);
    // Stored by hand, since no loop runs here and act_on_key moves by the stored field.
    v.spin_step = spin_step_of(&v);
    EXPECT_EQ(v.spin_step, 180.0f) << "from 100 radii the raised factor would step 31700 degrees";
    for (int i = 0; i < 5; ++i) {
        // With a step of 180 the centre goes from 30 to 210, wrapped to -150, and then back to 30,
        // so the wrap is needed on alternate presses.
        act_on_key(&v, KEY_UP);
        EXPECT_GE(v.latitude, -180.0f);
        EXPECT_LE(v.latitude, 180.0f);
    }
    for (int i = 0; i < 1000; ++i) act_on_key(&v, '-');
    const float slowest = spin_step_of(&v);
    // The slowing stops before a press that would take the step under 0.001, so the slowest step
    // lies less than one factor of 0.75 above that bound.
    EXPECT_GE(slowest, 0.001f);
    EXPECT_LT(slowest, 0.001f / 0.75f);
    act_on_key(&v, '+');
    EXPECT_GT(spin_step_of(&v), slowest) << "+ recovers from the slowest step";
}

TEST_F(Loop, TimeStepFromThePointer)
{
    start(1, false);  // a 640-pixel screen: getmaxx 639
    struct {
        int16_t x, names, loaded, expected;
        const char* why;
    } cases[] = {
        {0, 10, 10, 0, "the left edge"},
        {636, 10, 10, 9, "the rightmost pointer position"},
        {63, 10, 10, 0, "the zone boundary falls at 63.9"},
        {64, 10, 10, 1, "just past it"},
        {319, 10, 10, 4, "the start position: step 4 of 10"},
        {636, 10, 6, 5, "the right part of the strip with 6 of 10 loaded"},
        {400, 10, 6, 5, "beyond the loaded steps"},
        {636, 64, 64, 63, "64 names: the product needs more than 16 bits"},
        {300, 10, 0, 0, "nothing loaded: held at 0"},
    };
    // The step is the whole part of x * names / 639, then held between 0 and loaded - 1. For x =
    // 64 and 10 names that is 640 / 639, step 1; for x = 400 with 6 loaded, 6.26 gives 6, held at
    // 5. With 64 names the product 636 * 64 = 40704 is more than an int16_t holds.
    for (const auto& c : cases) {
        EXPECT_EQ(time_step_at(c.x, c.names, c.loaded), c.expected) << c.why;
    }
}

TEST_F(Loop, StatusLineText)
{
    start(1, false);
    view_state v = fresh();
    // The status line prints the level and scale that the state carries; fresh() leaves both zero,
    // so they are filled in first.
    v.level = detail_level(v.alt, v.fov, &v.scale);
    char line[128];
    format_status_line(line, &v, 319, 465);
    // Scale as detail_level gives it; alt 460 is 3.6 radii above the surface:
    // 22960.8 km, 14350 mi.
    char expected[128];
    // Byte 370 octal is the degree sign in code page 437, the character set of the IBM PC.
    snprintf(expected, sizeof expected,
             "Scale: %ld mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  0\370   0\370 %2d  319 465 ",
             static_cast<long>(v.scale), v.level);
    EXPECT_STREQ(line, expected);

    v.latitude = -12.3456f;
    v.longitude = 178.5f;
    v.tilt = 45;
    v.heading = 357;
    v.alt = 10000;
    format_status_line(line, &v, 0, 465);
    EXPECT_NE(strstr(line, "Alt: 394638 mi. "), nullptr) << line;  // 9900 * 63.78 km = 631422 km, / 1.6
    // Angles are rounded to three decimals, so -12.3456 prints as -12.346. The letters NS and EW
    // stand there whatever the sign, which alone tells south from north and west from east.
    EXPECT_NE(strstr(line, "-12.346\370NS 178.500\370EW 45\370 357\370"), nullptr) << line;
}

// ---------------------------------------------------------------- whole loops

TEST_F(Loop, OnlyTheLastOfTheKeysThatArrivedTogetherActs)
{
    start(1, false);
    // Three groups for three passes. In the first, Page Up comes last and takes 460 to 610; in the
    // third, Page Down takes 610 to 459. A latitude or tilt that had moved would show an earlier
    // key of a group acting too.
    run(script().keys({KEY_UP, KEY_UP, KEY_PAGE_UP}).idle(1).keys({'\\', KEY_PAGE_DOWN}));
    EXPECT_EQ(last().latitude, 30.0f) << "the Ups were dropped";
    EXPECT_EQ(last().alt, 459) << "Page Up then Page Down acted";
    EXPECT_EQ(last().tilt, 0.0f) << "the backslash was dropped";
}

TEST_F(Loop, RedrawsOnlyWhenSomethingVisibleChanged)
{
    start(1, false);
    run(script().idle(5));
    EXPECT_EQ(view_loop_result.redraws, 1u) << "the first pass only";

    // The count starts afresh with each view_loop call and includes the first picture, so a 1
    // after this run means the two keys added none.
    run(script().keys({'\\'}).keys({'>'}).idle(3));
    EXPECT_EQ(view_loop_result.redraws, 1u) << "tilt and heading wait for the next redraw";
    EXPECT_EQ(last().tilt, 3.0f);

    run(script().keys({'\\'}).keys({KEY_ENTER}).idle(2));
    EXPECT_EQ(view_loop_result.redraws, 2u) << "Enter redraws";
    EXPECT_EQ(view_geom.last_tilt, 3.0) << "with the tilt set before";
}

TEST_F(Loop, ArrowKeysMoveTheKeyboardPointerAndPickTheTimeStep)
{
    start(10, false);
    EXPECT_EQ(startup.mouse_present, 0);
    EXPECT_EQ(pointer.keyboard_pointer.x, 319);
    EXPECT_EQ(pointer.keyboard_pointer.y, 465);
    // The start position selects step 4 at once; the Right arrow 64 times
    // walks the pointer to its stop at 636: step 9.
    script s;
    s.idle(1);
    // The arrow moves 5 pixels a press: 63 presses reach 634 and the 64th is held at 636. The
    // remaining six push against the stop.
    for (int i = 0; i < 70; ++i) s.keys({KEY_RIGHT});
    run(s.idle(2));
    EXPECT_EQ(pointer.keyboard_pointer.x, 636);
    EXPECT_EQ(last().time_step, 9);
    // getpixel_screen takes screen positions: the drawing viewport starts at (1, 19) and its
    // centre is (318, 219) within it.
    EXPECT_EQ(getpixel_screen(1 + 318, 19 + 219), 10) << "step 9's dot (colour 10) at the centre";

    script back;
    for (int i = 0; i < 200; ++i) back.keys({KEY_LEFT});
    run(back);
    EXPECT_EQ(pointer.keyboard_pointer.x, 0);
    EXPECT_EQ(last().time_step, 0);
}

TEST_F(Loop, KeyboardPointerIsOneExclusiveOrArrow)
{
    start(1, false);
    // Shown by start-up: the tip and the end of the shaft are white.
    EXPECT_EQ(getpixel_screen(319, 465), 15);
    EXPECT_EQ(getpixel_screen(328, 474), 15);
    // The arrow is drawn by exclusive or, so drawing it twice would erase it; show and hide have
    // to remember whether it is on the screen. Start-up has already shown it, which makes this the
    // second show.
    show_pointer();
    EXPECT_EQ(getpixel_screen(319, 465), 15) << "a second show draws nothing";
    hide_pointer();
    hide_pointer();
    EXPECT_EQ(getpixel_screen(319, 465), 0) << "a second hide does not draw it back";
    EXPECT_EQ(getpixel_screen(328, 474), 0);
    show_pointer();
    EXPECT_EQ(getpixel_screen(324, 465), 15) << "the head's top stroke";
}

TEST_F(Loop, EnterInsideTheQuitBoxQuitsElsewhereOnlyRedraws)
{
    start(1, false);
    script s;
    // Enter at x = 319 is outside the box, so the first Page Up acts and gives 610. The second
    // would give 822, so 610 at the end means the loop stopped at the Enter inside the box.
    s.keys({KEY_ENTER}).idle(1).keys({KEY_PAGE_UP}).idle(1);  // at 319: the loop goes on
    for (int i = 0; i < 61; ++i) s.keys({KEY_RIGHT});         // 319 + 305 = 624, inside the box
    s.keys({KEY_ENTER}).keys({KEY_PAGE_UP});
    run(s);
    EXPECT_EQ(pointer.keyboard_pointer.x, 624);
    EXPECT_TRUE(last().quit);
    EXPECT_EQ(last().alt, 610) << "the second Page Up came after the quit";
}

// The pointer row runs through the quit box's interior on every screen, so a
// click can end the loop on each: Enter with the keyboard's arrow walked into
// the box, or a button held with the mouse there.
struct quit_screen_case {
    const char* adapter;
    bool mouse;
    int16_t row;  // the pointer row
    const char* why;
};

void PrintTo(const quit_screen_case& c, std::ostream* os) { *os << c.why; }

class QuitOnEveryScreen : public Loop, public testing::WithParamInterface<quit_screen_case> {};

TEST_P(QuitOnEveryScreen, PointerRowRunsThroughTheQuitBox)
{
    const quit_screen_case& c = GetParam();
    start(1, c.mouse, {"-m", c.adapter});
    EXPECT_EQ(pointer.keyboard_pointer.y, c.row);
    EXPECT_GT(c.row, quit_box.quit_top);
    EXPECT_LT(c.row, quit_box.quit_bottom);
    script s;
    if (c.mouse) {
        EXPECT_EQ(mouse_driver_peek().y_min, c.row);
        EXPECT_EQ(mouse_driver_peek().y_max, c.row);
        // The script asks for y = 0, far from the box; the click still lands in it because the
        // driver's vertical range is the pointer row alone.
        s.move(630, 0).button(true, 630, 0);  // the driver holds the mouse to the row
    } else {
        EXPECT_EQ(getpixel_screen(319, c.row), 15) << "the arrow's tip";
        for (int i = 0; i < 61; ++i) s.keys({KEY_RIGHT});  // 319 + 305 = 624
        s.keys({KEY_ENTER});
    }
    // The trailing Page Up is a marker: the altitude stays 460 if the loop ended at the click and
    // becomes 610 if it went on.
    run(s.keys({KEY_PAGE_UP}));
    EXPECT_TRUE(last().quit);
    EXPECT_EQ(last().alt, 460) << "the loop ended at the click, before the Page Up";
    EXPECT_EQ(pointer.keyboard_pointer.y, c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, QuitOnEveryScreen,
    testing::Values(
        quit_screen_case{"vga", false, 465, "640x480 arrow: maxy - 14, box 461..476"},
        quit_screen_case{"vga", true, 465, "640x480 mouse"},
        quit_screen_case{"ega", false, 340, "640x350 arrow: box 336..346, not maxy - 14 (335)"},
        quit_screen_case{"ega", true, 340, "640x350 mouse"},
        quit_screen_case{"cga", false, 194, "640x200 arrow: box 192..196, not 185 in the viewport"},
        quit_screen_case{"cga", true, 194, "640x200 mouse"}));

TEST_F(Loop, HeldMouseButtonInsideTheQuitBoxQuits)
{
    start(1, true);
    ASSERT_NE(startup.mouse_present, 0);
    script s;
    // Pressed and released outside the box, so the loop must go on and the first Page Up must act.
    // The press that follows inside the box is not released: a button still down there is enough
    // to quit.
    s.button(true, 300, 465).button(false, 300, 465).keys({KEY_PAGE_UP});  // a click elsewhere
    s.move(630, 465).button(true, 630, 465).keys({KEY_PAGE_UP});
    run(s);
    EXPECT_TRUE(last().quit);
    EXPECT_EQ(last().alt, 610) << "one Page Up: the loop ended at the held button";
    EXPECT_EQ(pointer.keyboard_pointer.x, 630);
}

TEST_F(Loop, MouseMovesThePointerAlongItsRowAndIsHeldAtTheEnd)
{
    start(10, true);
    run(script().move(100, 300).idle(2).move(639, 465).idle(2));
    EXPECT_EQ(pointer.keyboard_pointer.x, 636) << "the pointer stops at the viewport's width";
    EXPECT_EQ(pointer.keyboard_pointer.y, 465) << "the mouse is held to the pointer row";
    EXPECT_EQ(mouse_driver_peek().x, 636) << "and the mouse is put back there";
    EXPECT_EQ(last().time_step, 9);
}

TEST_F(Loop, ArrowKeyMovesTheMousePointerOnceNotTwice)
{
    start(1, true);
    // An arrow key moves the pointer and takes the mouse along. In the idle passes a second
    // movement would show, if the loop took the mouse's new place for a movement by hand.
    run(script().keys({KEY_RIGHT}).idle(3).keys({KEY_LEFT}).keys({KEY_LEFT}).idle(3));
    EXPECT_EQ(pointer.keyboard_pointer.x, 319 + 5 - 10);
    EXPECT_EQ(mouse_driver_peek().x, 314);
}

TEST_F(Loop, HelpAndStatusTextDrawnOverThePicture)
{
    start(1, false);
    auto text_pixels = [] {
        int n = 0;
        // Counts pixels of colour 7 in viewport rows 4 to 35 and columns 4 to 399, shifted to
        // screen positions by the viewport's corner (1, 19).
        for (int16_t y = 19 + 4; y < 19 + 36; ++y)
            for (int16_t x = 1 + 4; x < 1 + 400; ++x) n += getpixel_screen(x, y) == 7;
        return n;
    };
    run(script().keys({KEY_ALT_T}).idle(1));
    int status_only = text_pixels();
    EXPECT_GT(status_only, 0);
    // A run starts with both texts hidden, so Alt+T has to show the status line again before the
    // help is switched on over it.
    run(script().keys({KEY_ALT_T}).idle(1).keys({'h'}).idle(1));  // the help takes over
    EXPECT_GT(text_pixels(), status_only);
    run(script().keys({'h'}).idle(1).keys({'h'}).idle(2));
    EXPECT_EQ(text_pixels(), 0) << "switched off: the viewport was cleared";
}

// The cells of text at viewport (x, y) hold its glyphs in colour 7 on black
// and nothing else, up to the viewport's right edge.
testing::AssertionResult text_on_black(int16_t x, int16_t y, const char* text)
{
    viewport_settings vp;
    getviewsettings(&vp);
    // Background pixels are compared as well as the strokes, so a leftover of older text is a
    // failure. Bit 0x80 of a glyph row is its leftmost pixel.
    for (int i = 0; text[i]; ++i) {
        const uint8_t* rows = font8x8_glyph(uint8_t(text[i]));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                const int sx = vp.left + x + 8 * i + b, sy = vp.top + y + r;
                // A line may be longer than the viewport is wide; columns past the right edge hold
                // no text and are not compared.
                if (sx > vp.right) continue;
                const int want = (rows[r] & (0x80 >> b)) ? 7 : 0;
                const int got = getpixel_screen(int16_t(sx), int16_t(sy));
                if (got != want)
                    return testing::AssertionFailure() << "cell " << i << " ('" << text[i] << "') row "
                                                       << r << " column " << b << ": colour " << got;
            }
    }
    return testing::AssertionSuccess();
}

// A far view whose status line changes without the viewport being cleared
// (Up, Ctrl+Right and Page Down paint the globe over what is there), and the
// help text drawn over the last status line: each stays readable.
TEST_F(Loop, StatusLineAndHelpTextReadOverWhatWasThere)
{
    start(1, false, {"-alt", "1000"});
    run(script()
            .keys({KEY_ALT_T})
            .idle(1)
            .keys({KEY_UP})
            .idle(1)
            .keys({KEY_UP})
            .idle(1)
            .keys({KEY_CTRL_RIGHT})
            .idle(1)
            .keys({KEY_PAGE_DOWN})
            .idle(1));
    ASSERT_TRUE(last().status_shown);
    ASSERT_LT(last().alt, 1000);
    char line[128];
    // The expected line is rebuilt from the state the loop ended with. It matches the screen only
    // if that state was also the last one drawn, so the script closes with an idle pass after Page
    // Down.
    format_status_line(line, &last(), pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
    EXPECT_TRUE(text_on_black(4, 4, line)) << line;

    run(script().keys({KEY_ALT_T}).idle(1).keys({'h'}).idle(1));
    const char* const help[] = {"HELP: Left/Right Arrows select time;",
                                "      Up/Down Arrows spin globe north/south;"};
    EXPECT_TRUE(text_on_black(4, 4, help[0])) << "over the status line";
    EXPECT_TRUE(text_on_black(4, 12, help[1]));
}

// Each screen shows its caption whole, below the frame in the bottom strip,
// after the first pictures and the viewport's first clearing.
struct caption_case {
    const char* adapter;
    int16_t top;           // the caption's first row
    int16_t frame_bottom;  // the frame's bottom line
    const char* why;
};

void PrintTo(const caption_case& c, std::ostream* os) { *os << c.why; }

class CaptionOnEveryScreen : public Loop, public testing::WithParamInterface<caption_case> {};

TEST_P(CaptionOnEveryScreen, ReadsBackWholeFromItsCells)
{
    const caption_case& c = GetParam();
    // Letters with descenders and tall signs use a cell from top to bottom, so a caption cut off
    // by a few rows would not read back.
    const std::string caption = "Orbit 17, SE pass: {g,j,p,q,y} ~ 51.6";
    FILE* f = fopen("c.msg", "wb");
    ASSERT_NE(f, nullptr);
    fputs(caption.c_str(), f);
    fclose(f);
    start(3, true, {"-m", c.adapter, "-msg", "c.msg"});
    EXPECT_EQ(caption_top(), c.top) << c.why;
    EXPECT_GT(c.top, c.frame_bottom) << c.why;
    // A glyph is 8 rows high, so the last row is top + 7: on the 640x200 screen that is 199, the
    // bottom row itself.
    EXPECT_LE(c.top + 7, getmaxy()) << c.why;
    // The keys make the loop redraw, move the pointer and put text on the viewport after start-up
    // has written the caption; none of this may touch it.
    run(script().keys({KEY_PAGE_UP}).idle(1).keys({KEY_RIGHT}).idle(1).keys({KEY_ALT_T}).idle(1));
    EXPECT_EQ(screen_text(8, c.top, int(caption.size()), GR_WHITE), caption) << c.why;
}

// The strip 336..349 has 14 rows; a text of 8 rows leaves 6, half of them above it, hence 336 + 3
// = 339. The strip 192..199 is exactly 8 rows high, so there the caption can have no other place.
INSTANTIATE_TEST_SUITE_P(
    Screens, CaptionOnEveryScreen,
    testing::Values(caption_case{"vga", 463, 460, "640x480: maxy - 16, as it always was"},
                    caption_case{"ega", 339, 335, "640x350: centred in the strip 336..349, not 333"},
                    caption_case{"cga", 192, 191,
                                 "640x200: the strip 192..199, not 183 in the viewport"}));

TEST_F(Loop, NothingLoadedDrawsTheGlobeWithoutData)
{
    // Makes an allocation of start-up fail, so no step is kept though three are named. The setting
    // outlives the call and is taken back before the ASSERT, which could otherwise leave the test
    // with it still on.
    startup_fail_allocation_at(0);
    start(3, false);
    startup_fail_allocation_at(-1);
    ASSERT_EQ(step_tables.steps_loaded, 0);
    run(script().keys({KEY_RIGHT}).keys({KEY_PAGE_UP}).idle(1));
    EXPECT_EQ(last().time_step, 0);
    EXPECT_EQ(last().alt, 610);
}

}  // namespace

// ---- the window's own pointer: drag, wheel, double click

namespace {

// The drawing viewport's top left corner on the 640x480 screen.
const int16_t VP_LEFT = 1, VP_TOP = 19;

struct drag_case {
    int16_t start_lat;
    int16_t x0, y0;  // press, screen pixels
    int16_t x1, y1;  // where the grabbed point must end up
    int16_t x2, y2;  // a last movement before the release (off the globe for one case)
    const char* why;
};

class Drag : public Loop, public testing::WithParamInterface<drag_case> {};

TEST_P(Drag, GrabbedPointEndsUnderThePointer)
{
    const drag_case& c = GetParam();
    start(1, true, {"-lat", std::to_string(c.start_lat)});
    script s;
    s.move(c.x0, c.y0);
    s.records.push_back(mouse_script_button(true, 1, c.x0, c.y0));
    s.poll();
    // The way there in a few steps, as a hand moves.
    for (int i = 1; i <= 4; ++i)
        s.move(int16_t(c.x0 + (c.x1 - c.x0) * i / 4), int16_t(c.y0 + (c.y1 - c.y0) * i / 4));
    // In the case that leaves the globe, no point of the Earth lies under this position, so the
    // view must keep the one it had at (x1, y1). The other cases repeat the end point here.
    s.move(c.x2, c.y2);
    s.records.push_back(mouse_script_button(false, 1, c.x2, c.y2));
    s.poll().idle(2);
    run(s);
    const view_state& v = last();
    // Sets the view the loop ended with and projects the grabbed point again. latlong_to_screen
    // gives viewport coordinates, so the corner (1, 19) is taken off the expected screen position;
    // one pixel is allowed for rounding.
    set_view(v.latitude, v.longitude, v.alt, v.fov, v.tilt, v.heading);
    int16_t x = 0, y = 0;
    ASSERT_TRUE(latlong_to_screen(window_pointer.grab_lat, window_pointer.grab_lon, &x, &y)) << c.why;
    EXPECT_NEAR(x, c.x1 - VP_LEFT, 1) << c.why;
    EXPECT_NEAR(y, c.y1 - VP_TOP, 1) << c.why;
    EXPECT_EQ(v.time_step, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drag,
    testing::Values(drag_case{30, 319, 238, 330, 245, 330, 245, "a small drag from the centre"},
                    drag_case{30, 220, 160, 420, 330, 420, 330, "across the centre, far"},
                    drag_case{
                        30, 319, 238, 360, 250, 40, 40,
                        "off the globe at the end: the view stays where the point was last on the disc"},
                    drag_case{70, 319, 120, 319, 390, 319, 390,
                              "north of the centre dragged far south: over the pole"},
                    drag_case{-30, 400, 330, 250, 150, 250, 150, "southern view, dragged up and left"}));

// The views a turn tries are built aside: the screen's view, its integer
// form and its pixels stay until the loop redraws.
TEST_F(Loop, TurningTheViewLeavesTheScreensViewAlone)
{
    start(1, true);
    view_state v = fresh();
    // These copies are compared before set_view is called further down, because that call changes
    // the same globals for the final check.
    const matrix_state matrix = Mstate;
    const fx_view fixed = fx_state;
    const uint8_t* fb = graphics_framebuffer();
    const std::vector<uint8_t> pixels(fb, fb + 640 * 480);
    // Asks for the view in which 35 N, 80 W lies at screen position (250, 300); the answer goes
    // into v alone.
    ASSERT_TRUE(turn_view_to(&v, 35, -80, 250 - VP_LEFT, 300 - VP_TOP));
    EXPECT_EQ(memcmp(&Mstate, &matrix, sizeof Mstate), 0);
    EXPECT_EQ(memcmp(&fx_state, &fixed, sizeof fx_state), 0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), fb));
    set_view(v.latitude, v.longitude, v.alt, v.fov, v.tilt, v.heading);
    int16_t x = 0, y = 0;
    ASSERT_TRUE(latlong_to_screen(35, -80, &x, &y));
    EXPECT_NEAR(x, 250 - VP_LEFT, 1) << "and the turned view puts the point there";
    EXPECT_NEAR(y, 300 - VP_TOP, 1);
}

TEST_F(Loop, DragOverThePoleTurnsTheViewPastNinety)
{
    start(1, true, {"-lat", "70"});
    script s;
    s.move(319, 120);
    s.records.push_back(mouse_script_button(true, 1, 319, 120));
    s.poll();
    // The point grabbed near the top is pulled 270 pixels down, which turns the globe until the
    // centre passes the pole. Latitude then runs on above 90; it does not fold back with the
    // longitude turned by 180.
    for (int y = 150; y <= 390; y += 30) s.move(319, int16_t(y));
    s.records.push_back(mouse_script_button(false, 1, 319, 390));
    s.poll();
    run(s);
    EXPECT_GT(last().latitude, 90.0f)
        << "the centre went over the north pole, as the Up key can take it";
}

TEST_F(Loop, PressOnTheGlobeInTheQuitBoxColumnIsNoClick)
{
    // The driver holds its pointer to the strip's row, so a press anywhere
    // in x 620..636 used to be a press in the quit box.
    start(1, true);
    script s;
    // x = 630 lies in the columns of the quit box, y = 240 far above it. The final Page Up tells
    // the outcome: 610 if the loop went on, 460 if the press ended it.
    s.move(630, 240);
    s.records.push_back(mouse_script_button(true, 1, 630, 240));
    s.poll().idle(2);
    s.records.push_back(mouse_script_button(false, 1, 630, 240));
    s.poll().idle(2).keys({KEY_PAGE_UP});
    run(s);
    EXPECT_EQ(last().alt, 610);
}

struct wheel_case {
    std::vector<int16_t> groups;  // notches per poll
    std::vector<int16_t> keys;    // the same as keys
    const char* why;
};

class Wheel : public Loop, public testing::WithParamInterface<wheel_case> {};

TEST_P(Wheel, NotchesAreThePageKeys)
{
    const wheel_case& c = GetParam();
    start(1, true);
    script s;
    s.move(319, 238);
    // One record carries all the notches of a group, so a count of 3 must act as three presses and
    // not as one.
    for (int16_t n : c.groups) {
        s.records.push_back(mouse_script_wheel(n));
        s.poll();
    }
    run(s);
    // The expected altitude comes from act_on_key itself, so the wheel is held to the rounding and
    // limits of the keys: two notches out and one in go 460, 610, 822, 609.
    view_state v = fresh();
    for (int16_t k : c.keys) act_on_key(&v, k);
    EXPECT_EQ(last().alt, v.alt) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wheel,
    testing::Values(
        wheel_case{{1}, {KEY_PAGE_UP}, "one notch away: Page Up, 460 to 610"},
        wheel_case{{-1}, {KEY_PAGE_DOWN}, "one notch toward the user: Page Down, 459"},
        wheel_case{{3}, {KEY_PAGE_UP, KEY_PAGE_UP, KEY_PAGE_UP}, "three notches in one poll"},
        wheel_case{{2, -1}, {KEY_PAGE_UP, KEY_PAGE_UP, KEY_PAGE_DOWN}, "out and back in"},
        wheel_case{{-20}, std::vector<int16_t>(20, KEY_PAGE_DOWN), "held at 101 as the key is"},
        wheel_case{{20}, std::vector<int16_t>(20, KEY_PAGE_UP), "held at 10000 as the key is"}));

TEST_F(Loop, DoubleClickCentresOnThePoint)
{
    start(1, true);
    float lat = 0, lon = 0;
    // Works on the view that start-up set, so it must come before run(), which changes that view.
    ASSERT_TRUE(screen_to_latlong(400 - VP_LEFT, 180 - VP_TOP, &lat, &lon));
    script s;
    s.move(400, 180);
    s.records.push_back(mouse_script_button(true, 1, 400, 180));
    s.records.push_back(mouse_script_button(false, 1, 400, 180));
    s.poll();
    // This press differs from the first in its click count of 2, which marks it as the second half
    // of a double click.
    display_input second = mouse_script_button(true, 1, 400, 180);
    second.clicks = 2;
    s.records.push_back(second);
    s.records.push_back(mouse_script_button(false, 1, 400, 180));
    s.poll().idle(2);
    run(s);
    EXPECT_NEAR(last().latitude, lat, 1e-4);
    EXPECT_NEAR(last().longitude, lon, 1e-4);
    const view_state& v = last();
    set_view(v.latitude, v.longitude, v.alt, v.fov, v.tilt, v.heading);
    int16_t x = 0, y = 0;
    ASSERT_TRUE(latlong_to_screen(lat, lon, &x, &y));
    EXPECT_NEAR(x, 318, 1) << "the point is at the viewport's centre now";
    EXPECT_NEAR(y, 219, 1);
}

}  // namespace
