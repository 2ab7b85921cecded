// The mouse driver on the headless display, driven by scripted pointer
// records: each driver call pumps the display once and so takes one group of
// the script (the records up to the next pause).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/bios_timer.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/mouse_driver.h"

namespace {

// The window's records, as the scripted mouse makes them.
display_input move(int16_t x, int16_t y) { return mouse_script_move(x, y); }
// The window's order of arguments here is place, then button; mouse_script_button wants the press
// flag and button first, so these two wrappers swap them.
display_input down(int16_t x, int16_t y, uint8_t b) { return mouse_script_button(true, b, x, y); }
display_input up(int16_t x, int16_t y, uint8_t b) { return mouse_script_button(false, b, x, y); }
display_input pause() { return script_pause(); }
// These numbers name a button in a record. The driver's registers use other codes: bits 1, 2 and 4
// for left, right and middle when it reports the held buttons, and the indexes 0 and 1 for left
// and right in the press and release questions.
enum : uint8_t { WIN_LEFT = 1, WIN_MIDDLE = 2, WIN_RIGHT = 3 };  // the window's button numbers

// Raises interrupt 33h once and returns the registers it leaves. SI and DI go in with fixed
// patterns so that a test can see them come back unchanged. The out registers start without
// values, so a test may read just what int33 writes. The segment matters to the tests that install
// a handler; the others leave it 0.
int_registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0)
{
    int_registers in{ax, bx, cx, dx, 0x5151, 0xD1D1, 0, 0x0202};
    int_segments seg{es};
    int_registers out;
    int33(&in, &out, &seg);
    return out;
}

// Nothing reaches the driver here: the records wait until a following call() pumps the display. An
// empty list is allowed and stands for a hand at rest.
void script(const std::vector<display_input>& records)
{
    display_script(records.data(), int(records.size()));
}

// The cursor draws with colours 0 and 15, so reading PAPER from the shown screen proves that no
// cursor pixel lies there.
constexpr uint8_t PAPER = GR_GREEN;  // the screen's colour: neither of the cursor's

// A 640x480 headless screen filled with one colour, and a freshly reset driver.
class MouseDriver : public ::testing::Test {
protected:
    void SetUp() override { open_screen(GR_DRIVER_VGA, GR_MODE_VGA_HI); }
    // The script and the absent switch outlive a test, so both are put back here for the next one,
    // whatever the body did.
    void TearDown() override
    {
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
        closegraph();
    }
    // The driver and mode are copied because initgraph takes pointers to them. A failed ASSERT
    // leaves just this function: called from SetUp it keeps the test body from running, but a body
    // that calls it directly goes on.
    static void open_screen(int16_t driver, int16_t mode)
    {
        display_choose(DISPLAY_HEADLESS);
        mouse_driver_set_absent(false);
        int16_t d = driver, m = mode;
        initgraph(&d, &m, "");
        ASSERT_EQ(graphresult(), GR_OK);
        setfillstyle(0, PAPER);
        // The corner (0, 0) is the farthest pixel from the centre: the root of 320 * 320 + 240 *
        // 240 is exactly 400, the radius. The lower screens of 350 and 200 rows lie inside the
        // same circle.
        fillellipse(320, 240, 400, 400);  // covers the whole screen
        // Buttons are physical and outlive a reset: let go of any a test before left held.
        script({up(0, 0, WIN_LEFT), up(0, 0, WIN_RIGHT), up(0, 0, WIN_MIDDLE)});
        // This call also pumps the display and so takes the three releases. They leave the
        // window's pointer at (0, 0), while the driver's own position is the centre; a test that
        // needs a movement has to start from that.
        const int_registers r = call(MOUSE_RESET);
        ASSERT_EQ(r.ax, 0xFFFF);
    }
};

// The incoming BX, CX and DX differ from each other and from the answer, so a register written by
// mistake, or swapped with another, is noticed.
TEST_F(MouseDriver, ResetAnswersWithThreeButtonsAndLeavesOtherRegisters)
{
    const int_registers r = call(MOUSE_RESET, 7, 8, 9);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, MOUSE_BUTTONS);
    EXPECT_EQ(r.cx, 8);
    EXPECT_EQ(r.dx, 9);
    EXPECT_EQ(r.si, 0x5151);
    EXPECT_EQ(r.di, 0xD1D1);
}

struct screen_case {
    int16_t driver, mode;
    int16_t cx, cy, maxx, maxy;
    const char* why;
};

