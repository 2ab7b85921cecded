// orbview's start-up run in-process on the headless display: the command line
// and its files, the limits and their messages (ending the program, or
// returning at once where ll_fail returns), the loading of the time steps
// with memory running out on purpose, and the first picture on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/screen.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"
#include "tests/fault_capture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;
using strings = std::vector<std::string>;
using text_files = std::vector<std::pair<std::string, std::string>>;  // path, content

// The records of every data file the tests write: a yellow dot at latitude
// 30, longitude -90, the default view's centre, so that it lands on the middle
// of the drawing viewport whatever the altitude, then a short red polyline
// along latitude 30 from longitude -40 to -36, well away from the centre.  All of class 15, drawn at every level.
static std::vector<ll_point> sample_records()
{
    // Coordinates are fixed point with one Earth radius as 16384: x = cos lat * cos lon, y = -cos
    // lat * sin lon, z = sin lat. At latitude 30, z is 16384 * 0.5 = 8192 and cos lat gives 14189,
    // so the dot at longitude -90 is (0, 14189, 8192). The next record, at longitude -40, is 14189
    // * 0.766 = 10869 and 14189 * 0.643 = 9120. The second and third points of the line lack
    // LL_PEN_UP, which joins them to the point before.
    return {
        {0, 14189, 8192, GR_YELLOW, LL_PEN_UP | 15},
        {10869, 9120, 8192, GR_LIGHTRED, LL_PEN_UP | 15},
        {11181, 8736, 8192, GR_LIGHTRED, 15},
        {11479, 8340, 8192, GR_LIGHTRED, 15},
    };
}

// With the row below this gives pixel (319, 238). Both are screen coordinates, as getpixel_screen
// takes them, so the viewport's own corner (1, 19) has to be added to its centre.
static const int16_t SCREEN_CX = 1 + 318;   // viewport left + centre of 0..636
static const int16_t SCREEN_CY = 19 + 219;  // viewport top + centre of 0..439
// An altitude counts hundredths of the Earth's radius from its centre, so 460 is 4.6 radii. The
// rim is then seen at a tangent of 1 / sqrt(4.6 * 4.6 - 1) = 0.2227, the edge of the field at
// tan(pi/10) = 0.3249, and 318 * 0.2227 / 0.3249 is just under 218. A change of the default
// altitude, the field or the viewport moves this number.
static const int16_t HORIZON_R = 217;       // alt 460, fov pi/5 on 640x480

// Puts a backslash before each character that has a meaning in a regular expression, so that the
// message matches literally: "coast.glo" becomes "coast\.glo". Without it a dot would match any
// character, and the dollar signs of the ID message would be taken as anchors and fail to match.
static std::string regex_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (strchr(".[]{}()\\*+?|^$", c) != nullptr) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The whole error stream must be exactly this text.
static std::string exactly(const std::string& s) { return "^" + regex_escape(s) + "$"; }

// Start-up leaves its results in globals (startup, step_tables, quit_box, the framebuffer), so a
// test writes its files, calls start() and then reads those globals. They outlive a test: whatever
// a test switches on outside the fixture it must switch off itself. A test that starts several
// times closes the graphics after each round.
class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        display_choose(DISPLAY_HEADLESS);
        // -1 matches no name's index, so no allocation is made to fail unless the test asks for it
        // after this point.
        startup_fail_allocation_at(-1);
    }

    void TearDown() override
    {
        // Tests that have already closed the screen themselves clear the flag, which keeps this
        // from closing it a second time.
        if (graphics_open) {
            closegraph();
        }
        // The index is kept outside the fixture; left set, it would make the loading fail in a
        // later test of the same process.
        startup_fail_allocation_at(-1);
    }

    // The content goes out byte for byte. Binary mode keeps "\r\n" as two bytes where the platform
    // would translate, and a std::string carries embedded NUL bytes along, which the list-file
    // cases with a NUL depend on.
    static void write_text(const std::string& path, const std::string& content)
    {
        fs::path p(path);
        // A plain name such as "g.glo" has an empty parent path, and then there is no folder to
        // make.
        if (p.has_parent_path()) {
            fs::create_directories(p.parent_path());
        }
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before start-up opens it.
        std::ofstream(path, std::ios::binary) << content;
    }

    // Writes a valid data file: a six-byte header, then the records as they lie in memory, 8 bytes
    // each. The four sample records give 67 6C 0A 1A 04 00 and 32 bytes of data, 38 bytes in all.
    static void write_globe(const std::string& path, const std::vector<ll_point>& records)
    {
        fs::path p(path);
        if (p.has_parent_path()) {
            fs::create_directories(p.parent_path());
        }
        FILE* f = fopen(path.c_str(), "wb");
        // ASSERT_NE returns from this helper alone, which is why it has to be void; the calling
        // test runs on and fails later at the file it lacks.
        ASSERT_NE(f, nullptr) << path;
        // The four-byte signature "gl", newline, 1A, then the record count in 16 bits, low byte
        // first. A count above 65535 would not fit.
        const unsigned char head[6] = {0x67,
                                       0x6C,
                                       0x0A,
                                       0x1A,
                                       static_cast<unsigned char>(records.size() & 0xFF),
                                       static_cast<unsigned char>(records.size() >> 8)};
        fwrite(head, 1, 6, f);
        fwrite(records.data(), sizeof(ll_point), records.size(), f);
        fclose(f);
    }

    // Runs start-up with argv[0] "orbview" and the given arguments; what it
    // returned.
    bool start(const strings& args)
    {
        // argv needs writable, NUL-terminated strings, hence the copies. All words are inserted
        // before the first pointer is taken: a vector that grew afterwards would move its strings
        // and leave the pointers dangling.
        std::vector<std::string> words{"orbview"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(&w[0]);
        }
        // C promises that argv[argc] is null; the size passed below is that of words, so this
        // entry is not counted as an argument.
        argv.push_back(nullptr);
        graphics_open = true;  // closed afterwards even if start-up stops half way
        return orbview_startup(static_cast<int>(words.size()), argv.data());
    }

    // Copies the names as the table holds them at that moment: those already taken up for loading
    // carry ".glo", those not reached are still as typed.
    static strings names_loaded()
    {
        strings out;
        for (int i = 0; i < startup.name_count; ++i) {
            out.push_back(startup.name_table[i]);
        }
        return out;
    }

    // Counts over the whole screen, not just the viewport, one byte a pixel without padding
    // between rows. White is therefore a poor probe, as the frame, the quit box and the caption
    // use it; the tests count magenta for the rim and the data's own colours.
    static int count_colour(uint8_t colour)
    {
        int n = 0;
        const uint8_t* fb = graphics_framebuffer();
        int size = (getmaxx() + 1) * (getmaxy() + 1);
        for (int i = 0; i < size; ++i) {
            n += fb[i] == colour;
        }
        return n;
    }

    // Built with the fixture object, before SetUp runs. The tests use bare relative paths both for
    // writing files and on the command line, so the current folder has to be this one for the
    // whole test.
    scratch_folder dir{"viewer_test", scratch_folder::ENTER};
    // Set by start() in this process only. The exit tests call start() in a child process, so here
    // it stays false and TearDown has nothing to close.
    bool graphics_open = false;
};

