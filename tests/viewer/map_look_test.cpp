// The map look's options run through start-up in-process on the headless
// display: the colours as they are written, the picture's layers, the time
// text and the ticks on the strip read back cell by cell against the font,
// and a label file per time step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "globe/view.h"
#include "pc/display.h"
#include "pc/font8x8.h"
#include "pc/graphics.h"
#include "viewer/map_options.h"
#include "viewer/picture.h"
#include "viewer/screen.h"
#include "viewer/view_loop.h"
#include "viewer/startup.h"
#include "tests/scratch_folder.h"

using strings = std::vector<std::string>;

namespace {

const double PI = 3.14159265358979323846;

// Writes a point of the globe as a vector of length 16384, which fits int16_t. The second
// coordinate is negated, so western longitudes come out positive: (30, -90) gives 0, 14189, 8192.
// p must have room for three values.
void anchor(double lat, double lon, int16_t* p)
{
    p[0] = static_cast<int16_t>(lround(16384 * cos(lat * PI / 180) * cos(lon * PI / 180)));
    p[1] = static_cast<int16_t>(lround(-16384 * cos(lat * PI / 180) * sin(lon * PI / 180)));
    p[2] = static_cast<int16_t>(lround(16384 * sin(lat * PI / 180)));
}

ll_point at(double lat, double lon, uint8_t colour, uint8_t flags)
{
    // anchor writes all three coordinates through &p.x, so ll_point has to keep them next to each
    // other with x first.
    ll_point p;
    anchor(lat, lon, &p.x);
    p.colour = colour;
    p.flags = flags;
    return p;
}

// A square ring of land about the default view's centre (30, -90), and a
// yellow dot beside it.
std::vector<ll_point> land_records()
{
    // The first corner carries LL_PEN_UP and the fifth record repeats that corner, which closes
    // the ring. The yellow records leave LL_FILL out and share one position, so they make a dot.
    const uint8_t f = LL_FILL | 15;
    return {at(35, -96, GR_LIGHTGREEN, f | LL_PEN_UP),
            at(35, -84, GR_LIGHTGREEN, f),
            at(25, -84, GR_LIGHTGREEN, f),
            at(25, -96, GR_LIGHTGREEN, f),
            at(35, -96, GR_LIGHTGREEN, f),
            at(30, -70, GR_YELLOW, LL_PEN_UP | 15),
            at(30, -70, GR_YELLOW, LL_PEN_UP | 15)};
}

// A label across the view's centre, in colour.
ll_label label_at(double lat, double lon, uint8_t colour, const char* text)
{
    // Zeroing the label first keeps its text terminated, because strncpy below stops one byte
    // short of the field.
    ll_label l = {};
    anchor(lat, lon, l.start);
    anchor(lat + 2.7, lon, l.top);
    anchor(lat, lon + 10, l.end);
    l.colour = colour;
    l.levels = 0x0F;
    strncpy(l.text, text, sizeof l.text - 1);
    return l;
}

// Each test writes its input files, runs the real start-up on them with start, then reads the
// pixels back from the headless screen. Later steps are drawn with draw_step.
class MapLook : public testing::Test {
protected:
    void SetUp() override { display_choose(DISPLAY_HEADLESS); }
    void TearDown() override
    {
        if (open) closegraph();
    }

