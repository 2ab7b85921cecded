// The unchained VGA layer: the mode's register sequence, pixel reads, and
// horizontal lines in both branches, read back through the card's port and
// memory logs and its planes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/vga_card.h"
#include "snap/vga.h"

namespace {

struct port_out {
    uint16_t port;
    uint16_t value;
    uint8_t width;
    bool operator==(const port_out& o) const
    {
        return port == o.port && value == o.value && width == o.width;
    }
};

struct mem_out {
    uint16_t offset;
    uint8_t map_mask;
    uint32_t length;
    bool operator==(const mem_out& o) const
    {
        return offset == o.offset && map_mask == o.map_mask && length == o.length;
    }
};

std::ostream& operator<<(std::ostream& os, const port_out& p)
{
    return os << "{0x" << std::hex << p.port << ", 0x" << p.value << std::dec << ", " << int(p.width)
              << "}";
}
std::ostream& operator<<(std::ostream& os, const mem_out& m)
{
    return os << "{" << m.offset << ", mask 0x" << std::hex << int(m.map_mask) << std::dec << ", len "
              << m.length << "}";
}

std::vector<port_out> port_log()
{
    std::vector<port_out> v;
    for (int i = 0; i < card_port_log_size(); ++i) {
        card_port_write w = card_port_log_entry(i);
        v.push_back({w.port, w.value, w.width});
    }
    return v;
}

std::vector<mem_out> mem_log()
{
    std::vector<mem_out> v;
    for (int i = 0; i < card_mem_log_size(); ++i) {
        card_mem_write w = card_mem_log_entry(i);
        v.push_back({w.offset, w.map_mask, w.length});
    }
    return v;
}

// Row y of the unchained screen as 360 colour indices, straight from the planes.
std::vector<uint8_t> screen_row(int y)
{
    vga_card_view v = card_view();
    std::vector<uint8_t> row(360);
    for (int x = 0; x < 360; ++x) row[x] = v.planes[x & 3][y * 90 + (x >> 2)];
    return row;
}

class VgaLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        card_reset();
        vga_set_mode();
        vga_colour = 1;
        vga_rop = ROP_COPY;
        vga_segment = 0xA000;
        vga_clip = 1;
        card_port_log_clear();
        card_mem_log_clear();
    }
    void TearDown() override
    {
        card_port_log_stop();
        card_mem_log_stop();
    }
    static void start_logs()
    {
        card_port_log_clear();
        card_mem_log_clear();
        card_port_log_start();
        card_mem_log_start();
    }
    static void stop_logs()
    {
        card_port_log_stop();
        card_mem_log_stop();
    }
    // Every pixel of row y set to a distinct, non-zero pattern, so that a line
    // drawn on the wrong pixels, or twice, changes what it should not.
    static void fill_row_pattern(int y)
    {
        for (int x = 0; x < 360; ++x) {
            outpw(0x3C4, static_cast<uint16_t>((1 << (x & 3)) << 8 | 2));
            vmem_write(static_cast<uint16_t>(y * 90 + (x >> 2)), static_cast<uint8_t>(x * 7 + 3));
        }
        outpw(0x3C4, 0x0F02);
    }
};

TEST_F(VgaLayer, SetModeRegisterSequence)
{
    card_reset();
    card_port_log_clear();
    card_port_log_start();
    vga_set_mode();
    card_port_log_stop();
    std::vector<port_out> expect = {
        {0x10, 0x12, 0},     {0x10, 0x13, 0},   // BIOS mode 0x12, then 0x13
        {0x3C4, 0x0604, 16},                    // memory mode: chain-4 off
        {0x3C4, 0x0100, 16},                    // synchronous reset
        {0x3C2, 0xE7, 8},                       // miscellaneous output
        {0x3C4, 0x0300, 16},                    // running again
        {0x3D4, 0x11, 8},    {0x3D5, 0x0E, 8},  // 0x8E from the BIOS, bit 7 cleared
    };
    for (int i = 0; i < VGA_CRTC_ENTRIES; ++i) expect.push_back({0x3D4, vga_crtc_table[i], 16});
    EXPECT_EQ(port_log(), expect);

    vga_card_view v = card_view();
    EXPECT_EQ(v.seq[4], 0x06);
    EXPECT_EQ(v.misc_output, 0xE7);
    const uint8_t crtc[][2] = {{0x00, 0x6B}, {0x01, 0x59}, {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40},
                               {0x11, 0xAC}, {0x12, 0xDF}, {0x13, 0x2D}, {0x14, 0x00}, {0x17, 0xE3}};
    for (const auto& r : crtc)
        EXPECT_EQ(v.crtc[r[0]], r[1]) << "CRT register 0x" << std::hex << int(r[0]);
}

