// The display's refusal to open a window nobody can see, and its report of
// what the window system said.  No headless display here: this is the path a
// user without a desktop session takes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/display_window.h"
#include "pc/frame.h"
#include "pc/graphics.h"

namespace {

// Sets or unsets the two variables for one test and puts them back afterwards.
class DisplayEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_choose(DISPLAY_WINDOW);  // whatever a test before chose
        save("DISPLAY", &display_);
        save("WAYLAND_DISPLAY", &wayland_);
    }
    void TearDown() override
    {
        closegraph();
        restore("DISPLAY", display_);
        restore("WAYLAND_DISPLAY", wayland_);
    }
    static void put(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    struct saved {
        bool set = false;
        std::string value;
    };
    static void save(const char* name, saved* s)
    {
        const char* v = std::getenv(name);
        s->set = v != nullptr;
        if (v) s->value = v;
    }
    static void restore(const char* name, const saved& s)
    {
        put(name, s.set ? s.value.c_str() : nullptr);
    }
    saved display_, wayland_;
};

struct environment_case {
    const char* display;
    const char* wayland;
    int16_t result;
    const char* message_part;
    const char* why;
};

class DisplayRefusal : public DisplayEnvironment,
                       public ::testing::WithParamInterface<environment_case> {};

TEST_P(DisplayRefusal, InitgraphFailsWithATextThatSaysWhy)
{
    const environment_case& c = GetParam();
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland);
    int16_t driver = GR_DRIVER_DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), c.result) << c.why;
    const std::string msg = grapherrormsg(graphresult());
    EXPECT_NE(msg.find(c.message_part), std::string::npos) << c.why << ": " << msg;
    EXPECT_EQ(getmaxx(), -1) << "no screen to draw on";
    EXPECT_FALSE(display_window_size(nullptr, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayRefusal,
    ::testing::Values(
        environment_case{nullptr, nullptr, GR_NO_DISPLAY, "neither DISPLAY nor WAYLAND_DISPLAY",
                         "no session at all: never an offscreen window"},
        environment_case{"", "", GR_NO_DISPLAY, "neither DISPLAY nor WAYLAND_DISPLAY",
                         "empty values name no server"},
        environment_case{":31999", nullptr, GR_WINDOW_FAILED, "cannot", "an X server that is not there"},
        environment_case{nullptr, "orb-no-such-compositor", GR_WINDOW_FAILED, "cannot",
                         "a Wayland compositor that is not there"}),
    [](const ::testing::TestParamInfo<environment_case>& p) {
        std::string s = p.param.why;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST(DisplayHeadless, DrawingIsKeptAndNothingIsShown)
{
    display_choose(DISPLAY_HEADLESS);
    EXPECT_EQ(display_chosen(), DISPLAY_HEADLESS);
    int16_t driver = GR_DRIVER_CGA, mode = GR_MODE_CGA_HI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), GR_OK);
    lineto(10, 10);
    display_pump_keys(0);
    EXPECT_EQ(display_shown_count(), 0u);
    // Without a script nobody can press a key: the first pump reports the
    // window's close, so a program's loop ends.
    EXPECT_TRUE(display_close_requested());
    EXPECT_FALSE(display_take_any_key());
    display_input in;
    EXPECT_FALSE(display_next_input(&in));
    EXPECT_EQ(getpixel_screen(10, 10), 15);
    closegraph();
}

}  // namespace

namespace {

// The drivers size their pictures from the frame, up to the largest screen
// the graphics library makes; a frame beyond it is refused, not shown past
// their ends.  (Opening reads no pixel: a small block stands for them.)
TEST(DisplayHeadless, RefusesAFrameLargerThanItsPictures)
{
    display_choose(DISPLAY_HEADLESS);
    static uint8_t pixels[641 * 480];
    static display_frame frame;
    frame.pixels = pixels;
    const struct {
        int16_t width, height;
        bool opens;
    } cases[] = {
        {641, 480, true},  // wider than the classic screens
        {FRAME_MAX_WIDTH, FRAME_MAX_HEIGHT, true},
        {FRAME_MAX_WIDTH + 1, FRAME_MAX_HEIGHT, false},
        {FRAME_MAX_WIDTH, FRAME_MAX_HEIGHT + 1, false},
        {0, 480, false},
    };
    for (const auto& c : cases) {
        frame.width = c.width;
        frame.height = c.height;
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", c.width, c.height);
        EXPECT_EQ(display_open(&frame), c.opens ? DISPLAY_OK : DISPLAY_FAILED) << size;
        EXPECT_EQ(display_is_open(), c.opens) << size;
        if (!c.opens) {
            EXPECT_NE(std::string(display_error_text()).find(size), std::string::npos)
                << display_error_text();
        }
        display_close();
    }
}

}  // namespace

namespace {

// The window's colour expansion, the innermost work of showing a native
// frame, gives each index's colour whatever the length and the alignment of
// the run (the wide paths take 16 or 32 at a time, the rest one or two).
TEST(DisplayWindowExpand, EveryIndexBecomesItsColourAtAnyLengthAndOffset)
{
    std::vector<uint8_t> in(200);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t((i * 7 + i / 16) % 16 | (i % 3 == 0 ? 0x30 : 0));
    const uint32_t* colours = frame_palette();
    for (int offset = 0; offset < 5; ++offset)
        for (int n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 195}) {
            std::vector<uint32_t> out(size_t(n) + 2, 0x12345678);
            display_window_expand(in.data() + offset, n, out.data() + 1);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[size_t(i) + 1], colours[in[size_t(offset + i)] & 15])
                    << "pixel " << i << " of " << n << " from " << offset;
            EXPECT_EQ(out[0], 0x12345678u) << "before the run";
            EXPECT_EQ(out[size_t(n) + 1], 0x12345678u) << "after the run of " << n;
        }
}

}  // namespace
