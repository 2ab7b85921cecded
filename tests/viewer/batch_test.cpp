// Pictures out, in-process on the headless display: the PNG of a view is the
// framebuffer byte for byte with its palette (and the framebuffer is what the
// window's loop draws for the same view), keys typed by -keys as a table of
// the status lines they lead to, the series and the GIF over the sample
// track, the enlargement on the three screens, a write failing in the middle
// of a series, and the snapshot key never replacing a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/font8x8.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/mouse_driver.h"
#include "pc/picture.h"
#include "tests/pc/picture_read.h"
#include "viewer/batch.h"
#include "viewer/pointer.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"
#include "tests/scratch_folder.h"
#include "tests/viewer/screen_text.h"

#ifndef ORB_SOURCE_DIR
// Stands in when the build does not define the macro; the sample paths then resolve against the
// current folder.
#define ORB_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

namespace {

const std::string source = ORB_SOURCE_DIR;

static_assert(int(BATCH_PICTURE_LIMIT) >= int(NAME_LIMIT),
              "a series holds a picture for every time step");

class Batch : public testing::Test {
protected:
    void SetUp() override
    {
        fs::current_path(source);  // the track's list names its steps from here
        display_choose(DISPLAY_HEADLESS);
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
        picture_fail_write_at(-1);
    }
    void TearDown() override
    {
        if (open) closegraph();
        display_script(nullptr, 0);
        mouse_driver_set_absent(false);
        picture_fail_write_at(-1);
    }
    void start(strings words)
    {
        words.insert(words.begin(), "orbview");
        args = words;
        std::vector<char*> argv;
        for (std::string& w : args) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        open = true;
        orbview_startup(int(args.size()), argv.data());
    }
    // The run orbview_main makes after start-up.
    static int run_pictures()
    {
        const view_loop_start s = {startup.start_alt,        startup.start_lat,
                                   startup.start_lon,        startup.name_count,
                                   step_tables.steps_loaded, step_tables.step_data,
                                   step_tables.step_count,   startup.mouse_present};
        return batch_run(&s);
    }
    std::string out(const std::string& name) const { return (dir / name).string(); }
    strings listing() const
    {
        strings names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<uint8_t> screen()
    {
        const uint8_t* fb = graphics_framebuffer();
        return std::vector<uint8_t>(fb, fb + size_t(getmaxx() + 1) * size_t(getmaxy() + 1));
    }
    static decoded_png png(const std::string& path)
    {
        decoded_png d;
        std::string why;
        EXPECT_TRUE(read_png(path, &d, &why)) << why;
        return d;
    }

    scratch_folder dir{"batch_test"};
    strings args;
    bool open = false;
};

std::vector<uint32_t> standard_palette()
{
    const uint32_t* p = display_palette();
    return std::vector<uint32_t>(p, p + 16);
}

TEST_F(Batch, PngOfTheDefaultViewIsTheFramebufferAndItsPalette)
{
    // The window's loop on the same view: start-up and one pass.
    start({source + "/samples/world"});
    view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
              step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
              startup.mouse_present);
    const std::vector<uint8_t> window = screen();
    closegraph();

    start({"-png", out("world.png"), source + "/samples/world"});
    ASSERT_EQ(run_pictures(), 0);
    const decoded_png d = png(out("world.png"));
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.bit_depth, 4);
    EXPECT_EQ(d.palette, standard_palette());
    EXPECT_TRUE(d.pixels == screen()) << "the file is the framebuffer";
    EXPECT_TRUE(d.pixels == window) << "the framebuffer is what the window's loop draws";
    EXPECT_FALSE(d.has_phys);
    EXPECT_EQ(listing(), strings{"world.png"});
}

