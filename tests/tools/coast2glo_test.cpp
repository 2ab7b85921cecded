// Tests of coast2glo: the file image, pen-up placement, the joining of cut
// pieces, the classes from the simplification, the budget and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "coast2glo.h"
#include "tests/cli_capture.h"

namespace {

// The error cv_importance gives the ends of a line. It compares above every finite tolerance, so
// neither -t nor a ranking by error can pick such a point for dropping.
const double INF = std::numeric_limits<double>::infinity();

// The name "in.txt" is what the reader puts before the line number in its messages. A fixed_class
// below 0 leaves the classes to the simplification. A failed read is noted and the test goes on
// with what was read so far, so callers that index the result check its size first.
std::vector<cv_polyline> read_text(const std::string& text, uint8_t colour = 10, int fixed_class = -1)
{
    std::istringstream in(text);
    std::vector<cv_polyline> lines;
    std::string error;
    EXPECT_TRUE(c2g_read_polylines(in, "in.txt", colour, fixed_class, lines, error)) << error;
    return lines;
}

// A failure is recorded but does not stop the test, and the records may then be empty. Tests that
// expect cv_build to refuse its input call it directly instead.
std::vector<ll_point> build(const std::vector<cv_polyline>& lines, cv_options options = {})
{
    std::vector<ll_point> out;
    std::string error;
    EXPECT_TRUE(cv_build(lines, options, out, error)) << error;
    return out;
}

// "P" for a record with the pen-up flag, "." for one without.
std::string pen_pattern(const std::vector<ll_point>& records)
{
    // One character a record, so the string gives the record count as well: "P.P." is two
    // polylines of two records each.
    std::string s;
    for (const ll_point& r : records) s += (r.flags & LL_PEN_UP) ? 'P' : '.';
    return s;
}

// Masks off the other bits of the flags byte, so that a pen-up record compares by its class alone:
// 0x1F and 0x0F both give 15.
int class_of(const ll_point& r) { return r.flags & LL_CLASS_MASK; }

// The names are fixed, so each test must use its own: two tests sharing a name could overwrite
// each other's files when run side by side.
std::string temp_path(const std::string& name) { return testing::TempDir() + "coast2glo_test_" + name; }

void write_file(const std::string& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, so that a platform's line-end translation cannot
    // change the input. The stream closes as the function returns, before the tool opens the file.
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Hands over the tool's entry function itself with the program name its messages begin with. The
// result carries the exit status and the texts of both streams.
cli_result run_cli(std::vector<std::string> args) { return cli_capture(c2g_run, "coast2glo", args); }

bool file_exists(const std::string& path)
{
    // Opening for reading is the test, so a file that cannot be read counts as absent.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// ---- the file image ----

// Two polylines, the first with a middle point 0.1 degree off its chord
// (7 miles: class 9), the second from the pole to longitude -90.  Every
// coordinate differs from the others in value or sign, so a swapped axis,
// a lost sign or a big-endian count shows.
TEST(Coast2gloFile, TwoPolylinesGiveTheExactBytes)
{
    // The colour is read_text's default of 10, the 0x0A in the seventh byte of every record below.
    std::vector<ll_point> records =
        build(read_text("# first line: three points along the equator, the middle one 0.1 deg north\n"
                        "0 0\n0.5 0.1\n1 0\n"
                        "> second line\n"
                        "0 90\n-90 0\n"));
    // Six header bytes, then eight a record: x, y, z as 16-bit little-endian numbers, the colour
    // and the flags. For the middle point y is -16384 sin 0.5 = -142.97, rounded to -143, which is
    // 0xFF71 and stands as 71 FF; z is 16384 sin 0.1 = 28.6, rounded to 29. Flags 0x1F are pen-up
    // (0x10) with class 15.
    const uint8_t expected[] = {
        0x67, 0x6C, 0x0A, 0x1A, 0x05, 0x00,              // "gl" LF ^Z, count 5
        0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x1F,  // (16384, 0, 0) pen-up, class 15
        0xFF, 0x3F, 0x71, 0xFF, 0x1D, 0x00, 0x0A, 0x09,  // (16383, -143, 29) class 9
        0xFE, 0x3F, 0xE2, 0xFE, 0x00, 0x00, 0x0A, 0x0F,  // (16382, -286, 0) end, class 15
        0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x0A, 0x1F,  // north pole (0, 0, 16384) pen-up
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x0A, 0x0F,  // lon -90: (0, 16384, 0)
    };
    std::vector<uint8_t> image = cv_encode_glo(records);
    // Comparing whole vectors checks the length too: 6 + 5 * 8 = 46 bytes, with nothing after the
    // last record.
    EXPECT_EQ(image, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

TEST(Coast2gloFile, PointsLieOnTheSphereInTheWorldFrame)
{
    // The zeros are exact although the cosine of 90 degrees comes out near 6e-17 in floating
    // point: scaled by 16384 it still rounds to 0.
    struct {
        double lon, lat;
        int16_t x, y, z;
        const char* why;
    } cases[] = {
        {0, 0, 16384, 0, 0, "x points to latitude 0 longitude 0"},
        {-90, 0, 0, 16384, 0, "y points to longitude -90"},
        {90, 0, 0, -16384, 0, "east is -y"},
        {180, 0, -16384, 0, 0, "the date line"},
        {-180, 0, -16384, 0, 0, "the date line from the west"},
        {45, -30, 10033, -10033, -8192, "16384 (cos30 cos45, -cos30 sin45, -sin30), rounded"},
    };
    for (const auto& c : cases) {
        // A polyline of one point with colour 3 and no fixed class. Such a lone point at the end
        // gets a twin, so more than one record may come back and the point itself is the first.
        std::vector<ll_point> r = build({{{cv_from_lon_lat(c.lon, c.lat)}, 3, -1}});
        ASSERT_GE(r.size(), 1u) << c.why;
        EXPECT_EQ(r[0].x, c.x) << c.why;
        EXPECT_EQ(r[0].y, c.y) << c.why;
        EXPECT_EQ(r[0].z, c.z) << c.why;
        EXPECT_EQ(r[0].colour, 3) << c.why;
    }
}

// ---- reading and pen-up ----

struct pen_case {
    // The whole input file, line ends included, since these are part of what is tested.
    const char* text;
    const char* pattern;
    const char* why;
};

// GoogleTest finds this through the type's namespace and prints a failing row by its reason;
// without it the parameter would show as raw bytes.
std::ostream& operator<<(std::ostream& o, const pen_case& c) { return o << c.why; }

class Coast2gloPenUp : public testing::TestWithParam<pen_case> {};

// Goes all the way from text to records, so a row can fail in the reader or in the build. The
// pattern shows neither positions nor classes; other tests cover those.
TEST_P(Coast2gloPenUp, FirstPointOfEachPolylineOnly)
{
    EXPECT_EQ(pen_pattern(build(read_text(GetParam().text))), GetParam().pattern) << GetParam().why;
}

// Two different causes give "P." here. "0 0, 0 0, 1 0, 1 0" collapses to two real points, while a
// step of 0.000001 degree is about 0.0003 grid units, so both points round to one and the second
// record is the twin.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Coast2gloPenUp,
    testing::Values(pen_case{"0 0\n1 0\n>\n2 0\n3 0\n", "P.P.", "two polylines"},
                    pen_case{"0 0\n1 0\n", "P.", "points before any > form a polyline"},
                    pen_case{">\n>\n0 0\n1 0\n>\n>\n", "P.", "empty polylines give nothing"},
                    pen_case{"0 0\n1 0\n>\n5 5\n>\n2 0\n3 0\n", "P.PP.",
                             "a lone point is a pen-up record followed by another pen-up: a dot"},
                    pen_case{"0 0\n1 0\n>\n5 5\n", "P.P.",
                             "a lone point at the very end gets a second, zero-length record, or the "
                             "viewer would not draw it"},
                    pen_case{"0 0\n0 0\n1 0\n1 0\n", "P.", "repeated points collapse"},
                    pen_case{"0 0\n0.000001 0\n", "P.",
                             "points on one grid point collapse, leaving a lone point (and its twin)"},
                    pen_case{"  0 0\r\n# note\n\n1,0\n2\t0 17 extra\n", "P..",
                             "CR LF, comments, blank lines, commas, tabs and extra columns"}));

// The two-record line comes first, so record 2 is the lone point and record 3 its twin. Same place
// and class make a zero-length stroke that is drawn at the same levels as the point.
TEST(Coast2gloPenUp, LonePointTwinRepeatsItWithoutPenUp)
{
    std::vector<ll_point> r = build(read_text("0 0\n1 0\n>\n5 5\n"));
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[3].x, r[2].x);
    EXPECT_EQ(r[3].y, r[2].y);
    EXPECT_EQ(r[3].z, r[2].z);
    EXPECT_EQ(class_of(r[3]), class_of(r[2]));
}

// The message is compared whole, so its wording, its line number (counted from 1) and the quoted
// input are all part of the contract.
struct bad_line_case {
    const char* text;
    const char* message;
    const char* why;
};

std::ostream& operator<<(std::ostream& o, const bad_line_case& c) { return o << c.why; }

class Coast2gloBadLine : public testing::TestWithParam<bad_line_case> {};

// The reader must return false and set the message. The lines vector is not looked at, as nothing
// is promised about it after a failure.
TEST_P(Coast2gloBadLine, NamesTheLine)
{
    std::istringstream in(GetParam().text);
    std::vector<cv_polyline> lines;
    std::string error;
    EXPECT_FALSE(c2g_read_polylines(in, "in.txt", 10, -1, lines, error)) << GetParam().why;
    EXPECT_EQ(error, GetParam().message) << GetParam().why;
}

// The rows take three checks in turn: two numbers that read, both finite, both in range. "nan" and
// "inf" do read as numbers, hence a message of their own. Junk glued to a number is refused, while
// a separate extra column, as in the pen-up cases, is let through. The longitude range takes in
// sources in -180..180 and in 0..360.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Coast2gloBadLine,
    testing::Values(bad_line_case{"0 0\nabc def\n", "in.txt:2: expected \"lon lat\", got \"abc def\"",
                                  "not numbers"},
                    bad_line_case{"# c\n>\n12\n", "in.txt:3: expected \"lon lat\", got \"12\"",
                                  "one number; comment and separator lines count"},
                    bad_line_case{"1.5x 2\n", "in.txt:1: expected \"lon lat\", got \"1.5x 2\"",
                                  "junk glued to the longitude"},
                    bad_line_case{"1 2x\n", "in.txt:1: expected \"lon lat\", got \"1 2x\"",
                                  "junk glued to the latitude"},
                    bad_line_case{"0 0\n0 95\n", "in.txt:2: latitude 95 is outside -90..90",
                                  "past the pole"},
                    bad_line_case{"400 0\n", "in.txt:1: longitude 400 is outside -360..360",
                                  "longitude out of range"},
                    bad_line_case{"nan 0\n", "in.txt:1: not a finite number: \"nan 0\"", "NaN"},
                    bad_line_case{"0 inf\n", "in.txt:1: not a finite number: \"0 inf\"", "infinity"}));

// ---- joining the pieces of a tiled source ----

TEST(Coast2gloJoin, PiecesWhoseEndsMeetBecomeOneLine)
{
    // Listed out of order: the chain starts at its true beginning (the
    // second piece), and comes out where its first-listed piece was.
    std::vector<cv_polyline> lines = read_text(
        "1 0\n2 0\n>\n"      // B
        "0 0\n1 0\n>\n"      // A: the beginning, B follows
        "10 10\n11 10\n>\n"  // a ring in two pieces
        "11 10\n10 11\n10 10\n>\n"
        "179 20\n180 20\n>\n"  // the date line: 180 and -180 meet
        "-180 20\n-179 20\n");
    // The second argument is the index of the first line that may be joined; 0 offers all six
    // pieces.
    c2g_join(lines, 0);
    // Fatal, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    // Longitude 0, latitude 0 is the vector (1, 0, 0). One degree away x is 0.99985, so the
    // tolerance tells the true beginning from the first-listed piece's start.
    EXPECT_NEAR(lines[0].points[0].x, 1.0, 1e-12);  // starts at 0 0
    // Pieces of 2 and 3 points share one point where they meet: 2 + 3 - 1 = 4, of which the last
    // repeats the first.
    EXPECT_EQ(lines[1].points.size(), 4u) << "ring closed: its first point again at the end";
    EXPECT_NEAR(lines[1].points.front().x, lines[1].points.back().x, 1e-12);
    EXPECT_NEAR(lines[1].points.front().z, lines[1].points.back().z, 1e-12);
    // Longitudes 180 and -180 are the same place on the sphere apart from rounding, so 2 + 2
    // points become 3 although the numbers in the text differ in sign.
    EXPECT_EQ(lines[2].points.size(), 3u);
}

TEST(Coast2gloJoin, LeavesEarlierInputsAndLonePointsAlone)
{
    // Colour 14 marks the earlier input, so that its line can be recognised after the join. It
    // ends at 1 0, just where the later input begins.
    std::vector<cv_polyline> lines = read_text("0 0\n1 0\n", 14);
    // Taken before the second input is appended, so it is the index of that input's first line,
    // here 1.
    size_t first = lines.size();
    std::vector<cv_polyline> more = read_text("1 0\n2 0\n>\n5 5\n>\n2 0\n3 0\n");
    lines.insert(lines.end(), more.begin(), more.end());
    c2g_join(lines, first);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].colour, 14) << "the earlier input is not joined to the later";
    // Two pieces of two points with one shared: 2 + 2 - 1 = 3.
    EXPECT_EQ(lines[1].points.size(), 3u);
    EXPECT_EQ(lines[2].points.size(), 1u);
}