// The empty SetUp keeps the fixture from opening the 640x480 screen, since each case opens its own
// in the test body. The inherited TearDown still closes it.
class MouseDriverScreens : public MouseDriver, public ::testing::WithParamInterface<screen_case> {
protected:
    void SetUp() override {}
};

// Position, vertical range and show counter are all moved off their reset values first, so the
// last reset has something to restore. The centre is half the size: 350 rows give 175, while the
// range ends at 349.
TEST_P(MouseDriverScreens, ResetCentresOnTheScreenWithFullRangesAndTheCursorHidden)
{
    const screen_case& c = GetParam();
    open_screen(c.driver, c.mode);
    call(MOUSE_SET_POSITION, 0, 5, 5);  // somewhere else first
    call(MOUSE_Y_RANGE, 0, 3, 3);
    call(MOUSE_SHOW);
    call(MOUSE_RESET);
    const mouse_driver_view v = mouse_driver_peek();
    EXPECT_EQ(v.x, c.cx) << c.why;
    EXPECT_EQ(v.y, c.cy) << c.why;
    EXPECT_EQ(v.x_min, 0);
    EXPECT_EQ(v.x_max, c.maxx) << c.why;
    EXPECT_EQ(v.y_min, 0);
    EXPECT_EQ(v.y_max, c.maxy) << c.why;
    EXPECT_EQ(v.show_counter, -1);
    // The centre is where the cursor's tip would be drawn, so PAPER here shows that the picture
    // agrees with the counter of -1.
    EXPECT_EQ(display_shown_pixel(c.cx, c.cy), PAPER) << "hidden after a reset";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MouseDriverScreens,
    ::testing::Values(screen_case{GR_DRIVER_VGA, GR_MODE_VGA_HI, 320, 240, 639, 479, "640x480"},
                      screen_case{GR_DRIVER_EGA, GR_MODE_EGA_HI, 320, 175, 639, 349, "640x350"},
                      screen_case{GR_DRIVER_CGA, GR_MODE_CGA_HI, 320, 100, 639, 199, "640x200"}));

// The cursor as seen: its tip (outline, colour 0) at (x, y) and its body
// (colour 15) at (x + 1, y + 2); the framebuffer under it untouched.
void expect_cursor_at(int16_t x, int16_t y, bool shown, const char* why)
{
    EXPECT_EQ(display_shown_pixel(x, y), shown ? 0 : PAPER) << why;
    EXPECT_EQ(display_shown_pixel(x + 1, y + 2), shown ? 15 : PAPER) << why;
    EXPECT_EQ(getpixel_screen(x, y), PAPER) << why << ": framebuffer";
    EXPECT_EQ(getpixel_screen(x + 1, y + 2), PAPER) << why << ": framebuffer";
}

struct counter_case {
    const char* calls;  // 's' show, 'h' hide, in order, after a reset
    int16_t counter;
    bool shown;
    const char* why;
};

class MouseDriverCounter : public MouseDriver, public ::testing::WithParamInterface<counter_case> {};

// The counter starts at -1 and a show raises it no further than 0. "hs" goes -2, -1 and stays
// hidden; "ssh" goes 0, 0, -1, because the second show is not stored; "shhss" goes 0, -1, -2, -1,
// 0 and is visible.
TEST_P(MouseDriverCounter, TheCursorShowsExactlyWhenTheCounterIsZero)
{
    const counter_case& c = GetParam();
    call(MOUSE_SET_POSITION, 0, 100, 50);
    for (const char* p = c.calls; *p; ++p) call(*p == 's' ? MOUSE_SHOW : MOUSE_HIDE);
    EXPECT_EQ(mouse_driver_peek().show_counter, c.counter) << c.why;
    expect_cursor_at(100, 50, c.shown, c.why);
}

INSTANTIATE_TEST_SUITE_P(Sequences, MouseDriverCounter,
                         ::testing::Values(counter_case{"", -1, false, "a reset hides"},
                                           counter_case{"s", 0, true, "one show after a reset"},
                                           counter_case{"ss", 0, true,
                                                        "the counter never rises above 0"},
                                           counter_case{"ssh", -1, false, "extra shows do not pile up"},
                                           counter_case{"hs", -1, false, "a hide needs its own show"},
                                           counter_case{"hss", 0, true, "two shows undo a hide from -1"},
                                           counter_case{"shhss", 0, true, "hides count down past -1"}));