// ---------------------------------------------------------------- names

TEST(ForceExtension, ReplacesTheLastExtensionOfTheFileNamePart)
{
    // The rule behind the table: look at the part after the last / or \, cut it at its last dot if
    // it has one, and append the new extension. "a.b.c" is cut to "a.b", while "maps.old/coast"
    // has no dot after the slash and only grows.
    struct {
        const char* given;
        const char* expected;
        const char* why;
    } cases[] = {
        {"coast", "coast.glo", "no extension: appended"},
        {"coast.dat", "coast.glo", "one extension: replaced"},
        {"coast.glo", "coast.glo", "already right"},
        {"a.b.c", "a.b.glo", "only the last extension goes"},
        {"maps.old/coast", "maps.old/coast.glo", "a dot before the last / is a directory's"},
        {"maps.old\\coast", "maps.old\\coast.glo", "the backslash separates as well"},
        {"d.1/e.2\\f.3/coast.x", "d.1/e.2\\f.3/coast.glo", "mixed separators, the last counts"},
        {"dir/.profile", "dir/.glo", "a leading dot is an extension too"},
        {"coast.", "coast.glo", "a bare dot"},
        {"", ".glo", "an empty name (an empty list-file line)"},
        {"/", "/.glo", "a separator alone"},
    };
    for (const auto& c : cases) {
        // The name is changed in place, so the buffer must hold the longest result: an appended
        // ".glo" adds four characters to the given name.
        char name[64];
        strcpy(name, c.given);
        force_extension(name, ".glo");
        EXPECT_STREQ(name, c.expected) << c.why;
    }
}

TEST(ForceExtension, KeepsALongNameWhole)
{
    std::string dir = "/home/someone/projects/orbital-tracks/run.2024-05-17/steps";
    std::string given = dir + "/time_step_number_0001.data";
    // The range copy brings no terminating NUL; the resize supplies it. Five extra bytes are room
    // for ".glo" and the NUL even if the extension were appended. Here ".data" is replaced and the
    // result is one character shorter.
    std::vector<char> name(given.begin(), given.end());
    name.resize(given.size() + 5, '\0');
    force_extension(name.data(), ".glo");
    EXPECT_EQ(std::string(name.data()), dir + "/time_step_number_0001.glo");
}

struct names_case {
    const char* why;
    strings args;
    text_files files;  // list files written before the run
    strings expected;  // name_table after loading, extensions forced
};

// googletest finds this by the argument's type and prints the description in its reports instead
// of the raw bytes of the struct.
static void PrintTo(const names_case& c, std::ostream* os) { *os << c.why; }

// Joins the fixture with googletest's parameter interface, so that a parameterized test can use
// start() and the file helpers. The layout, error and memory classes below are built the same way.
class StartupNames : public Startup, public testing::WithParamInterface<names_case> {};

TEST_P(StartupNames, TakesNamesInCommandLineOrder)
{
    const names_case& c = GetParam();
    for (const auto& f : c.files) {
        write_text(f.first, f.second);
    }
    // Creates a data file under each name the case expects. If start-up split or spelled a name
    // differently, it would find no such file and fail, so the table cannot come out right by
    // accident.
    for (const std::string& n : c.expected) {
        write_globe(n, sample_records());
    }
    start(c.args);
    EXPECT_EQ(names_loaded(), c.expected);
    // Finding the names is not enough: each must also have been opened and loaded as a step.
    EXPECT_EQ(step_tables.steps_loaded, static_cast<int16_t>(c.expected.size()));
}

// The sizes probe the limit of 79 characters that the list reader takes from a line at a time. P79
// fills one piece exactly; Q21 is what remains of a line of 100.
static const std::string P79(79, 'p');
static const std::string Q21(21, 'q');
static const std::string LONG_NAME = "a_directory_with_a_long_name.v2/and_a_file_name_longer_than_31";

// Pieces of long lines, traced: 100 characters give 79 and 21, and the newline ends the second
// piece. With 158 characters both pieces are full, 79 and 78 + "r", and the newline left over must
// not turn into an empty name. In the NUL case the seven bytes are a, NUL, x, newline, newline, b,
// newline: the name is "a", the "x" is dropped, and the second newline is an empty line. Its
// length is given explicitly because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupNames,
    testing::Values(names_case{"options and names mixed",
                               {"a", "-lat", "10", "b.dat", "-alt", "300", "-long", "5", "c"},
                               {},
                               {"a.glo", "b.glo", "c.glo"}},
                    names_case{"a list file between two names puts its lines between them",
                               {"first", "-gf", "steps.lst", "last"},
                               {{"steps.lst", "x\ny.dat\nz\n"}},
                               {"first.glo", "x.glo", "y.glo", "z.glo", "last.glo"}},
                    names_case{"two list files, in order",
                               {"-gf", "one.lst", "-gf", "two.lst"},
                               {{"one.lst", "a\nb\n"}, {"two.lst", "c\n"}},
                               {"a.glo", "b.glo", "c.glo"}},
                    names_case{"an empty line is an empty name; a last line may lack its newline",
                               {"-gf", "steps.lst"},
                               {{"steps.lst", "one\n\ntwo"}},
                               {"one.glo", ".glo", "two.glo"}},
                    names_case{"a line of 100 characters comes in pieces of 79 and 21",
                               {"-gf", "steps.lst"},
                               {{"steps.lst", P79 + Q21 + "\nlast\n"}},
                               {P79 + ".glo", Q21 + ".glo", "last.glo"}},
                    names_case{"a line of exactly 79 characters is one name",
                               {"-gf", "steps.lst"},
                               {{"steps.lst", P79 + "\nz\n"}},
                               {P79 + ".glo", "z.glo"}},
                    names_case{"a line of 158 characters is two names, its newline none",
                               {"-gf", "steps.lst"},
                               {{"steps.lst", P79 + P79.substr(0, 78) + "r\n"}},
                               {P79 + ".glo", P79.substr(0, 78) + "r.glo"}},
                    names_case{"a NUL byte ends its name, not its line: the empty line after it stays",
                               {"-gf", "steps.lst"},
                               {{"steps.lst", std::string("a\0x\n\nb\n", 7)}},
                               {"a.glo", ".glo", "b.glo"}},
                    names_case{"words that only look like options are names",
                               {"-x", "--help", "-M", "-"},
                               {},
                               {"-x.glo", "--help.glo", "-M.glo", "-.glo"}},
                    names_case{"names longer than 31 characters stay whole",
                               {LONG_NAME + ".dat", "-gf", "steps.lst"},
                               {{"steps.lst", LONG_NAME + "_too\n"}},
                               {LONG_NAME + ".glo", LONG_NAME + "_too.glo"}}),
    [](const testing::TestParamInfo<names_case>& p) { return "case" + std::to_string(p.index); });

