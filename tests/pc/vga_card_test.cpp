// The VGA card: register protocol, DAC, plane rules of video memory, the BIOS
// modes and palette, the test logs, and the segment shared through exec.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/vga_card.h"

namespace {

class VgaCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        card_reset();
        card_port_log_stop();
        card_mem_log_stop();
    }
};

struct reg_case {
    uint16_t index_port;
    uint8_t index;
    uint8_t value;
    const char* why;
};

// Each register file keeps its own index; a value written through the data
// port reads back through it, and the index reads back through the index port.
TEST_F(VgaCard, IndexedRegistersReadBack)
{
    const reg_case cases[] = {
        {0x3C4, 2, 0x05, "sequencer map mask"},
        {0x3C4, 4, 0x06, "sequencer memory mode"},
        {0x3CE, 4, 0x03, "graphics controller read map select"},
        {0x3CE, 8, 0x7E, "graphics controller bit mask"},
        {0x3D4, 0x13, 0x2D, "CRT offset, above the protected range"},
        {0x3D4, 0x18, 0x55, "CRT line compare"},
    };
    for (const reg_case& c : cases) {
        outp(c.index_port, c.index);
        outp(static_cast<uint16_t>(c.index_port + 1), c.value);
        EXPECT_EQ(inp(c.index_port), c.index) << c.why;
        EXPECT_EQ(inp(static_cast<uint16_t>(c.index_port + 1)), c.value) << c.why;
    }
    vga_card_view v = card_view();
    EXPECT_EQ(v.seq[2], 0x05);
    EXPECT_EQ(v.seq[4], 0x06);
    EXPECT_EQ(v.gc[4], 0x03);
    EXPECT_EQ(v.crtc[0x18], 0x55);
}

TEST_F(VgaCard, OutpwIsIndexThenValueAndLogsOneWord)
{
    card_port_log_start();
    outpw(0x3CE, 0x0204);  // read map select = 2
    card_port_log_stop();
    EXPECT_EQ(card_view().gc[4], 2);
    EXPECT_EQ(inp(0x3CE), 4) << "the index register is left at the index written";
    ASSERT_EQ(card_port_log_size(), 1);
    card_port_write w = card_port_log_entry(0);
    EXPECT_EQ(w.port, 0x3CE);
    EXPECT_EQ(w.value, 0x0204);
    EXPECT_EQ(w.width, 16);
}

TEST_F(VgaCard, MiscOutputAndUnknownPorts)
{
    outp(0x3C2, 0xE7);
    EXPECT_EQ(inp(0x3CC), 0xE7);
    EXPECT_EQ(card_view().misc_output, 0xE7);
    uint32_t before = card_changes();
    outp(0x378, 0x12);  // a printer port: not on this card
    EXPECT_EQ(inp(0x378), 0xFF);
    EXPECT_EQ(inp(0x3C2), 0xFF) << "0x3C2 is write-only here";
    EXPECT_EQ(card_changes(), before) << "an ignored write changes nothing";
}

TEST_F(VgaCard, RetraceStatusAlternates)
{
    uint8_t a = inp(0x3DA);
    uint8_t b = inp(0x3DA);
    EXPECT_EQ(a ^ b, 0x09) << "bits 0 and 3 flip at every read";
    EXPECT_EQ(inp(0x3DA), a);
}

// Bit 7 of CRT register 0x11 protects registers 0..7; 8 and above stay writable.
TEST_F(VgaCard, CrtcWriteProtection)
{
    bios_set_mode(0x13);
    vga_card_view before = card_view();
    ASSERT_TRUE(before.crtc[0x11] & 0x80) << "the BIOS leaves the protection on";
    for (uint8_t i = 0; i <= 7; ++i) outpw(0x3D4, static_cast<uint16_t>(0xAA00 | i));
    outpw(0x3D4, 0xAA09);
    vga_card_view after = card_view();
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(after.crtc[i], before.crtc[i]) << "register " << i;
    EXPECT_EQ(after.crtc[9], 0xAA);

    outp(0x3D4, 0x11);
    outp(0x3D5, static_cast<uint8_t>(inp(0x3D5) & 0x7F));
    outpw(0x3D4, 0x6B00);
    outpw(0x3D4, 0x3E07);
    EXPECT_EQ(card_view().crtc[0], 0x6B);
    EXPECT_EQ(card_view().crtc[7], 0x3E);
    outpw(0x3D4, 0xAC11);  // protection on again
    outpw(0x3D4, 0x0000);
    EXPECT_EQ(card_view().crtc[0], 0x6B);
}