TEST_F(MouseDriver, ACursorShownFollowsThePositionAndTheHotSpot)
{
    call(MOUSE_SHOW);
    call(MOUSE_SET_POSITION, 0, 200, 100);
    expect_cursor_at(200, 100, true, "at the set position");
    expect_cursor_at(320, 240, false, "gone from the centre");
    // BX and CX carry the hot spot, DX an arbitrary value. The tip is drawn at the position less
    // the hot spot: 200 - 3 = 197 and 100 - 4 = 96. The same outline and body pixels are checked
    // afterwards, so the shape has to stay as it was.
    call(MOUSE_GRAPHICS_CURSOR, 3, 4, 0x1234, 0x5678);
    EXPECT_EQ(mouse_driver_peek().hot_x, 3);
    expect_cursor_at(197, 96, true, "the hot spot (3, 4) is the point at the position");
    script({move(400, 300)});
    // The record is taken during this call, so the cursor must have been redrawn by the time it
    // returns: 400 - 3 = 397, 300 - 4 = 296.
    call(MOUSE_GET_STATE);
    expect_cursor_at(397, 296, true, "moved with the pointer");
}

struct range_case {
    int16_t min, max;  // passed to the range function
    int16_t lo, hi;    // the range the driver keeps
    int16_t pointer;   // the window's pointer on the axis
    int16_t expected;  // the driver's position on that axis
    const char* why;
};

class MouseDriverRanges : public MouseDriver, public ::testing::WithParamInterface<range_case> {};