struct keys_case {
    const char* keys;
    const char* top_line;  // the text line at the top of the picture; "" for none
    const char* why;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base beside the one in Batch.
class BatchKeys : public Batch, public testing::WithParamInterface<keys_case> {};

// googletest finds this by argument type and prints the keys in place of the raw bytes of the
// struct.
void PrintTo(const keys_case& c, std::ostream* os) { *os << c.keys; }

// The line on the picture is there, every pixel of it (drawing it again
// changes nothing), and nothing of an earlier line is left after it; a
// status line is the one formatted from the loop's last state, also where
// the last keys redrew nothing.  Without a line the picture is the default
// view's.
TEST_P(BatchKeys, TypedOnePassEachTheTopLineShows)
{
    const keys_case& c = GetParam();
    start({"-png", out("plain.png"), source + "/samples/world"});
    ASSERT_EQ(run_pictures(), 0);
    closegraph();
    start({"-png", out("k.png"), "-keys", c.keys, source + "/samples/world"});
    ASSERT_EQ(run_pictures(), 0);
    const view_state& v = view_loop_result.last;
    const std::vector<uint8_t> before = screen();
    EXPECT_TRUE(png(out("k.png")).pixels == before);
    if (c.top_line[0] == '\0') {
        EXPECT_TRUE(png(out("plain.png")).pixels == before) << c.why;
        return;
    }
    if (!v.help_shown) {
        ASSERT_EQ(v.status_shown, 1) << c.why;
        char line[128];
        format_status_line(line, &v, pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
        EXPECT_STREQ(line, c.top_line) << c.why;
    }
    setcolor(7);
    outtextxy(4, 4, c.top_line);
    EXPECT_TRUE(screen() == before) << "the picture shows exactly this line (" << c.why << ")";
    // The viewport starts at (1, 19); the world's disc does not reach the
    // top row's right end, where the status line's tail would be.
    EXPECT_EQ(pixels_right_of(before.data(), 640, int(5 + 8 * strlen(c.top_line)), 23, GR_LIGHTGRAY), 0)
        << "text left after the line (" << c.why << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchKeys,
    testing::Values(
        keys_case{
            "Alt+T",
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  0\370   0\370 12  319 465 ",
            "the default view"},
        keys_case{
            "PgUp Alt+T",
            "Scale: 15376 mi.  Alt: 20329 mi.  30.000\370NS -90.000\370EW  0\370   0\370 13  319 465 ",
            "460 gives 610, a key a pass"},
        keys_case{
            "PgUp PgUp Alt+T",
            "Scale: 20978 mi.  Alt: 28780 mi.  30.000\370NS -90.000\370EW  0\370   0\370 14  319 465 ",
            "610 gives 822: neither PgUp is lost"},
        keys_case{
            "Up*3 Ctrl+Left Alt+T",
            "Scale: 11352 mi.  Alt: 14350 mi.  78.792\370NS -106.264\370EW  0\370   0\370 12  319 465 ",
            "three spin steps of 16.264 north (the step grows with the view) and one west"},
        keys_case{
            "Right*10 Alt+T",
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  0\370   0\370 12  369 465 ",
            "ten steps of 5 pixels"},
        keys_case{
            "\\*5 > Alt+T",
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW 15\370   3\370 12  319 465 ",
            "tilt and heading, redrawn by Alt+T"},
        keys_case{
            "Alt+T Right*5",
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  0\370   0\370 12  344 465 ",
            "the pointer moved after the line was drawn: the line follows"},
        keys_case{
            "Alt+T Left*64",
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  0\370   0\370 12  0 465 ",
            "a shorter line: nothing of the longer one is left"},
        keys_case{
            "Alt+T \\*2 <",
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  6\370 357\370 12  319 465 ",
            "tilt and heading keys wait for the next redraw; the line says what they set"},
        keys_case{"Alt+T Alt+T", "", "on and off again"},
        keys_case{"Alt+T F1", "HELP: Left/Right Arrows select time;",
                  "the help text wins over the status line"}));

struct parse_case {
    const char* text;
    std::vector<int16_t> codes;  // empty with result
    int32_t result;              // the count, or the failure
    const char* bad;             // the word named in the failure
};

// Each text is parsed into a buffer of 16 codes. "Up Down*16" asks for 1 + 16 = 17 and so fails by
// one, and the 20-digit count must give the same failure instead of wrapping to a small number.
TEST(ParseKeys, NamesRepetitionsAndFailures)
{
    const std::vector<int16_t> none;
    const parse_case cases[] = {
        {"PgUp PgUp Alt+T", {KEY_PAGE_UP, KEY_PAGE_UP, KEY_ALT_T}, 3, ""},
        {"  Up\tDown\n", {KEY_UP, KEY_DOWN}, 2, ""},
        {"Left*3 Ctrl+Right", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_CTRL_RIGHT}, 4, ""},
        {"PageUp PgDn Home F1 Enter Esc Escape Space Alt+P",
         {KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME, KEY_F1, KEY_ENTER, KEY_ESCAPE, KEY_ESCAPE, ' ',
          KEY_ALT_P},
         9,
         ""},
        {"\\ / < > + - ? H h Q", {'\\', '/', '<', '>', '+', '-', '?', 'H', 'h', 'Q'}, 10, ""},
        {"* **2", {'*', '*', '*'}, 3, ""},  // a lone "*" is the key; "**2" is it twice
        {"", none, 0, ""},
        {"Up Lft", none, PARSE_KEYS_BAD_NAME, "Lft"},
        {"alt+t", none, PARSE_KEYS_BAD_NAME, "alt+t"},  // names are exact
        {"Left*0", none, PARSE_KEYS_BAD_NAME, "Left*0"},
        {"Left*", none, PARSE_KEYS_BAD_NAME, "Left*"},
        {"*5", none, PARSE_KEYS_BAD_NAME, "*5"},
        {"Left*2x", none, PARSE_KEYS_BAD_NAME, "Left*2x"},
        {"Up Down*16", none, PARSE_KEYS_TOO_MANY, ""},  // room for 16 here
        {"Left*99999999999999999999", none, PARSE_KEYS_TOO_MANY, ""},
    };
    for (const parse_case& c : cases) {
        int16_t codes[16];
        const char* bad = nullptr;
        int32_t bad_len = 0;
        const int32_t n = parse_keys(c.text, codes, 16, &bad, &bad_len);
        ASSERT_EQ(n, c.result) << c.text;
        // The failure codes are told from a count by their sign. On success the first n entries
        // are compared; the rest of the buffer was never set.
        if (n >= 0) {
            EXPECT_EQ(std::vector<int16_t>(codes, codes + n), c.codes) << c.text;
        } else if (n == PARSE_KEYS_BAD_NAME) {
            // The bad word is reported as a start and a length inside the text, with no terminator
            // of its own, so the string is built from both.
            EXPECT_EQ(std::string(bad, size_t(bad_len)), c.bad) << c.text;
        }
    }
}

// The 12 steps of the sample track: every file is the picture the window's
// loop draws with the pointer on its step, and from one file to the next only
// pixels of the track change (in this view the track grows on the near side
// from step 1 to step 4 and behind the globe after that).
TEST_F(Batch, SeriesOverTheTrackDiffersWhereTheTrackGrowsAndOnlyThere)
{
    start({"-png", out("step%02d.png"), "-gf", "samples/track.lst", "-msg", "samples/track.msg"});
    ASSERT_EQ(step_tables.steps_loaded, 12);
    ASSERT_EQ(run_pictures(), 0);
    closegraph();
    strings want;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        snprintf(name, sizeof name, "step%02d.png", i);
        want.push_back(name);
    }
    ASSERT_EQ(listing(), want);
    std::vector<decoded_png> frames;
    for (const std::string& n : want) frames.push_back(png(out(n)));

