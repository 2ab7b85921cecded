// The view loop's console layer: raw mode per standard handle, the loop's
// console state entered and left, the break setting kept off during the loop
// and given back after it, and the key test and read over the window's keys.
// Standard input is a pseudo-terminal of the test's own (or another kind of
// stream), never the terminal the tests happen to run in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/console.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "tests/pc/console_pty.h"
#include "viewer/console.h"

static const int16_t STDIN_HANDLE = 0, STDOUT_HANDLE = 1;

class viewer_console : public ::testing::Test {
protected:
    void SetUp() override
    {
        console_reset();
        display_script(nullptr, 0);
    }
    void TearDown() override
    {
        console_reset();
        if (tty_open) test_terminal_close(&tty);
        if (out_open) test_stream_close(&out);
        if (in_open) test_stream_close(&in);
        display_script(nullptr, 0);
        closegraph();
    }
    void terminal_input(bool on_output)
    {
        ASSERT_TRUE(test_terminal_open(&tty, on_output));
        tty_open = true;
    }
    void stream_output(const char* kind)
    {
        ASSERT_TRUE(test_stream_open(&out, 1, kind));
        out_open = true;
    }
    void stream_input(const char* kind)
    {
        ASSERT_TRUE(test_stream_open(&in, 0, kind));
        in_open = true;
    }
    test_terminal tty = {};
    test_stream out = {}, in = {};
    bool tty_open = false, out_open = false, in_open = false;
};

// The state of both handles before, during and after the loop's console
// state, gathered while standard output is swapped and checked afterwards.
struct handle_modes {
    int16_t in_before, in_during, in_after;
    uint16_t out_info_before, out_info_during, out_info_after;
    bool terminal_raw_during, terminal_cooked_after;
};

static handle_modes run_console_mode(const test_terminal& tty)
{
    handle_modes m;
    m.in_before = is_raw_mode(STDIN_HANDLE);
    m.out_info_before = device_ioctl(STDOUT_HANDLE, 0, 0);
    console_mode(1);
    m.in_during = is_raw_mode(STDIN_HANDLE);
    m.out_info_during = device_ioctl(STDOUT_HANDLE, 0, 0);
    const test_terminal_flags during = test_terminal_read_flags(tty);
    m.terminal_raw_during = !during.icanon && !during.echo && !during.isig;
    console_mode(0);
    m.in_after = is_raw_mode(STDIN_HANDLE);
    m.out_info_after = device_ioctl(STDOUT_HANDLE, 0, 0);
    const test_terminal_flags after = test_terminal_read_flags(tty);
    m.terminal_cooked_after = after.icanon && after.echo && after.isig;
    return m;
}

// With standard output redirected to a file, only the input handle's mode
// changes; the file stays a file.
TEST_F(viewer_console, output_to_a_file_changes_only_the_input)
{
    terminal_input(false);
    stream_output("file");
    const handle_modes m = run_console_mode(tty);
    test_stream_close(&out);
    out_open = false;
    EXPECT_EQ(m.in_before, 0);
    EXPECT_EQ(m.in_during, 1);
    EXPECT_TRUE(m.terminal_raw_during);
    EXPECT_EQ(m.in_after, 0);
    EXPECT_TRUE(m.terminal_cooked_after);
    EXPECT_EQ(m.out_info_before, 0) << "a file";
    EXPECT_EQ(m.out_info_during, 0) << "left alone";
    EXPECT_EQ(m.out_info_after, 0);
}

// Standard output on the input's terminal: setting it raw too, and cooked
// again after the input, leaves the terminal exactly as it was found.
TEST_F(viewer_console, output_on_the_same_terminal)
{
    terminal_input(true);
    const std::string found = test_terminal_settings(tty);
    const handle_modes m = run_console_mode(tty);
    const std::string after = test_terminal_settings(tty);
    test_terminal_close(&tty);
    tty_open = false;
    EXPECT_TRUE(m.out_info_during & DEVICE_INFO_RAW);
    EXPECT_FALSE(m.out_info_after & DEVICE_INFO_RAW);
    EXPECT_TRUE(m.terminal_raw_during);
    EXPECT_EQ(after, found);
}

TEST_F(viewer_console, already_raw_is_left_cooked)
{
    terminal_input(false);
    test_terminal_make_raw(tty);
    EXPECT_EQ(is_raw_mode(STDIN_HANDLE), 1);
    const handle_modes m = run_console_mode(tty);
    EXPECT_EQ(m.in_after, 0);
    EXPECT_TRUE(m.terminal_cooked_after) << "leaving the loop means cooked, not the state found";
}

TEST_F(viewer_console, input_not_a_terminal_is_left_alone)
{
    for (const char* kind : {"null", "pipe", "file"}) {
        stream_input(kind);
        console_mode(1);
        EXPECT_EQ(is_raw_mode(STDIN_HANDLE), 0) << kind;
        EXPECT_EQ(device_ioctl(STDIN_HANDLE, 0, 0), 0) << kind;
        console_mode(0);
        test_stream_close(&in);
        in_open = false;
    }
}

// Break checking: on before the loop, off during it, on again after; off
// before stays off.
TEST_F(viewer_console, break_setting_saved_and_given_back)
{
    struct {
        int16_t before;
        const char* why;
    } cases[] = {{1, "on before the loop"}, {0, "off before the loop"}};
    for (const auto& c : cases) {
        set_break_flag(c.before);
        console_mode(1);
        const int16_t during = get_break_flag();
        const uint16_t saved = saved_break_flag;
        console_mode(0);
        EXPECT_EQ(during, 0) << c.why;
        EXPECT_EQ(saved, uint16_t(c.before)) << c.why;
        EXPECT_EQ(get_break_flag(), c.before) << c.why;
    }
}

TEST_F(viewer_console, break_flag_service)
{
    EXPECT_EQ(break_flag(1, 1), 1);
    EXPECT_EQ(break_flag(0, 0), 1);
    EXPECT_EQ(get_break_flag(), 1);
    EXPECT_EQ(break_flag(1, 0), 0);
    EXPECT_EQ(get_break_flag(), 0);
    EXPECT_EQ(break_flag(9, 0), 0xFF) << "a subfunction the service lacks";
}

// The key test returns at once either way; the read gives the waiting key,
// an extended one as 0 and its scan code, and nothing is echoed.
TEST_F(viewer_console, key_test_and_read)
{
    terminal_input(false);
    console_mode(1);
    display_choose(DISPLAY_HEADLESS);
    int16_t driver = GR_DRIVER_DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), GR_OK);
    display_input script[6];
    int n = key_script_records(256 + 73, script);  // Page Up
    n += key_script_records('?', script + n);
    display_script(script, n);
    int16_t got[3] = {-1, -1, -1};
    const int16_t ready = key_ready();
    for (int16_t& g : got) g = key_read();
    const int16_t empty = key_ready();
    test_terminal_type(tty, "h");
    int16_t typed = -1;
    for (int polls = 0; polls < 500 && typed < 0; ++polls) {
        if (key_ready()) typed = key_read();
    }
    const std::string echo = test_terminal_output(tty);
    console_mode(0);
    EXPECT_EQ(ready, 255);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 73);
    EXPECT_EQ(got[2], '?');
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(typed, 'h');
    EXPECT_EQ(echo, "") << "the read does not echo";
}