TEST_P(MouseDriverRanges, MovementIsClampedToTheRangeOnEachAxis)
{
    const range_case& c = GetParam();
    // Negative limits travel as 16-bit patterns: -10 goes in as 0xFFF6 and has to come back from
    // the driver as -10, not as 65526.
    call(MOUSE_X_RANGE, 0, uint16_t(c.min), uint16_t(c.max));
    call(MOUSE_Y_RANGE, 0, uint16_t(c.min), uint16_t(c.max));
    const mouse_driver_view v = mouse_driver_peek();
    EXPECT_EQ(v.x_min, c.lo) << c.why;
    EXPECT_EQ(v.x_max, c.hi) << c.why;
    EXPECT_EQ(v.y_min, c.lo) << c.why;
    EXPECT_EQ(v.y_max, c.hi) << c.why;
    // x follows the pointer on its own axis, y the pointer's x as well, so
    // that one table covers both ranges.  The pointer comes from elsewhere:
    // the driver follows it only when it moves.
    script({move(int16_t(c.pointer + 7), int16_t(c.pointer + 7)), move(c.pointer, c.pointer)});
    // One call takes both records, as no pause divides them. In the last case the range first
    // pulls the position to 50; a lone move to (0, 0), where SetUp left the pointer, would be no
    // movement, and the position would stay at 50 instead of reaching 0.
    const int_registers r = call(MOUSE_GET_STATE);
    EXPECT_EQ(int16_t(r.cx), c.expected) << c.why;
    EXPECT_EQ(int16_t(r.dx), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, MouseDriverRanges,
    ::testing::Values(range_case{100, 200, 100, 200, 150, 150, "inside the range"},
                      range_case{100, 200, 100, 200, 20, 100, "below: the minimum"},
                      range_case{100, 200, 100, 200, 400, 200, "above: the maximum"},
                      range_case{200, 100, 100, 200, 400, 200, "min > max is swapped"},
                      range_case{150, 150, 150, 150, 0, 150, "a single row, as the viewer sets"},
                      range_case{-10, 50, -10, 50, 0, 0, "negative minimum allowed"}));

// No record is scripted, so the position can change only through the range calls themselves: y
// goes from 20 to 465, and x later from 639 to 636.
TEST_F(MouseDriver, ARangeClampsThePositionAtOnce)
{
    call(MOUSE_SET_POSITION, 0, 639, 20);
    call(MOUSE_Y_RANGE, 0, 465, 465);
    const int_registers r = call(MOUSE_GET_STATE);
    EXPECT_EQ(r.cx, 639);
    EXPECT_EQ(r.dx, 465) << "the viewer's pointer row";
    call(MOUSE_X_RANGE, 0, 0, 636);
    EXPECT_EQ(call(MOUSE_GET_STATE).cx, 636);
}

struct position_case {
    int16_t x, y;
    int16_t ex, ey;
    const char* why;
};

class MouseDriverPosition : public MouseDriver, public ::testing::WithParamInterface<position_case> {};

// The coordinates have to be compared as signed numbers. -5 is passed as 0xFFFB; taken as unsigned
// it would be clamped to the right end, 636, where the test expects the left end, 10.
TEST_P(MouseDriverPosition, SetPositionIsClampedToTheRanges)
{
    const position_case& c = GetParam();
    call(MOUSE_X_RANGE, 0, 10, 636);
    call(MOUSE_Y_RANGE, 0, 465, 465);
    call(MOUSE_SET_POSITION, 0, uint16_t(c.x), uint16_t(c.y));
    const int_registers r = call(MOUSE_GET_STATE);
    EXPECT_EQ(int16_t(r.cx), c.ex) << c.why;
    EXPECT_EQ(int16_t(r.dx), c.ey) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Positions, MouseDriverPosition,
                         ::testing::Values(position_case{319, 465, 319, 465, "inside"},
                                           position_case{639, 465, 636, 465, "right of the range"},
                                           position_case{-5, 0, 10, 465, "left and above"},
                                           position_case{700, 900, 636, 465, "off the screen"}));

// The real pointer is the user's: a position the program sets moves the
// driver alone, and holds on each axis until the hand moves along it; then
// the driver is back at the hand's place.  The viewer's set-up: the row 465.
struct hold_case {
    std::vector<display_input> after;  // what the hand does after the set position
    int16_t x, y;                      // the driver's position then
    const char* why;
};

class MouseDriverHold : public MouseDriver, public ::testing::WithParamInterface<hold_case> {};

// The hand is first brought to (300, 200) and the driver is then set to x = 100. Movement is
// judged against the hand's last place, and the result is the hand's absolute place: a move to 301
// gives 301, not 101. A press at (300, 200) moves nothing, so x stays 100.
TEST_P(MouseDriverHold, ASetPositionHoldsUntilTheHandMovesAlongThatAxis)
{
    const hold_case& c = GetParam();
    call(MOUSE_Y_RANGE, 0, 465, 465);
    script({move(300, 200)});
    ASSERT_EQ(call(MOUSE_GET_STATE).cx, 300);
    call(MOUSE_SET_POSITION, 0, 100, 465);
    script(c.after);
    const int_registers r = call(MOUSE_GET_STATE);
    EXPECT_EQ(int16_t(r.cx), c.x) << c.why;
    EXPECT_EQ(int16_t(r.dx), c.y) << c.why;
    // The stored position has to match the registers, so holding is no mere adjustment of the
    // answer.
    EXPECT_EQ(mouse_driver_peek().x, c.x) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Hand, MouseDriverHold,
    ::testing::Values(hold_case{{}, 100, 465, "the hand at rest: where the program put it"},
                      hold_case{{move(300, 120)}, 100, 465, "straight up: x holds"},
                      hold_case{{down(300, 200, WIN_LEFT)}, 100, 465, "a press where the hand is"},
                      hold_case{{move(301, 200)}, 301, 465, "one pixel sideways: under the hand"},
                      hold_case{{move(300, 120), move(250, 120)}, 250, 465, "up, then sideways"},
                      hold_case{{move(700, 200)}, 639, 465, "past the screen: held to the range"}));

// Each pause ends a group, so the four state calls see the four stages in turn: left and right
// pressed together, left let go, middle added, then the unknown button 4.
TEST_F(MouseDriver, StateReportsButtonsAsTheyAreHeld)
{
    script({down(10, 20, WIN_LEFT), down(10, 20, WIN_RIGHT), pause(), up(10, 20, WIN_LEFT), pause(),
            down(11, 20, WIN_MIDDLE), pause(), mouse_script_button(true, 4, 12, 20)});
    EXPECT_EQ(call(MOUSE_GET_STATE).bx, MOUSE_LEFT | MOUSE_RIGHT);
    EXPECT_EQ(call(MOUSE_GET_STATE).bx, MOUSE_RIGHT);
    EXPECT_EQ(call(MOUSE_GET_STATE).bx, MOUSE_RIGHT | MOUSE_MIDDLE);
    EXPECT_EQ(call(MOUSE_GET_STATE).bx, MOUSE_RIGHT | MOUSE_MIDDLE)
        << "a fourth button is no button here";
}

TEST_F(MouseDriver, PressAndReleaseInfoCountSinceTheLastAskAndKeepTheLastPlace)
{
    script({down(10, 20, WIN_LEFT), up(11, 21, WIN_LEFT), down(30, 40, WIN_LEFT),
            down(50, 60, WIN_RIGHT), up(52, 62, WIN_RIGHT)});
    // This first question takes all five records at once; the later ones read what was stored. The
    // press and release counts are kept apart for each button, so asking about left must leave the
    // counts of right alone.
    int_registers r = call(MOUSE_PRESS_INFO, 0);
    EXPECT_EQ(r.ax, MOUSE_LEFT) << "the buttons now: left held, right let go";
    EXPECT_EQ(r.bx, 2) << "two left presses";
    EXPECT_EQ(r.cx, 30);
    EXPECT_EQ(r.dx, 40);
    r = call(MOUSE_PRESS_INFO, 0);
    EXPECT_EQ(r.bx, 0) << "asking empties the count";
    EXPECT_EQ(r.cx, 30) << "the place of the last press stays";
    r = call(MOUSE_RELEASE_INFO, 0);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 11);
    EXPECT_EQ(r.dx, 21);
    r = call(MOUSE_PRESS_INFO, 1);
    EXPECT_EQ(r.bx, 1) << "right";
    EXPECT_EQ(r.cx, 50);
    r = call(MOUSE_RELEASE_INFO, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 52);
    EXPECT_EQ(r.dx, 62);
    // An index without a button still gets the held buttons in AX; its count is 0.
    r = call(MOUSE_RELEASE_INFO, 9);
    EXPECT_EQ(r.ax, MOUSE_LEFT);
    EXPECT_EQ(r.bx, 0) << "no such button";
}