    // The window's loop, the mouse moved onto each step's zone.
    start({"-gf", "samples/track.lst", "-msg", "samples/track.msg"});
    for (int16_t k = 0; k < 12; ++k) {
        int16_t x = 0;
        while (time_step_at(x, 12, 12) < k) ++x;
        const display_input s[] = {mouse_script_move(x, 465), script_pause(), script_pause(),
                                   script_pause()};
        display_script_passes(s, 4);
        view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
                  step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
                  startup.mouse_present);
        ASSERT_EQ(view_loop_result.last.time_step, k);
        EXPECT_TRUE(frames[size_t(k)].pixels == screen()) << "step " << k << " as the window shows it";
    }

    std::vector<int> changed(12, 0);
    for (size_t k = 1; k < frames.size(); ++k) {
        for (size_t i = 0; i < frames[k].pixels.size(); ++i) {
            const uint8_t a = frames[k - 1].pixels[i], b = frames[k].pixels[i];
            if (a == b) continue;
            ++changed[k];
            ASSERT_TRUE(a == GR_YELLOW || b == GR_YELLOW)
                << "step " << k << " changed pixel " << i % 640 << "," << i / 640 << " off the track";
        }
    }
    for (size_t k = 1; k <= 4; ++k) EXPECT_GT(changed[k], 0) << "step " << k << " draws no more track";
    for (size_t k = 5; k < 12; ++k)
        EXPECT_EQ(changed[k], 0) << "step " << k << " grows behind the globe";
}