// ---- rings of land ----

TEST(Coast2gloRings, HeadersSayTheShorelineLevel)
{
    // The header is the text after the ">", so it begins with a blank.
    const struct {
        const char* header;
        int level;
        const char* why;
    } cases[] = {
        {" Shore Bin # 0, Level 1", 1, "gmt coast -W -M"},
        {" Shore Bin # 4, Level 2", 2, "a lake"},
        {" Border Bin # 1, Level 1", 0, "a border is no shoreline (gmt coast -N)"},
        {" River Bin # 4, Level 1", 0, "nor a river (gmt coast -I)"},
        {" ground track, step 3", 7, "no level: the input's"},
        {"", 7, "a bare separator"},
        {" Shore, Level x", 7, "no number after it"},
    };
    // The fallback 7 occurs as a level in none of the headers, so a returned 7 can come from the
    // fallback alone.
    for (const auto& c : cases) EXPECT_EQ(c2g_header_level(c.header, 7), c.level) << c.why;
}

// Level 1 land in two pieces that meet at both ends, a lake in it, a
// level 1 line that a region cut open, and a closed border.
const char SHORES[] =
    "> Shore Bin # 0, Level 1\n0 0\n10 0\n10 10\n"
    "> Shore Bin # 1, Level 1\n10 10\n5 12\n0 10\n0 0\n"
    "> Shore Bin # 1, Level 2\n2 2\n4 2\n4 4\n2 2\n"
    "> Shore Bin # 2, Level 1\n20 0\n22 3\n25 5\n"
    "> Border Bin # 1, Level 1\n30 0\n31 0\n31 1\n30 0\n";