// The range is applied before the place of the press is stored: the pointer at 500 becomes 200,
// the upper limit.
TEST_F(MouseDriver, APressIsPlacedWhereTheDriverIsNotWhereThePointerIs)
{
    call(MOUSE_X_RANGE, 0, 100, 200);
    script({down(500, 20, WIN_LEFT)});
    const int_registers r = call(MOUSE_PRESS_INFO, 0);
    EXPECT_EQ(r.cx, 200);
}

struct motion_case {
    int16_t ratio_x, ratio_y;
    std::vector<display_input> moves;  // after a first record at (100, 100)
    int16_t cx, dx;
    const char* why;
};

class MouseDriverMotion : public MouseDriver, public ::testing::WithParamInterface<motion_case> {};

// Mickeys are pixels times ratio over 8: 10 pixels at 16 give 20, and 20 pixels at 4 give 10. At
// ratio 4 one pixel is half a mickey, so the fraction must be carried from record to record;
// dropping it each time would give 0 for two steps instead of 1.
TEST_P(MouseDriverMotion, MickeysCountThePointersTravel)
{
    const motion_case& c = GetParam();
    script({move(100, 100)});
    // As the first call after the script, this also takes the move to (100, 100). The motion call
    // that follows discards that travel, so the counts start from a known place.
    call(MOUSE_SET_RATIO, 0, uint16_t(c.ratio_x), uint16_t(c.ratio_y));
    call(MOUSE_MOTION);  // empty the counters
    script(c.moves);
    call(MOUSE_GET_STATE);  // takes the records
    const int_registers r = call(MOUSE_MOTION);
    EXPECT_EQ(int16_t(r.cx), c.cx) << c.why;
    EXPECT_EQ(int16_t(r.dx), c.dx) << c.why;
    const int_registers again = call(MOUSE_MOTION);
    EXPECT_EQ(again.cx, 0) << "counted since the last ask";
    EXPECT_EQ(again.dx, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Motion, MouseDriverMotion,
    ::testing::Values(
        motion_case{8, 8, {move(116, 90)}, 16, -10, "8 per 8 pixels: one mickey a pixel, signed"},
        motion_case{8, 8, {move(116, 90), move(100, 100)}, 0, 0, "there and back"},
        motion_case{16, 4, {move(110, 120)}, 20, 10, "ratio 16 doubles, 4 halves"},
        motion_case{4, 4, {move(101, 101), move(102, 102)}, 1, 1, "half mickeys add up"},
        motion_case{8, 8, {down(130, 100, WIN_LEFT)}, 30, 0, "button records carry the place too"}));

// The position stays on row 465 while the count shows the full travel, 300 - 100 = 200. The test
// sets no ratio, so it needs a reset to restore one mickey per pixel on this axis.
TEST_F(MouseDriver, MickeysCountMovementTheRangeHoldsBack)
{
    call(MOUSE_Y_RANGE, 0, 465, 465);
    script({move(100, 100)});
    call(MOUSE_MOTION);
    script({move(100, 300)});
    const int_registers r = call(MOUSE_MOTION);
    EXPECT_EQ(r.dx, 200);
    EXPECT_EQ(call(MOUSE_GET_STATE).dx, 465);
}

TEST_F(MouseDriver, MickeysHoldAtTheEndsOfSixteenBits)
{
    script({move(0, 0)});
    call(MOUSE_SET_RATIO, 0, 32767, 8);
    call(MOUSE_MOTION);
    // 639 pixels at 32767 mickeys per 8 pixels are 2617204 mickeys; wrapped
    // into 16 bits they would read as -4236, a movement to the left.
    script({move(639, 0)});
    const int_registers r = call(MOUSE_MOTION);
    EXPECT_EQ(int16_t(r.cx), 32767);
}

// The event handler's calls, in order.
std::vector<int_registers> handler_calls;
// Copies the registers, because the tests look at them after the driver call that ran the handler
// has returned.
void record_handler(const int_registers* r) { handler_calls.push_back(*r); }

struct handler_case {
    uint16_t mask;
    std::vector<display_input> records;
    std::vector<int_registers> expected;  // ax, bx, cx, dx of each call
    const char* why;
};

class MouseDriverHandler : public MouseDriver, public ::testing::WithParamInterface<handler_case> {};

// The handler is given as an address, DX the offset and ES the segment, which far_code_address
// hands out for a C++ routine. The first move may already reach the new handler, so the list is
// cleared before the records under test are scripted.
TEST_P(MouseDriverHandler, TheHandlerIsCalledForMaskedEventsWithTheDriversRegisters)
{
    const handler_case& c = GetParam();
    uint16_t seg = 0, off = 0;
    far_code_address(record_handler, &seg, &off);
    ASSERT_NE(seg, 0);
    script({move(100, 200)});
    call(MOUSE_SET_HANDLER, 0, c.mask, off, seg);
    const mouse_driver_view v = mouse_driver_peek();
    EXPECT_EQ(v.handler_mask, c.mask);
    EXPECT_EQ(v.handler_segment, seg);
    EXPECT_EQ(v.handler_offset, off);
    handler_calls.clear();
    script(c.records);
    call(MOUSE_GET_STATE);
    ASSERT_EQ(handler_calls.size(), c.expected.size()) << c.why;
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(handler_calls[i].ax, c.expected[i].ax) << c.why << ", call " << i;
        EXPECT_EQ(handler_calls[i].bx, c.expected[i].bx) << c.why << ", call " << i;
        EXPECT_EQ(handler_calls[i].cx, c.expected[i].cx) << c.why << ", call " << i;
        EXPECT_EQ(handler_calls[i].dx, c.expected[i].dx) << c.why << ", call " << i;
    }
}