// The DAC's index ports set where the next data port access goes; the data
// port cycles red, green, blue and then moves to the next register.
TEST_F(VgaCard, DacPortsCycleAndAdvance)
{
    outp(0x3C8, 254);
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 0x7F, 8, 9};
    for (uint8_t d : data) outp(0x3C9, d);
    uint8_t buf[9];
    bios_read_dac_block(buf, 254, 3);
    const uint8_t expect[9] = {1, 2, 3, 4, 5, 6, 0x3F, 8, 9};  // 6 bits; 255 wraps to 0
    EXPECT_EQ(0, std::memcmp(buf, expect, 9));
    EXPECT_EQ(card_view().dac[0 * 3], 0x3F) << "the third triple went to register 0";
    EXPECT_EQ(inp(0x3C8), 1);

    outp(0x3C7, 255);
    EXPECT_EQ(inp(0x3C7), 0x03) << "DAC state: reading";
    uint8_t r[6];
    for (uint8_t& b : r) b = inp(0x3C9);
    const uint8_t expect_read[6] = {4, 5, 6, 0x3F, 8, 9};
    EXPECT_EQ(0, std::memcmp(r, expect_read, 6));
    outp(0x3C8, 0);
    EXPECT_EQ(inp(0x3C7), 0x00) << "DAC state: writing";
}

TEST_F(VgaCard, WritesGoToMaskedPlanesReadsToSelectedPlane)
{
    outpw(0x3C4, 0x0502);  // planes 0 and 2
    vmem_write(1234, 0x11);
    outpw(0x3C4, 0x0A02);  // planes 1 and 3
    vmem_write(1234, 0x22);
    const uint8_t expect[4] = {0x11, 0x22, 0x11, 0x22};
    vga_card_view v = card_view();
    for (uint8_t p = 0; p < 4; ++p) {
        EXPECT_EQ(v.planes[p][1234], expect[p]) << "plane " << int(p);
        outpw(0x3CE, static_cast<uint16_t>(p << 8 | 4));
        EXPECT_EQ(vmem_read(1234), expect[p]) << "read map select " << int(p);
    }
    EXPECT_EQ(v.planes[0][1233], 0);
    EXPECT_EQ(v.planes[0][1235], 0);
}

TEST_F(VgaCard, FillStopsAtTheEndOfTheWindow)
{
    card_mem_log_start();
    outpw(0x3C4, 0x0F02);
    vmem_fill(65530, 0x77, 100);
    vmem_fill(10, 0x33, 0xFFFFFFFFu);  // an absurd length must not wrap around
    card_mem_log_stop();
    vga_card_view v = card_view();
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(v.planes[p][65529], 0x33);
        EXPECT_EQ(v.planes[p][65535], 0x33);
        EXPECT_EQ(v.planes[p][9], 0);
    }
    ASSERT_EQ(card_mem_log_size(), 2);
    card_mem_write w = card_mem_log_entry(0);
    EXPECT_EQ(w.offset, 65530);
    EXPECT_EQ(w.value, 0x77);
    EXPECT_EQ(w.map_mask, 0x0F);
    EXPECT_EQ(w.length, 100u) << "the log keeps the length asked for";
}

// With chain-4 on, the low two address bits pick the plane and the byte sits
// at the address with those bits cleared.
TEST_F(VgaCard, Chain4Addressing)
{
    bios_set_mode(0x13);
    for (uint16_t a = 100; a < 108; ++a) vmem_write(a, static_cast<uint8_t>(a));
    vga_card_view v = card_view();
    EXPECT_EQ(v.planes[1][100], 101);
    EXPECT_EQ(v.planes[3][104], 107);
    EXPECT_EQ(v.planes[0][101], 0) << "nothing lands at the unaligned address";
    for (uint16_t a = 100; a < 108; ++a) {
        EXPECT_EQ(vmem_read(a), a);
        EXPECT_EQ(card_chain4_pixel(v, a), a);
    }
    outpw(0x3C4, 0x0D02);  // plane 1 masked out
    vmem_write(101, 0xEE);
    EXPECT_EQ(vmem_read(101), 101);
}

struct mode_case {
    uint8_t mode;
    uint8_t memory_mode;
    uint8_t misc;
    uint8_t crtc_11;
    uint8_t crtc_12;  // vertical display end: 480 lines (0xDF) or 400 (0x8F)
};

TEST_F(VgaCard, BiosModesClearMemoryAndSetRegisters)
{
    const mode_case cases[] = {
        {0x12, 0x06, 0xE3, 0x8C, 0xDF},
        {0x13, 0x0E, 0x63, 0x8E, 0x8F},
    };
    for (const mode_case& c : cases) {
        outpw(0x3C4, 0x0F02);
        outpw(0x3C4, 0x0604);
        vmem_fill(0, 0x5A, 65536);
        outpw(0x3C4, 0x0302);  // a map mask the mode must put back
        bios_set_mode(c.mode);
        vga_card_view v = card_view();
        EXPECT_EQ(v.bios_mode, c.mode);
        EXPECT_EQ(card_bios_data()[0x49], c.mode);
        EXPECT_EQ(v.seq[2], 0x0F);
        EXPECT_EQ(v.seq[4], c.memory_mode);
        EXPECT_EQ(v.misc_output, c.misc);
        EXPECT_EQ(v.crtc[0x11], c.crtc_11);
        EXPECT_EQ(v.crtc[0x12], c.crtc_12);
        EXPECT_EQ(v.gc[8], 0xFF) << "bit mask";
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(v.planes[p][0], 0);
            EXPECT_EQ(v.planes[p][65535], 0);
        }
    }
}