// Each command line runs twice, as given and without -fill, and the two files are compared record
// by record. Filling may add the LL_FILL bit to rings and nothing else.
TEST(Coast2gloRings, FillMarksTheClosedShorelinesOnly)
{
    // The first file carries a level in every header; the second has no header and so depends on
    // the level of the command line.
    std::string in = temp_path("shores.txt"), plain_in = temp_path("plain.txt");
    std::string glo = temp_path("fill.glo"), lines_glo = temp_path("lines.glo");
    write_file(in, SHORES);
    // no headers: the ring is of the level -level gives
    write_file(plain_in, "40 0\n41 0\n41 1\n40 0\n");
    struct {
        std::vector<std::string> how;
        // The letters stand in the order of the output, after any joining. With -j the first file
        // gives four polylines and the second one, "FF--F"; without it the land stays in two open
        // pieces and the string has six letters.
        std::string filled;  // per polyline: F filled, - not
        const char* why;
    } cases[] = {
        {{"-j", "-fill", in, plain_in},
         "FF--F",
         "joined land, its lake, an open line, a border, a ring"},
        {{"-fill", in, plain_in}, "--F--F", "not joined: the land's two pieces are open lines"},
        {{"-j", "-fill", in, "-level", "0", plain_in}, "FF---", "-level 0: no shoreline"},
        {{"-j", in, plain_in}, "-----", "without -fill nothing is marked"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.how;
        // Appended here so that the rows need to name only what differs between them.
        args.insert(args.end(), {"-o", glo});
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        std::vector<std::string> plain_args;
        // The second run writes to a file of its own, since both outputs are needed at once. In
        // the row without -fill the two commands do the same work.
        for (const std::string& a : args)
            if (a != "-fill") plain_args.push_back(a == glo ? lines_glo : a);
        ASSERT_EQ(run_cli(plain_args).status, 0) << c.why;
        // Opened in binary, because the records may hold bytes that a text mode would change.
        std::ifstream f(glo, std::ios::binary), g(lines_glo, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {}),
            plain((std::istreambuf_iterator<char>(g)), {});
        // Equal sizes are needed before the loop, which uses one offset into both files.
        ASSERT_EQ(bytes.size(), plain.size()) << c.why;
        std::string filled;
        // Skips the 6-byte header and goes on by whole 8-byte records; the flags are the last byte
        // of each.
        for (size_t at = 6; at + 8 <= bytes.size(); at += 8) {
            uint8_t flags = static_cast<uint8_t>(bytes[at + 7]);
            // A pen-up record starts a polyline and adds its letter. The records that follow are
            // judged against that last letter, so the first record of a file must be a pen-up for
            // the string to have one.
            if (flags & LL_PEN_UP) filled += (flags & LL_FILL) ? 'F' : '-';
            EXPECT_EQ(flags & ~LL_FILL, static_cast<uint8_t>(plain[at + 7])) << c.why << ", at " << at;
            EXPECT_EQ(bytes.substr(at, 7), plain.substr(at, 7)) << c.why << ": the same points";
            bool ring = filled.back() == 'F';
            // The bit belongs on every record of a ring, not just on its first, and on no record
            // of an open line.
            EXPECT_EQ((flags & LL_FILL) != 0, ring) << c.why << ": every record of a ring";
        }
        EXPECT_EQ(filled, c.filled) << c.why;
    }
    std::remove(in.c_str());
    std::remove(plain_in.c_str());
    std::remove(glo.c_str());
    std::remove(lines_glo.c_str());
}

// ---- importance and classes ----

TEST(Coast2gloImportance, EndsInfiniteAndHalvesCappedByTheirSplit)
{
    // A(0,0) X(1,-0.9) P(2,1) E(4,0), in degrees.  P is farthest from A-E
    // (1 degree, 69.6 miles) and is chosen first.  X lies farther than that
    // from the chord A-P, but it is only reached through P, so P's error
    // caps its own: at any tolerance that drops P, X goes too.
    std::vector<cv_polyline> lines = read_text("0 0\n1 -0.9\n2 1\n4 0\n");
    // Receives the turn in which each point was chosen as a split, counted from 0, with -1 for the
    // ends. Where errors are equal it tells which point hangs on which.
    std::vector<int> order;
    std::vector<double> v = cv_importance(lines[0].points, &order);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], INF);
    EXPECT_EQ(v[3], INF);
    EXPECT_NEAR(v[2], 69.57, 0.1);
    // Exact equality is meant. X stands 2.8 / sqrt 5 = 1.25 degrees, about 87 miles, off the chord
    // A-P, so the cap gives it the very value of P.
    EXPECT_EQ(v[1], v[2]);
    // P was the first split and X the second. Their errors tie, so a thinning that drops one of
    // them has to use this order to drop X first.
    EXPECT_EQ(order[2], 0);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[0], -1);
}