// The last four registers are filler: the handler test compares AX to DX alone.
int_registers regs4(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    return int_registers{ax, bx, cx, dx, 0, 0, 0, 0};
}

// BX shows the buttons after the event, so a left press reports 1 and its release 0. A release at
// 105 after a press at 101 is movement 0x01 plus release 0x04, hence 0x05. In the second case the
// press at 102 is also a movement, but the mask leaves 0x02 of the 0x03.
INSTANTIATE_TEST_SUITE_P(
    Events, MouseDriverHandler,
    ::testing::Values(
        handler_case{0x7F,
                     {move(101, 200), down(101, 200, WIN_LEFT), up(105, 200, WIN_LEFT)},
                     {regs4(0x01, 0, 101, 200), regs4(0x02, 1, 101, 200), regs4(0x05, 0, 105, 200)},
                     "every event, one call per record; a release elsewhere is a move too"},
        handler_case{MOUSE_EVENT_LEFT_DOWN,
                     {move(101, 200), down(102, 200, WIN_LEFT), up(102, 200, WIN_LEFT)},
                     {regs4(0x02, 1, 102, 200)},
                     "AX holds only the masked events"},
        handler_case{MOUSE_EVENT_RIGHT_DOWN | MOUSE_EVENT_RIGHT_UP | MOUSE_EVENT_MIDDLE_DOWN |
                         MOUSE_EVENT_MIDDLE_UP,
                     {down(100, 200, WIN_RIGHT), down(100, 200, WIN_MIDDLE), up(100, 200, WIN_RIGHT),
                      up(100, 200, WIN_MIDDLE)},
                     {regs4(0x08, 2, 100, 200), regs4(0x20, 6, 100, 200), regs4(0x10, 4, 100, 200),
                      regs4(0x40, 0, 100, 200)},
                     "right is bits 3 and 4, middle 5 and 6"},
        handler_case{MOUSE_EVENT_MOVE, {move(100, 200)}, {}, "no movement, no event"},
        handler_case{0, {move(300, 300), down(300, 300, WIN_LEFT)}, {}, "mask 0: never called"}));

