// The terminal display's cell encoder: the fit of the 4:3 picture to a
// terminal, the braille and half-block cells of known dots, the bytes that
// take a terminal from one picture to the next (replayed on a small model
// of a terminal), the SGR mouse reports, and their way through the console.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/tty_cells.h"

namespace {

// ---- the fit

struct fit_case {
    int32_t cols, rows, cell_w, cell_h;
    uint8_t kind;
    int16_t width, height, left, top;
    const char* why;
};

class TtyFit : public ::testing::TestWithParam<fit_case> {};

TEST_P(TtyFit, KeepsFourToThreeAndCentres)
{
    const fit_case& c = GetParam();
    tty_fit f;
    tty_fit_picture(c.cols, c.rows, c.cell_w, c.cell_h, c.kind, &f);
    EXPECT_EQ(f.width, c.width) << c.why;
    EXPECT_EQ(f.height, c.height) << c.why;
    EXPECT_EQ(f.left, c.left) << c.why;
    EXPECT_EQ(f.top, c.top) << c.why;
    EXPECT_EQ(f.dots_x, c.kind == TTY_BRAILLE ? 2 : 1);
    EXPECT_EQ(f.dots_y, c.kind == TTY_BRAILLE ? 4 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TtyFit,
    ::testing::Values(
        // 1:2 cells: width = rows * 4/3 * 2, rounded.
        fit_case{80, 24, 0, 0, TTY_BRAILLE, 64, 24, 8, 0, "24 rows x 8/3 = 64 columns, 128x96 dots"},
        fit_case{160, 50, 0, 0, TTY_BRAILLE, 133, 50, 13, 0, "50 x 8/3 = 133.3: 266x200 dots"},
        fit_case{101, 17, 0, 0, TTY_BRAILLE, 45, 17, 28, 0, "odd size: 17 x 8/3 = 45.3"},
        fit_case{80, 24, 0, 0, TTY_HALF_BLOCKS, 64, 24, 8, 0,
                 "the cell's shape, not the glyph, decides"},
        fit_case{40, 60, 0, 0, TTY_BRAILLE, 40, 15, 0, 22,
                 "tall and narrow: width first, 40 x 3/8 = 15"},
        fit_case{80, 24, 10, 20, 0, 64, 24, 8, 0, "known 10x20 pixel cells: the same as 1:2"},
        fit_case{80, 24, 10, 10, 0, 32, 24, 24, 0, "square cells: 24 x 4/3 = 32"},
        fit_case{1000, 1000, 0, 0, 0, 512, 192, 0, 32, "held to 512x256 cells"},
        fit_case{0, 0, 0, 0, 0, 1, 1, 0, 0, "no size at all still gives one cell"}),
    [](const ::testing::TestParamInfo<fit_case>& i) {
        return std::to_string(i.param.cols) + "x" + std::to_string(i.param.rows) + "_cell" +
               std::to_string(i.param.cell_w) + "x" + std::to_string(i.param.cell_h) +
               (i.param.kind == TTY_BRAILLE ? "_braille" : "_halfblocks");
    });

// ---- the cells

struct picture {
    int16_t width, height;
    std::vector<uint8_t> px;
    picture(int16_t w, int16_t h) : width(w), height(h), px(size_t(w) * size_t(h), 0) {}
    void set(int x, int y, uint8_t c) { px[size_t(y) * size_t(width) + size_t(x)] = c; }
};

tty_fit cells_of(int16_t w, int16_t h, uint8_t kind)
{
    tty_fit f;
    std::memset(&f, 0, sizeof f);
    f.cols = w;
    f.rows = h;
    f.width = w;
    f.height = h;
    f.dots_x = kind == TTY_BRAILLE ? 2 : 1;
    f.dots_y = kind == TTY_BRAILLE ? 4 : 2;
    return f;
}

// A 4x8 picture on 2x2 braille cells, one pixel a dot, with no symmetry:
// top left two dots in magenta (1 and 8), top right its whole right column
// green and one left dot yellow (green wins 4 to 1), bottom left empty,
// bottom right all eight dots, in one colour but one (the first dot blue).
TEST(TtyCells, BrailleDotsAndColours)
{
    picture p(4, 8);
    p.set(0, 0, 5);
    p.set(1, 3, 5);
    for (int y = 0; y < 4; ++y) p.set(3, y, 2);
    p.set(2, 1, 14);
    for (int y = 4; y < 8; ++y)
        for (int x = 2; x < 4; ++x) p.set(x, y, 12);
    p.set(2, 4, 1);
    const tty_fit f = cells_of(2, 2, TTY_BRAILLE);
    tty_cell c[4];
    tty_encode_cells(p.px.data(), p.width, p.height, f, TTY_BRAILLE, c);
    const struct {
        uint16_t glyph;
        uint8_t fg;
        const char* why;
    } want[4] = {
        {0x2800 + 0x01 + 0x80, 5, "dots 1 and 8"},
        {0x2800 + 0x08 + 0x10 + 0x20 + 0x80 + 0x02, 2, "right column and dot 2; green has most"},
        {0x20, 0, "nothing lit: a space"},
        {0x28FF, 12, "all eight; light red has 7 of 8"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i].glyph, want[i].glyph) << want[i].why;
        EXPECT_EQ(c[i].fg, want[i].fg) << want[i].why;
        EXPECT_EQ(c[i].bg, 0) << want[i].why;
    }
}

// One pixel of a 640x480 screen on 80x24 (128x96 dots of 5x5 pixels): the
// dot that covers it is lit, and no other.
TEST(TtyCells, OnePixelLineSurvivesTheScaleDown)
{
    picture p(640, 480);
    p.set(321, 243, 2);
    tty_fit f;
    tty_fit_picture(80, 24, 0, 0, TTY_BRAILLE, &f);
    std::vector<tty_cell> c(size_t(f.width) * size_t(f.height));
    tty_encode_cells(p.px.data(), p.width, p.height, f, TTY_BRAILLE, c.data());
    int lit = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i].glyph == 0x20) continue;
        ++lit;
        // dot x 321/5 = 64 (cell 32, left column), dot y 243/5 = 48 (cell 12, top row)
        EXPECT_EQ(i, size_t(12 * f.width + 32));
        EXPECT_EQ(c[i].glyph, 0x2801);
        EXPECT_EQ(c[i].fg, 2);
    }
    EXPECT_EQ(lit, 1);
}