TEST(Coast2gloImportance, ClosedRingKeepsItsFarthestPoint)
{
    // The chord of a ring is a single point; the point farthest from it
    // carries the ring's size.
    std::vector<cv_polyline> lines = read_text("0 0\n1 0\n1 1\n0 1\n0 0\n");
    // The order argument is left out here; it is optional.
    std::vector<double> v = cv_importance(lines[0].points);
    ASSERT_EQ(v.size(), 5u);
    // Corner (1, 1) is sqrt 2 degrees from the start, about 98 miles. The tolerance allows for
    // degrees of longitude being slightly shorter at latitude 1.
    EXPECT_NEAR(v[2], 69.57 * std::sqrt(2.0), 0.2) << "the opposite corner";
    // Once the opposite corner splits the ring, the other two corners are measured from the
    // diagonal, about 0.7 degree or 49 miles away.
    EXPECT_LT(v[1], v[2]);
    EXPECT_LT(v[3], v[2]);
}

// The middle of a level is a geometric one: level 15 starts at 25600, and 25600 * sqrt 2 = 36204,
// which makes a pixel of 36204 / 636 = 56.9 miles. Hence 50 gives class 14 and 57 gives class 15.
TEST(Coast2gloClass, FromErrorInMiles)
{
    // A record is drawn at level L when its class is >= L; level L covers
    // the scales d from the level's lower threshold to its upper one, and a
    // point is worth drawing once a pixel, d / 636 miles, is below its error.
    struct {
        // In miles, the unit of cv_importance. Not a number and negative values are allowed and
        // must land in the lowest class.
        double error;
        int cls;
        const char* why;
    } cases[] = {
        {0, 0, "no error: only at the closest zoom"},
        {0.3, 0, "below a pixel at d 237 (level 1's middle)"},
        {0.4, 1, "a pixel at d 237 is 0.372 mi"},
        {11388.5 / 636, 12, "one pixel of the default view (alt 460, d 11388.5): drawn there"},
        {16.0, 11, "below a pixel at level 12's middle (d 10764)"},
        {24.0, 13, "a pixel at d 15222 (level 13's middle) is 23.9 mi"},
        {50.0, 14, "level 15 starts at d 25600; its typical d 36204 makes a pixel 56.9 mi"},
        {57.0, 15, "drawn at every level"},
        {INF, 15, "the ends of a polyline"},
        {std::nan(""), 0, "not a number"},
        {-1, 0, "negative"},
    };
    for (const auto& c : cases) EXPECT_EQ(cv_class_for_error(c.error), c.cls) << c.why;
    // The steps of 0.25 are exact in binary, so the sweep hits the same values on every platform.
    // It runs beyond 57 miles, where the class stays at 15.
    for (double e = 0; e < 100; e += 0.25)
        EXPECT_LE(cv_class_for_error(e), cv_class_for_error(e + 0.25)) << "monotone at " << e;
}