    // Binary mode keeps the bytes as given, including the "\r\n" in the times file. The temporary
    // stream closes at the end of the statement, so the file is complete before start-up reads it.
    static void write_file(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Four signature bytes, the record count in two bytes with the low one first, then the records
    // as they lie in memory. Seven records give the count bytes 07 00; a count above 65535 would
    // not fit.
    static void write_globe(const std::string& path, const std::vector<ll_point>& records)
    {
        std::string s("gl\n\x1a", 4);
        s += static_cast<char>(records.size() & 0xFF);
        s += static_cast<char>(records.size() >> 8);
        s += std::string(reinterpret_cast<const char*>(records.data()),
                         records.size() * sizeof(ll_point));
        write_file(path, s);
    }
    // Laid out like the globe file, but with its own signature. An empty list still gives a valid
    // six-byte header with a count of zero.
    static void write_labels(const std::string& path, const std::vector<ll_label>& labels)
    {
        std::string s = "llLB";
        s += static_cast<char>(labels.size() & 0xFF);
        s += static_cast<char>(labels.size() >> 8);
        s += std::string(reinterpret_cast<const char*>(labels.data()), labels.size() * sizeof(ll_label));
        write_file(path, s);
    }
    // Runs start-up as if from a command line: {"g"} becomes argc 2 with "orbview", "g" and a
    // closing null. The pointers lead into words, a member, so the argument text stays in place
    // until the next start.
    void start(strings args)
    {
        args.insert(args.begin(), "orbview");
        words = args;
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        // Set before the call, so that TearDown closes the graphics however start-up ends.
        open = true;
        orbview_startup(static_cast<int>(words.size()), argv.data());
    }
    // Counts over the whole screen, caption and strip included, at one byte per pixel. Tests
    // therefore compare with a plain run or use generous lower bounds.
    static int count_colour(uint8_t colour)
    {
        const uint8_t* fb = graphics_framebuffer();
        int n = 0;
        for (int i = 0; i < (getmaxx() + 1) * (getmaxy() + 1); ++i) n += fb[i] == colour;
        return n;
    }
    // The picture of step k, as the loop draws it.
    static void draw_step(int16_t k)
    {
        float scale;
        // Only the returned level is needed here; scale is just a place for the second result.
        const int16_t level = detail_level(startup.start_alt, FOV_START_FLOAT, &scale);
        set_view(startup.start_lat, startup.start_lon, startup.start_alt, FOV_START, 0, 0);
        // The step is chosen before the picture is drawn, and with the same k, so that labels and
        // time text match the records.
        map_show_step(k);
        draw_picture(step_tables.step_data[k], step_tables.step_count[k], level);
    }

    // Built before SetUp and removed after TearDown. The tests use bare file names and rely on
    // this folder having been entered.
    scratch_folder dir{"map_look_test", scratch_folder::ENTER};
    strings words;
    bool open = false;
};

struct colour_case {
    const char* written;
    int16_t colour;
};

class MapColours : public MapLook, public testing::WithParamInterface<colour_case> {};

// googletest finds this by argument lookup, so it must stay in colour_case's namespace. A failing
// case then shows the written text instead of raw bytes.
void PrintTo(const colour_case& c, std::ostream* os) { *os << c.written; }

TEST_P(MapColours, AreNumbersOrNamesInAnyCase)
{
    write_globe("g.glo", land_records());
    // One text goes to both options, so each case checks the parsing of -sea and of -land.
    start({"-sea", GetParam().written, "-land", GetParam().written, "g"});
    EXPECT_EQ(map_look.sea, GetParam().colour);
    EXPECT_EQ(map_look.land, GetParam().colour);
}

// "09" must be read as decimal, names may have blanks around them, and both grey and gray are
// accepted.
INSTANTIATE_TEST_SUITE_P(Cases, MapColours,
                         testing::Values(colour_case{"1", 1}, colour_case{"09", 9},
                                         colour_case{"15", 15}, colour_case{"0", 0},
                                         colour_case{"Blue", 1}, colour_case{"LIGHTGREEN", 10},
                                         colour_case{"darkgrey", 8}, colour_case{" yellow ", 14},
                                         colour_case{"lightgray", 7}));

// The layers with the options, and without: the sea fills the disc, the land
// its ring, the graticule its lines, and the data stays on top.
TEST_F(MapLook, TheLayersGoUnderTheData)
{
    write_globe("g.glo", land_records());
    start({"g"});
    // These counts from a run without options are the baseline for the data colours in the second
    // run.
    const int plain_yellow = count_colour(GR_YELLOW), plain_green = count_colour(GR_LIGHTGREEN);
    EXPECT_EQ(count_colour(GR_BLUE), 0);
    closegraph();

    start({"-sea", "blue", "-land", "green", "-grid", "30", "-grid-colour", "lightgray", "g"});
    EXPECT_GT(count_colour(GR_BLUE), 100000) << "the sea";
    EXPECT_GT(count_colour(GR_GREEN), 1500) << "the land";
    EXPECT_GT(count_colour(GR_LIGHTGRAY), 500) << "the graticule";
    EXPECT_EQ(count_colour(GR_YELLOW), plain_yellow) << "the data's dot is drawn over them";
    EXPECT_EQ(count_colour(GR_LIGHTGREEN), plain_green) << "the ring's outline is drawn over them";
    // The centre of the ring is land; a point of the disc away from it, sea.
    const int16_t cx = 1 + 318, cy = 19 + 219;
    // Grid lines every 30 degrees cross exactly at the centre (30, -90), so the test looks three
    // pixels away from them.
    EXPECT_EQ(getpixel_screen(cx + 3, cy + 3), GR_GREEN);
    EXPECT_EQ(getpixel_screen(cx - 150, cy + 100), GR_BLUE);
}

// The strip's cells of text at screen (x, y): every pixel as the font has it,
// in the text colour on black.
void expect_text_at(int16_t x, int16_t y, const std::string& text, const char* why)
{
    // An empty text checks nothing here. A failed assertion leaves only this helper, and the
    // calling test goes on.
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font8x8_glyph(static_cast<uint8_t>(text[i]));
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // The top bit of a glyph row is its leftmost pixel: a row of 0x80 sets column 0
                // only.
                const bool set = (glyph[r] >> (7 - c)) & 1;
                const int16_t px = static_cast<int16_t>(x + 8 * i + c), py = static_cast<int16_t>(y + r);
                ASSERT_EQ(getpixel_screen(px, py), set ? GR_WHITE : GR_BLACK)
                    << why << ": \"" << text << "\" at " << px << "," << py;
            }
    }
}