// The mask 0x7F admits every event the tests above use, so the unknown address alone has to stop
// the call.
TEST_F(MouseDriver, NoHandlerIsCalledThroughAnAddressNobodyRegistered)
{
    handler_calls.clear();
    call(MOUSE_SET_HANDLER, 0, 0x7F, 0x0234, 0x4000);
    script({move(5, 5), down(5, 5, WIN_LEFT)});
    call(MOUSE_GET_STATE);
    EXPECT_TRUE(handler_calls.empty());
}

// SetUp depends on this too: its reset is what drops a handler installed by the test before.
TEST_F(MouseDriver, ResetRemovesTheHandler)
{
    uint16_t seg = 0, off = 0;
    far_code_address(record_handler, &seg, &off);
    call(MOUSE_SET_HANDLER, 0, 0x7F, off, seg);
    call(MOUSE_RESET);
    EXPECT_EQ(mouse_driver_peek().handler_mask, 0);
    handler_calls.clear();
    script({move(5, 5)});
    call(MOUSE_GET_STATE);
    EXPECT_TRUE(handler_calls.empty());
}

// The cursor is shown first, so the counter is 0 and a stray hide or reset would change it. AX
// must come back as the function number, which shows that the call was passed over without an
// answer.
TEST_F(MouseDriver, TextCursorAndLightPenChangeNothing)
{
    call(MOUSE_SHOW);
    const mouse_driver_view before = mouse_driver_peek();
    for (uint16_t f : {uint16_t(MOUSE_TEXT_CURSOR), uint16_t(MOUSE_LIGHT_PEN_ON),
                       uint16_t(MOUSE_LIGHT_PEN_OFF), uint16_t(16), uint16_t(0x24)}) {
        const int_registers r = call(f, 1, 2, 3);
        EXPECT_EQ(r.ax, f);
        EXPECT_EQ(r.bx, 1);
        EXPECT_EQ(r.cx, 2);
        EXPECT_EQ(r.dx, 3);
    }
    const mouse_driver_view after = mouse_driver_peek();
    EXPECT_EQ(after.show_counter, before.show_counter);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.hot_x, before.hot_x);
    EXPECT_EQ(after.hot_y, before.hot_y);
    EXPECT_EQ(after.handler_mask, before.handler_mask);
    expect_cursor_at(before.x, before.y, true, "still shown");
}

TEST_F(MouseDriver, CallsAreCountedByFunction)
{
    // The counts run on from test to test, so only differences are compared.
    const uint32_t shows = mouse_driver_calls(MOUSE_SHOW), hides = mouse_driver_calls(MOUSE_HIDE);
    call(MOUSE_SHOW);
    call(MOUSE_SHOW);
    call(MOUSE_HIDE);
    EXPECT_EQ(mouse_driver_calls(MOUSE_SHOW), shows + 2);
    EXPECT_EQ(mouse_driver_calls(MOUSE_HIDE), hides + 1);
}

// A machine without a pointing device: interrupt 33h leaves every register.
void expect_no_driver(const char* why)
{
    // AX = 0 is both the number of the reset function and the sign that no driver answered, so an
    // untouched register already gives the right reply. The call is counted even then.
    const uint32_t resets = mouse_driver_calls(MOUSE_RESET);
    const int_registers r = call(MOUSE_RESET, 3, 4, 5);
    EXPECT_EQ(r.ax, 0) << why;
    EXPECT_EQ(r.bx, 3) << why;
    EXPECT_EQ(r.cx, 4) << why;
    EXPECT_EQ(r.dx, 5) << why;
    EXPECT_EQ(mouse_driver_calls(MOUSE_RESET), resets + 1) << "the interrupt is raised all the same";
    // The driver was left at the centre by SetUp's reset, so a show that took effect would draw
    // the cursor's tip at (320, 240).
    call(MOUSE_SHOW);
    EXPECT_FALSE(mouse_driver_peek().installed) << why;
    EXPECT_EQ(display_shown_pixel(320, 240), PAPER) << why << ": no cursor";
}