TEST(Coast2gloClass, MorePixelsMoveAPointToCloserViews)
{
    // Asking eight pixels of error is asking one pixel of an eighth of it.
    struct {
        double error;
        int cls;
        const char* why;
    } cases[] = {
        {57.0, 9,
         "every level with one pixel; an eighth, 7.1 mi, exceeds a pixel of level 9's "
         "middle (d 3805: 6.0 mi), not of level 10's (d 5382: 8.5 mi)"},
        {136.0, 12, "an eighth, 17 mi, just exceeds a pixel of level 12's middle (d 10764: 16.9 mi)"},
        {460.0, 15, "more than eight pixels at every level"},
        {INF, 15, "the ends of a polyline stay on top"},
    };
    // The second argument is the number of pixels. 460 / 8 = 57.5 miles is just over the 56.9
    // miles of level 15, and infinity divided by 8 is still infinity.
    for (const auto& c : cases) EXPECT_EQ(cv_class_for_error(c.error, 8.0), c.cls) << c.why;
}

// A polyline along the equator whose points stand off by amplitudes from
// 0.002 to 1 degree, so that their errors span the classes.
std::string zigzag(int points)
{
    std::ostringstream s;
    for (int i = 0; i < points; ++i) {
        // The exponent runs over 0, 1/6 up to 1 and starts again after seven points, giving 0.002,
        // then 0.0056 and so on up to 0.002 * 500 = 1 degree. The ends get 0, so the chord of the
        // whole line is the equator.
        double amp = (i == 0 || i == points - 1) ? 0 : 0.002 * std::pow(500.0, (i % 7) / 6.0);
        // Odd points go north and even ones south. Half a degree between points is about 143 grid
        // units, so no two of them merge.
        s << i * 0.5 << " " << ((i % 2) ? amp : -amp) << "\n";
    }
    return s.str();
}