// The status line on each picture of a series is the line of its own pass:
// the pointer on the step's zone, and nothing left of the longer line of the
// pass before (the first step's pointer is at 0, the start's at 319).
TEST_F(Batch, SeriesPicturesShowTheStatusLineOfTheirOwnStep)
{
    start({"-png", out("s%02d.png"), "-keys", "Alt+T", "-gf", "samples/track.lst"});
    ASSERT_EQ(run_pictures(), 0);
    for (int16_t k = 0; k < 12; ++k) {
        char name[32];
        snprintf(name, sizeof name, "s%02d.png", k);
        const decoded_png d = png(out(name));
        int16_t x = 0;
        while (time_step_at(x, 12, 12) < k) ++x;
        char line[128];
        snprintf(
            line, sizeof line,
            "Scale: 11352 mi.  Alt: 14350 mi.  30.000\370NS -90.000\370EW  0\370   0\370 12  %d 465 ",
            x);
        const int n = int(strlen(line));
        EXPECT_EQ(text_in(d.pixels.data(), 640, 5, 23, n, GR_LIGHTGRAY), line) << name;
        EXPECT_EQ(pixels_right_of(d.pixels.data(), 640, 5 + 8 * n, 23, GR_LIGHTGRAY), 0)
            << name << ": text left after the line";
    }
}

// With -times each picture of a series, and each frame of a GIF, shows its
// own step's time on the strip, cell for cell as the font draws it (the
// pointer's arrow, on each step's zone, lies left of the text).
TEST_F(Batch, EachFrameShowsItsOwnStepsTime)
{
    std::ofstream(dir.path() / "steps.times") << "06:00 UTC\n12:00 UTC\n18:30 UTC\n";
    std::ofstream(dir.path() / "steps.lst")
        << "samples/track/step00\nsamples/track/step05\nsamples/track/step11\n";
    strings words = {"-png", out("t%d.png"), "-times", out("steps.times"), "-gf", out("steps.lst")};
    start(words);
    ASSERT_EQ(run_pictures(), 0);
    closegraph();
    words[0] = "-gif";
    words[1] = out("t.gif");
    start(words);
    ASSERT_EQ(run_pictures(), 0);
    closegraph();
    decoded_gif g;
    std::string why;
    ASSERT_TRUE(read_gif(out("t.gif"), &g, &why)) << why;
    ASSERT_EQ(g.frames.size(), 3u);

    const char* const texts[] = {"06:00 UTC", "12:00 UTC", "18:30 UTC"};
    for (int k = 0; k < 3; ++k) {
        const decoded_png d = png(out("t" + std::to_string(k) + ".png"));
        const std::string text = texts[k];
        const int left = 611 - 8 * int(text.size()), y = 463;  // ending a cell before the quit box
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* glyph = font8x8_glyph(uint8_t(text[i]));
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    const size_t at = size_t((y + r) * 640 + left + 8 * int(i) + c);
                    const uint8_t want = (glyph[r] >> (7 - c)) & 1 ? GR_WHITE : GR_BLACK;
                    ASSERT_EQ(d.pixels[at], want) << "step " << k << " cell " << i;
                    ASSERT_EQ(g.frames[size_t(k)][at], want) << "GIF frame " << k << " cell " << i;
                }
        }
    }
}

