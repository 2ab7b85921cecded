// Labels: the label file reader against files written byte by byte (good
// files come back byte-exact, every fault ends the program with its message
// and status 1, or gives -1 after it where ll_fail returns, and no truncation
// or single-bit change of a header gets past it), and the stroke-font drawing read back pixel by pixel from the headless
// display, on a hand-made projection whose figures are easy to follow and on
// the real default view.
#include "lldata/labels.h"
#include "tests/fault_capture.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "globe/fixed.h"
#include "globe/view.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/graphics.h"

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;

namespace {

// ---------------------------------------------------------------------------
// The reader.

const char* const BAD_HEADER = "^ll_read_label_file: bad or missing header: [^\n]+\n$";
const char* const SHORT_FILE = "^ll_read_label_file: premature EOF\n$";

bytes header(int16_t count, bytes magic = {0x6C, 0x6C, 0x4C, 0x42})
{
    bytes b;
    b.reserve(6);
    b.insert(b.end(), magic.begin(), magic.end());
    const uint16_t c = (uint16_t)count;
    b.push_back((unsigned char)(c & 0xFF));
    b.push_back((unsigned char)(c >> 8));
    return b;
}

// Record i in file form: every byte differs from its neighbours and from the
// same byte of the next record, so a shift, a swap or a reversal shows.
void append_label(bytes& b, int i)
{
    for (int k = 0; k < 9; k++) {
        const uint16_t v = (uint16_t)(1000 * k - 4321 + 77 * i);
        b.push_back((unsigned char)(v & 0xFF));
        b.push_back((unsigned char)(v >> 8));
    }
    b.push_back((unsigned char)(i + 1));     // colour
    b.push_back((unsigned char)(0x0F - i));  // levels
    for (int k = 0; k < 14; k++) b.push_back((unsigned char)(k < 5 + i % 8 ? 'A' + (i + k) % 26 : 0));
}

bytes label_file(int16_t count, int records, int trailing = 0)
{
    bytes b = header(count);
    for (int i = 0; i < records; i++) append_label(b, i);
    for (int i = 0; i < trailing; i++) b.push_back((unsigned char)(i % 251));
    return b;
}

class LabelFile : public testing::Test {
protected:
    std::string write(const bytes& content)
    {
        const std::string path = (dir / "labels.lbl").string();
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!content.empty()) fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        return path;
    }

    // Reads path into a block of max - 1 records plus a sentinel tail; returns
    // the count and leaves the stream's position in *after.
    int16_t read(const std::string& path, int16_t max, std::vector<unsigned char>& block, long* after)
    {
        block.assign((size_t)(max > 1 ? max - 1 : 0) * 34 + 64, 0xA5);
        FILE* f = fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        const int16_t n = ll_read_label_file(f, reinterpret_cast<ll_label*>(block.data()), max);
        *after = ftell(f);
        fclose(f);
        return n;
    }

    scratch_folder dir{"labels_test"};
};

struct good_case {
    const char* why;
    int16_t count;
    int trailing;
    int16_t max;
};

void PrintTo(const good_case& c, std::ostream* os) { *os << c.why; }

class LabelReadGood : public LabelFile, public testing::WithParamInterface<good_case> {};