// Half blocks: top and bottom of each of five cells (a 5x2 picture).
TEST(TtyCells, HalfBlocks)
{
    picture p(5, 2);
    const uint8_t top[5] = {0, 4, 0, 5, 9};
    const uint8_t bottom[5] = {0, 4, 3, 0, 14};
    for (int x = 0; x < 5; ++x) {
        p.set(x, 0, top[x]);
        p.set(x, 1, bottom[x]);
    }
    const tty_fit f = cells_of(5, 1, TTY_HALF_BLOCKS);
    tty_cell c[5];
    tty_encode_cells(p.px.data(), p.width, p.height, f, TTY_HALF_BLOCKS, c);
    const tty_cell want[5] = {
        {0x20, 0, 0},     // black on black
        {0x20, 0, 4},     // both halves red: a space on red
        {0x2584, 3, 0},   // the lower half only, black kept behind
        {0x2580, 5, 0},   // the upper half only
        {0x2580, 9, 14},  // two colours: upper in front, lower behind
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c[i].glyph, want[i].glyph) << "cell " << i;
        EXPECT_EQ(c[i].fg, want[i].fg) << "cell " << i;
        EXPECT_EQ(c[i].bg, want[i].bg) << "cell " << i;
    }
}

TEST(TtyCells, AnsiColoursOneToOne)
{
    // blue, green, cyan, red, magenta, brown/yellow, and their bright forms
    const uint8_t want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    bool seen[16] = {false};
    for (uint8_t c = 0; c < 16; ++c) {
        EXPECT_EQ(tty_ansi_colour(c), want[c]) << int(c);
        EXPECT_EQ(tty_program_colour(tty_ansi_colour(c)), c);
        seen[tty_ansi_colour(c)] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

// ---- the bytes, replayed on a model terminal that knows what they use:
// CUP, CUF, SGR with the 16 colours, clearing the screen, and UTF-8 text.

struct model_terminal {
    int cols, rows;
    int row = 0, col = 0;
    uint8_t fg = 7, bg = 9;  // 9: the terminal's own background, never set by the display
    std::vector<tty_cell> screen;
    model_terminal(int c, int r) : cols(c), rows(r), screen(size_t(c) * size_t(r), tty_cell{'?', 7, 9})
    {}

    static uint8_t colour_of_sgr(int v)
    {
        if (v >= 30 && v <= 37) return tty_program_colour(uint8_t(v - 30));
        if (v >= 90 && v <= 97) return tty_program_colour(uint8_t(v - 90 + 8));
        if (v >= 40 && v <= 47) return tty_program_colour(uint8_t(v - 40));
        return tty_program_colour(uint8_t(v - 100 + 8));
    }

    void feed(const std::string& b)
    {
        for (size_t i = 0; i < b.size();) {
            const uint8_t c = uint8_t(b[i]);
            if (c == 0x1b) {
                ASSERT_LT(i + 1, b.size());
                ASSERT_EQ(b[i + 1], '[');
                size_t j = i + 2;
                std::vector<int> p(1, -1);
                while (j < b.size() && (std::isdigit(uint8_t(b[j])) || b[j] == ';')) {
                    if (b[j] == ';')
                        p.push_back(-1);
                    else
                        p.back() = (p.back() < 0 ? 0 : p.back() * 10) + (b[j] - '0');
                    ++j;
                }
                ASSERT_LT(j, b.size());
                const char f = b[j];
                if (f == 'H') {
                    row = p[0] - 1;
                    col = p[1] - 1;
                } else if (f == 'C') {
                    col += p[0] < 0 ? 1 : p[0];
                } else if (f == 'J') {
                    ASSERT_EQ(p[0], 2);
                    for (tty_cell& s : screen) s = tty_cell{' ', 0, bg};
                } else if (f == 'm') {
                    for (int v : p) {
                        if (v == 0) {
                            fg = 7;
                            bg = 9;
                        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                            fg = colour_of_sgr(v);
                        } else {
                            ASSERT_TRUE((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) << v;
                            bg = colour_of_sgr(v);
                        }
                    }
                } else {
                    FAIL() << "unexpected final " << f;
                }
                i = j + 1;
                continue;
            }
            uint16_t g = c;
            size_t len = 1;
            if (c >= 0xE0) {
                g = uint16_t(((c & 0x0F) << 12) | ((uint8_t(b[i + 1]) & 0x3F) << 6) |
                             (uint8_t(b[i + 2]) & 0x3F));
                len = 3;
            }
            ASSERT_GE(g, 0x20);
            ASSERT_LT(row, rows);
            ASSERT_LT(col, cols) << "a cell written past the right edge";
            screen[size_t(row * cols + col)] = tty_cell{g, g == ' ' ? uint8_t(0) : fg, bg};
            if (col + 1 < cols) ++col;
            i += len;
        }
    }
};

std::string emit(const std::vector<tty_cell>& before, const std::vector<tty_cell>& now, const tty_fit& f,
                 bool full)
{
    std::vector<char> out(TTY_MAX_BYTES);
    const size_t n = tty_emit_cells(before.data(), now.data(), f, full, out.data(), out.size());
    EXPECT_NE(n, size_t(TTY_EMIT_OVERFLOW));
    return std::string(out.data(), n == TTY_EMIT_OVERFLOW ? 0 : n);
}

void expect_picture(const model_terminal& t, const std::vector<tty_cell>& cells, const tty_fit& f,
                    const char* when)
{
    for (int y = 0; y < f.rows; ++y) {
        for (int x = 0; x < f.cols; ++x) {
            const tty_cell s = t.screen[size_t(y * f.cols + x)];
            const bool inside =
                x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height;
            const tty_cell w =
                inside ? cells[size_t((y - f.top) * f.width + (x - f.left))] : tty_cell{' ', 0, 0};
            ASSERT_TRUE(s.glyph == w.glyph && s.fg == w.fg && s.bg == w.bg)
                << when << ": cell " << x << "," << y << " is " << s.glyph << "/" << int(s.fg) << "/"
                << int(s.bg) << ", wanted " << w.glyph << "/" << int(w.fg) << "/" << int(w.bg);
        }
    }
}

std::vector<tty_cell> random_cells(std::mt19937* rng, const tty_fit& f, int density)
{
    std::vector<tty_cell> c(size_t(f.width) * size_t(f.height));
    for (tty_cell& x : c) {
        if (int((*rng)() % 100) >= density) {
            x = tty_cell{' ', 0, uint8_t((*rng)() % 4 == 0 ? (*rng)() % 16 : 0)};
        } else {
            x = tty_cell{uint16_t(0x2800 + 1 + (*rng)() % 255), uint8_t((*rng)() % 16),
                         uint8_t((*rng)() % 16)};
        }
    }
    return c;
}

// A full showing and then changes, on terminals where the picture touches
// the right edge and where it does not: the model ends up showing exactly
// the last picture, margins black.
TEST(TtyEmit, ReplayedBytesShowThePicture)
{
    std::mt19937 rng(15);
    const int32_t sizes[][2] = {{80, 24}, {101, 17}, {40, 60}, {7, 3}};
    for (const auto& sz : sizes) {
        tty_fit f;
        tty_fit_picture(sz[0], sz[1], 0, 0, TTY_BRAILLE, &f);
        model_terminal t(f.cols, f.rows);
        std::vector<tty_cell> a = random_cells(&rng, f, 50);
        t.feed(emit(a, a, f, true));
        expect_picture(t, a, f, "after the full showing");
        for (int density : {50, 5, 0, 100}) {
            std::vector<tty_cell> b = a;
            for (tty_cell& x : b) {
                if (rng() % 10 == 0) x = random_cells(&rng, f, density)[0];
            }
            t.feed(emit(a, b, f, false));
            expect_picture(t, b, f, "after changes");
            a = b;
        }
    }
}

TEST(TtyEmit, OnlyChangesAreSent)
{
    tty_fit f;
    tty_fit_picture(80, 24, 0, 0, TTY_BRAILLE, &f);  // 64x24 at column 8
    std::vector<tty_cell> a(size_t(f.width) * size_t(f.height), tty_cell{' ', 0, 0});
    EXPECT_EQ(emit(a, a, f, false), "");
    EXPECT_EQ(emit(a, a, f, true), "\x1b[0;40m\x1b[2J") << "a blank picture is only the clearing";
    std::vector<tty_cell> b = a;
    b[size_t(3 * f.width + 10)] = tty_cell{0x2801, 5, 0};  // row 4, column 8 + 10 + 1
    b[size_t(3 * f.width + 11)] = tty_cell{0x2802, 5, 0};  // right after it: no move, no colour
    b[size_t(3 * f.width + 14)] = tty_cell{0x2804, 2, 0};  // two cells on: a move forward
    b[size_t(5 * f.width + 0)] = tty_cell{' ', 0, 4};      // a space on red (ANSI 1)
    EXPECT_EQ(emit(a, b, f, false),
              "\x1b[4;19H\x1b[35;40m\xe2\xa0\x81\xe2\xa0\x82\x1b[2C\x1b[32m\xe2\xa0\x84"
              "\x1b[6;9H\x1b[41m ");
    std::vector<char> small(20);
    EXPECT_EQ(tty_emit_cells(a.data(), b.data(), f, false, small.data(), small.size()),
              size_t(TTY_EMIT_OVERFLOW));
}

// ---- mouse reports

struct mouse_case {
    const char* bytes;
    int used;
    uint16_t code;
    int16_t col, row;
    bool release;
    const char* why;
};

class TtyMouse : public ::testing::TestWithParam<mouse_case> {};

TEST_P(TtyMouse, Decodes)
{
    const mouse_case& c = GetParam();
    tty_mouse_report r = {999, -5, -5, false};
    const int n = int(std::strlen(c.bytes));
    EXPECT_EQ(tty_decode_mouse(reinterpret_cast<const uint8_t*>(c.bytes), n, &r), c.used) << c.why;
    if (c.used > 0) {
        EXPECT_EQ(r.code, c.code) << c.why;
        EXPECT_EQ(r.col, c.col) << c.why;
        EXPECT_EQ(r.row, c.row) << c.why;
        EXPECT_EQ(r.release, c.release) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, TtyMouse,
    ::testing::Values(mouse_case{"\x1b[<0;10;5M", 10, 0, 10, 5, false, "left press"},
                      mouse_case{"\x1b[<0;10;5m", 10, 0, 10, 5, true, "left release"},
                      mouse_case{"\x1b[<2;1;1Mq", 9, 2, 1, 1, false,
                                 "right press; the key after is not used"},
                      mouse_case{"\x1b[<35;120;40M", 13, 35, 120, 40, false, "movement, no button"},
                      mouse_case{"\x1b[<0;99999;0M", 13, 0, 32767, 1, false, "held within 1..32767"},
                      mouse_case{"\x1b[<0;10", 0, 0, 0, 0, false, "unfinished: wait for more"},
                      mouse_case{"\x1b[", 0, 0, 0, 0, false, "could still become a report"},
                      mouse_case{"\x1b[A", -1, 0, 0, 0, false, "a cursor key"},
                      mouse_case{"\x1b[<0;10M", -1, 0, 0, 0, false, "two fields"},
                      mouse_case{"\x1b[<0;;5M", -1, 0, 0, 0, false, "an empty field"},
                      mouse_case{"\x1b[<0;1;2;3M", -1, 0, 0, 0, false, "four fields"},
                      mouse_case{"\x1b[<0;123456789;1M", -1, 0, 0, 0, false, "nine digits"},
                      mouse_case{"\x1b[<0;1x;1M", -1, 0, 0, 0, false, "a letter inside"}),
    [](const ::testing::TestParamInfo<mouse_case>& i) { return "report" + std::to_string(i.index); });

TEST(TtyMouse, PixelOfCell)
{
    tty_fit f;
    tty_fit_picture(80, 24, 0, 0, TTY_BRAILLE, &f);  // 64x24 cells at column 8: 10x20 pixels a cell
    const struct {
        int32_t col, row;
        int16_t x, y;
    } cases[] = {
        {9, 1, 5, 10},       // the picture's first cell, its middle
        {1, 1, 0, 10},       // left of the picture: held at the edge
        {72, 24, 635, 470},  // the last cell
        {80, 30, 639, 479},  // beyond: held
        {71, 24, 625, 470},  // the quit box's cell
    };
    for (const auto& c : cases) {
        int16_t x = -1, y = -1;
        tty_pixel_of_cell(f, 640, 480, c.col, c.row, &x, &y);
        EXPECT_EQ(x, c.x) << c.col << "," << c.row;
        EXPECT_EQ(y, c.y) << c.col << "," << c.row;
    }
}

// The console hands mouse reports to the display and never makes keys of
// them, whole or arriving in pieces.
TEST(TtyMouse, ConsoleTakesNoKeysFromReports)
{
    const std::string in = "a\x1b[<0;10;5Mb\x1b[<35;11;5Mc";
    uint8_t out[128];
    int k = 0;
    int used = console_decode_terminal(reinterpret_cast<const uint8_t*>(in.data()), int(in.size()),
                                       false, out, &k);
    EXPECT_EQ(used, int(in.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(k)), "abc");
    // Broken off inside a report: the rest waits for more bytes.
    const std::string part = "x\x1b[<0;1";
    used = console_decode_terminal(reinterpret_cast<const uint8_t*>(part.data()), int(part.size()),
                                   false, out, &k);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(k, 1);
}

// ---- texts written as characters

display_text_run text_run(uint32_t serial, uint8_t kind, uint8_t colour, const char* s)
{
    display_text_run r;
    std::memset(&r, 0, sizeof r);
    r.serial = serial;
    r.live = 1;
    r.kind = kind;
    r.colour = colour;
    r.length = uint8_t(std::strlen(s));
    std::memcpy(r.text, s, r.length);
    return r;
}

// An 8x8 text with its first character's top left at (x, y) of 640x480.
display_text_run font_text(uint32_t serial, int16_t x, int16_t y, uint8_t colour, const char* s)
{
    display_text_run r = text_run(serial, TEXT_FONT, colour, s);
    r.x = x;
    r.y = y;
    r.left = x;
    r.top = y;
    r.right = int16_t(x + 8 * r.length - 1);
    r.bottom = int16_t(y + 7);
    return r;
}

display_text_run label_text(uint32_t serial, int16_t l, int16_t t, int16_t rt, int16_t b, uint8_t colour,
                            const char* s)
{
    display_text_run r = text_run(serial, TEXT_STROKE, colour, s);
    r.left = l;
    r.top = t;
    r.right = rt;
    r.bottom = b;
    return r;
}

// Characters expected from a cell on: the glyphs, in one colour pair.
struct placed {
    int row, col;
    std::u16string text;
    uint8_t fg, bg;
};

struct place_case {
    const char* why;
    int32_t cols, rows;
    std::vector<display_text_run> runs;
    tty_area cursor;
    std::vector<placed> want;  // every cell written
};

void PrintTo(const place_case& c, std::ostream* os) { *os << c.why; }

class TtyText : public ::testing::TestWithParam<place_case> {};

// The cells the texts write, and no others (the rest keep a marker).
TEST_P(TtyText, WritesTheCharactersWhereTheyStand)
{
    const place_case& c = GetParam();
    tty_fit f;
    tty_fit_picture(c.cols, c.rows, 0, 0, TTY_BRAILLE, &f);
    const tty_cell marker = {'~', 9, 9};
    std::vector<tty_cell> cells(size_t(f.cols) * size_t(f.rows), marker);
    tty_place_text(f, 640, 480, c.runs.data(), int(c.runs.size()), c.cursor, cells.data());
    std::vector<tty_cell> want(cells.size(), marker);
    for (const placed& p : c.want) {
        for (size_t i = 0; i < p.text.size(); ++i) {
            const uint16_t g = uint16_t(p.text[i]);
            want[size_t(p.row * f.cols + p.col) + i] =
                tty_cell{g, g == ' ' && p.bg == 0 ? uint8_t(0) : p.fg, p.bg};
        }
    }
    for (int y = 0; y < f.rows; ++y) {
        for (int x = 0; x < f.cols; ++x) {
            const tty_cell& g = cells[size_t(y * f.cols + x)];
            const tty_cell& w = want[size_t(y * f.cols + x)];
            EXPECT_TRUE(g.glyph == w.glyph && g.fg == w.fg && g.bg == w.bg)
                << c.why << ": cell " << x << "," << y << " is " << g.glyph << "/" << int(g.fg) << "/"
                << int(g.bg) << ", wanted " << w.glyph << "/" << int(w.fg) << "/" << int(w.bg);
        }
    }
}

const char* const STATUS =
    "Scale: 11352 mi.  Alt: 14350 mi.  30.000 NS -90.000 EW  0    0  12  319 465 ";
const tty_area NO_CURSOR = {0, 0, -1, -1};

// 80x24: the picture is 64x24 cells from column 8, a cell 10x20 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, TtyText,
    ::testing::Values(
        place_case{"a short text stands at its cell", 80, 24, {font_text(1, 320, 240, 14, "Hi")}, NO_CURSOR,
                   {{12, 40, u"Hi", 14, 0}}},
        place_case{"the status line moves left to end at the terminal's edge (76 of 80 columns)", 80, 24,
                   {font_text(1, 5, 24, 7, STATUS)}, NO_CURSOR,
                   {{1, 4, u"Scale: 11352 mi.  Alt: 14350 mi.  30.000 NS -90.000 EW  0    0  12  319 465 ", 7,
                     0}}},
        place_case{"lines 8 pixels apart take a row each", 80, 24,
                   {font_text(1, 5, 24, 7, "HELP"), font_text(2, 5, 32, 7, "next"),
                    font_text(3, 5, 40, 7, "more")},
                   NO_CURSOR, {{1, 8, u"HELP", 7, 0}, {2, 8, u"next", 7, 0}, {3, 8, u"more", 7, 0}}},
        place_case{"texts side by side share their row", 80, 24,
                   {font_text(1, 5, 24, 7, "left"), font_text(2, 400, 28, 7, "right")}, NO_CURSOR,
                   {{1, 8, u"left", 7, 0}, {1, 48, u"right", 7, 0}}},
        place_case{"a label is centred on its box", 80, 24, {label_text(1, 300, 200, 339, 214, 12, "Paris")},
                   NO_CURSOR, {{10, 37, u"Paris", 12, 0}}},
        place_case{"a later text writes over an earlier one, by the order drawn", 80, 24,
                   {label_text(5, 300, 200, 339, 214, 3, "xy"), label_text(3, 300, 200, 339, 214, 2, "abcd")},
                   NO_CURSOR, {{10, 37, u"a", 2, 0}, {10, 38, u"xy", 3, 0}, {10, 40, u"d", 2, 0}}},
        place_case{"texts that are gone or black write nothing", 80, 24,
                   {font_text(1, 5, 24, 0, "black"),
                    [] {
                        display_text_run r = font_text(2, 5, 100, 7, "gone");
                        r.live = 0;
                        return r;
                    }()},
                   NO_CURSOR, {}},
        place_case{"a text longer than the terminal is cut at its right edge", 20, 10,
                   {font_text(1, 0, 200, 10, "0123456789abcdefghijklmnop")}, NO_CURSOR,
                   {{4, 0, u"0123456789abcdefghij", 10, 0}}},
        place_case{"the cursor's cells show the characters black on white", 80, 24,
                   {font_text(1, 5, 24, 7, "Scale")}, tty_area{5, 22, 14, 37},
                   {{1, 8, u"Sc", 0, 15}, {1, 10, u"ale", 7, 0}}},
        place_case{"the degree sign, and a character the font does not draw as a space", 80, 24,
                   {font_text(1, 320, 240, 15, "30\370N\001!")}, NO_CURSOR,
                   {{12, 40, u"30\u00b0N !", 15, 0}}}),
    [](const ::testing::TestParamInfo<place_case>& i) {
        std::string s = i.param.why;
        for (char& ch : s)
            if (!std::isalnum(uint8_t(ch))) ch = '_';
        return s;
    });

// The texts' own pixels go black before the dots are made; every other lit
// pixel stays: one drawn over a text's pixel in another colour, one outside
// the text's box, one of a text that is gone, one the cursor covers.
TEST(TtyText, HidesOnlyTheTextsOwnPixels)
{
    static display_frame f;
    std::memset(&f, 0, sizeof f);
    const int16_t w = 16, h = 8;
    std::vector<uint8_t> fb(size_t(w * h), 0), marks(size_t(w * h), 0);
    f.pixels = fb.data();
    f.text_marks = marks.data();
    f.width = w;
    f.height = h;
    f.runs[0] = font_text(1, 0, 0, 15, "A");  // box 0..7 x 0..7
    f.runs[1] = font_text(2, 8, 0, 14, "B");
    f.runs[1].live = 0;
    const auto put = [&](int x, int y, uint8_t colour, uint8_t mark) {
        fb[size_t(y * w + x)] = colour;
        marks[size_t(y * w + x)] = mark;
    };
    put(1, 1, 15, 1);   // the text's: hidden
    put(2, 2, 15, 1);   // the text's: hidden
    put(3, 3, 10, 1);   // drawn over in light green afterwards: stays
    put(9, 1, 15, 1);   // marked, but outside the box: stays
    put(10, 2, 14, 2);  // the gone text's: stays
    put(4, 4, 15, 1);   // the cursor covers it: stays
    put(5, 5, 12, 0);   // no text's: stays
    std::vector<uint8_t> shown = fb, out(fb.size(), 99);
    shown[size_t(4 * w + 4)] = 0;  // the cursor's outline
    tty_hide_text(f, shown.data(), out.data());
    std::vector<uint8_t> want = shown;
    want[size_t(1 * w + 1)] = 0;
    want[size_t(2 * w + 2)] = 0;
    EXPECT_EQ(out, want);
}

}  // namespace