TEST_F(Batch, GifHoldsEveryStepWithTheDelayAskedAndLoops)
{
    start({"-png", out("step%d.png"), "-gf", "samples/track.lst"});
    ASSERT_EQ(run_pictures(), 0);
    closegraph();
    start({"-gif", out("track.gif"), "-delay", "200", "-gf", "samples/track.lst"});
    ASSERT_EQ(run_pictures(), 0);
    decoded_gif g;
    std::string why;
    ASSERT_TRUE(read_gif(out("track.gif"), &g, &why)) << why;
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.palette, standard_palette());
    EXPECT_TRUE(g.loops);
    EXPECT_EQ(g.delays_cs, std::vector<int>(12, 20));
    ASSERT_EQ(g.frames.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_TRUE(g.frames[k] == png(out("step" + std::to_string(k) + ".png")).pixels)
            << "frame " << k << " is the step's PNG";
    }
}

struct scale_case {
    const char* adapter;
    const char* scale;
    int32_t width, height;  // of the file
    // The two factors can differ: at cga scale 5 a framebuffer pixel becomes a block 5 wide and 12
    // high.
    int32_t sx, sy;         // output pixels per framebuffer pixel
    bool shape_recorded;
};

class BatchScale : public Batch, public testing::WithParamInterface<scale_case> {};

void PrintTo(const scale_case& c, std::ostream* os) { *os << c.adapter << " x" << c.scale; }

TEST_P(BatchScale, EveryPixelBecomesAWholeBlock)
{
    const scale_case& c = GetParam();
    start({"-m", c.adapter, "-scale", c.scale, "-png", out("s.png"), source + "/samples/world"});
    ASSERT_EQ(run_pictures(), 0);
    const decoded_png d = png(out("s.png"));
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    const std::vector<uint8_t> fb = screen();
    const int32_t w = getmaxx() + 1;
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x)
            ASSERT_EQ(d.pixels[size_t(y * d.width + x)], fb[size_t(y / c.sy * w + x / c.sx)])
                << x << "," << y;
    EXPECT_EQ(d.has_phys, c.shape_recorded);
    if (c.shape_recorded) {
        // Shown 4:3: a pixel is 4/640 of the width wide and 3/(rows) of the height high.
        EXPECT_EQ(uint64_t(d.ppu_y) * 3 * 640, uint64_t(d.ppu_x) * 4 * uint64_t(getmaxy() + 1));
    }
}

// The shape is recorded when the file itself is not 4:3. For cga at 5, square pixels need 5 * 480
// / 200 = 12 rows each, a whole number, so the file is 3200 x 2400 and needs no record. At 2 it
// would take 4.8 rows, so the block stays 2 x 2 and the shape is recorded.
INSTANTIATE_TEST_SUITE_P(Cases, BatchScale,
                         testing::Values(scale_case{"vga", "2", 1280, 960, 2, 2, false},
                                         scale_case{"ega", "1", 640, 350, 1, 1, true},
                                         scale_case{"ega", "3", 1920, 1050, 3, 3, true},
                                         scale_case{"cga", "2", 1280, 400, 2, 2, true},
                                         scale_case{"cga", "5", 3200, 2400, 5, 12, false}));

