// The mouse layer over the machine's driver: what reaches the driver (its
// show/hide counter, its call counts, its handler) and what the layer's
// records hold afterwards.  The headless display's script stands in for the
// user's hand; each layer operation pumps it once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/bios_timer.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/mouse_driver.h"
#include "viewer/mouse.h"

namespace {

// The window's records, as the scripted mouse makes them.
display_input move(int16_t x, int16_t y) { return mouse_script_move(x, y); }
display_input down(int16_t x, int16_t y, uint8_t b) { return mouse_script_button(true, b, x, y); }
display_input up(int16_t x, int16_t y, uint8_t b) { return mouse_script_button(false, b, x, y); }
// These are the window's own button numbers, which differ from the bits the layer reports: a press
// of WIN_RIGHT, 3, comes back as 2 in the buttons field, and WIN_LEFT as 1.
enum : uint8_t { WIN_LEFT = 1, WIN_RIGHT = 3 };

void script(const std::vector<display_input>& records)
{
    display_script(records.data(), int(records.size()));
}

// A 640x480 headless screen, the layer as a fresh program finds it, and a
// reset driver with no button held.
class MouseLayer : public ::testing::Test {
protected:
    // The driver and the layer's records are globals that outlive a test, so each test starts by
    // putting them back. The display is chosen before initgraph opens it, and the driver is made
    // present before the reset that expects to find it.
    void SetUp() override
    {
        display_choose(DISPLAY_HEADLESS);
        mouse_driver_set_absent(false);
        int16_t d = GR_DRIVER_VGA, m = GR_MODE_VGA_HI;
        initgraph(&d, &m, "");
        ASSERT_EQ(graphresult(), GR_OK);
        mouse_cursor_on = 0;
        // Both handler records go back to zero because the restore tests depend on it: a saved
        // handler of 0:0 is what makes a restore after a single installation do nothing.
        mouse_handler = mouse_handler_record{};
        mouse_saved_handler = mouse_handler_record{};
        // Releases both buttons in case the test before left one down. The records take effect
        // when the mouse_reset below pumps the script, so they have to be queued first.
        script({up(0, 0, WIN_LEFT), up(0, 0, WIN_RIGHT)});
        ASSERT_NE(mouse_reset()->status, 0);
    }
    void TearDown() override
    {
        // Drops whatever the test left in the script, and the calls below undo a driver made
        // absent and a tick count fixed with bios_timer_set, so that none of it carries over into
        // the next test.
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
        bios_timer_run();
        closegraph();
    }
};

TEST_F(MouseLayer, ResetReportsTheDriverAndItsButtons)
{
    const mouse_reset_record* r = mouse_reset();
    EXPECT_EQ(r, &mouse_reset_info);
    EXPECT_NE(r->status, 0);
    EXPECT_EQ(r->buttons, 3);
}

TEST_F(MouseLayer, WithoutADriverResetSaysNoMouseAndHideSendsNothing)
{
    mouse_driver_set_absent(true);
    EXPECT_EQ(mouse_reset()->status, 0);
    // The driver's call counts run on from test to test, so a test takes the count beforehand and
    // compares against it, never against zero.
    const uint32_t hides = mouse_driver_calls(MOUSE_HIDE);
    mouse_hide();  // what start-up does at the end of every run
    EXPECT_EQ(mouse_driver_calls(MOUSE_HIDE), hides);
}

// Show and hide as the viewer calls them, and what the driver ends up with.
struct show_case {
    const char* calls;      // 's' mouse_show, 'h' mouse_hide, after a reset
    int16_t cursor_on;      // mouse_cursor_on afterwards
    int16_t counter;        // the driver's show/hide counter afterwards
    uint32_t shows, hides;  // calls that reached the driver
    const char* why;
};

class MouseLayerShow : public MouseLayer, public ::testing::WithParamInterface<show_case> {};

// Traced for "ssh": the first show reaches the driver and takes its counter from -1 to 0, the
// second is dropped because mouse_cursor_on is already 1, and the hide takes the counter back to
// -1. Had both shows got through, one hide would have left the cursor visible.
TEST_P(MouseLayerShow, OnlyChangesReachTheDriver)
{
    const show_case& c = GetParam();
    const uint32_t shows = mouse_driver_calls(MOUSE_SHOW), hides = mouse_driver_calls(MOUSE_HIDE);
    for (const char* p = c.calls; *p; ++p) {
        if (*p == 's')
            mouse_show();
        else
            mouse_hide();
    }
    EXPECT_EQ(mouse_cursor_on, c.cursor_on) << c.why;
    EXPECT_EQ(mouse_cursor_shown(), c.cursor_on) << c.why;
    EXPECT_EQ(mouse_driver_peek().show_counter, c.counter) << c.why;
    EXPECT_EQ(mouse_driver_calls(MOUSE_SHOW) - shows, c.shows) << c.why;
    EXPECT_EQ(mouse_driver_calls(MOUSE_HIDE) - hides, c.hides) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MouseLayerShow,
    ::testing::Values(show_case{"ssh", 0, -1, 1, 1,
                                "show twice, hide once: the driver's cursor is hidden"},
                      show_case{"h", 0, -1, 0, 0, "hide without a show passes nothing to the driver"},
                      show_case{"s", 1, 0, 1, 0, "one show shows"},
                      show_case{"hhs", 1, 0, 1, 0, "hides before a show do not pile up either"},
                      show_case{"shsh", 0, -1, 2, 2, "every change goes through"}));

TEST_F(MouseLayer, StateCarriesButtonsAndPosition)
{
    // Both records are played by the single mouse_get_state below, so the state already holds the
    // position and the button together.
    script({move(123, 45), down(123, 45, WIN_RIGHT)});
    const pointer_record* s = mouse_get_state();
    EXPECT_EQ(s, &mouse_state);
    EXPECT_EQ(s->buttons, 2);
    EXPECT_EQ(s->x, 123);
    EXPECT_EQ(s->y, 45);
}

TEST_F(MouseLayer, PositionAndRangesReachTheDriver)
{
    // Start-up's sequence on a 640x480 screen: the pointer row 465, x 319.
    mouse_set_y_range(465, 465);
    mouse_get_state();
    mouse_set_position(319, 465);
    EXPECT_EQ(mouse_get_state()->x, 319);
    EXPECT_EQ(mouse_state.y, 465);
    // The driver clamps each axis on its own: x goes to 639 as asked, while y 100 is pulled back
    // to 465, the only row the range allows.
    script({move(639, 100)});
    EXPECT_EQ(mouse_get_state()->x, 639) << "the x range is still the whole screen";
    EXPECT_EQ(mouse_state.y, 465) << "held to the row";
    // No new move is scripted, so it is the narrower range alone that brings the pointer from 639
    // back to 636.
    mouse_set_x_range(0, 636);
    EXPECT_EQ(mouse_get_state()->x, 636);
}

TEST_F(MouseLayer, PressAndReleaseRecordsComeFromTheRegisters)
{
    // Two left presses with one release between them. The press record holds the count, 2, and the
    // place of the last press, (50, 60); the release record holds 1 and (30, 40). The argument 0
    // in the queries below picks the left button.
    script({down(10, 20, WIN_LEFT), up(30, 40, WIN_LEFT), down(50, 60, WIN_LEFT)});
    const pointer_record* p = mouse_press_info(0);
    EXPECT_EQ(p, &mouse_press);
    EXPECT_EQ(p->buttons, 1) << "AX: left held now";
    EXPECT_EQ(p->count, 2) << "BX";
    EXPECT_EQ(p->x, 50) << "CX";
    EXPECT_EQ(p->y, 60) << "DX";
    const pointer_record* r = mouse_release_info(0);
    EXPECT_EQ(r, &mouse_release);
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(r->x, 30);
    EXPECT_EQ(r->y, 40);
}

TEST_F(MouseLayer, MotionCountsComeFromCxAndDx)
{
    script({move(100, 100)});
    // Reading the counts also clears them, so this call throws away the travel to (100, 100) and
    // the next reading starts from there.
    mouse_motion();
    script({move(90, 130)});
    // Setting the ratio is a layer operation too and pumps the script, so the move to (90, 130) is
    // counted at the old ratio before the new one applies. Counted at the new one, the 10 pixels
    // to the left would give -20.
    mouse_set_ratio(16, 8);
    const mouse_motion_record* m = mouse_motion();
    EXPECT_EQ(m, &mouse_motion_counts);
    EXPECT_EQ(m->horizontal, -10) << "taken before the ratio changed: 8 per 8 pixels";
    EXPECT_EQ(m->vertical, 30);
    // Ten pixels to the right at 16 counts per 8 pixels make 20.
    script({move(100, 130)});
    EXPECT_EQ(mouse_motion()->horizontal, 20) << "16 per 8 pixels";
}

TEST_F(MouseLayer, GraphicsCursorPassesItsHotSpot)
{
    mouse_set_graphics_cursor(5, 7, 0x2000, 0x0040);
    const mouse_driver_view v = mouse_driver_peek();
    EXPECT_EQ(v.hot_x, 5);
    EXPECT_EQ(v.hot_y, 7);
}

TEST_F(MouseLayer, TextCursorAndLightPenReachTheDriver)
{
    // Only the arrival of each call is checked here, as a rise of one in its count.
    const uint32_t t = mouse_driver_calls(MOUSE_TEXT_CURSOR),
                   on = mouse_driver_calls(MOUSE_LIGHT_PEN_ON),
                   off = mouse_driver_calls(MOUSE_LIGHT_PEN_OFF);
    mouse_set_text_cursor(0, 0x77FF, 0x7700);
    mouse_light_pen_on();
    mouse_light_pen_off();
    EXPECT_EQ(mouse_driver_calls(MOUSE_TEXT_CURSOR), t + 1);
    EXPECT_EQ(mouse_driver_calls(MOUSE_LIGHT_PEN_ON), on + 1);
    EXPECT_EQ(mouse_driver_calls(MOUSE_LIGHT_PEN_OFF), off + 1);
}

TEST_F(MouseLayer, SetHandlerKeepsTheOneBeforeAsSaved)
{
    mouse_set_handler(0x01, 0x3000, 0x0010);
    // The second call moves the first handler's mask, segment and offset into mouse_saved_handler
    // before its own take their place. The arguments come in the order mask, segment, offset.
    mouse_set_handler(0x06, 0x3100, 0x0020);
    EXPECT_EQ(mouse_handler.segment, 0x3100);
    EXPECT_EQ(mouse_handler.offset, 0x0020);
    EXPECT_EQ(mouse_handler.mask, 0x06);
    EXPECT_EQ(mouse_saved_handler.segment, 0x3000);
    EXPECT_EQ(mouse_saved_handler.offset, 0x0010);
    EXPECT_EQ(mouse_saved_handler.mask, 0x01);
    const mouse_driver_view v = mouse_driver_peek();
    EXPECT_EQ(v.handler_segment, 0x3100) << "ES";
    EXPECT_EQ(v.handler_offset, 0x0020) << "DX";
    EXPECT_EQ(v.handler_mask, 0x06) << "CX";
}

TEST_F(MouseLayer, RestoreAfterOneInstallationDoesNothing)
{
    mouse_install_handler(MOUSE_EVENT_LEFT_DOWN);
    // Counted after the installation, so that only a call made by the restore could change it.
    const uint32_t sets = mouse_driver_calls(MOUSE_SET_HANDLER);
    mouse_restore_handler();
    EXPECT_EQ(mouse_driver_calls(MOUSE_SET_HANDLER), sets) << "the saved handler is still 0:0";
    EXPECT_EQ(mouse_driver_peek().handler_mask, MOUSE_EVENT_LEFT_DOWN);
}

TEST_F(MouseLayer, RestoreAfterTwoInstallationsReinstallsTheFirst)
{
    mouse_install_handler(MOUSE_EVENT_LEFT_DOWN);
    mouse_install_handler(MOUSE_EVENT_MOVE);
    // Before this call the active mask is MOVE and the saved one LEFT_DOWN. The restore installs
    // the saved handler, which in turn saves the active one, so the two records change places.
    mouse_restore_handler();
    const mouse_driver_view v = mouse_driver_peek();
    EXPECT_EQ(v.handler_mask, MOUSE_EVENT_LEFT_DOWN);
    uint16_t seg = 0, off = 0;
    // Gives the segment and offset that stand for mouse_event_handler, to compare with what the
    // driver was handed.
    far_code_address(mouse_event_handler, &seg, &off);
    EXPECT_EQ(v.handler_segment, seg);
    EXPECT_EQ(v.handler_offset, off);
    EXPECT_EQ(mouse_saved_handler.mask, MOUSE_EVENT_MOVE) << "restoring is an installation too";
}

TEST_F(MouseLayer, InstalledHandlerStoresTheEventAndTheTickCount)
{
    mouse_event = mouse_event_record{};
    // Fixes the tick count at a known value, so the stamp the handler stores can be checked
    // exactly.
    bios_timer_set(0x0001F00D);
    mouse_event_record* e = mouse_install_handler(MOUSE_EVENT_LEFT_DOWN | MOUSE_EVENT_RIGHT_UP);
    EXPECT_EQ(e, &mouse_event);
    script({move(200, 300), down(210, 300, WIN_LEFT)});
    mouse_get_state();
    EXPECT_EQ(e->mask, MOUSE_EVENT_LEFT_DOWN) << "the move that came with it is not in the mask";
    EXPECT_EQ(e->buttons, 1);
    EXPECT_EQ(e->x, 210);
    EXPECT_EQ(e->y, 300);
    EXPECT_EQ(e->ticks, 0x0001F00Du);
    bios_timer_set(0x0001F00E);
    // The right button's press is not in the installed mask, so only its release is recorded. The
    // buttons field is still 1 then, because the left button pressed in the earlier script was
    // never let go.
    script({down(220, 310, WIN_RIGHT), up(220, 310, WIN_RIGHT)});
    mouse_get_state();
    EXPECT_EQ(e->mask, MOUSE_EVENT_RIGHT_UP) << "each event overwrites the last";
    EXPECT_EQ(e->buttons, 1);
    EXPECT_EQ(e->x, 220);
    EXPECT_EQ(e->ticks, 0x0001F00Eu);
}

}  // namespace