TEST(Coast2gloClass, EndsHighestAndClassesFollowTheErrors)
{
    std::vector<cv_polyline> lines = read_text(zigzag(40));
    // Computed apart from the build, so that the classes in the records can be checked against the
    // errors they should come from.
    std::vector<double> v = cv_importance(lines[0].points);
    std::vector<ll_point> r = build(lines);
    // With no point merged or dropped, record i is input point i, which the comparison with v[i]
    // below relies on.
    ASSERT_EQ(r.size(), 40u);
    EXPECT_EQ(class_of(r.front()), 15);
    EXPECT_EQ(class_of(r.back()), 15);
    int lowest = 15;
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(class_of(r[i]), cv_class_for_error(v[i])) << "point " << i;
        // Compares every pair: a smaller error must never get the higher class, though two
        // different errors may share one.
        for (size_t j = 0; j < r.size(); ++j) {
            if (v[i] < v[j]) {
                EXPECT_LE(class_of(r[i]), class_of(r[j])) << i << " vs " << j;
            }
        }
        lowest = std::min(lowest, class_of(r[i]));
    }
    // Guards the test itself: if all the errors fell into the top classes, the comparisons above
    // would pass without showing much.
    EXPECT_LT(lowest, 8) << "the fixture should reach the low classes";
}

TEST(Coast2gloClass, FixedClassInputKeepsEveryPoint)
{
    std::vector<cv_polyline> lines = read_text(zigzag(12), 14, 13);
    // A minimum length and a tolerance of a million miles each would remove this line entirely if
    // they applied to it.
    std::vector<ll_point> r = build(lines, cv_options{799, 1e6, 1e6});
    ASSERT_EQ(r.size(), 12u) << "neither -m nor -t touches a fixed-class input";
    for (const ll_point& p : r) {
        EXPECT_EQ(class_of(p), 13);
        EXPECT_EQ(p.colour, 14);
    }
}

// ---- thinning ----

