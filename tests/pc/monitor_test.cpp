// The monitor: which bytes a key sends, how the card's memory becomes the
// picture in the two 256-colour layouts, and the delivery of keyboard bytes
// as interrupts 9, never nested, in order, with the child stopped.
#include "pc/monitor.h"
#include "pc/bios_keyboard.h"
#include "pc/exec.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/vga_card.h"
#include "snap/vga.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

TEST(MonitorScanBytes, PcKeyboardBytesOfSdlKeys)
{
    struct {
        int sdl;
        bool release;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {SDL_SCANCODE_A, false, {0x1E}, "a"},
        {SDL_SCANCODE_A, true, {0x9E}, "a released: bit 7"},
        {SDL_SCANCODE_ESCAPE, false, {0x01}, "Escape"},
        {SDL_SCANCODE_PRINTSCREEN, false, {0xE0, 0x37}, "PrtSc is a grey key"},
        {SDL_SCANCODE_PRINTSCREEN, true, {0xE0, 0xB7}, "PrtSc released"},
        {SDL_SCANCODE_KP_MULTIPLY, false, {0x37}, "keypad * shares the code, without prefix"},
        {SDL_SCANCODE_UP, false, {0xE0, 0x48}, "grey Up"},
        {SDL_SCANCODE_KP_8, false, {0x48}, "keypad 8"},
        {SDL_SCANCODE_LCTRL, false, {0x1D}, "left Ctrl"},
        {SDL_SCANCODE_RCTRL, true, {0xE0, 0x9D}, "right Ctrl released"},
        {SDL_SCANCODE_F12, false, {0x58}, "F12"},
        {SDL_SCANCODE_RALT, false, {}, "AltGr is not Alt"},
        {SDL_SCANCODE_LGUI, false, {}, "no such key on the PC"},
    };
    for (auto& c : cases) {
        uint8_t out[2] = {0, 0};
        int n = monitor_scan_bytes(c.sdl, c.release, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.why;
    }
}

class MonitorPicture : public ::testing::Test {
protected:
    void SetUp() override { card_reset(); }
    void set_dac(uint8_t i, uint8_t r, uint8_t g, uint8_t b)
    {
        outp(0x3C8, i);
        outp(0x3C9, r);
        outp(0x3C9, g);
        outp(0x3C9, b);
    }
    void take(int* w, int* h)
    {
        ASSERT_TRUE(monitor_picture(card_view(), pic.data(), (int)pic.size(), w, h));
    }
    std::vector<uint32_t> pic = std::vector<uint32_t>(1024 * 1024);
};

TEST_F(MonitorPicture, UnchainedModeIsPlaneXAnd3AtRowTimes90)
{
    vga_set_mode();
    set_dac(7, 63, 0, 32);
    set_dac(9, 1, 2, 3);
    // (5, 2): plane 1, offset 2 * 90 + 1.  (359, 479) in the last byte of plane 3.
    vga_set_write_planes(0x02);
    vmem_write(181, 7);
    vga_set_write_planes(0x08);
    vmem_write(479 * 90 + 89, 9);
    int w = 0, h = 0;
    take(&w, &h);
    ASSERT_EQ(w, 360);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(pic[2 * 360 + 5], 0xFF0082u) << "63 -> 255, 32 -> 130: 6 bits widened to 8";
    EXPECT_EQ(pic[2 * 360 + 4], pic[0]) << "plane 0 of the same byte is untouched";
    EXPECT_EQ(pic[2 * 360 + 6], pic[0]);
    EXPECT_EQ(pic[479 * 360 + 359], 0x04080Cu);
    EXPECT_EQ(pic[479 * 360 + 358], pic[0]);
}

TEST_F(MonitorPicture, Mode13hIsLinearThroughChain4)
{
    bios_set_mode(0x13);
    set_dac(200, 10, 20, 30);
    vmem_write(2 * 320 + 5, 200);
    int w = 0, h = 0;
    take(&w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    EXPECT_EQ(pic[2 * 320 + 5], (uint32_t)(40 << 16 | 81 << 8 | 121)) << "10, 20, 30 widened";
    EXPECT_EQ(pic[2 * 320 + 4], pic[0]);
    EXPECT_EQ(pic[5 * 320 + 2], pic[0]) << "x and y not swapped";
}

// A child that never sets a mode leaves the card as it was at power-on: a
// black 640x400 screen (not the 4x1 pixels that zero registers would make).
TEST_F(MonitorPicture, AnUntouchedCardShowsBlack640x400)
{
    int w = 0, h = 0;
    take(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    ASSERT_GT(w * h, 0);
    for (int i = 0; i < w * h; i++) ASSERT_EQ(pic[i], 0u) << i;
}

TEST_F(MonitorPicture, TooSmallABufferIsRefused)
{
    vga_set_mode();
    int w = 0, h = 0;
    EXPECT_FALSE(monitor_picture(card_view(), pic.data(), 360 * 479, &w, &h));
    EXPECT_EQ(w * h, 360 * 480);
}

// A stand-in for interrupt 9's handler that records what it sees and, on the
// first byte, acts like a capture: a key arrives and the speaker's delay
// calls machine_idle.
std::vector<int> seen;  // byte * 10 + nesting
void recording_handler()
{
    uint8_t b = kbc_read();
    seen.push_back(b * 10 + int_nesting());
    if (b == 0x1E) {
        monitor_key_byte(0x30);
        machine_idle();
        seen.push_back(-1);  // the "capture" ends here
    }
}

TEST(MonitorKeys, BytesBecomeInterruptsInOrderAndNeverNested)
{
    card_reset();
    monitor_use_headless();
    monitor_power_on();
    int_set_vector(9, recording_handler);
    seen.clear();
    monitor_key_byte(0x1E);
    monitor_key_byte(0x9E);
    EXPECT_EQ(monitor_queued(), 2);
    machine_idle();
    EXPECT_EQ(monitor_queued(), 0);
    std::vector<int> expect = {0x1E * 10 + 1, -1, 0x9E * 10 + 1, 0x30 * 10 + 1};
    EXPECT_EQ(seen, expect) << "the byte typed during the first one's work comes after the queue";
    monitor_power_off();
}

// The state letter of our only child process, from /proc ('T': stopped).
char child_state()
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/children", (int)getpid());
    int pid = 0;
    if (FILE* f = fopen(path, "r")) {
        if (fscanf(f, "%d", &pid) != 1) pid = 0;
        fclose(f);
    }
    char state = '?';
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    if (FILE* f = pid > 0 ? fopen(path, "r") : nullptr) {
        if (fscanf(f, "%*d (%*[^)]) %c", &state) != 1) state = '?';
        fclose(f);
    }
    return state;
}

std::vector<char> states_seen;
void state_recording_handler() { states_seen.push_back(child_state()); }

TEST(MonitorKeys, ChildIsStoppedForEveryInterruptAndGoesOnAfter)
{
    card_reset();
    monitor_use_headless();
    monitor_power_on();
    int_set_vector(9, state_recording_handler);
    states_seen.clear();
    monitor_key_byte(0x1E);
    monitor_key_byte(0x9E);
    char name[] = "sleep", a1[] = "0.2";
    char* args[] = {name, a1, nullptr};
    EXPECT_EQ(exec_run(name, args), 0) << "resumed, it ran to its end";
    monitor_power_off();
    if (!states_seen.empty() && states_seen[0] == '?') GTEST_SKIP() << "no /proc children list here";
    EXPECT_EQ(states_seen, std::vector<char>({'T', 'T'}));
}

TEST(MonitorKeys, PowerOnBringsTheBiosKeyboard)
{
    card_reset();
    monitor_use_headless();
    monitor_power_on();
    EXPECT_EQ(int_get_vector(9), &bios_key_handler);
    monitor_key_byte(0x1D);
    monitor_key_byte(0xE0);
    monitor_key_byte(0x37);
    machine_idle();
    uint16_t w = 0;
    ASSERT_TRUE(bios_key_peek(&w));
    EXPECT_EQ(w, 0x7200);
    monitor_power_off();
}

}  // namespace