TEST_F(VgaLayer, SetModeWritesOnlyTheCountedEntries)
{
    vga_crtc_count = 2;
    card_port_log_start();
    vga_set_mode();
    card_port_log_stop();
    vga_crtc_count = VGA_CRTC_ENTRIES;
    std::vector<port_out> log = port_log();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log.back(), (port_out{0x3D4, 0x5901, 16}));
}

TEST_F(VgaLayer, ReadPixelSelectsThePlaneAndOffset)
{
    for (uint8_t p = 0; p < 4; ++p) {
        outpw(0x3C4, static_cast<uint16_t>((1 << p) << 8 | 2));
        vmem_write(181, static_cast<uint8_t>(0x10 + p));
    }
    card_port_log_start();
    EXPECT_EQ(vga_read_pixel(5, 2), 0x11) << "plane 1, offset 2 * 90 + 1";
    card_port_log_stop();
    std::vector<port_out> expect = {{0x3CE, 4, 8}, {0x3CF, 1, 8}};
    EXPECT_EQ(port_log(), expect);
    EXPECT_EQ(vga_read_pixel(359, 479), 0) << "the last pixel: plane 3, offset 43199";
}

struct hline_case {
    int16_t y, x1, x2;
    uint16_t rop;
    std::vector<mem_out> writes;
    const char* why;
};

// The video memory writes of one line, in order.  Row 10 starts at offset 900.
TEST_F(VgaLayer, HlineWrites)
{
    const hline_case cases[] = {
        {10,
         2,
         9,
         ROP_COPY,
         {{900, 0x4, 1}, {900, 0x8, 1}, {901, 0xF, 1}, {902, 0x1, 1}, {902, 0x2, 1}},
         "2..9: two leading pixels, one whole byte, two trailing"},
        {10,
         9,
         2,
         ROP_COPY,
         {{900, 0x4, 1}, {900, 0x8, 1}, {901, 0xF, 1}, {902, 0x1, 1}, {902, 0x2, 1}},
         "9..2 draws as 2..9"},
        {10,
         1,
         6,
         ROP_COPY,
         {{900, 0x2, 1}, {900, 0x4, 1}, {900, 0x8, 1}, {901, 0x1, 1}, {901, 0x2, 1}, {901, 0x4, 1}},
         "1..6: no whole byte, one plane at a time, moving on after pixel 3"},
        {10, 0, 3, ROP_COPY, {{900, 0xF, 1}}, "0..3: one byte, all planes"},
        {10, 4, 4, ROP_COPY, {{901, 0x1, 1}}, "a single pixel"},
        {10, 0, 359, ROP_COPY, {{900, 0xF, 90}}, "a whole row is one fill"},
        {10,
         2,
         4,
         ROP_XOR,
         {{900, 0x4, 1}, {900, 0x8, 1}, {901, 0x1, 1}},
         "2..4 XOR: planes 2 and 3 at column 0, plane 0 at column 1, plane 1 not at all"},
        {10,
         0,
         11,
         ROP_OR,
         {{900, 0x1, 3}, {900, 0x2, 3}, {900, 0x4, 3}, {900, 0x8, 3}},
         "0..11 OR: plane by plane, a block of three bytes each"},
        {10,
         1,
         8,
         ROP_XOR,
         {{900, 0x2, 2}, {900, 0x4, 2}, {900, 0x8, 2}, {901, 0x1, 2}},
         "1..8 XOR: plane 0's two pixels start a byte column later"},
        {10, 5, 5, 1, {}, "an unknown raster operation writes nothing"},
        {-1, 0, 359, ROP_COPY, {}, "row above the clip rectangle"},
        {480, 0, 359, ROP_COPY, {}, "row below the clip rectangle"},
        {10, 360, 400, ROP_COPY, {}, "columns right of the clip rectangle"},
        {10, -10, 400, ROP_COPY, {{900, 0xF, 90}}, "clipped to 0..359"},
    };
    for (const hline_case& c : cases) {
        vga_rop = c.rop;
        start_logs();
        vga_hline(c.y, c.x1, c.x2);
        stop_logs();
        EXPECT_EQ(mem_log(), c.writes) << c.why;
    }
}

struct register_case {
    int16_t y, x1, x2;
    uint16_t rop;
    std::vector<port_out> ports;
    const char* why;
};