struct colour_case {
    int index;
    uint8_t r, g, b;
    const char* why;
};

TEST_F(VgaCard, DefaultPalette)
{
    outp(0x3C8, 7);
    for (int i = 0; i < 3; ++i) outp(0x3C9, 1);
    bios_set_mode(0x13);
    const colour_case cases[] = {
        {0, 0, 0, 0, "black"},
        {1, 0, 0, 42, "blue"},
        {4, 42, 0, 0, "red: red is the first component"},
        {6, 42, 21, 0, "brown"},
        {7, 42, 42, 42, "light grey, reloaded by the mode set"},
        {9, 21, 21, 63, "light blue"},
        {15, 63, 63, 63, "white"},
        {16, 0, 0, 0, "grey ramp starts at black"},
        {27, 30, 30, 30, "grey ramp, step 11 of 23"},
        {39, 63, 63, 63, "grey ramp ends at white"},
        {40, 0, 0, 0, "cube (0,0,0)"},
        {41, 0, 0, 13, "cube: blue varies fastest"},
        {46, 0, 13, 0, "cube (0,1,0)"},
        {76, 13, 0, 0, "cube (1,0,0)"},
        {255, 63, 63, 63, "cube (5,5,5)"},
    };
    uint8_t dac[768];
    bios_read_dac_block(dac, 0, 256);
    for (const colour_case& c : cases) {
        EXPECT_EQ(dac[c.index * 3], c.r) << c.why;
        EXPECT_EQ(dac[c.index * 3 + 1], c.g) << c.why;
        EXPECT_EQ(dac[c.index * 3 + 2], c.b) << c.why;
    }
    for (uint8_t d : dac) ASSERT_LE(d, 63);
}

TEST_F(VgaCard, BiosCallsAreLoggedWithThePorts)
{
    card_port_log_start();
    bios_set_mode(0x13);
    outp(0x3C2, 0xE7);
    uint8_t buf[3];
    bios_read_dac_block(buf, 0, 1);
    card_port_log_stop();
    outp(0x3C2, 0x63);  // not recorded
    ASSERT_EQ(card_port_log_size(), 3);
    EXPECT_EQ(card_port_log_entry(0).width, 0);
    EXPECT_EQ(card_port_log_entry(0).port, 0x10);
    EXPECT_EQ(card_port_log_entry(0).value, 0x0013);
    EXPECT_EQ(card_port_log_entry(1).width, 8);
    EXPECT_EQ(card_port_log_entry(2).value, 0x1017);
    card_port_log_clear();
    EXPECT_EQ(card_port_log_size(), 0);
}

TEST_F(VgaCard, PowerOnBiosDataHasAnEmptyKeyboardBuffer)
{
    const uint8_t* bda = card_bios_data();
    EXPECT_EQ(bda[0x1A] | bda[0x1B] << 8, 0x1E);
    EXPECT_EQ(bda[0x1C] | bda[0x1D] << 8, 0x1E);
    EXPECT_EQ(bda[0x80] | bda[0x81] << 8, 0x1E);
    EXPECT_EQ(bda[0x82] | bda[0x83] << 8, 0x3E);
}

struct peer_case {
    const char* redirect;  // bash redirection of descriptor 200 for the peer
    int expect_status;     // the byte the peer read
    bool expect_shared;    // the peer's write shows up here
    const char* why;
};

// After card_power_on a program started through exec draws on the same card;
// one that finds nothing, or something else, at the descriptor gets a card of
// its own and leaves ours alone.
TEST_F(VgaCard, PowerOnSharesTheCardThroughExec)
{
    card_power_on();
    card_power_on();  // a second call changes nothing
    std::string other = ::testing::TempDir() + "vga_card_not_a_card";
    std::FILE* f = std::fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a card", f);
    std::fclose(f);
    std::string wrong_file = "200<'" + other + "'";
    const peer_case cases[] = {
        {"", 0x5A, true, "inherited segment"},
        {"200<&-", 0, false, "no descriptor 200"},
        {wrong_file.c_str(), 0, false, "descriptor 200 is some other file"},
    };
    for (const peer_case& c : cases) {
        outpw(0x3C4, 0x0F02);
        vmem_write(100, 0x5A);
        vmem_write(101, 0);
        // bash, not sh: the system shell may not redirect descriptors above 9.
        std::string cmd = std::string("/bin/bash -c \"'") + VGA_CARD_PEER + "' " + c.redirect + "\"";
        int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << c.why;
        EXPECT_EQ(WEXITSTATUS(rc), c.expect_status) << c.why;
        EXPECT_EQ(card_view().planes[0][101], c.expect_shared ? 0xA5 : 0) << c.why;
    }
    std::remove(other.c_str());
}

}  // namespace