// ---------------------------------------------------------------- numbers and adapter

struct number_case {
    // Also selects what the test compares: "-alt" is checked against start_alt, "-lat" against
    // start_lat, and anything else against start_lon.
    const char* option;
    const char* value;
    int16_t expected;
    const char* why;
};

TEST_F(Startup, NumericValuesAreDecimalKeptIn16Bits)
{
    // Values keep their low 16 bits: 70000 - 65536 = 4464, and 32768 - 65536 = -32768. The
    // 20-digit value shows that the conversion must not saturate first: the largest 64-bit number
    // has low bits FFFF and would give -1, not 32490. For -alt the order matters: wrapping comes
    // before the limits 101 and 10000, so 65996 becomes 460 and is not held at 10000.
    const number_case cases[] = {
        {"-lat", "45", 45, "plain"},
        {"-lat", "95", 95, "no range before the first key"},
        {"-lat", "  -45", -45, "leading blanks and a minus sign"},
        {"-long", "+120", 120, "a plus sign"},
        {"-long", "12abc", 12, "conversion stops at the first non-digit"},
        {"-long", "abc", 0, "no digits give 0"},
        {"-long", "", 0, "an empty value gives 0"},
        {"-lat", "32768", -32768, "one past the 16-bit range wraps"},
        {"-lat", "-32769", 32767, "one below it wraps the other way"},
        {"-lat", "70000", 4464, "low 16 bits of 70000"},
        {"-lat", "-70000", -4464, "low 16 bits of -70000"},
        {"-lat", "98765432109876543210", 32490, "low 16 bits of a value beyond 64 bits"},
        {"-alt", "300", 300, "an altitude in range"},
        {"-alt", "65996", 460, "65996 wraps to 460"},
        {"-alt", "101", 101, "lowest altitude the keys allow"},
        {"-alt", "10000", 10000, "highest altitude the keys allow"},
        {"-alt", "100", 101, "on the surface: held at 101"},
        {"-alt", "0", 101, "0 would divide by zero: held at 101"},
        {"-alt", "-5", 101, "inside the Earth: held at 101"},
        {"-alt", "10001", 10000, "beyond the keys' range: held at 10000"},
        {"-alt", "32767", 10000, "beyond 128 radii: held at 10000"},
    };
    write_globe("g.glo", sample_records());
    for (const number_case& c : cases) {
        // Start-up runs again in the same process for each case, so it has to put its defaults
        // back itself. The checks of the two other values below would catch one left over from an
        // earlier round.
        start({c.option, c.value, "g"});
        int16_t got = strcmp(c.option, "-alt") == 0   ? startup.start_alt
                      : strcmp(c.option, "-lat") == 0 ? startup.start_lat
                                                      : startup.start_lon;
        EXPECT_EQ(got, c.expected) << c.option << " \"" << c.value << "\": " << c.why;
        // The other two keep their defaults.
        if (strcmp(c.option, "-alt") != 0) {
            EXPECT_EQ(startup.start_alt, 460) << c.why;
        }
        if (strcmp(c.option, "-lat") != 0) {
            EXPECT_EQ(startup.start_lat, 30) << c.why;
        }
        if (strcmp(c.option, "-long") != 0) {
            EXPECT_EQ(startup.start_lon, -90) << c.why;
        }
        // The first picture is drawn whatever the value.  At any altitude the
        // dot at the default centre is on the middle of the view (near the
        // surface the rim lies outside it); other centres keep alt 460 and
        // show the rim.
        if (strcmp(c.option, "-alt") == 0) {
            EXPECT_EQ(getpixel_screen(SCREEN_CX, SCREEN_CY), GR_YELLOW) << c.why;
        } else {
            EXPECT_GT(count_colour(GR_MAGENTA), 0) << c.why;
        }
        closegraph();
    }
    // The last round has closed the screen already, so TearDown must not.
    graphics_open = false;
}

struct layout_case {
    const char* adapter;  // -m value, or null for detection
    int16_t maxy;
    // Screen rows of the frame's top and bottom lines. In the table the top is maxy / 24 - 1, as
    // 479 / 24 - 1 = 18, and the viewport lies one pixel inside the frame on all four sides.
    int16_t frame_top, frame_bottom;
    // Listed as left, right, top, bottom, unlike the viewport below, which goes left, top, right,
    // bottom, clip. The box starts one row under the frame and ends three rows above maxy: 460 + 1
    // = 461 and 479 - 3 = 476 on the 480-line screen.
    quit_box_edges quit;
    viewport_settings view;
};

static void PrintTo(const layout_case& c, std::ostream* os)
{
    *os << (c.adapter ? c.adapter : "detect");
}

class StartupLayout : public Startup, public testing::WithParamInterface<layout_case> {};