// -m native pictures: the size -size gives (1280x960 without it), square
// pixels (no shape recorded), each pixel scale x scale.
TEST_F(Batch, NativePicturesTakeTheSizeAskedWithSquarePixels)
{
    const struct {
        strings size;  // the -size option, or none
        const char* scale;
        int32_t width, height;  // of the file
    } cases[] = {
        {{}, "1", 1280, 960},
        {{"-size", "1920x1080"}, "1", 1920, 1080},
        {{"-size", "900x1600"}, "2", 1800, 3200},
    };
    for (const auto& c : cases) {
        strings words = {
            "-m", "native", "-scale", c.scale, "-png", out("n.png"), source + "/samples/world"};
        words.insert(words.begin() + 2, c.size.begin(), c.size.end());
        start(words);
        ASSERT_EQ(run_pictures(), 0);
        const decoded_png d = png(out("n.png"));
        ASSERT_EQ(d.width, c.width);
        ASSERT_EQ(d.height, c.height);
        EXPECT_FALSE(d.has_phys) << c.width << "x" << c.height;
        const std::vector<uint8_t> fb = screen();
        const int32_t w = getmaxx() + 1, k = std::atoi(c.scale);
        EXPECT_EQ(w * k, c.width);
        for (int32_t y = 0; y < d.height; y += 7)
            for (int32_t x = 0; x < d.width; x += 3)
                ASSERT_EQ(d.pixels[size_t(y * d.width + x)], fb[size_t(y / k * w + x / k)])
                    << x << "," << y;
        closegraph();
        open = false;
    }
    start({"-m", "native", "-size", "800x600", "-gif", out("n.gif"), "-gf", "samples/track.lst"});
    ASSERT_EQ(run_pictures(), 0);
    decoded_gif g;
    std::string why;
    ASSERT_TRUE(read_gif(out("n.gif"), &g, &why)) << why;
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(g.frames.size(), size_t(step_tables.steps_loaded));
}

TEST_F(Batch, AWriteFailingInTheMiddleOfASeriesLeavesNoFile)
{
    start({"-png", out("step%02d.png"), "-gf", "samples/track.lst"});
    picture_fail_write_at(5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_pictures(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, out("step05.png") + ": No space left on device\n");
    EXPECT_TRUE(listing().empty()) << "neither the five pictures before nor a temporary file";
}

TEST_F(Batch, AGifFailingInTheMiddleLeavesNoFile)
{
    start({"-gif", out("t.gif"), "-gf", "samples/track.lst"});
    picture_fail_write_at(7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_pictures(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), out("t.gif") + ": No space left on device\n");
    EXPECT_TRUE(listing().empty());
}

// Alt+P in the window's loop, twice, with orbview-1.png already there.
TEST_F(Batch, SnapshotKeySavesTheNextFreeNameAndNeverReplaces)
{
    start({source + "/samples/world"});
    fs::current_path(dir.path());
    {
        std::ofstream taken("orbview-1.png");
        taken << "somebody's";
    }
    std::vector<display_input> s;
    for (int16_t code : {KEY_ALT_P, KEY_ALT_T, KEY_ALT_P}) {
        display_input r[3];
        const int n = key_script_records(code, r);
        ASSERT_GT(n, 0);
        s.insert(s.end(), r, r + n);
        s.push_back(script_pause());
    }
    s.push_back(script_pause());
    display_script_passes(s.data(), int(s.size()));
    testing::internal::CaptureStdout();
    view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
              step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
              startup.mouse_present);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Saved orbview-2.png\nSaved orbview-3.png\n");
    EXPECT_EQ(listing(), (strings{"orbview-1.png", "orbview-2.png", "orbview-3.png"}));
    EXPECT_EQ(fs::file_size(dir / "orbview-1.png"), 10u) << "the file that was there is left alone";
    const decoded_png first = png(out("orbview-2.png")), second = png(out("orbview-3.png"));
    EXPECT_EQ(first.palette, standard_palette());
    EXPECT_TRUE(second.pixels == screen()) << "the screen with the status line";
    EXPECT_FALSE(first.pixels == second.pixels) << "the first is from before Alt+T";
}

}  // namespace