TEST_F(MouseDriver, NoDriverWhenATestAsks)
{
    mouse_driver_set_absent(true);
    expect_no_driver("mouse_driver_set_absent(true)");
    mouse_driver_set_absent(false);
    EXPECT_EQ(call(MOUSE_RESET).ax, 0xFFFF) << "given back";
}

// The driver has already answered in SetUp, so the variable must be looked up again at later
// calls. The checks are all EXPECT, so a failure still reaches the unsetenv at the end and the
// setting does not leak into other tests.
TEST_F(MouseDriver, NoDriverWhenTheEnvironmentSaysNone)
{
    setenv("PC_MOUSE", "none", 1);
    expect_no_driver("PC_MOUSE=none");
    setenv("PC_MOUSE", "yes", 1);
    EXPECT_EQ(call(MOUSE_RESET).ax, 0xFFFF) << "any other value: a mouse";
    unsetenv("PC_MOUSE");
}

// TearDown calls closegraph a second time after this test.
TEST_F(MouseDriver, NoDriverWhileGraphicsAreClosed)
{
    closegraph();
    EXPECT_EQ(call(MOUSE_RESET).ax, 0);
}

// The table lasts as long as the process and is left full here, so a routine first registered by a
// later test would get no address. Ten routines are offered in all, record_handler included; the
// test therefore needs FAR_CODE_LIMIT to be at most 9, and a higher limit needs more lambdas.
TEST(FarCode, OneTokenPerRoutineAndNoneOnceTheTableIsFull)
{
    uint16_t s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    far_code_address(record_handler, &s1, &o1);
    far_code_address(record_handler, &s2, &o2);
    EXPECT_EQ(s1, FAR_CODE_SEGMENT);
    EXPECT_NE(o1, 0);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(o1, o2) << "the same routine, the same address";

    // Fill what is left of the table with routines of their own.
    static std::vector<int_registers>* sink = &handler_calls;
    // Every body differs, so that no two can be folded into one function.
    far_routine others[] = {
        [](const int_registers*) { sink->resize(1); }, [](const int_registers*) { sink->resize(2); },
        [](const int_registers*) { sink->resize(3); }, [](const int_registers*) { sink->resize(4); },
        [](const int_registers*) { sink->resize(5); }, [](const int_registers*) { sink->resize(6); },
        [](const int_registers*) { sink->resize(7); }, [](const int_registers*) { sink->resize(8); },
        [](const int_registers*) { sink->resize(9); },
    };
    // record_handler already holds one place, so its offset starts the list and counts towards the
    // limit.
    std::vector<uint16_t> offsets{o1};
    bool full = false;
    for (far_routine fn : others) {
        uint16_t s = 0, o = 0;
        far_code_address(fn, &s, &o);
        // 0:0 is the answer for a routine that got no place. The loop goes on, so a place given
        // out after the table was full would show in the final size.
        if (s == 0 && o == 0) {
            full = true;
            continue;
        }
        for (uint16_t seen : offsets) EXPECT_NE(o, seen) << "each routine its own address";
        offsets.push_back(o);
    }
    EXPECT_TRUE(full);
    EXPECT_EQ(offsets.size(), size_t(FAR_CODE_LIMIT));
    far_code_address(record_handler, &s2, &o2);
    EXPECT_EQ(o2, o1) << "a registered routine keeps its address once the table is full";
    // Both variables still hold record_handler's address, so the zeros prove that they are written
    // for a null routine.
    far_code_address(nullptr, &s2, &o2);
    EXPECT_EQ(s2, 0);
    EXPECT_EQ(o2, 0);
}

TEST(BiosTimer, ASetCountStandsStillUntilTheClockRunsAgain)
{
    bios_timer_set(0x123456);
    EXPECT_EQ(bios_timer_ticks(), 0x123456u);
    EXPECT_EQ(bios_timer_ticks(), 0x123456u);
    // Sets the clock going again for the tests that follow. The count then depends on the time of
    // day, so only its upper bound can be checked.
    bios_timer_run();
    EXPECT_LT(bios_timer_ticks(), uint32_t(BIOS_TICKS_PER_DAY)) << "ticks since midnight";
}

}  // namespace
