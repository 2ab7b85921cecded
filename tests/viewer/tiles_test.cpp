// Tile sets and -base in orbview's start-up, run in-process on the headless
// display: a name ending in ".tiles" (given or from a list) is a tile set's
// step, every other name is read as it always was; the base is drawn under
// every step; a damaged index, or a tile that the first picture needs and
// cannot read, ends start-up with a message naming the file; a tile first
// needed later is left out with one line on the error stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "globe/tiles.h"
#include "globe/view.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/picture.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"
#include "tests/fault_capture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

namespace {

const double PI = 3.14159265358979323846;

// Gives a position in degrees as a unit vector scaled by 16384. The y axis is negated, so west
// longitudes have a positive y: 30 N, 90 W becomes (0, 14189, 8192).
ll_point at(double lat, double lon, uint8_t colour, uint8_t flags)
{
    const double a = lat * PI / 180, b = lon * PI / 180;
    return {static_cast<int16_t>(std::lround(16384 * std::cos(a) * std::cos(b))),
            static_cast<int16_t>(std::lround(-16384 * std::cos(a) * std::sin(b))),
            static_cast<int16_t>(std::lround(16384 * std::sin(a))), colour, flags};
}

// A short polyline about (lat, lon), all of class 15.
std::vector<ll_point> mark(double lat, double lon, uint8_t colour)
{
    // The pen-up record moves to a start two degrees west; the next two draw to the centre and
    // then two degrees north. That makes three records a tile, the number the cache test counts
    // with.
    return {at(lat, lon - 2, colour, LL_PEN_UP | 15), at(lat, lon, colour, 15),
            at(lat + 2, lon, colour, 15)};
}

// Creates missing folders on the way and replaces a file that exists. The stream is a temporary,
// closed before the function returns, so the file can be cut or removed at once.
void write_bytes(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a globe data file in memory: four signature bytes, the record count in 16 bits with the
// low byte first, then the records as they lie in memory. A mark gives the count bytes 3 and 0.
std::string globe_bytes(const std::vector<ll_point>& records)
{
    std::string s = "gl\n\x1a";
    s += static_cast<char>(records.size() & 0xFF);
    s += static_cast<char>(records.size() >> 8);
    s.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(ll_point));
    return s;
}

// A set of two tiles drawn at every level: one about the default view's
// centre (30 N, 90 W) in near, one on the far side of the globe (30 S,
// 90 E) in far.
void write_set(const std::string& name, uint8_t near, uint8_t far)
{
    write_bytes(name + "/0-15/a.glo", globe_bytes(mark(30, -90, near)));
    write_bytes(name + "/0-15/b.glo", globe_bytes(mark(-30, 90, far)));
    // Tile paths are relative to the index's own folder, so for out/coast the lines must say
    // coast/0-15/a.glo, without the out.
    std::string leaf = fs::path(name).filename().string();
    // After the level range 0 to 15 a line gives its box as west, south, east, north: -100 20 -80
    // 40 surrounds 30 N, 90 W. The end line carries the number of tiles.
    write_bytes(name + ".tiles",
                "orbview tiles 1\n"
                "tile 0 15 -100 20 -80 40 l " +
                    leaf + "/0-15/a.glo\n" + "tile 0 15 80 -40 100 -20 l " + leaf +
                    "/0-15/b.glo\nend 2\n");
}

// TearDown runs before the members are destroyed, so the scratch folder still exists while the
// graphics are being closed.
class Tiles : public testing::Test {
protected:
    void SetUp() override { display_choose(DISPLAY_HEADLESS); }
    void TearDown() override
    {
        if (graphics_open) closegraph();
    }