TEST_P(StartupLayout, AdapterChoosesTheScreenAndTheFurnitureFollowsIt)
{
    const layout_case& c = GetParam();
    write_globe("g.glo", sample_records());
    // A null adapter means the option is left out altogether; start-up then has to detect a
    // screen, and the table expects the same 640x480 as for "vga".
    if (c.adapter != nullptr) {
        start({"-m", c.adapter, "g"});
    } else {
        start({"g"});
    }
    // The pixel positions below are for a screen 640 wide and of the expected height, so with
    // another size the test stops here.
    ASSERT_EQ(getmaxx(), 639);
    ASSERT_EQ(getmaxy(), c.maxy);

    // The frame's four corners and a point on each side, in colour 15.
    for (int16_t y : {c.frame_top, c.frame_bottom}) {
        // The int16_t{} forms give the list one element type; a braced list of mixed types would
        // not compile in this loop.
        for (int16_t x : {int16_t{0}, int16_t{320}, int16_t{639}}) {
            EXPECT_EQ(getpixel_screen(x, y), GR_WHITE) << "frame at " << x << "," << y;
        }
    }
    // Halfway down each side, row (18 + 460) / 2 = 239 on the 480-line screen. The corners alone
    // would not show that the vertical lines are drawn.
    EXPECT_EQ(getpixel_screen(0, static_cast<int16_t>((c.frame_top + c.frame_bottom) / 2)), GR_WHITE);
    EXPECT_EQ(getpixel_screen(639, static_cast<int16_t>((c.frame_top + c.frame_bottom) / 2)), GR_WHITE);
    // The row above must be dark, so that frame_top is the frame's first row and not a row
    // somewhere inside a thicker line.
    EXPECT_EQ(getpixel_screen(320, static_cast<int16_t>(c.frame_top - 1)), GR_BLACK)
        << "above the frame";

    EXPECT_EQ(quit_box.quit_left, c.quit.quit_left);
    EXPECT_EQ(quit_box.quit_right, c.quit.quit_right);
    EXPECT_EQ(quit_box.quit_top, c.quit.quit_top);
    EXPECT_EQ(quit_box.quit_bottom, c.quit.quit_bottom);
    // The recorded edges must agree with the pixels: a box drawn in one place and recorded in
    // another would pass the four comparisons above.
    for (int16_t x : {c.quit.quit_left, c.quit.quit_right}) {
        for (int16_t y : {c.quit.quit_top, c.quit.quit_bottom}) {
            EXPECT_EQ(getpixel_screen(x, y), GR_WHITE) << "quit box corner " << x << "," << y;
        }
    }

    viewport_settings vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, c.view.left);
    EXPECT_EQ(vp.top, c.view.top);
    EXPECT_EQ(vp.right, c.view.right);
    EXPECT_EQ(vp.bottom, c.view.bottom);
    EXPECT_EQ(vp.clip, 1);

    // A label four rows tall stays so, but on 640x200 is drawn eight rows
    // tall, a line of text, so that its letters can be read.
    int16_t x1 = 100, y1 = 96;
    // The label's foot is at row 100 and its top at 96, four rows. With the minimum of eight rows
    // that start-up sets on 640x200 the top moves up to 100 - 8 = 92; on the taller screens it
    // stays at 96.
    ll_fit_label_top(100, 100, &x1, &y1);
    EXPECT_EQ(y1, c.maxy == 199 ? 92 : 96);
    // The minimum is kept outside the fixture, and the "cga" case has raised it. Back at 0, it
    // cannot change labels in a later test.
    ll_set_label_rows_min(0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, StartupLayout,
    testing::Values(layout_case{nullptr, 479, 18, 460, {619, 637, 461, 476}, {1, 19, 638, 459, 1}},
                    layout_case{"vga", 479, 18, 460, {619, 637, 461, 476}, {1, 19, 638, 459, 1}},
                    layout_case{"ega", 349, 13, 335, {619, 637, 336, 346}, {1, 14, 638, 334, 1}},
                    layout_case{"cga", 199, 7, 191, {619, 637, 192, 196}, {1, 8, 638, 190, 1}}),
    [](const testing::TestParamInfo<layout_case>& p) {
        // A test's name may not be empty, and building a std::string from a null pointer is
        // undefined, hence the substitute word.
        return std::string(p.param.adapter ? p.param.adapter : "detect");
    });