TEST(Coast2gloBudget, DropsTheLeastImportantFirst)
{
    std::vector<cv_polyline> lines = read_text(zigzag(60));
    std::vector<double> v = cv_importance(lines[0].points);
    // 60 drops nothing, 59 drops a single point, and 2 leaves just the two ends, the smallest
    // budget this line can meet.
    for (int budget : {60, 59, 30, 3, 2}) {
        cv_options o;
        o.budget = budget;
        std::vector<ll_point> r = build(lines, o);
        ASSERT_EQ(static_cast<int>(r.size()), budget) << "budget " << budget;
        // every kept point has an error at least that of every dropped one
        std::vector<bool> kept(60, false);
        size_t k = 0;
        // The whole line under default options serves as the reference for finding which input
        // points survived.
        std::vector<ll_point> all = build(lines);
        for (size_t i = 0; i < all.size() && k < r.size(); ++i) {
            // Walks the full line once and matches the kept records in order. Positions are
            // distinct along the zigzag, so a match names one input point.
            if (all[i].x == r[k].x && all[i].y == r[k].y && all[i].z == r[k].z) {
                kept[i] = true;
                ++k;
            }
        }
        ASSERT_EQ(k, r.size()) << "kept records are a subsequence of the full line";
        for (size_t i = 0; i < 60; ++i) {
            for (size_t j = 0; j < 60; ++j) {
                if (kept[i] && !kept[j]) {
                    // Equal errors may fall on either side of the cut, hence at least and not
                    // greater than.
                    EXPECT_GE(v[i], v[j]) << "budget " << budget;
                }
            }
        }
        // Dropping inner points must leave one pen-up, at the start: a budget of 3 gives "P..".
        EXPECT_EQ(pen_pattern(r), "P" + std::string(static_cast<size_t>(budget - 1), '.'));
    }
}

TEST(Coast2gloBudget, TolerancesAndLengths)
{
    std::vector<cv_polyline> lines = read_text(zigzag(40));
    std::vector<double> v = cv_importance(lines[0].points);
    cv_options o;
    o.tolerance = 10;
    size_t expected = 0;
    // Each comparison adds 0 or 1. The two ends count, since infinity is at least 10, and a point
    // of exactly 10 miles stays.
    for (double e : v) expected += e >= 10;
    std::vector<ll_point> r = build(lines, o);
    EXPECT_EQ(r.size(), expected) << "points under 10 miles of error go";
    // Classes never fall as the error grows, so no survivor can lie below the class of the
    // tolerance itself.
    for (const ll_point& p : r) EXPECT_GE(class_of(p), cv_class_for_error(10));

    // a 2-degree line (139 miles) next to the zigzag (19.5 degrees long)
    std::vector<cv_polyline> two = read_text("0 50\n2 50\n>\n" + zigzag(40));
    cv_options m;
    m.min_length = 500;
    // The short line would have added two records, so 40 means that it went whole and that the
    // zigzag lost nothing.
    EXPECT_EQ(build(two, m).size(), 40u) << "-m drops the short line only";
}

TEST(Coast2gloBudget, LonePointTwinCountsInTheBudget)
{
    std::vector<cv_polyline> lines = read_text(zigzag(10) + ">\n5 5\n");
    cv_options o;
    // The lone point and its twin take two of the five records, which leaves three for the zigzag:
    // its ends and one inner point, "P.." and then "P.".
    o.budget = 5;
    std::vector<ll_point> r = build(lines, o);
    EXPECT_EQ(pen_pattern(r), "P..P.");
}

// Three lines of two points have six ends. A budget of 5 fails outright rather than cutting an end
// off, and 6 is just enough.
TEST(Coast2gloBudget, TooManyPolylineEndsIsAnError)
{
    std::vector<cv_polyline> lines = read_text("0 0\n1 0\n>\n2 0\n3 0\n>\n4 0\n5 0\n");
    cv_options o;
    o.budget = 5;
    std::vector<ll_point> out;
    std::string error;
    EXPECT_FALSE(cv_build(lines, o, out, error));
    EXPECT_EQ(error,
              "6 records cannot be dropped (polyline ends and fixed-class points), over the budget "
              "of 5 records; drop small polylines with -m or use fewer polylines");
    o.budget = 6;
    // The same vector and error string are passed again, with the first call's message still in
    // the string; the result must not depend on what they held.
    EXPECT_TRUE(cv_build(lines, o, out, error));
}

TEST(Coast2gloBudget, NothingLeftIsAnError)
{
    std::vector<ll_point> out;
    std::string error;
    // An empty input fails with a message instead of giving a file with no records.
    EXPECT_FALSE(cv_build({}, cv_options{}, out, error));
    EXPECT_EQ(error, "no points to write");
    cv_options o;
    // The line is one degree, about 70 miles long, so a minimum of 1000 miles leaves nothing.
    o.min_length = 1000;
    EXPECT_FALSE(cv_build(read_text("0 0\n1 0\n"), o, out, error)) << "all dropped by -m";
}

// ---- the command line ----