// The register traffic of one line: clipped-away lines touch nothing, every
// drawn line ends with all planes enabled and the sequencer index at the map
// mask.
TEST_F(VgaLayer, HlineRegisters)
{
    const register_case cases[] = {
        {-1, 0, 359, ROP_COPY, {}, "row -1: no register touched"},
        {480, 0, 359, ROP_XOR, {}, "row 480: no register touched"},
        {10, 360, 400, ROP_XOR, {}, "nothing left after clipping"},
        {10,
         0,
         3,
         ROP_COPY,
         {{0x3C4, 2, 8}, {0x3C5, 0x0F, 8}, {0x3C4, 2, 8}, {0x3C5, 0x0F, 8}},
         "a whole byte: all planes for the fill, all planes at the end"},
        {10,
         1,
         2,
         ROP_COPY,
         {{0x3C4, 2, 8},
          {0x3C5, 0x02, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x04, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x0F, 8}},
         "single-plane writes, then all planes"},
        {10,
         6,
         9,
         1,
         {{0x3CE, 4, 8},
          {0x3CF, 2, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x04, 8},
          {0x3CE, 4, 8},
          {0x3CF, 3, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x08, 8},
          {0x3CE, 4, 8},
          {0x3CF, 0, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x01, 8},
          {0x3CE, 4, 8},
          {0x3CF, 1, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x02, 8},
          {0x3C4, 2, 8},
          {0x3C5, 0x0F, 8}},
         "raster operation 1: the planes in turn from x1's, then all planes"},
    };
    for (const register_case& c : cases) {
        vga_rop = c.rop;
        outpw(0x3C4, 0x0504);  // a sequencer index the line must leave alone when clipped
        start_logs();
        vga_hline(c.y, c.x1, c.x2);
        stop_logs();
        EXPECT_EQ(port_log(), c.ports) << c.why;
        if (!c.ports.empty()) {
            EXPECT_EQ(card_view().seq[2], 0x0F) << c.why;
            EXPECT_EQ(inp(0x3C4), 2) << c.why;
        } else {
            EXPECT_EQ(inp(0x3C4), 4) << c.why;
        }
    }
}

// Every span x1..x2 that starts in the first three byte columns, with either
// branch: exactly the span's pixels change, each once.
TEST_F(VgaLayer, HlineTouchesEachPixelOfTheSpanOnce)
{
    const uint16_t rops[] = {ROP_COPY, ROP_AND, ROP_OR, ROP_XOR};
    vga_colour = 0x5C;
    for (uint16_t rop : rops) {
        vga_rop = rop;
        for (int16_t x1 = 0; x1 < 12; ++x1) {
            for (int16_t x2 = x1; x2 < x1 + 14; ++x2) {
                fill_row_pattern(20);
                std::vector<uint8_t> want = screen_row(20);
                for (int x = x1; x <= x2; ++x) {
                    uint8_t c = 0x5C;
                    want[x] = rop == ROP_COPY  ? c
                              : rop == ROP_AND ? want[x] & c
                              : rop == ROP_OR  ? want[x] | c
                                               : want[x] ^ c;
                }
                vga_hline(20, x1, x2);
                ASSERT_EQ(screen_row(20), want) << "rop " << rop << ", " << x1 << ".." << x2;
                ASSERT_EQ(screen_row(19), std::vector<uint8_t>(360, 0)) << "row above untouched";
                ASSERT_EQ(screen_row(21), std::vector<uint8_t>(360, 0)) << "row below untouched";
            }
        }
    }
}

TEST_F(VgaLayer, HlineClipsColumnsToTheRectangle)
{
    vga_colour = 9;
    vga_hline(0, -10, 400);
    EXPECT_EQ(screen_row(0), std::vector<uint8_t>(360, 9));
    vga_hline(479, 400, 360);
    EXPECT_EQ(screen_row(479), std::vector<uint8_t>(360, 0));
}

TEST_F(VgaLayer, HlineWithoutClippingDrawsWhereItIsTold)
{
    vga_clip = 0;
    vga_colour = 3;
    vga_hline(1, 356, 363);  // runs on into row 2, columns 0..3
    EXPECT_EQ(screen_row(1)[355], 0);
    EXPECT_EQ(screen_row(1)[356], 3);
    EXPECT_EQ(screen_row(1)[359], 3);
    std::vector<uint8_t> row2 = screen_row(2);
    EXPECT_EQ(row2[3], 3);
    EXPECT_EQ(row2[4], 0);
}