// -m native takes the display's size: the headless display's, as -size
// chose it, at both ends of the range; without -size the headless display's
// own 640x480, and the classic screens' options stay as they were.
TEST_F(Startup, NativeScreenTakesTheSizeAsked)
{
    write_globe("g.glo", sample_records());
    // The options may come in any order, and the last -m decides: vga then native is a native
    // screen, native then ega is the classic EGA one with 350 lines. "0800x600" shows that leading
    // zeros are read as decimal. maxx and maxy are one less than the size asked for.
    const struct {
        strings args;
        int16_t maxx, maxy;
        bool native;
    } cases[] = {
        {{"-m", "native", "-size", "320x240", "g"}, 319, 239, true},
        {{"-size", "7680x4320", "-m", "native", "g"}, 7679, 4319, true},
        {{"-m", "native", "g"}, 639, 479, true},
        {{"-m", "vga", "-m", "native", "-size", "0800x600", "g"}, 799, 599, true},
        {{"-m", "native", "-m", "ega", "g"}, 639, 349, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(start(c.args));
        EXPECT_EQ(getmaxx(), c.maxx);
        EXPECT_EQ(getmaxy(), c.maxy);
        EXPECT_EQ(graphics_native(), c.native);
        EXPECT_GT(count_colour(GR_MAGENTA), 0) << "the first picture";
        closegraph();
        // The chosen size outlasts closegraph. Without this the third case, which gives no -size,
        // would come up at the 7680x4320 of the case before it instead of 640x480.
        display_choose_size(0, 0);
    }
    graphics_open = false;
}

TEST_F(Startup, QuitBoxIconOn640x480)
{
    write_globe("g.glo", sample_records());
    start({"g"});
    // Relative to the box's corner (619, 461), t 11 and u 13: the bar's ends
    // and its top, the arrow head's three points; the box's middle stays dark.
    struct {
        // Offsets into the box, which spans 0..18 across and 0..15 down. The dark points matter as
        // much as the lit ones: (1, 1) lies just inside the box's corner, and (8, 8) and (10, 11)
        // would be lit if the icon were filled.
        int dx, dy;
        uint8_t colour;
    } points[] = {
        {4, 11, GR_WHITE}, {4, 4, GR_WHITE},   {6, 2, GR_WHITE},   {11, 2, GR_WHITE},
        {13, 4, GR_WHITE}, {13, 11, GR_WHITE}, {6, 9, GR_WHITE},   {2, 9, GR_WHITE},
        {8, 2, GR_WHITE},  {8, 8, GR_BLACK},   {10, 11, GR_BLACK}, {1, 1, GR_BLACK},
    };
    for (const auto& p : points) {
        EXPECT_EQ(getpixel_screen(static_cast<int16_t>(619 + p.dx), static_cast<int16_t>(461 + p.dy)),
                  p.colour)
            << "icon point " << p.dx << "," << p.dy;
    }
}

// ---------------------------------------------------------------- caption

TEST_F(Startup, CaptionIsTheFirstLineOfTheLastCaptionFile)
{
    // Longer than the 131 characters a caption may keep, so that the cut is exercised.
    std::string long_line(200, 'w');
    struct {
        text_files files;
        strings args;
        std::string expected;
        const char* why;
    } cases[] = {
        {{}, {"g"}, "", "no -msg: empty"},
        {{{"c.msg", "Orbit 17\nsecond line\n"}}, {"-msg", "c.msg", "g"}, "Orbit 17", "first line only"},
        {{{"c.msg", "no newline"}}, {"-msg", "c.msg", "g"}, "no newline", "whole line without newline"},
        {{{"c.msg", ""}}, {"-msg", "c.msg", "g"}, "", "an empty file"},
        {{{"c.msg", "\nlater\n"}}, {"-msg", "c.msg", "g"}, "", "an empty first line"},
        {{{"c.msg", long_line + "\n"}},
         {"-msg", "c.msg", "g"},
         long_line.substr(0, 131),
         "131 characters at most"},
        {{{"a.msg", "first"}, {"b.msg", "second\n"}},
         {"-msg", "a.msg", "g", "-msg", "b.msg"},
         "second",
         "a later -msg replaces an earlier one"},
        {{{"a.msg", "first"}, {"b.msg", ""}},
         {"-msg", "a.msg", "-msg", "b.msg", "g"},
         "",
         "a later empty file empties it"},
    };
    write_globe("g.glo", sample_records());
    for (const auto& c : cases) {
        for (const auto& f : c.files) {
            // Several cases reuse the name "c.msg". Opening the stream truncates the file, so
            // nothing of the previous case's text remains.
            write_text(f.first, f.second);
        }
        start(c.args);
        EXPECT_EQ(std::string(startup.caption), c.expected) << c.why;
        // The text is drawn in the bottom strip at (8, maxy - 16), colour 15.
        int lit = 0;
        // Rows 463 to 470 are the eight rows of one text line from maxy - 16 = 463, and ten cells
        // of eight pixels are looked at. The area lies under the frame's bottom line at row 460
        // and far left of the quit box at column 619, so white pixels in it can come only from the
        // caption.
        for (int16_t y = 463; y <= 470; ++y) {
            for (int16_t x = 8; x < 8 + 8 * 10; ++x) {
                lit += getpixel_screen(x, y) == GR_WHITE;
            }
        }
        if (c.expected.empty()) {
            EXPECT_EQ(lit, 0) << c.why;
        } else {
            EXPECT_GT(lit, 0) << c.why;
        }
        closegraph();
    }
    graphics_open = false;
}

TEST_F(Startup, AListsNamesAreLookedUpBesideTheListToo)
{
    // Each step's file tells itself by its record count.  A list's name is
    // taken from the current folder where it names a file there, else from
    // the list's own folder; a name on the command line only from the
    // current folder.
    std::vector<ll_point> r = sample_records();
    // Five lines minus none missing: a plain name, one in a subfolder, one present in both
    // folders, and an absolute path that must not be joined to the list's folder. The name "d" on
    // the command line then makes the fifth step.
    write_text("set/steps.lst", "a\nsub/b\nc\n" + fs::absolute("set/abs").string() + "\n");
    write_globe("set/a.glo", {r[0], r[1], r[2], r[3]});
    write_globe("set/sub/b.glo", {r[0], r[1], r[2]});
    // "c" exists in both folders on purpose. Two records mean that the current folder was tried
    // first; one record would mean that the list's folder had won.
    write_globe("c.glo", {r[0], r[1]});
    write_globe("set/c.glo", {r[0]});
    write_globe("set/abs.glo", {r[0], r[1], r[2], r[3]});
    write_globe("d.glo", {r[0]});
    start({"-gf", "set/steps.lst", "d"});
    // Fewer steps would leave the entries compared below unfilled, so the test ends here in that
    // case.
    ASSERT_EQ(step_tables.steps_loaded, 5);
    const int16_t expected[] = {4, 3, 2, 4, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(step_tables.step_count[i], expected[i]) << startup.name_table[i];
    }
    // The file was opened as set/sub/b.glo, but the folder found during the search must not be
    // written into the table.
    EXPECT_STREQ(startup.name_table[1], "sub/b.glo") << "the name as the list gives it";
}

// ---------------------------------------------------------------- limits

TEST_F(Startup, SixtyFourNamesAreAcceptedFromAnyMix)
{
    // 40 names from the list and 24 from the command line make exactly 64, the most that is
    // accepted; the error cases further down go one beyond.
    std::string list;
    for (int i = 0; i < 40; ++i) {
        list += "l" + std::to_string(i) + "\n";
    }
    write_text("forty.lst", list);
    strings args{"-gf", "forty.lst"};
    for (int i = 0; i < 24; ++i) {
        args.push_back("n" + std::to_string(i));
    }
    // Only the first name is opened: memory runs out at it.
    write_globe("l0.glo", sample_records());
    // Stopping at the first name spares the test 63 more files, while the reading of all the
    // names, which comes before the loading, still takes place.
    startup_fail_allocation_at(0);
    start(args);
    EXPECT_EQ(startup.name_count, 64);
    // Index 39 is the last name of the list and 63 = 40 + 23 the last of the command line. Neither
    // has ".glo", since the extension is forced only when a name's turn to load comes.
    EXPECT_EQ(std::string(startup.name_table[39]), "l39");
    EXPECT_EQ(std::string(startup.name_table[63]), "n23");
}

// ---------------------------------------------------------------- errors

struct error_case {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    strings args;
    text_files files;
    std::string message;  // a regular expression for the whole error stream
};

static void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

// Counts from 0: ("n", 3) gives n0, n1, n2.
static strings numbered(const char* prefix, int n)
{
    strings out;
    for (int i = 0; i < n; ++i) {
        out.push_back(prefix + std::to_string(i));
    }
    return out;
}

// The content of a list file with one name a line, the last line ended by a newline as well.
static std::string lines(const strings& names)
{
    std::string out;
    for (const std::string& n : names) {
        out += n + "\n";
    }
    return out;
}

static strings concat(strings a, const strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The tests also write a valid g.glo for each case, so "g" is an argument without a fault, and
// g.glo serves as a file that holds no labels. An entry should contain a single fault, because the
// second test below expects exactly one.
static std::vector<error_case> error_cases()
{
    // The system's own text for a file that does not exist, put after the name that was tried; for
    // data files that is the name with ".glo" already forced.
    const std::string no_file = ": No such file or directory\n";
    // Some of the numbers: the short data file announces 2 records, 16 bytes, and holds 15. Lists
    // of 60 and 5 names make 65, one too many, and the message then names the list file, not the
    // line in it. A 1280x960 picture 7 times over is 8960x6720, and 3840x2160 three times over is
    // 11520x6480, both beyond 7680x4320. Binary contents with zero bytes that matter are built
    // with an explicit length.
    return {
        {"no_arguments", {}, {}, exactly("ID: $Id: orbview 1.7 92/09/28 23:13:58 zarvek Exp $\n")},
        {"gmode_capitals", {"-m", "VGA", "g"}, {}, exactly("Bad gmode argument VGA\n")},
        {"gmode_mixed_case", {"g", "-m", "Ega"}, {}, exactly("Bad gmode argument Ega\n")},
        {"gmode_unknown", {"-m", "svga", "g"}, {}, exactly("Bad gmode argument svga\n")},
        {"gmode_empty", {"-m", "", "g"}, {}, exactly("Bad gmode argument \n")},
        {"gmode_native_capitals", {"-m", "Native", "g"}, {}, exactly("Bad gmode argument Native\n")},
        // -size: a native screen's first size, WIDTHxHEIGHT within
        // 320x240..7680x4320, and only with -m native, never with -tty.
        {"size_without_native", {"-size", "800x600", "g"}, {}, exactly("-size needs -m native\n")},
        {"size_with_vga",
         {"-m", "vga", "-size", "800x600", "g"},
         {},
         exactly("-size needs -m native\n")},
        {"size_before_a_later_vga",
         {"-m", "native", "-size", "800x600", "-m", "vga", "g"},
         {},
         exactly("-size needs -m native\n")},
        {"size_with_tty",
         {"-tty", "-m", "native", "-size", "800x600", "g"},
         {},
         exactly("-tty and -size cannot be used together\n")},
        {"missing_value_size", {"g", "-size"}, {}, exactly("Missing value for -size\n")},
        {"size_too_narrow",
         {"-m", "native", "-size", "319x240", "g"},
         {},
         exactly("Bad size argument 319x240: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        {"size_too_tall",
         {"-m", "native", "-size", "640x4321", "g"},
         {},
         exactly("Bad size argument 640x4321: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        {"size_too_wide_in_many_digits",
         {"-m", "native", "-size", "000000000000076800x480", "g"},
         {},
         exactly("Bad size argument 000000000000076800x480: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        {"size_without_height",
         {"-m", "native", "-size", "800", "g"},
         {},
         exactly("Bad size argument 800: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        {"size_capital_x",
         {"-m", "native", "-size", "800X600", "g"},
         {},
         exactly("Bad size argument 800X600: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        {"size_signed",
         {"-m", "native", "-size", "+800x600", "g"},
         {},
         exactly("Bad size argument +800x600: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        {"size_trailing",
         {"-m", "native", "-size", "800x600px", "g"},
         {},
         exactly("Bad size argument 800x600px: WIDTHxHEIGHT from 320x240 to 7680x4320\n")},
        // A native picture scaled stays within the largest screen.
        {"native_picture_scaled_too_large",
         {"-m", "native", "-png", "p.png", "-scale", "7", "g"},
         {},
         exactly("Bad scale argument 7: a 1280x960 screen 7 times over is larger than 7680x4320\n")},
        {"native_picture_of_a_size_scaled_too_large",
         {"-m", "native", "-size", "3840x2160", "-gif", "p.gif", "-scale", "3", "g"},
         {},
         exactly("Bad scale argument 3: a 3840x2160 screen 3 times over is larger than 7680x4320\n")},
        {"missing_value_m", {"g", "-m"}, {}, exactly("Missing value for -m\n")},
        {"missing_value_alt", {"g", "-alt"}, {}, exactly("Missing value for -alt\n")},
        {"missing_value_lat", {"g", "-lat"}, {}, exactly("Missing value for -lat\n")},
        {"missing_value_long", {"g", "-long"}, {}, exactly("Missing value for -long\n")},
        {"missing_value_gf", {"g", "-gf"}, {}, exactly("Missing value for -gf\n")},
        {"missing_value_msg", {"g", "-msg"}, {}, exactly("Missing value for -msg\n")},
        {"list_file_missing", {"g", "-gf", "none.lst"}, {}, exactly("none.lst" + no_file)},
        {"caption_file_missing", {"-msg", "none.msg", "g"}, {}, exactly("none.msg" + no_file)},
        // A directory opens on this system but cannot be read: not an empty file.
        {"list_file_is_a_directory",
         {"g", "-gf", "steps.d"},
         {{"steps.d/x", "x\n"}},
         exactly("steps.d: Is a directory\n")},
        {"caption_file_is_a_directory",
         {"-msg", "cap.d", "g"},
         {{"cap.d/x", "x\n"}},
         exactly("cap.d: Is a directory\n")},
        {"data_file_missing_with_glo_forced", {"coast.dat"}, {}, exactly("coast.glo" + no_file)},
        {"empty_list_line_names_dot_glo",
         {"-gf", "e.lst"},
         {{"e.lst", "\n"}},
         exactly(".glo" + no_file)},
        {"empty_list_line_after_a_nul_byte",
         {"-gf", "n.lst"},
         {{"n.lst", std::string("g\0x\n\ng\n", 7)}},
         exactly(".glo" + no_file)},
        {"list_name_in_neither_folder",
         {"-gf", "set/l.lst"},
         {{"set/l.lst", "zz\n"}},
         exactly("zz.glo" + no_file)},
        {"plain_name_only_from_the_current_folder",
         {"-gf", "set/l.lst", "x"},
         {{"set/l.lst", "x\n"},
          {"set/x.glo", std::string("gl\n\x1a\x01\x00", 6) + std::string(8, '\0')}},
         exactly("x.glo" + no_file)},
        {"unknown_option_is_a_name", {"-q"}, {}, exactly("-q.glo" + no_file)},
        {"bad_data_file",
         {"bad"},
         {{"bad.glo", "gl\r\n\x1a\x01\x00"}},
         "^ll_read_binary_file: bad or missing header: [^\n]+\n$"},
        {"second_data_file_short",
         {"g", "short"},
         {{"short.glo", std::string("gl\n\x1a\x02\x00", 6) + std::string(15, 'x')}},
         exactly("ll_read_binary_file: premature EOF\n")},
        {"sixty_fifth_plain_name",
         concat(numbered("n", 64), {"extra"}),
         {},
         exactly("Too many filenames: extra\n")},
        {"sixty_fifth_from_a_list",
         {"-gf", "a.lst", "-gf", "b.lst"},
         {{"a.lst", lines(numbered("a", 60))}, {"b.lst", lines(numbered("b", 5))}},
         exactly("Too many filenames: b.lst\n")},
        {"plain_name_after_a_full_list",
         {"-gf", "a.lst", "extra"},
         {{"a.lst", lines(numbered("a", 64))}},
         exactly("Too many filenames: extra\n")},
        {"missing_value_lbl", {"g", "-lbl"}, {}, exactly("Missing value for -lbl\n")},
        // The label file is opened as given: no extension is forced on it.
        {"label_file_missing",
         {"-lbl", "cities", "g"},
         {{"cities.lbl", "llLB\0\0"}},
         exactly("cities" + no_file)},
        {"label_file_not_labels",
         {"-lbl", "g.glo", "g"},
         {},
         "^ll_read_label_file: bad or missing header: [^\n]+\n$"},
        {"label_file_short",
         {"-lbl", "c.lbl", "g"},
         {{"c.lbl", std::string("llLB\x02\x00", 6) + std::string(40, 'x')}},
         exactly("ll_read_label_file: premature EOF\n")},
        {"label_file_is_a_directory",
         {"-lbl", "lbl.d", "g"},
         {{"lbl.d/x", "x\n"}},
         "^ll_read_label_file: bad or missing header: [^\n]+\n$"},
        // The map look's options.
        {"sea_not_a_colour", {"-sea", "purple", "g"}, {}, exactly("Bad sea argument purple\n")},
        {"land_colour_beyond_15", {"-land", "16", "g"}, {}, exactly("Bad land argument 16\n")},
        {"land_colour_of_three_digits", {"-land", "001", "g"}, {}, exactly("Bad land argument 001\n")},
        {"grid_not_a_number", {"-grid", "ten", "g"}, {}, exactly("Bad grid argument ten\n")},
        {"grid_beyond_180", {"-grid", "181", "g"}, {}, exactly("Bad grid argument 181\n")},
        {"grid_negative", {"-grid", "-10", "g"}, {}, exactly("Bad grid argument -10\n")},
        {"grid_colour_bad",
         {"-grid", "10", "-grid-colour", "x", "g"},
         {},
         exactly("Bad grid-colour argument x\n")},
        {"grid_colour_without_grid",
         {"-grid-colour", "7", "g"},
         {},
         exactly("-grid-colour needs -grid\n")},
        {"missing_value_sea", {"g", "-sea"}, {}, exactly("Missing value for -sea\n")},
        {"missing_value_times", {"g", "-times"}, {}, exactly("Missing value for -times\n")},
        {"times_file_missing", {"-times", "none.times", "g"}, {}, exactly("none.times" + no_file)},
        {"times_file_is_a_directory",
         {"-times", "t.d", "g"},
         {{"t.d/x", "x\n"}},
         exactly("t.d: Is a directory\n")},
        // A label file per step: each must be there and be a label file.
        {"step_label_file_missing",
         {"-lbl", "s%d.lbl", "g", "g"},
         {{"s0.lbl", std::string("llLB\0\0", 6)}},
         exactly("s1.lbl" + no_file)},
        {"step_label_file_not_labels",
         {"-lbl", "s%d.lbl", "g"},
         {{"s0.lbl", "gl\n"}},
         "^ll_read_label_file: bad or missing header: [^\n]+\n$"},
    };
}

class StartupErrors : public Startup, public testing::WithParamInterface<error_case> {};

TEST_P(StartupErrors, ReportAndEndWithStatusOne)
{
    const error_case& c = GetParam();
    for (const auto& f : c.files) {
        write_text(f.first, f.second);
    }
    write_globe("g.glo", sample_records());
    // The block runs in a child process, so the program's exit does not end the test run. Status
    // 99 tells a start-up that wrongly returned from one that ended with 1. googletest searches
    // for the pattern anywhere in the error stream; the ^ and $ in the messages are what make the
    // whole stream count.
    EXPECT_EXIT(
        {
            start(c.args);
            fputs("start-up returned\n", stderr);
            exit(99);
        },
        testing::ExitedWithCode(1), c.message);
}

// Where a test or a fuzz target makes ll_fail return, start-up stops at the
// fault: the same message once, false, and every file it opened closed.
TEST_P(StartupErrors, WhereTheFaultReturnsStopAtOnceWithTheSameMessage)
{
    const error_case& c = GetParam();
    for (const auto& f : c.files) {
        write_text(f.first, f.second);
    }
    write_globe("g.glo", sample_records());
    // Spans just the call of start(), after the test has written and closed its own files, so that
    // the faults, the text and the open files it reports are start-up's.
    fault_capture capture;
    const bool ok = start(c.args);
    capture.end();
    EXPECT_FALSE(ok);
    // More than one would mean that start-up carried on after the first fault was reported, with a
    // file or value it did not have.
    EXPECT_EQ(capture.faults(), 1);
    EXPECT_TRUE(capture.said(c.message)) << "error stream:\n" << capture.err();
    EXPECT_TRUE(capture.all_closed()) << "a file start-up opened is still open";
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupErrors, testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<error_case>& p) {
                             return std::string(p.param.name);
                         });

// ---------------------------------------------------------------- loading

class StartupMemory : public Startup, public testing::WithParamInterface<int16_t> {};

TEST_P(StartupMemory, RunningOutAtNameKLoadsKSteps)
{
    const int16_t k = GetParam();
    // Only names 0..k exist: the names after k must never be opened.
    for (int i = 0; i <= k; ++i) {
        std::vector<ll_point> records = sample_records();
        // The alternating sizes make a step stored at the wrong index visible: an even one has 4
        // records, an odd one 3.
        records.resize(records.size() - static_cast<size_t>(i % 2));  // steps of 4 or 3 records
        write_globe("s" + std::to_string(i) + ".glo", records);
    }
    // The index counts names from 0, so k steps fit before the failure. File k itself must exist,
    // since start-up gets as far as that name.
    startup_fail_allocation_at(k);
    start(numbered("s", 6));

    EXPECT_EQ(startup.name_count, 6);
    EXPECT_EQ(step_tables.steps_loaded, k);
    std::vector<ll_point> full = sample_records();
    for (int i = 0; i < 6; ++i) {
        if (i < k) {
            int16_t expected = static_cast<int16_t>(4 - i % 2);
            ASSERT_NE(step_tables.step_data[i], nullptr) << "step " << i;
            EXPECT_EQ(step_tables.step_count[i], expected) << "step " << i;
            // An odd step is the sample without its last record, so the full sample serves as the
            // reference for both sizes; the length compared is 8 bytes a record, 32 or 24.
            EXPECT_EQ(memcmp(step_tables.step_data[i], full.data(), 8u * static_cast<size_t>(expected)),
                      0)
                << "step " << i;
        } else {
            // Entries from the failure on must be cleared, not just left out: the tables outlive a
            // test, and an earlier start-up in this process may have filled them.
            EXPECT_EQ(step_tables.step_data[i], nullptr) << "step " << i;
            EXPECT_EQ(step_tables.step_count[i], 0) << "step " << i;
        }
    }
    // The extension is forced before the allocation is tried, so name k has changed although its
    // step was not loaded.
    EXPECT_EQ(std::string(startup.name_table[k]), "s" + std::to_string(k) + ".glo");
    // With k = 5 the failing name is the last of the six and there is none after it to look at.
    if (k + 1 < 6) {
        EXPECT_EQ(std::string(startup.name_table[k + 1]), "s" + std::to_string(k + 1))
            << "names after the failure are never touched";
    }
    // The first picture exists exactly when step 0 was loaded.
    if (k == 0) {
        EXPECT_EQ(count_colour(GR_MAGENTA), 0);
    } else {
        EXPECT_GT(count_colour(GR_MAGENTA), 0);
    }
}

// The first, the second, a middle and the last of the six names.
INSTANTIATE_TEST_SUITE_P(AtName, StartupMemory, testing::Values(0, 1, 3, 5));

TEST_F(Startup, FirstPictureShowsStepZeroInsideTheRim)
{
    write_globe("first.glo", sample_records());
    // The same spot as the yellow dot of step 0. If step 1 were drawn instead, or on top, the
    // centre would be green.
    std::vector<ll_point> other = {{0, 14189, 8192, GR_LIGHTGREEN, LL_PEN_UP | 15},
                                   {0, 14189, 8192, GR_LIGHTGREEN, LL_PEN_UP | 15}};
    write_globe("second.glo", other);
    start({"first", "second"});
    EXPECT_EQ(step_tables.steps_loaded, 2);

    // The rim: magenta where the 217-pixel circle crosses the axes.
    struct {
        // The four points are columns 102 and 536 and rows 21 and 455. All lie inside the
        // viewport, whose rows run from 19 to 459, so none is lost to clipping.
        int16_t x, y;
    } rim[] = {{SCREEN_CX + HORIZON_R, SCREEN_CY},
               {SCREEN_CX - HORIZON_R, SCREEN_CY},
               {SCREEN_CX, SCREEN_CY - HORIZON_R},
               {SCREEN_CX, SCREEN_CY + HORIZON_R}};
    for (const auto& p : rim) {
        EXPECT_EQ(getpixel_screen(p.x, p.y), GR_MAGENTA) << "rim at " << p.x << "," << p.y;
    }
    // Step 0's dot at the view centre, and its red line; nothing of step 1.
    EXPECT_EQ(getpixel_screen(SCREEN_CX, SCREEN_CY), GR_YELLOW);
    // The line lies about 43 to 46 degrees from the view's centre, and from 4.6 radii the globe is
    // visible out to about 77 degrees, so it must show.
    EXPECT_GT(count_colour(GR_LIGHTRED), 0);
    EXPECT_EQ(count_colour(GR_LIGHTGREEN), 0);
}

TEST_F(Startup, LoopWithNothingLoadedDrawsTheEmptyGlobe)
{
    write_globe("s0.glo", sample_records());
    // The one name given is known but its step does not load, which leaves name_count at 1 and
    // steps_loaded at 0.
    startup_fail_allocation_at(0);
    start({"s0"});
    // Start-up itself has drawn no globe, so the rim found after the loop is the loop's work.
    ASSERT_EQ(count_colour(GR_MAGENTA), 0);
    // No key is sent in this test; it relies on view_loop returning by itself on the headless
    // display.
    view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
              step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
              startup.mouse_present);
    EXPECT_EQ(getpixel_screen(SCREEN_CX + HORIZON_R, SCREEN_CY), GR_MAGENTA);
    // The rim without the yellow dot: the file was there, but none of its records may reach the
    // screen.
    EXPECT_EQ(count_colour(GR_YELLOW), 0);
}

// One label at the view centre, a 6-character name 2000 km wide along the
// local east and 300 km tall, drawn on the first picture and kept inside
// the rim; the last -lbl counts.
TEST_F(Startup, LabelsAreDrawnOnTheFirstPicture)
{
    write_globe("g.glo", sample_records());
    // Turns degrees into the same 16384-to-a-radius coordinates as the sample records. The cast
    // cuts off the fraction where the records are rounded, so cos 30 gives 14188 here and 14189
    // there, a difference of one part in 16384 of a radius.
    auto anchor = [](double lat, double lon, int16_t* p) {
        const double d = 3.14159265358979 / 180;
        p[0] = static_cast<int16_t>(16384 * cos(lat * d) * cos(lon * d));
        p[1] = static_cast<int16_t>(-16384 * cos(lat * d) * sin(lon * d));
        p[2] = static_cast<int16_t>(16384 * sin(lat * d));
    };
    // Zeroed first because the struct is written to the file as raw bytes; every byte not set
    // below then has a known value.
    ll_label label = {};
    anchor(30, -90, label.start);
    anchor(30 + 2.7, -90, label.top);   // 300 km north
    // A degree of longitude shrinks with the cosine of the latitude: 20.7 * 111.2 km * 0.866 is
    // about 2000 km. Northward no such factor applies, and 2.7 * 111.2 km is about 300 km.
    anchor(30, -90 + 20.7, label.end);  // 2000 km east at 30 degrees
    label.colour = GR_LIGHTCYAN;
    label.levels = 0x0F;
    strcpy(label.text, "HOUSTN");
    // A label file is "llLB", a 16-bit count with its low byte first, then the labels as they lie
    // in memory. The explicit length 2 keeps the count's zero byte, which would otherwise end the
    // string.
    std::string file = "llLB" + std::string("\x01\x00", 2) +
                       std::string(reinterpret_cast<const char*>(&label), sizeof label);
    write_text("one.lbl", file);
    // A valid file with no labels. Given first, it would leave label_count at 0 if it were the one
    // that counted.
    write_text("none.lbl", std::string("llLB\0\0", 6));

    start({"-lbl", "none.lbl", "-lbl", "one.lbl", "g"});
    EXPECT_EQ(step_tables.label_count, 1);
    // At this altitude the name covers some 80 pixels across and a dozen down, so 30 lit pixels is
    // a low bar that does not depend on the exact letter shapes.
    EXPECT_GT(count_colour(GR_LIGHTCYAN), 30);
    // The rim is drawn after the labels: still whole where it crosses the axes.
    EXPECT_EQ(getpixel_screen(SCREEN_CX + HORIZON_R, SCREEN_CY), GR_MAGENTA);
}

TEST_F(Startup, MainRunsToTheEndWithStatusZero)
{
    write_globe("g.glo", sample_records());
    // Held in variables because argv needs writable characters, which string literals are not.
    std::string a0 = "orbview", a1 = "g";
    char* argv[] = {&a0[0], &a1[0], nullptr};
    // This calls the program's entry without start(), so graphics_open stays false and TearDown
    // does not close the screen after it.
    EXPECT_EQ(orbview_main(2, argv), 0);
}