TEST(Coast2gloCli, CoastAndTrackWithTheirOwnColours)
{
    std::string coast = temp_path("coast.txt"), track = temp_path("track.txt");
    std::string glo = temp_path("out.glo");
    write_file(coast, "0 0\n0.5 0.1\n1 0\n");
    write_file(track, "10 10\n10.5 10.01\n11 10\n");
    // Options count for the inputs after them: colour 2 reaches the coast, while colour 14 and
    // class 15 reach the track.
    cli_result r = run_cli({"-v", "-c", "2", coast, "-c", "14", "-d", "15", track, "-o", glo});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The coast's middle point is about 7 miles off its chord and gets class 9. The five records
    // in class 15 are the four ends and the track's middle point, which has its class from -d.
    EXPECT_EQ(r.out, glo + ": 6 records, 2 polylines; classes 0..15: 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 5\n");
    std::ifstream f(glo, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 6u + 6 * 8);
    const char* colours = "\x02\x02\x02\x0e\x0e\x0e";
    // Byte 6 of each record, after the 6-byte header: the colour of record 1 stands at 6 + 8 + 6 =
    // 20.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[6 + 8 * i + 6], colours[i]) << "record " << i;
    // Record 4, with no pen-up bit. Its error is small, about 0.7 mile, so without the fixed class
    // it would be in a low class.
    EXPECT_EQ(bytes[6 + 8 * 4 + 7], 0x0F) << "the track's middle point keeps class 15";
    std::remove(coast.c_str());
    std::remove(track.c_str());
    std::remove(glo.c_str());
}

TEST(Coast2gloCli, FailuresReportAndWriteNothing)
{
    std::string good = temp_path("good.txt"), bad = temp_path("bad.txt");
    std::string glo = temp_path("fail.glo");
    write_file(good, "0 0\n1 0\n");
    write_file(bad, "0 0\n1 0\n>\n2 x\n");
    // A file left by an earlier run would make the check after each case fail.
    std::remove(glo.c_str());
    struct {
        std::vector<std::string> args;
        // 1 for a run that fails on its input, its output or the build; 2 for a command line that
        // is wrong in itself.
        int status;
        std::string message;  // the first line of the error stream
        const char* why;
    } cases[] = {
        {{"-o", glo, bad},
         1,
         "coast2glo: " + bad + ":4: expected \"lon lat\", got \"2 x\"",
         "bad input line"},
        {{"-o", glo, good, temp_path("missing.txt")},
         1,
         "coast2glo: cannot read " + temp_path("missing.txt") + ": No such file or directory",
         "missing input"},
        {{"-o", "/nonexistent-folder/x.glo", good},
         1,
         "coast2glo: cannot write /nonexistent-folder/x.glo: No such file or directory",
         "unwritable output"},
        {{"-b", "1", "-o", glo, good},
         1,
         "coast2glo: 2 records cannot be dropped (polyline ends and fixed-class points), over "
         "the budget of 1 records; drop small polylines with -m or use fewer polylines",
         "over the budget"},
        {{"-b", "800", "-o", glo, good},
         2,
         "coast2glo: -b wants a record count 1..799, not \"800\"",
         "the viewer reads fewer than 800 records"},
        {{"-c", "16", "-o", glo, good},
         2,
         "coast2glo: -c wants a colour 0..15, not \"16\"",
         "colour out of range"},
        {{"-d", "x", "-o", glo, good},
         2,
         "coast2glo: -d wants a class 0..15 or auto, not \"x\"",
         "bad class"},
        {{"-t", "-1", "-o", glo, good},
         2,
         "coast2glo: -t wants an error in miles, not \"-1\"",
         "negative tolerance"},
        {{"-p", "0", "-o", glo, good},
         2,
         "coast2glo: -p wants a number of pixels above 0, not \"0\"",
         "no pixels"},
        {{"-o", glo, good, "-q"}, 2, "coast2glo: unknown option -q", "unknown option"},
        {{good, "-o"}, 2, "coast2glo: -o wants a value", "missing value"},
        {{good}, 2, "coast2glo: no output file (-o)", "no output"},
        {{"-o", glo}, 2, "coast2glo: no input", "no input"},
        {{},
         2,
         "usage: coast2glo [-b records] [-m miles] [-t miles] [-p pixels] [-j] [-v] -o out.glo",
         "nothing at all: the usage"},
    };
    for (const auto& c : cases) {
        cli_result r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.why;
        // The first line alone, since the usage text goes on after it. With no line end find gives
        // npos, and substr then takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message) << c.why;
        // Checked after every case, so a failure in any stage must come without an output file,
        // even when earlier inputs were good.
        EXPECT_FALSE(file_exists(glo)) << c.why;
    }
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

}  // namespace