TEST_F(MapLook, TheTimeOfTheStepStandsOnTheStripBesideTheQuitBox)
{
    write_globe("g.glo", land_records());
    const std::string long_line(90, 'x');
    write_file("s.times", "2019-08-24 06:00 UTC\r\nSat\n\n" + long_line + "\n");
    // Five steps against four lines in the times file leave step 4 without a line.
    start({"-times", "s.times", "g", "g", "g", "g", "g"});
    // 640x480: the caption's row, ending one cell before the quit box (619).
    const int16_t y = 463, end = 611;
    struct step_case {
        int16_t step;
        std::string shown;
        const char* why;
    } steps[] = {
        {0, "2019-08-24 06:00 UTC", "the first line, without its carriage return"},
        {1, "Sat", "a shorter text after a longer: the longer one's cells are blackened"},
        {2, "", "an empty line shows nothing"},
        {3, std::string(75, 'x'), "a long line is cut where the strip ends"},
        {4, "", "a step without a line shows nothing"},
        {0, "2019-08-24 06:00 UTC", "back to the first"},
    };
    // The order matters, since each picture is drawn over the last one and must clear what a
    // longer text left behind.
    for (const step_case& s : steps) {
        draw_step(s.step);
        // The text is right-aligned: 20 characters start at 611 - 160 = 451, and the longest, 75,
        // at 11. For an empty text left is 611, so the loop below expects the whole stretch to be
        // black.
        const int16_t left = static_cast<int16_t>(end - 8 * s.shown.size());
        expect_text_at(left, y, s.shown, s.why);
        // Before it, black as far as the longest text reached.
        for (int16_t x = static_cast<int16_t>(end - 8 * 75); x < left; ++x)
            for (int16_t r = 0; r < 8; ++r)
                ASSERT_EQ(getpixel_screen(x, static_cast<int16_t>(y + r)), GR_BLACK)
                    << s.why << " at " << x;
    }
}

TEST_F(MapLook, TheStripHasATickWhereEachStepBegins)
{
    write_globe("g.glo", land_records());
    write_file("s.times", "a\nb\nc\n");
    // The ticks are checked without draw_step, so start-up's own first picture must already have
    // them.
    start({"-times", "s.times", "g", "g", "g"});
    // Zones of 639 / 3 columns: steps begin at 0, 213 and 426.
    for (int16_t x = 0; x <= 639; ++x)
        for (int16_t y = 477; y <= 479; ++y) {
            // Comparing both ways also catches a tick in a wrong column, such as one at the right
            // edge, 639.
            const bool tick = x == 0 || x == 213 || x == 426;
            ASSERT_EQ(getpixel_screen(x, y) == GR_LIGHTGRAY, tick) << x << "," << y;
        }
}

TEST_F(MapLook, WithoutTimesTheStripIsAsBefore)
{
    write_globe("g.glo", land_records());
    start({"g", "g", "g"});
    draw_step(1);
    // Row 478 is the middle of the three tick rows, and row 466 below lies inside the time text's
    // cells, 463 to 470.
    for (int16_t x = 0; x <= 639; ++x) EXPECT_NE(getpixel_screen(x, 478), GR_LIGHTGRAY) << x;
    for (int16_t x = 300; x < 611; ++x) EXPECT_EQ(getpixel_screen(x, 466), GR_BLACK) << x;
}

TEST_F(MapLook, ALabelFileNamedWithPercentDIsOneForEachStep)
{
    write_globe("g.glo", land_records());
    write_labels("s00.lbl", {label_at(30, -90, GR_LIGHTCYAN, "FIRST")});
    write_labels("s01.lbl", {label_at(30, -90, GR_LIGHTMAGENTA, "SECOND")});
    write_labels("s02.lbl", {});
    // The step number fills the pattern, so step 1 reads s01.lbl.
    start({"-lbl", "s%02d.lbl", "g", "g", "g"});
    EXPECT_GT(count_colour(GR_LIGHTCYAN), 30) << "the first picture: step 0's label";
    EXPECT_EQ(count_colour(GR_LIGHTMAGENTA), 0);
    draw_step(1);
    EXPECT_EQ(count_colour(GR_LIGHTCYAN), 0) << "step 1: only its own label";
    EXPECT_GT(count_colour(GR_LIGHTMAGENTA), 30);
    draw_step(2);
    EXPECT_EQ(count_colour(GR_LIGHTCYAN) + count_colour(GR_LIGHTMAGENTA), 0) << "step 2 has none";
}

TEST_F(MapLook, ALabelFileNameWithoutOnePercentDIsOneFileAsBefore)
{
    write_globe("g.glo", land_records());
    // The name on disk has both percent signs. Start-up must use it as written; formatting it
    // would look for "a%b.lbl".
    write_labels("a%%b.lbl", {label_at(30, -90, GR_LIGHTCYAN, "ONE")});
    start({"-lbl", "a%%b.lbl", "g", "g"});
    EXPECT_EQ(step_tables.label_count, 1);
    draw_step(1);
    EXPECT_GT(count_colour(GR_LIGHTCYAN), 30) << "the one file serves every step";
}

}  // namespace