TEST_P(LabelReadGood, RecordsArriveByteExactAndStreamStandsAfterThem)
{
    const good_case& c = GetParam();
    const bytes content = label_file(c.count, c.count, c.trailing);
    std::vector<unsigned char> block;
    long after = 0;
    EXPECT_EQ(read(write(content), c.max, block, &after), c.count);
    const size_t n = (size_t)c.count * 34;
    EXPECT_EQ(memcmp(block.data(), content.data() + 6, n), 0);
    for (size_t i = n; i < block.size(); i++)
        ASSERT_EQ(block[i], 0xA5) << "byte " << i << " past the records was written";
    EXPECT_EQ(after, 6 + 34L * c.count);
    if (c.count > 0) {
        // Field view of the last record.
        const ll_label& l = reinterpret_cast<const ll_label*>(block.data())[c.count - 1];
        const int i = c.count - 1;
        EXPECT_EQ(l.start[0], (int16_t)(uint16_t)(-4321 + 77 * i));
        EXPECT_EQ(l.end[2], (int16_t)(uint16_t)(8000 - 4321 + 77 * i));
        EXPECT_EQ(l.colour, (uint8_t)(i + 1));
        EXPECT_EQ(l.levels, (uint8_t)(0x0F - i));
        EXPECT_EQ(l.text[0], 'A' + i % 26);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelReadGood,
    testing::Values(good_case{"a file without labels is read: count 0", 0, 0, 10},
                    good_case{"count 0 with bytes after the header", 0, 40, 10},
                    good_case{"one record", 1, 0, 10},
                    good_case{"max is exclusive: 9 under max 10", 9, 0, 10},
                    good_case{"records and a tail beyond the stream's buffer", 5, 9000, 10},
                    good_case{"1927 records, 65518 bytes: the most one read carries", 1927, 0, 2000}),
    [](const testing::TestParamInfo<good_case>& p) {
        return "count" + std::to_string(p.param.count) + "_tail" + std::to_string(p.param.trailing);
    });

struct bad_case {
    const char* name;
    bytes content;
    int16_t max;
    const char* message;  // the whole error stream, as a regular expression
};

void PrintTo(const bad_case& c, std::ostream* os)
{
    *os << c.name << " (" << c.content.size() << " bytes, max " << c.max << ")";
}

// The fault both ways: in a child that ends with status 99 if the reader
// returns, so a missing exit shows; and in-process with ll_fail returning,
// where the same message comes once and the reader gives -1.
void expect_fault(const std::string& path, int16_t max, const char* message)
{
    std::vector<ll_label> block(2000);
    EXPECT_EXIT(
        {
            FILE* f = fopen(path.c_str(), "rb");
            if (f != nullptr) ll_read_label_file(f, block.data(), max);
            fputs("returned\n", stderr);
            exit(99);
        },
        testing::ExitedWithCode(1), message);

    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fault_capture capture;
    const int16_t n = ll_read_label_file(f, block.data(), max);
    capture.end();
    fclose(f);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(capture.faults(), 1);
    EXPECT_TRUE(capture.said(message)) << "error stream:\n" << capture.err();
}

std::vector<bad_case> bad_cases()
{
    bytes short_by_one = label_file(3, 3);
    short_by_one.pop_back();
    return {
        {"empty_file", {}, 10, BAD_HEADER},
        {"three_bytes_of_magic", {0x6C, 0x6C, 0x4C}, 10, BAD_HEADER},
        {"magic_without_count", {0x6C, 0x6C, 0x4C, 0x42}, 10, BAD_HEADER},
        {"half_a_count", {0x6C, 0x6C, 0x4C, 0x42, 0x01}, 10, BAD_HEADER},
        {"lower_case_b",
         [] {
             bytes b = label_file(1, 1);
             b[3] = 'b';
             return b;
         }(),
         10, BAD_HEADER},
        {"globe_data_magic",
         [] {
             bytes b = label_file(1, 1);
             b[0] = 0x67;
             b[1] = 0x6C;
             b[2] = 0x0A;
             b[3] = 0x1A;
             return b;
         }(),
         10, BAD_HEADER},
        {"count_equal_to_max", label_file(10, 10), 10, BAD_HEADER},
        {"count_above_max_gets_no_size_message", label_file(11, 0), 10, BAD_HEADER},
        {"count_minus_one", label_file(-1, 3), 10, BAD_HEADER},
        {"count_most_negative", label_file(-32768, 3), 10, BAD_HEADER},
        {"max_zero_refuses_even_count_zero", label_file(0, 0), 0, BAD_HEADER},
        {"one_byte_short", short_by_one, 10, SHORT_FILE},
        {"header_only", label_file(2, 0), 10, SHORT_FILE},
        // 1928 records are 65552 bytes, more than one read carries: refused
        // although the file is complete.
        {"block_above_65535_bytes", label_file(1928, 1928), 2000, SHORT_FILE},
    };
}

class LabelReadBad : public LabelFile, public testing::WithParamInterface<bad_case> {};

TEST_P(LabelReadBad, ReportsAndEndsWithStatusOne)
{
    const bad_case& c = GetParam();
    expect_fault(write(c.content), c.max, c.message);
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelReadBad, testing::ValuesIn(bad_cases()),
                         [](const testing::TestParamInfo<bad_case>& p) {
                             return std::string(p.param.name);
                         });

// What the reader must make of a file, worked out from the format alone.
enum outcome { READ, BAD_HEADER_EXIT, SHORT_EXIT };

outcome expected_outcome(const bytes& b, int16_t max)
{
    static const unsigned char magic[4] = {0x6C, 0x6C, 0x4C, 0x42};
    if (b.size() < 6 || memcmp(b.data(), magic, 4) != 0) return BAD_HEADER_EXIT;
    const int16_t count = (int16_t)(uint16_t)(b[4] | (b[5] << 8));
    if (count < 0 || count >= max) return BAD_HEADER_EXIT;
    return b.size() - 6 >= (size_t)count * 34 ? READ : SHORT_EXIT;
}

TEST_F(LabelFile, EveryTruncationAndHeaderBitFlipIsReadOrRefusedAsTheFormatSays)
{
    // A file of two records and a short tail; every prefix of it, and the
    // whole file with each single bit of its header flipped.
    const int16_t max = 300;
    const bytes good = label_file(2, 2, 3);
    std::vector<bytes> files;
    for (size_t n = 0; n <= good.size(); n++) files.emplace_back(good.begin(), good.begin() + (long)n);
    for (int bit = 0; bit < 48; bit++) {
        bytes b = good;
        b[bit / 8] ^= (unsigned char)(1 << (bit % 8));
        files.push_back(b);
    }
    int faults = 0, reads = 0;
    for (const bytes& f : files) {
        const std::string path = write(f);
        switch (expected_outcome(f, max)) {
        case READ: {
            std::vector<unsigned char> block;
            long after = 0;
            const int16_t n = read(path, max, block, &after);
            const int16_t count = (int16_t)(uint16_t)(f[4] | (f[5] << 8));
            EXPECT_EQ(n, count) << f.size() << " bytes";
            EXPECT_EQ(after, 6 + 34L * count);
            EXPECT_EQ(memcmp(block.data(), f.data() + 6, (size_t)count * 34), 0);
            reads++;
            break;
        }
        case BAD_HEADER_EXIT:
            expect_fault(path, max, BAD_HEADER);
            faults++;
            break;
        case SHORT_EXIT:
            expect_fault(path, max, SHORT_FILE);
            faults++;
            break;
        }
    }
    // Read: the four prefixes that hold both records, and the flip that asks
    // for 0 records.  Refused: the 74 shorter prefixes, the 32 flips of the
    // magic and the flips that ask for too many records or a negative count.
    EXPECT_GT(reads, 3);
    EXPECT_GT(faults, 100);
}

// ---------------------------------------------------------------------------
// The stroke font of these tests: a handful of glyphs whose strokes are easy
// to find on the screen; every other code has no strokes.

enum : uint8_t {
    POINT_C8_R0 = 0x08,   // column 8, row 0: the top of the cell's middle
    POINT_C8_R15 = 0xF8,  // column 8, row 15: one unit above the baseline
};

struct font {
    std::vector<uint8_t> glyphs;
    std::vector<uint16_t> offsets;  // exactly 128 entries, codes 0..127
};

font test_font()
{
    font f;
    f.offsets.assign(128, 0);
    f.glyphs.push_back(0);  // offset 0: a glyph of no strokes, for every other code
    auto add = [&f](char ch, std::vector<uint8_t> g) {
        f.offsets[(unsigned char)ch] = (uint16_t)f.glyphs.size();
        f.glyphs.insert(f.glyphs.end(), g.begin(), g.end());
    };
    // I: one stroke down the middle of the cell.
    add('I', {1, 3, POINT_C8_R0, POINT_C8_R15});
    // L: down the left edge, then along row 15 to column 12.  Asymmetric, so
    // a mirrored or turned cell shows.
    add('L', {2, 3, 0x00, 0xF0, 3, 0xF0, 0xFC});
    // .: one point, a stroke of length 2: a move and nothing drawn.
    add('.', {1, 2, 0x88});
    // J: a one-point stroke at the cell's top left, then a line in the middle:
    // the first must not be joined to the second.
    add('J', {2, 2, 0x00, 3, POINT_C8_R0, POINT_C8_R15});
    // Z: a glyph that declares no strokes but is followed by stroke bytes.
    add('Z', {0, 3, 0x00, 0xFF});
    return f;
}

const font FONT = test_font();

using pixel_set = std::set<std::pair<int, int>>;

// The lit pixels of the whole 640 x 480 screen (the viewport is the screen).
pixel_set lit()
{
    pixel_set s;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (getpixel_screen((int16_t)x, (int16_t)y) != 0) s.insert({x, y});
    return s;
}

// A vertical run of pixels at column x from y_a to y_b.
pixel_set column(int x, int y_a, int y_b)
{
    pixel_set s;
    for (int y = y_a; y <= y_b; y++) s.insert({x, y});
    return s;
}

pixel_set row(int y, int x_a, int x_b)
{
    pixel_set s;
    for (int x = x_a; x <= x_b; x++) s.insert({x, y});
    return s;
}

pixel_set join(std::initializer_list<pixel_set> parts)
{
    pixel_set s;
    for (const pixel_set& p : parts) s.insert(p.begin(), p.end());
    return s;
}

void start_graphics()
{
    display_choose(DISPLAY_HEADLESS);
    int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
    initgraph(&driver, &mode, "");
    setcolor(GR_WHITE);
}

struct text_case {
    const char* why;
    int16_t x0, y0, x1, y1, x2, y2;
    const char* text;
    pixel_set expected;
};

void PrintTo(const text_case& c, std::ostream* os) { *os << c.why; }

class DrawText : public testing::TestWithParam<text_case> {
protected:
    void SetUp() override { start_graphics(); }
};

TEST_P(DrawText, LaysOutTheCellsAlongTheBaseline)
{
    const text_case& c = GetParam();
    ll_draw_text(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.text, FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_EQ(lit(), c.expected) << c.why;
}

// (100, 200), (100, 184), (164, 200), two characters: sx 128, sy 0, ux 224,
// uy 0, vx 0, vy -64; cells start at x 100 and 132, their centres 28 pixels
// right and 8 up, at (128, 192) and (160, 192); a unit is 3.5 pixels across
// and 1 pixel up.
const text_case text_cases[] = {
    {"two I's: the middles of the cells at 128 and 160, rows 184..199", 100, 200, 100, 184, 164, 200,
     "II", join({column(128, 184, 199), column(160, 184, 199)})},
    {"L in the first cell: its left edge at the cell's start, row 15 to column 12", 100, 200, 100, 184,
     164, 200, "LI", join({column(100, 184, 199), row(199, 100, 142), column(160, 184, 199)})},
    {"an empty text draws nothing", 100, 200, 100, 184, 164, 200, "", {}},
    {"a code with no strokes still takes its cell", 100, 200, 100, 184, 164, 200, "ZI",
     column(160, 184, 199)},
    {"a code above 127 has no glyph but takes its cell", 100, 200, 100, 184, 164, 200, "\xC8I",
     column(160, 184, 199)},
    {"a stroke of length 2 is a move only", 100, 200, 100, 184, 164, 200, ".I", column(160, 184, 199)},
    {"a one-point stroke is not joined to the next stroke", 100, 200, 100, 184, 164, 200, "JI",
     join({column(128, 184, 199), column(160, 184, 199)})},
    // Right to left, three characters on a baseline of -31: sx = -124 / 3 =
    // -41 (truncated), ux = -41 - 20 - 10 = -71 (each term truncated), the
    // cells start at 300 + (0, -41, -82 >> 2) = 300, 289, 279 and their
    // centres (-568 >> 6) = -9 further, at 291, 280, 270.  The L's left edge
    // (column 0) lies 8 to the right of a centre and its foot (column 12)
    // ends 5 to the left.  Flooring the division or shifting in place of the
    // halving and quartering, or truncating the shifts, moves these lines.
    {"right to left: the divisions truncate, the shifts round down", 300, 200, 300, 184, 269, 200, "LIL",
     join({column(299, 184, 199), row(199, 286, 299), column(280, 184, 199), column(278, 184, 199),
           row(199, 265, 278)})},
    // 13 I's on a baseline of 4096: sx = 16384 / 13 = 1260, ux = 2205, the
    // middle of a cell 275 pixels right of its start; only the last of the
    // cells, at -3800 + (12 * 1260 >> 2) = -20, puts its I on the screen.
    {"a baseline of 4096 pixels is drawn", -3800, 300, -3800, 284, 296, 300, "IIIIIIIIIIIII",
     column(255, 284, 299)},
    {"x2 - x0 = 4097 is refused", -3800, 300, -3800, 284, 297, 300, "IIIIIIIIIIIII", {}},
    {"x2 - x0 = -4097 is refused", 300, 300, 300, 284, -3797, 300, "I", {}},
    {"y2 - y0 = 4097 is refused", 100, 200, 100, 184, 164, 4297, "I", {}},
    {"x1 - x0 = 4097 is refused", 100, 200, 4197, 184, 164, 200, "I", {}},
    {"y1 - y0 = -4097 is refused", 100, 4300, 100, 203, 164, 4300, "I", {}},
};

INSTANTIATE_TEST_SUITE_P(Labels, DrawText, testing::ValuesIn(text_cases));

TEST(DrawTextReach, AHeightOf4096IsDrawnAndOneMoreIsNot)
{
    // vy = -16384: the products keep their low 16 bits.  8 * vy = -131072
    // wraps to 0, so the cell's centre stays on the baseline at y 400 and the
    // I's top (row 0) with it; its foot (row 15) is 400 + (-7 * vy = 114688,
    // wrapped -16384, >> 6) = 144.  Wider products would put the centre at
    // -1648 and the top at -3696.
    start_graphics();
    ll_draw_text(100, 400, 100, 400 - 4096, 164, 400, "I", FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_EQ(lit(), column(156, 144, 400));
    start_graphics();
    ll_draw_text(100, 400, 100, 400 - 4097, 164, 400, "I", FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_TRUE(lit().empty());
}

// A screen of few rows draws short labels taller: the top moves away from
// the start along the label's own upward direction, up to three times as
// far, and only for a label more upright than on its side.
TEST(FitLabelTop, AShortUprightLabelIsDrawnAtLeastTheRowsAsked)
{
    const struct {
        const char* why;
        int16_t rows;
        int16_t x1, y1;          // the top, the start being (100, 100)
        int16_t want_x, want_y;  // the top drawn
    } cases[] = {
        {"no minimum: as the anchors say", 0, 100, 96, 100, 96},
        {"four rows to eight", 8, 100, 96, 100, 92},
        {"upside down, four rows to eight", 8, 100, 104, 100, 108},
        {"slanted: along its own direction", 8, 102, 96, 104, 92},
        {"tall enough already", 8, 100, 90, 100, 90},
        {"two rows: at most three times", 8, 100, 98, 100, 94},
        {"on its side: its rows are its width", 8, 96, 99, 96, 99},
        {"no height at all", 8, 100, 100, 100, 100},
    };
    for (const auto& c : cases) {
        ll_set_label_rows_min(c.rows);
        int16_t x1 = c.x1, y1 = c.y1;
        ll_fit_label_top(100, 100, &x1, &y1);
        EXPECT_EQ(x1, c.want_x) << c.why;
        EXPECT_EQ(y1, c.want_y) << c.why;
    }
    ll_set_label_rows_min(0);
}

TEST(DrawChar, ChangesNeitherColourNorWriteModeAndEndsAtTheLastPoint)
{
    start_graphics();
    setcolor(GR_LIGHTRED);
    ll_draw_char(100, 200, 224, 0, 0, -64, 'L', FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_EQ(getcolor(), GR_LIGHTRED);
    EXPECT_EQ(getpixel_screen(100, 190), GR_LIGHTRED);
    EXPECT_EQ(getx(), 142);
    EXPECT_EQ(gety(), 199);
    // A one-point stroke moves the position and draws nothing.
    const pixel_set before = lit();
    ll_draw_char(300, 200, 224, 0, 0, -64, '.', FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_EQ(lit(), before);
    EXPECT_EQ(getx(), 328);
    EXPECT_EQ(gety(), 192);
}

TEST(DrawChar, TurnedAndSlantedCellsFollowTheirDirections)
{
    // The column direction straight down the screen and the row direction
    // ("up" in the cell) to the left: the cell's centre is 28 below and 8 left
    // of (300, 200), at (292, 228), and the I (column 8, rows 0..15) lies
    // along row 228 from 8 units left of the centre to 7 right of it.
    start_graphics();
    ll_draw_char(300, 200, 0, 224, -64, 0, 'I', FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_EQ(lit(), row(228, 284, 299));
}

// ---------------------------------------------------------------------------
// ll_draw_labels on a hand-made projection.
//
// The eye's fourth element weighs the implicit 1 and its z element -1: a point
// faces the eye when its z is 0 or below.  W is 16384 >> 12 = 4 for every
// point; x and y rows of 256 make the pixel offset 1/64 of the coordinate.
// The x row's z element sends a point of z -16384 out of range (overflow).
const int16_t CX = 300, CY = 200;

void hand_projection()
{
    fx_state = fx_view{};
    fx_state.fx_eye[2] = -256;
    fx_state.fx_eye[3] = 256;
    fx_state.fx_rows[FX_X][0] = 256;
    fx_state.fx_rows[FX_X][2] = -8192;
    fx_state.fx_rows[FX_Y][1] = 256;
    fx_state.fx_rows[FX_W][3] = 1;
    fx_state.fx_centre[0] = CX;
    fx_state.fx_centre[1] = CY;
}

// start (0, 0, 0) at (300, 200), top (0, -1024, 0) 16 pixels above it, end
// (2048, 0, 0) 32 pixels right: one I in a cell of 32 x 16 pixels (the
// two-character figures above with one character), drawn at column 328.
ll_label label(uint8_t levels, uint8_t colour = GR_YELLOW, const char* text = "I")
{
    ll_label l{};
    l.top[1] = -1024;
    l.end[0] = 2048;
    l.colour = colour;
    l.levels = levels;
    strncpy(l.text, text, sizeof l.text);
    return l;
}

const pixel_set LABEL_I = column(328, 184, 199);

class DrawLabels : public testing::Test {
protected:
    void SetUp() override
    {
        start_graphics();
        hand_projection();
    }
    pixel_set draw(const std::vector<ll_label>& labels, int16_t level)
    {
        clearviewport();
        ll_draw_labels(labels.data(), (int16_t)labels.size(), level, FONT.glyphs.data(),
                       FONT.offsets.data());
        return lit();
    }
};

TEST_F(DrawLabels, TheLevelRangeIsInclusiveAtBothEnds)
{
    const struct {
        uint8_t levels;
        int16_t level;
        bool drawn;
    } cases[] = {
        {0x37, 2, false}, {0x37, 3, true}, {0x37, 5, true},  {0x37, 7, true},   {0x37, 8, false},
        {0x55, 4, false}, {0x55, 5, true}, {0x55, 6, false}, {0x73, 3, false},  {0x73, 5, false},
        {0x73, 7, false}, {0x0F, 0, true}, {0x0F, 15, true}, {0x0F, -1, false},  // a negative level is 65535 unsigned
        {0xFF, 15, true}, {0x00, 0, true}, {0x00, 1, false},
    };
    for (const auto& c : cases) {
        const pixel_set p = draw({label(c.levels)}, c.level);
        EXPECT_EQ(p, c.drawn ? LABEL_I : pixel_set{})
            << "levels 0x" << std::hex << (int)c.levels << std::dec << " at level " << c.level;
    }
}

TEST_F(DrawLabels, OneHiddenOrOverflowedAnchorSkipsTheLabel)
{
    const struct {
        const char* why;
        int anchor;  // 0 start, 1 top, 2 end
        int16_t z;   // the anchor's z: above 0 faces away, -16384 overflows
    } cases[] = {
        {"start faces away", 0, 1},
        {"top faces away", 1, 1},
        {"end faces away", 2, 1},
        {"start overflows", 0, -16384},
        {"top overflows", 1, -16384},
        {"end overflows", 2, -16384},
        {"all three overflow alike (their differences stay small)", 3, -16384},
    };
    for (const auto& c : cases) {
        ll_label l = label(0x0F);
        int16_t* anchors[3] = {l.start, l.top, l.end};
        for (int a = 0; a < 3; a++) {
            if (a != c.anchor && c.anchor != 3) continue;
            anchors[a][2] = c.z;
            if (c.z < 0) {
                const fx_xy s = fx_to_screen(anchors[a][0], anchors[a][1], c.z);
                ASSERT_TRUE(fx_visible(anchors[a][0], anchors[a][1], c.z)) << c.why;
                ASSERT_TRUE(fx_overflowed(s)) << c.why << ": the fixture must overflow";
            }
        }
        // A skipped label leaves no trace: not even the colour changes.
        setcolor(GR_WHITE);
        EXPECT_EQ(draw({l}, 5), pixel_set{}) << c.why;
        EXPECT_EQ(getcolor(), GR_WHITE) << c.why;
    }
    // z of 0 on two and -1 (facing the eye, 1/64 pixel off) on one: drawn.
    ll_label l = label(0x0F);
    l.end[2] = -1;
    EXPECT_EQ(draw({l}, 5), LABEL_I) << "all three anchors face the eye";
}

TEST_F(DrawLabels, EachInItsOwnColourInArrayOrder)
{
    // Two labels, the second 64 pixels lower (y + 4096): each keeps its
    // colour, a skipped one between them leaves no trace, and the colour ends
    // at the last drawn label's.
    std::vector<ll_label> labels = {label(0x0F, GR_LIGHTGREEN), label(0x00, GR_RED),
                                    label(0x0F, GR_LIGHTCYAN)};
    for (int16_t* p : {labels[2].start, labels[2].top, labels[2].end}) p[1] = (int16_t)(p[1] + 4096);
    setcolor(GR_WHITE);
    EXPECT_EQ(draw(labels, 5), join({LABEL_I, column(328, 248, 263)}));
    EXPECT_EQ(getpixel_screen(328, 190), GR_LIGHTGREEN);
    EXPECT_EQ(getpixel_screen(328, 250), GR_LIGHTCYAN);
    EXPECT_EQ(getcolor(), GR_LIGHTCYAN);
    EXPECT_EQ(draw(labels, -3), pixel_set{}) << "no label holds the level";
    EXPECT_EQ(draw(std::vector<ll_label>{}, 5), pixel_set{}) << "count 0";
    clearviewport();
    ll_draw_labels(labels.data(), -1, 5, FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_EQ(lit(), pixel_set{}) << "a negative count draws nothing";
}

TEST_F(DrawLabels, TheTextEndsAtTheEndOfItsField)
{
    // Fourteen characters and no zero byte: the text is the field, never the
    // bytes after the record (the block holds one record only, so reading on
    // would leave it).  It looks exactly like the same text drawn directly.
    std::vector<ll_label> one(1, label(0x0F));
    memset(one[0].text, 'I', sizeof one[0].text);
    const pixel_set p = draw(one, 5);
    clearviewport();
    const fx_xy s0 = fx_to_screen(0, 0, 0), s1 = fx_to_screen(0, -1024, 0),
                s2 = fx_to_screen(2048, 0, 0);
    ll_draw_text(s0.x, s0.y, s1.x, s1.y, s2.x, s2.y, "IIIIIIIIIIIIII", FONT.glyphs.data(),
                 FONT.offsets.data());
    EXPECT_EQ(p, lit());
    EXPECT_FALSE(p.empty());
}

// ---------------------------------------------------------------------------
// The real view: a label at the default view's centre, written by latitude
// and longitude, is drawn there and vanishes when the globe turns away.

ll_label label_at(double lat, double lon, double top_lat, double end_lon)
{
    const double pi = 3.14159265358979323846;
    auto put = [pi](int16_t* p, double la, double lo) {
        const double a = la * pi / 180, b = lo * pi / 180;
        p[0] = (int16_t)std::lround(16384 * cos(a) * cos(b));
        p[1] = (int16_t)std::lround(-16384 * cos(a) * sin(b));
        p[2] = (int16_t)std::lround(16384 * sin(a));
    };
    ll_label l{};
    put(l.start, lat, lon);
    put(l.top, top_lat, lon);
    put(l.end, lat, end_lon);
    l.colour = GR_LIGHTMAGENTA;
    l.levels = 0x0F;
    strncpy(l.text, "LI", sizeof l.text);
    return l;
}

TEST(DrawLabelsInView, FollowTheGlobe)
{
    start_graphics();
    setviewport(1, 19, 638, 459, 1);
    Mstate = matrix_state{};
    view_geom = view_geometry{};
    fx_state = fx_view{};
    init_view_geometry();
    const double fov = (float)(3.14159265358979323846 / 5);
    set_view(30, -90, 460, fov, 0, 0);

    // From the centre (318, 219) about 4 degrees east and 2 north: a text
    // box of roughly 16 x 8 pixels to the right of and above the centre.
    const ll_label l = label_at(30, -90, 32, -86);
    ll_draw_labels(&l, 1, 5, FONT.glyphs.data(), FONT.offsets.data());
    const pixel_set p = lit();
    ASSERT_FALSE(p.empty());
    for (const auto& xy : p) {
        const int vx = xy.first - 1, vy = xy.second - 19;  // viewport coordinates
        EXPECT_GE(vx, 317) << "left of the start";
        EXPECT_LE(vx, 318 + 40) << "far right of the end";
        EXPECT_GE(vy, 219 - 12) << "above the top";
        EXPECT_LE(vy, 219) << "below the baseline";
        EXPECT_EQ(getpixel_screen((int16_t)xy.first, (int16_t)xy.second), GR_LIGHTMAGENTA);
    }
    // The L's left edge stands on the label's start, the centre column.
    int on_centre_column = 0;
    for (const auto& xy : p) on_centre_column += xy.first - 1 == 318;
    EXPECT_GE(on_centre_column, 6);

    // The other side of the globe faces the eye: nothing is drawn.
    set_view(-30, 90, 460, fov, 0, 0);
    clearviewport();
    ll_draw_labels(&l, 1, 5, FONT.glyphs.data(), FONT.offsets.data());
    EXPECT_TRUE(lit().empty());
}

}  // namespace