    bool start(const strings& args)
    {
        std::vector<std::string> words{"orbview"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // Pointers are taken once words is complete, since a later insertion could move the
        // strings. The closing null is not counted in the argument count.
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        // Set before the call, so that TearDown closes the graphics even when start-up stops
        // halfway.
        graphics_open = true;
        return orbview_startup(static_cast<int>(words.size()), argv.data());
    }

    // The picture of step as the loop draws it, at a view.
    static void redraw(int16_t step, double lat, double lon, int16_t alt)
    {
        float scale;
        const int16_t level = detail_level(alt, FOV_START_FLOAT, &scale);
        // The view has to be set before draw_picture. Nothing is cleared here, so a test that
        // expects a colour to be gone calls clearviewport first.
        set_view(lat, lon, alt, FOV_START, 0, 0);
        draw_picture(step_tables.step_data[step], step_tables.step_count[step], level);
    }

    // Counts over the whole screen, frame included, so a zero can be expected just for a colour
    // that nothing else there uses. getmaxx and getmaxy are the last column and row, hence the +
    // 1.
    static long count_colour(uint8_t colour)
    {
        long n = 0;
        const uint8_t* fb = graphics_framebuffer();
        const int size = (getmaxx() + 1) * (getmaxy() + 1);
        for (int i = 0; i < size; ++i) n += fb[i] == colour;
        return n;
    }

    scratch_folder dir{"viewer_tiles", scratch_folder::ENTER};
    bool graphics_open = false;
};

TEST_F(Tiles, ATileSetIsAStepWhoseTilesAreReadAsTheViewsNeedThem)
{
    write_set("coast", GR_LIGHTGREEN, GR_LIGHTCYAN);
    write_bytes("track.glo", globe_bytes(mark(35, -85, GR_YELLOW)));
    write_bytes("steps.lst", "coast.tiles\ntrack\n");
    ASSERT_TRUE(start({"-gf", "steps.lst"}));
    ASSERT_EQ(step_tables.steps_loaded, 2);
    EXPECT_STREQ(startup.name_table[0], "coast.tiles") << "no .glo forced on a tile set's name";
    EXPECT_STREQ(startup.name_table[1], "track.glo");
    EXPECT_EQ(steps_tile_set_of(step_tables.step_data[0]), 0);
    EXPECT_EQ(steps_tile_set_of(step_tables.step_data[1]), -1);

    // The first picture drew the near tile and never read the far one.
    EXPECT_GT(count_colour(GR_LIGHTGREEN), 12);
    EXPECT_EQ(count_colour(GR_LIGHTCYAN), 0);
    const tile_set_view& set = tile_state.sets[0];
    EXPECT_NE(set.records[0], nullptr);
    EXPECT_EQ(set.records[1], nullptr) << "a tile the view does not show is not read";

    // The far side: the other tile, read now.
    redraw(0, -30, 90, 460);
    EXPECT_GT(count_colour(GR_LIGHTCYAN), 12);
    EXPECT_NE(set.records[1], nullptr);
    // The ordinary step draws as ever, no tile with it.
    clearviewport();
    redraw(1, 30, -90, 460);
    EXPECT_GT(count_colour(GR_YELLOW), 10);
    // Relies on the clearing above: the light green of the first picture could otherwise still be
    // in the framebuffer.
    EXPECT_EQ(count_colour(GR_LIGHTGREEN), 0);
}

TEST_F(Tiles, AListsTileSetIsFoundBesideTheListFromAnyFolder)
{
    // Two relative names are resolved here: the list's entry against the list's folder, and the
    // tile paths against the index's folder. Neither coast.tiles nor coast/ exists in the working
    // folder.
    write_set("out/coast", GR_LIGHTGREEN, GR_LIGHTCYAN);
    write_bytes("out/steps.lst", "coast.tiles\n");
    ASSERT_TRUE(start({"-gf", "out/steps.lst"}));
    EXPECT_EQ(step_tables.steps_loaded, 1);
    EXPECT_GT(count_colour(GR_LIGHTGREEN), 12) << "its tiles, from the index's own folder";
}

TEST_F(Tiles, TheBaseIsDrawnUnderEveryStep)
{
    write_set("world", GR_LIGHTGREEN, GR_LIGHTCYAN);
    // The marks lie apart (25 N 95 W, 30 N 90 W, 35 N 85 W), so a step drawn over the base hides
    // none of its pixels and both colours can be counted.
    write_bytes("coast.glo", globe_bytes(mark(25, -95, GR_BROWN)));
    write_bytes("s0.glo", globe_bytes(mark(35, -85, GR_YELLOW)));
    write_bytes("s1.glo", globe_bytes(mark(35, -85, GR_LIGHTRED)));
    struct {
        const char* base;
        uint8_t colour;
    } bases[] = {{"world.tiles", GR_LIGHTGREEN}, {"coast", GR_BROWN}};
    for (const auto& b : bases) {
        ASSERT_TRUE(start({"-base", b.base, "s0", "s1"})) << b.base;
        EXPECT_GT(count_colour(b.colour), 12) << b.base << " under the first picture";
        EXPECT_GT(count_colour(GR_YELLOW), 10) << b.base;
        clearviewport();
        redraw(1, 30, -90, 460);
        EXPECT_GT(count_colour(b.colour), 12) << b.base << " under the second step";
        EXPECT_GT(count_colour(GR_LIGHTRED), 10) << b.base;
        EXPECT_EQ(count_colour(GR_YELLOW), 0) << b.base;
        closegraph();
        // Lowered by hand, or TearDown would close graphics that are already closed.
        graphics_open = false;
    }
}

TEST_F(Tiles, WithoutABaseOrTileSetThePictureIsTheStepAlone)
{
    // -base absent: the step's records over the disc, exactly as before.
    write_bytes("s0.glo", globe_bytes(mark(30, -90, GR_YELLOW)));
    ASSERT_TRUE(start({"s0"}));
    EXPECT_EQ(step_tables.base_count, 0);
    EXPECT_EQ(step_tables.base_tiles, 0);
    EXPECT_EQ(tile_state.set_count, 0);
    EXPECT_GT(count_colour(GR_YELLOW), 10);
}

// EXPECT_EXIT takes a regular expression, while the messages hold dots, parentheses and question
// marks. A backslash in front makes such a character match itself.
std::string regex_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (std::string(".[]{}()\\*+?|^$").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

struct failure {
    const char* name;
    strings args;
    const char* message;  // the whole error stream
};

void PrintTo(const failure& f, std::ostream* os) { *os << f.name; }

// Builds a folder in which each set but good has one fault, so a case fails for a single reason.
// The base class SetUp must run as well, since it chooses the display.
class TileFailures : public Tiles, public testing::WithParamInterface<failure> {
protected:
    void SetUp() override
    {
        Tiles::SetUp();
        write_set("good", GR_LIGHTGREEN, GR_LIGHTCYAN);
        write_set("missing", GR_LIGHTGREEN, GR_LIGHTCYAN);
        fs::remove("missing/0-15/a.glo");
        write_set("short", GR_LIGHTGREEN, GR_LIGHTCYAN);
        // Leaves the 6 header bytes and 14 bytes of records, less than the three records the
        // header announces.
        fs::resize_file("short/0-15/a.glo", 20);
        write_set("other", GR_LIGHTGREEN, GR_LIGHTCYAN);
        write_bytes("other/0-15/a.glo", "orbview tiles 1\nend 0\n");
        write_bytes("cut.tiles", "orbview tiles 1\ntile 0 15 -100 20 -80 40 l good/0-15/a.glo\n");
        write_bytes("s0.glo", globe_bytes(mark(35, -85, GR_YELLOW)));
    }
};

TEST_P(TileFailures, EndStartUpWithStatusOneNamingTheFile)
{
    const failure& f = GetParam();
    // The statement runs in a child process, so graphics_open stays false in this one. A start()
    // that returned would exit with 99 and fail the status check; ^ and $ make the message the
    // child's whole error stream.
    EXPECT_EXIT(
        {
            start(f.args);
            fputs("start-up returned\n", stderr);
            exit(99);
        },
        testing::ExitedWithCode(1), "^" + regex_escape(f.message) + "$");
}

TEST_P(TileFailures, WhereTheFaultReturnsStartUpStopsWithTheSameMessage)
{
    const failure& f = GetParam();
    // With the capture in place the fault comes back to the caller and does not end the process,
    // so start() itself must report false.
    fault_capture capture;
    const bool ok = start(f.args);
    capture.end();
    EXPECT_FALSE(ok);
    EXPECT_EQ(capture.err(), f.message);
    EXPECT_TRUE(capture.all_closed());
}

// The names become test names, so they must differ and hold just letters, digits and underscores.
// Where -base has a value, s0.glo is readable, which leaves the base as the file to be named.
const failure failures[] = {
    {"index_missing", {"none.tiles"}, "none.tiles: No such file or directory\n"},
    {"index_cut_short", {"cut.tiles"}, "cut.tiles:2: ends before its \"end\" line (cut short?)\n"},
    {"tile_missing",
     {"missing.tiles"},
     "missing/0-15/a.glo: No such file or directory (a tile of missing.tiles)\n"},
    {"tile_short",
     {"short.tiles"},
     "short/0-15/a.glo: shorter than its record count (cut short?) (a tile of short.tiles)\n"},
    {"tile_not_globe_data",
     {"other.tiles"},
     "other/0-15/a.glo: not a globe data file (no \"gl\" header) (a tile of other.tiles)\n"},
    {"base_tile_missing",
     {"-base", "missing.tiles", "s0"},
     "missing/0-15/a.glo: No such file or directory (a tile of missing.tiles)\n"},
    {"base_index_missing", {"-base", "none.tiles", "s0"}, "none.tiles: No such file or directory\n"},
    {"base_file_missing", {"-base", "none", "s0"}, "none.glo: No such file or directory\n"},
    {"base_without_value", {"s0", "-base"}, "Missing value for -base\n"},
};

INSTANTIATE_TEST_SUITE_P(Tiles, TileFailures, testing::ValuesIn(failures),
                         [](const testing::TestParamInfo<failure>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(Tiles, ATileFirstNeededLaterIsLeftOutWithOneLine)
{
    write_set("coast", GR_LIGHTGREEN, GR_LIGHTCYAN);
    fs::remove("coast/0-15/b.glo");
    ASSERT_TRUE(start({"coast.tiles"})) << "the first picture needs only the near tile";
    // Capturing starts after start-up, so the text is from the redraws alone. Both views need the
    // missing tile: the second must neither print again nor raise the failure count past 1.
    testing::internal::CaptureStderr();
    redraw(0, -30, 90, 460);
    redraw(0, -31, 91, 460);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "coast/0-15/b.glo: No such file or directory (a tile of coast.tiles); left out\n")
        << "one line, once";
    EXPECT_EQ(count_colour(GR_LIGHTCYAN), 0);
    EXPECT_EQ(tile_state.failures, 1);
    // and the rest goes on being drawn
    clearviewport();
    redraw(0, 30, -90, 460);
    EXPECT_GT(count_colour(GR_LIGHTGREEN), 12);
}

TEST_F(Tiles, TheCacheStaysWithinItsBoundAndReadsAgainWhatItDropped)
{
    write_set("coast", GR_LIGHTGREEN, GR_LIGHTCYAN);
    ASSERT_TRUE(start({"coast.tiles"}));
    // Records: room for one tile of three at a time, with the three its
    // level keeps.
    tile_state.cache_limit = 8;
    const tile_set_view& set = tile_state.sets[0];
    // The near tile is in memory from the first picture. Three level records, three near and three
    // far make 9, over the limit of 8, so one tile has to go; the remaining 3 + 3 = 6 fit.
    redraw(0, -30, 90, 460);
    EXPECT_EQ(set.records[0], nullptr) << "the near tile went to make room";
    EXPECT_NE(set.records[1], nullptr);
    EXPECT_LE(tile_state.cached_records, 8);
    clearviewport();
    redraw(0, 30, -90, 460);
    EXPECT_GT(count_colour(GR_LIGHTGREEN), 12) << "read again when needed";
    EXPECT_LE(tile_state.cached_records, 8);
}

}  // namespace