TEST_F(VgaLayer, XorTwiceRestoresTheScreen)
{
    for (int y = 100; y < 103; ++y) fill_row_pattern(y);
    std::vector<uint8_t> before[3] = {screen_row(100), screen_row(101), screen_row(102)};
    vga_set_rop(ROP_XOR);
    vga_colour = 0xFF;
    const int16_t spans[][2] = {{0, 359}, {3, 3}, {5, 350}, {358, 1}};
    for (const auto& s : spans) {
        vga_hline(101, s[0], s[1]);
        EXPECT_NE(screen_row(101), before[1]);
        vga_hline(101, s[0], s[1]);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(screen_row(100 + k), before[k]);
}

// The capture's row read gives what 360 single pixel reads give, wherever
// vga_segment puts the row (inside the window, running out of it, outside it),
// and leaves read map select at plane 3.
TEST_F(VgaLayer, ReadRowIsThePixelsOneByOne)
{
    for (int y = 0; y < 480; ++y) fill_row_pattern(static_cast<int16_t>(y));
    const uint16_t segments[] = {0xA000, 0xA100, 0xAF00, 0xB800};
    const int16_t rows[] = {0, 1, 255, 479};
    for (uint16_t segment : segments)
        for (int16_t y : rows) {
            vga_segment = segment;
            uint8_t row[360];
            vga_read_row(y, row);
            EXPECT_EQ(card_view().gc[4], 3) << "read map select";
            for (int16_t x = 0; x < 360; ++x)
                ASSERT_EQ(row[x], vga_read_pixel(x, y))
                    << "segment " << std::hex << segment << std::dec << " pixel " << x << "," << y;
        }
}

// Raster-operation lines go to the planes in blocks: a run longer than one
// block, and one whose 16-bit offsets wrap, still touch every byte once.
TEST_F(VgaLayer, LongAndWrappingXorLinesRestoreTheCard)
{
    auto planes = [] {
        vga_card_view v = card_view();
        std::vector<uint8_t> all;
        for (int p = 0; p < 4; ++p) all.insert(all.end(), v.planes[p], v.planes[p] + 65536);
        return all;
    };
    for (int y = 0; y < 480; ++y) fill_row_pattern(static_cast<int16_t>(y));
    std::vector<uint8_t> before = planes();
    vga_clip = 0;
    vga_set_rop(ROP_XOR);
    vga_colour = 0xA5;
    const int16_t lines[][3] = {{0, 0, 4000}, {728, 0, 359}, {-1, 100, 300}};
    for (const auto& l : lines) {
        vga_hline(l[0], l[1], l[2]);
        EXPECT_NE(planes(), before) << "line on row " << l[0];
        vga_hline(l[0], l[1], l[2]);
        EXPECT_EQ(planes(), before) << "line on row " << l[0];
    }
    std::vector<uint8_t> row = screen_row(1);
    vga_hline(0, 0, 4000);  // row 0 and on through the next rows
    EXPECT_EQ(screen_row(1)[5], row[5] ^ 0xA5);
}

// The band runs from row vga_clear_top to the bottom row: 25 rows of 90 bytes
// from offset 455 * 90, all planes at once, always in the card's window at
// 0xA000 (vga_segment moves only the pixel reads and the lines).
TEST_F(VgaLayer, ClearFillsTheBottomBand)
{
    vga_segment = 0xA100;
    start_logs();
    vga_clear();
    stop_logs();
    std::vector<mem_out> expect = {{40950, 0x0F, 2250}};
    EXPECT_EQ(mem_log(), expect);
    std::vector<port_out> ports = port_log();
    ASSERT_GE(ports.size(), 2u);
    EXPECT_EQ(ports[0], (port_out{0x10, 0x12, 0})) << "the mode is set first";
    EXPECT_EQ(ports[ports.size() - 2], (port_out{0x3C4, 2, 8}));
    EXPECT_EQ(ports.back(), (port_out{0x3C5, 0x0F, 8}));
}

TEST_F(VgaLayer, SegmentAddressesTheCardWindow)
{
    outpw(0x3C4, 0x0F02);
    vmem_write(0x1000, 0x42);
    vga_segment = 0xA100;  // 0xA100:0000 is 0x1000 bytes into the window
    EXPECT_EQ(vga_read_pixel(0, 0), 0x42);
    vga_segment = 0xB800;  // outside the window: no memory there
    EXPECT_EQ(vga_read_pixel(0, 0), 0xFF);
    card_mem_log_start();
    vga_hline(0, 0, 359);
    card_mem_log_stop();
    EXPECT_EQ(card_mem_log_size(), 0);
}

TEST_F(VgaLayer, SetRopAndPlaneSelectors)
{
    vga_set_rop(12345);
    EXPECT_EQ(vga_rop, 12345) << "not validated";
    start_logs();
    vga_set_write_planes(0x06);
    vga_set_read_plane(3);
    stop_logs();
    std::vector<port_out> expect = {{0x3C4, 2, 8}, {0x3C5, 6, 8}, {0x3CE, 4, 8}, {0x3CF, 3, 8}};
    EXPECT_EQ(port_log(), expect);
}

}  // namespace
