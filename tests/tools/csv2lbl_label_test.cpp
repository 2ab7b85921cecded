// Tests of csv2lbl: the anchors of a label on the globe, the round trip
// table -> label file -> table, the file image, the reading of the table
// (columns, quotes, defaults, the 13-character cut) and its messages, the
// command line, and the committed city labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "csv2lbl.h"
#include "tests/cli_capture.h"

namespace {

const double DEG = 3.14159265358979323846 / 180.0;
// ORB_SOURCE_DIR is a macro that has to expand to a string literal at compile time; the committed
// samples are looked up below it.
const std::string TOP = ORB_SOURCE_DIR;

double dot(cv_vec a, cv_vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(cv_vec a) { return std::sqrt(dot(a, a)); }
// Stored coordinates are whole numbers with 16384 to one sphere radius, so 16384 becomes 1.0. One
// unit is 6378 / 16384 = 0.389 km on the ground, the figure behind the tolerances in km below.
cv_vec units(const int16_t p[3]) { return {p[0] / 16384.0, p[1] / 16384.0, p[2] / 16384.0}; }
// distance along the sphere in km
double arc_km(cv_vec a, cv_vec b)
{
    // The norms divide out, so vectors that rounding has pushed slightly off the sphere can be
    // measured too. The clamp keeps a cosine such as 1.0000000000000002 from turning acos into
    // NaN.
    return std::acos(std::max(-1.0, std::min(1.0, dot(a, b) / (norm(a) * norm(b))))) * 6378.0;
}
// The unit tangent in the direction of growing longitude. In this frame y runs against the usual
// sense: longitude 0 gives (0, -1, 0) and longitude -90 gives (1, 0, 0).
cv_vec east_at(double lon) { return {-std::sin(lon * DEG), -std::cos(lon * DEG), 0}; }
cv_vec north_at(double lat, double lon)
{
    // The derivative of the place on the unit sphere with respect to latitude, hence of length 1
    // and square to both the place and east_at. At latitude 0 longitude 0 it is (0, 0, 1).
    return {-std::sin(lat * DEG) * std::cos(lon * DEG), std::sin(lat * DEG) * std::sin(lon * DEG),
            std::cos(lat * DEG)};
}

// Height comes before colour here, unlike in cv_place, so that a test can set a height and leave
// the rest. The defaults equal those the reader gives to absent columns: 60 km, colour 14, levels
// 0..15.
cv_place row(const std::string& name, double lat, double lon, double height = 60, int colour = 14,
             int low = 0, int high = 15)
{
    // The braces fill cv_place by position, so this order has to follow the declaration of its
    // fields, with the height last.
    return {name, lat, lon, colour, low, high, height};
}

struct read_result {
    bool ok;
    std::vector<cv_place> rows;
    // An error goes with ok being false, while a warning, such as a cut name or an ignored column,
    // leaves ok true.
    std::vector<std::string> errors, warnings;
};

read_result read_table(const std::string& text)
{
    std::istringstream in(text);
    read_result r;
    // No file is opened: "t.csv" is just the name that the messages carry in front of the line
    // number, which is why the expected texts below begin with it.
    r.ok = c2l_read_table(in, "t.csv", r.rows, r.errors, r.warnings);
    return r;
}

// The arguments are those after the program name. The result holds the exit status and the
// captured stdout and stderr, which the tests compare as text.
cli_result run_cli(std::vector<std::string> args) { return cli_capture(c2l_run, "csv2lbl", args); }

// A test name from a case's reason: its letters and digits, "_" for the rest.
std::string test_name(const char* why)
{
    // GoogleTest accepts only letters, digits and underscores in a parameter's name and wants the
    // names of one suite to differ. As the text is cut at 40 characters, two reasons of a suite
    // must not agree in their first 40.
    std::string n;
    for (const char* p = why; *p && n.size() < 40; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// The names are fixed, so files of an earlier run can still be there. Each test keeps to its own
// names, which stops tests that run at the same time from overwriting each other's files.
std::string temp_path(const std::string& name) { return testing::TempDir() + "csv2lbl_test_" + name; }

void write_file(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends and bytes such as 0x1a as given on each platform, which the byte
    // comparisons rely on.
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string read_bytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string rather than failing here, so a missing
    // output shows up in the size or content check that follows.
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

// ---- the anchors ----

struct place_case {
    double lat, lon;
    const char* why;
};

// GoogleTest finds this overload by the argument's type and prints the reason in its reports;
// without it the struct would appear as raw bytes.
void PrintTo(const place_case& c, std::ostream* os) { *os << c.why; }

// The fixture has no state of its own; it gives the suite its name and carries the parameter type
// for GetParam.
class Anchors : public testing::TestWithParam<place_case> {};

// The text starts at the place, runs due east for n pitches of height/1.75
// and stands height tall due north; every anchor lies on the unit sphere.
TEST_P(Anchors, StartAtThePlaceEndDueEastTopDueNorth)
{
    const place_case& p = GetParam();
    cv_place r = row("Abcdefg", p.lat, p.lon, 175);  // pitch 100 km, 7 characters: 700 km
    cv_vec s, t, e;
    cv_anchors(r, &s, &t, &e);
    // cv_from_lon_lat takes the longitude first, the reverse of the order in place_case and row.
    cv_vec place = cv_from_lon_lat(p.lon, p.lat);
    EXPECT_NEAR(arc_km(s, place), 0, 1e-6) << p.why;
    for (cv_vec v : {s, t, e}) EXPECT_NEAR(norm(v), 1.0, 1e-12) << p.why;

    EXPECT_NEAR(arc_km(s, t), 175, 1e-6) << p.why;
    EXPECT_NEAR(arc_km(s, e), 700, 1e-6) << p.why;
    // due north: top lies in the plane of the meridian, on the pole's side
    cv_vec east = east_at(p.lon), north = north_at(p.lat, p.lon);
    // Moving along a meridian adds no east component, so the product is zero up to floating-point
    // error.
    EXPECT_NEAR(dot(t, east), 0, 1e-12) << p.why;
    // north is the tangent at the start, not at the top, so this holds even where the top passes
    // the pole: the product is sin(175 / 6378), about 0.027, at each latitude. From 89.5 degrees
    // the pole is just 56 km away.
    EXPECT_GT(dot(t, north), 0) << p.why;
    // due east: the great circle to end leaves start heading east
    EXPECT_NEAR(dot(e, north), 0, 1e-12) << p.why;
    // This excludes the opposite direction, which would pass the zero check above as well.
    EXPECT_GT(dot(e, east), 0) << p.why;

    // and after the rounding to 16384 units per radius, within half a unit
    // (0.2 km) per coordinate
    cv_label l = cv_make_label(r);
    // Three coordinates, each off by at most half a unit, move a point by at most sqrt(3) / 2 =
    // 0.87 units, so its length stays within one unit of 1.
    EXPECT_NEAR(norm(units(l.start)), 1.0, 1.0 / 16384) << p.why;
    // 0.87 units of 0.389 km make 0.34 km, which leaves a little room below 0.4.
    EXPECT_NEAR(arc_km(units(l.start), place), 0, 0.4) << p.why;
    // Both ends are rounded here, so the errors can add up to about 2 * 0.34 = 0.67 km.
    EXPECT_NEAR(arc_km(units(l.start), units(l.top)), 175, 0.7) << p.why;
    EXPECT_NEAR(arc_km(units(l.start), units(l.end)), 700, 0.7) << p.why;
}

const place_case PLACES[] = {
    {0, 0, "latitude 0 longitude 0: x axis, east is -y"},
    {0, -90, "longitude -90 is +y in this frame"},
    {51.5, -0.13, "northern hemisphere, just west of 0"},
    {-33.87, 151.21, "southern hemisphere, east"},
    {-54.8, -68.3, "far south, west"},
    {64.2, -179.9, "next to the date line"},
    {89.5, 30, "half a degree from the pole: the top runs past it"},
    {-89.5, -150, "half a degree from the south pole"},
};
INSTANTIATE_TEST_SUITE_P(Places, Anchors, testing::ValuesIn(PLACES),
                         [](const testing::TestParamInfo<place_case>& p) {
                             return test_name(p.param.why);
                         });

TEST(AnchorsAtThePole, AreFiniteAndKeepTheirDistances)
{
    // East is not defined at the pole itself; the label turns with the
    // longitude it was given, and stays a proper label.
    for (double lat : {90.0, -90.0}) {
        cv_vec s, t, e;
        // Four characters at a pitch of 100 / 1.75 km give a baseline of 228.6 km. In angles the
        // sides are 0.0157 and 0.0358, so the bend term of the last check is about 8e-8, well
        // under its bound of 1e-6.
        cv_anchors(row("Pole", lat, 45, 100), &s, &t, &e);
        for (cv_vec v : {s, t, e}) {
            // A NaN here would point to a division by the vanishing length of an east vector taken
            // from the pole's own position.
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << lat;
            EXPECT_NEAR(norm(v), 1.0, 1e-12) << lat;
        }
        EXPECT_NEAR(arc_km(s, t), 100, 1e-6) << lat;
        EXPECT_NEAR(arc_km(s, e), 4 * 100 / 1.75, 1e-6) << lat;
        // square up to the chords' inward bend, (1 - cos a)(1 - cos b)
        EXPECT_NEAR(
            dot(cv_vec{t.x - s.x, t.y - s.y, t.z - s.z}, cv_vec{e.x - s.x, e.y - s.y, e.z - s.z}), 0,
            1e-6)
            << lat << ": baseline and height stay square";
    }
}

// ---- the file image ----

TEST(LabelFile, ImageHasTheRecordLayout)
{
    // The arguments after the longitude are height 60, colour 12, low 3 and high 7. Distinct
    // values make a swap of two fields visible.
    cv_label l = cv_make_label(row("Ab", 0, -90, 60, 12, 3, 7));
    // start (0, 16384, 0); top toward +z; end toward east_at(-90) = (1, 0, 0)
    std::vector<uint8_t> image = cv_encode_labels({l, l});
    // Six bytes of header, the magic and a 16-bit count, then 34 per record: nine 16-bit
    // coordinates (18), colour (1), levels (1) and text (14).
    ASSERT_EQ(image.size(), 6u + 2 * 34u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "llLB");
    EXPECT_EQ(image[4], 2);
    EXPECT_EQ(image[5], 0);
    const uint8_t* r = image.data() + 6;
    // Puts the low byte first, whatever the byte order of the machine. The cast to int16_t
    // restores the sign, as the two bytes joined in an int are never negative.
    auto at16 = [&](int off) { return static_cast<int16_t>(r[off] | r[off + 1] << 8); };
    EXPECT_EQ(at16(0), 0);
    EXPECT_EQ(at16(2), 16384) << "start.y: latitude 0 longitude -90";
    EXPECT_EQ(at16(4), 0);
    // 16384 * sin(0.009407) = 154.13, stored as 154. Since the start lies on the equator, the
    // height appears wholly in z.
    int16_t top_z = static_cast<int16_t>(std::lround(16384 * std::sin(60 / 6378.0)));
    EXPECT_EQ(at16(10), top_z) << "top.z, 60 km north";
    // Two pitches of 60 / 1.75 km are 68.6 km, and 16384 * sin(0.010751) = 176.1, stored as 176.
    int16_t end_x = static_cast<int16_t>(std::lround(16384 * std::sin(2 * 60 / 1.75 / 6378.0)));
    EXPECT_EQ(at16(12), end_x) << "end.x, two pitches east";
    EXPECT_EQ(r[18], 12) << "colour";
    EXPECT_EQ(r[19], 0x37) << "levels: low in bits 4..7, high in bits 0..3";
    // The length is given on both sides so that the zero bytes after the name are compared instead
    // of ending the string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 20), 14),
              std::string("Ab\0\0\0\0\0\0\0\0\0\0\0\0", 14));

    std::vector<cv_label> back;
    std::string error;
    ASSERT_TRUE(c2l_decode(image, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    // The second record is the one compared: a wrong record size would still leave the first
    // intact but shift this one.
    EXPECT_EQ(std::memcmp(&back[1], &l, sizeof l), 0);
}

TEST(LabelFile, ThirteenCharactersFillTheFieldWithTheTerminator)
{
    cv_label l = cv_make_label(row("ABCDEFGHIJKLM", 10, 10));
    EXPECT_EQ(std::string(l.text), "ABCDEFGHIJKLM");
    // The field has 14 bytes, so 13 characters leave exactly one for the zero that lets text be
    // used as a C string.
    EXPECT_EQ(l.text[13], '\0');
}

TEST(LabelFile, DecodeRefusesBadImages)
{
    struct {
        // A std::string with an explicit length can hold the zero bytes of a count, at which a
        // plain C string would end. The bytes ff ff read as -1 in the signed 16-bit count.
        std::string bytes;
        const char* why;
    } cases[] = {
        {"llL", "shorter than the magic"},
        {std::string("glLB\0\0", 6), "wrong magic"},
        {"llLB", "no count"},
        {std::string("llLB\xff\xff", 6), "negative count"},
        {std::string("llLB\x01\x00", 6) + std::string(33, 'x'), "one byte short of its record"},
    };
    for (const auto& c : cases) {
        std::vector<cv_label> labels;
        std::string error;
        EXPECT_FALSE(c2l_decode(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), labels, error))
            << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

// ---- round trip ----

TEST(RoundTrip, TableToLabelsToTableKeepsTheValuesWithinTheRounding)
{
    // The rows mix what could get lost on the way: a comma and quotes in names, colours 0 and 15,
    // ranges of a single level, both hemispheres and a place beside the date line.
    std::vector<cv_place> rows = {
        row("Reykjavik", 64.1466, -21.9426, 60, 14, 0, 15),
        row("Quito, EC", -0.1807, -78.4678, 300, 7, 9, 10),
        row("Suva", -18.1416, 178.4419, 8.4, 0, 3, 3),
        row("\"Q\"", 35.0, -179.99, 135, 15, 15, 15),
        row("McMurdo", -77.85, 166.67, 1000, 1, 0, 0),
    };
    std::vector<cv_label> labels;
    for (const cv_place& r : rows) labels.push_back(cv_make_label(r));
    std::vector<cv_label> decoded;
    std::string error;
    ASSERT_TRUE(c2l_decode(cv_encode_labels(labels), decoded, error)) << error;
    // The lambda is called on the spot and turns the decoded labels back into rows. From here on
    // the values come from rounded anchors, as the record has no field for latitude, longitude or
    // height.
    std::string table = c2l_format_table([&] {
        std::vector<cv_place> back;
        for (const cv_label& l : decoded) back.push_back(c2l_label_row(l));
        return back;
    }());
    read_result again = read_table(table);
    ASSERT_TRUE(again.ok) << table;
    ASSERT_EQ(again.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const cv_place &a = rows[i], &b = again.rows[i];
        EXPECT_EQ(b.name, a.name);
        // half a unit of 1/16384 radius is 0.19 km; the table prints 4 decimals
        EXPECT_NEAR(b.latitude, a.latitude, 0.005) << a.name;
        // The wrap matters near the date line: -179.99 coming back as 179.99 differs by 359.98,
        // which remainder turns into -0.02.
        double dlon = std::remainder(b.longitude - a.longitude, 360.0);
        // The cosine turns degrees of longitude into distance along the parallel. At McMurdo,
        // latitude -77.85, it is 0.21, so the longitude itself may be off by 0.024 degrees.
        EXPECT_NEAR(dlon * std::cos(a.latitude * DEG), 0, 0.005) << a.name;
        EXPECT_EQ(b.colour, a.colour) << a.name;
        EXPECT_EQ(b.low, a.low) << a.name;
        EXPECT_EQ(b.high, a.high) << a.name;
        // The height has to be recovered from the distances between rounded anchors, hence a
        // tolerance of more than one unit of 0.389 km.
        EXPECT_NEAR(b.height_km, a.height_km, 0.6) << a.name;
    }
}

TEST(RoundTrip, ThroughTheCommandLine)
{
    std::string csv = temp_path("trip.csv"), lbl = temp_path("trip.lbl");
    // The columns are in another order than -d prints them, with high before low, so the "10,9" of
    // Lima means levels 9..10.
    write_file(csv,
               "height,name,longitude,latitude,colour,high,low\n"
               "100,Lima,-77.0428,-12.0464,11,10,9\n"
               "50,Nome,-165.4064,64.5011,,,\n");
    cli_result w = run_cli({"-o", lbl, csv});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.err, "");
    EXPECT_EQ(read_bytes(lbl).size(), 6u + 2 * 34u);
    cli_result d = run_cli({"-d", lbl});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out,
              "name,latitude,longitude,colour,low,high,height\n"
              "Lima,-12.0456,-77.0423,11,9,10,100.0\n"
              "Nome,64.5000,-165.4082,14,0,15,50.1\n")
        << "the places within the rounding to 1/16384 radius; empty fields take colour 14, "
           "levels 0..15";
    // The printed table makes the very same file again.
    std::string back = temp_path("trip_back.csv"), again = temp_path("trip_again.lbl");
    // Lima went in at latitude -12.0464 and is printed as -12.0456. The second pass thus starts
    // from other numbers and still has to round to the same units, which the fourth decimal (about
    // 0.01 km) is fine enough for.
    write_file(back, d.out);
    cli_result w2 = run_cli({"-o", again, back});
    ASSERT_EQ(w2.status, 0) << w2.err;
    EXPECT_EQ(read_bytes(again), read_bytes(lbl));
}

// A label file printed and read back is the same file, byte for byte: names
// that begin with "#" are quoted rather than read as comments, and heights
// too small to move an anchor by a whole unit (0.1 km) still print as a
// height the table takes, the one given.
TEST(RoundTrip, PrintedTablesMakeTheSameLabels)
{
    // At 0.389 km to the unit, 0.1 km is about a quarter of a unit and 0.05 km an eighth. The
    // other end is 2000 km, the greatest height the reader accepts; longitude -180 is the edge of
    // its range, and " Padded " has to keep its outer spaces.
    const std::vector<cv_place> rows = {
        row("#1 Hotel", 10, 20, 60),
        row("#", -33.8672, 151.2074, 0.1),
        row("Tiny", 51.5, -0.12, 0.1),
        row("Tinier", 0, 0, 0.05),
        row("Tall", 45, 90, 2000),
        row("Suva", -18.1416, 178.4419, 8.4, 0, 3, 3),
        row("Araguaina", -7.2, -48.2, 33.75, 7, 5, 6),
        row("Dateline", 12.3456, -180, 135),
        row("South", -89.5, 0, 60),
        row(" Padded ", 1, 2, 3),
        row("Quito, EC", -0.1807, -78.4678, 300, 7, 9, 10),
    };
    std::vector<cv_label> labels;
    for (const cv_place& r : rows) labels.push_back(cv_make_label(r));
    std::vector<cv_place> printed;
    for (const cv_label& l : labels) printed.push_back(c2l_label_row(l));
    const std::string table = c2l_format_table(printed);
    read_result back = read_table(table);
    // errors[0] is touched only when there is one, since the message must not index an empty
    // vector.
    ASSERT_TRUE(back.ok) << (back.errors.empty() ? table : back.errors[0] + "\n" + table);
    ASSERT_EQ(back.rows.size(), rows.size()) << table;
    std::vector<cv_label> again;
    for (const cv_place& r : back.rows) again.push_back(cv_make_label(r));
    // The encoded images are compared, not the rows, because the printed values may differ from
    // the given ones as long as they round to the same labels.
    EXPECT_EQ(cv_encode_labels(again), cv_encode_labels(labels)) << table;
    // The newline in front pins the match to the start of a line, where an unquoted "#" would make
    // the row a comment.
    EXPECT_NE(table.find("\n\"#1 Hotel\","), std::string::npos) << table;
    EXPECT_NE(table.find("\n\"#\","), std::string::npos) << table;
    const size_t tiny = table.find("\nTiny,");
    ASSERT_NE(tiny, std::string::npos) << table;
    const std::string tiny_line = table.substr(tiny + 1, table.find('\n', tiny + 1) - tiny - 1);
    // Height is the last printed column, so the text from the last comma on is the height alone.
    EXPECT_EQ(tiny_line.substr(tiny_line.rfind(',')), ",0.1") << "0.1 km, not 0.0: " << tiny_line;
}

// The city labels of the samples come back from the table, all 1467 of them.
TEST(RoundTrip, TheSampleCitiesThroughTheCommandLine)
{
    const std::string lbl = TOP + "/samples/cities.lbl";
    cli_result d = run_cli({"-d", lbl});
    ASSERT_EQ(d.status, 0) << d.err;
    std::string csv = temp_path("cities_back.csv"), again = temp_path("cities_again.lbl");
    write_file(csv, d.out);
    // No -rank is given, so the records keep the table's order; without that the bytes could not
    // match.
    cli_result w = run_cli({"-o", again, csv});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(read_bytes(again), read_bytes(lbl));
}

// ---- reading the table ----

TEST(ReadTable, ColumnsAreNamedByTheHeaderInAnyOrderWithDefaults)
{
    // The input mixes a CRLF line end, spaces around fields, capitals, the short names lon and
    // lat, and a column that is not known.
    read_result r = read_table(
        "# a comment before the header\n"
        "\n"
        "  Lon , NAME,lat,Country\r\n"
        "10.5, \"Oslo, NO\" ,59.9,Norway\n"
        "# a comment between rows\n"
        "-3,  \"say \"\"hi\"\"\",40,\n");
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].name, "Oslo, NO") << "a quoted field keeps its comma";
    EXPECT_DOUBLE_EQ(r.rows[0].latitude, 59.9);
    EXPECT_DOUBLE_EQ(r.rows[0].longitude, 10.5);
    // The table has no colour, level or height columns, so this and the next three values are the
    // defaults.
    EXPECT_EQ(r.rows[0].colour, 14);
    EXPECT_EQ(r.rows[0].low, 0);
    EXPECT_EQ(r.rows[0].high, 15);
    EXPECT_DOUBLE_EQ(r.rows[0].height_km, 60);
    EXPECT_EQ(r.rows[1].name, "say \"hi\"") << "a doubled quote is one quote";
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "t.csv:3: column \"Country\" ignored");
}

TEST(ReadTable, LongNamesAreCutToThirteenWithAWarningNamingTheLine)
{
    read_result r = read_table("name,latitude,longitude\nABCDEFGHIJKLM,1,2\nABCDEFGHIJKLMN,3,4\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].name, "ABCDEFGHIJKLM") << "13 characters fit";
    EXPECT_EQ(r.rows[1].name, "ABCDEFGHIJKLM");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "t.csv:3: name \"ABCDEFGHIJKLMN\" cut to 13 characters: \"ABCDEFGHIJKLM\"");

    // the end anchor spans the 13 characters that remain
    cv_vec s, t, e;
    cv_anchors(r.rows[1], &s, &t, &e);
    // 13 pitches of 60 / 1.75 km are 445.7 km; the 14 characters of the uncut name would give 480.
    EXPECT_NEAR(arc_km(s, e), 13 * 60 / 1.75, 1e-6);
}

struct bad_case {
    const char* text;
    const char* message;  // the whole message for the only error
    const char* why;
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.why; }

class BadTable : public testing::TestWithParam<bad_case> {};

TEST_P(BadTable, IsRefusedWithAMessageNamingTheLine)
{
    const bad_case& c = GetParam();
    read_result r = read_table(c.text);
    EXPECT_FALSE(r.ok) << c.why;
    // This has to be an ASSERT, because the next line indexes errors[0].
    ASSERT_EQ(r.errors.size(), 1u) << c.why;
    EXPECT_EQ(r.errors[0], c.message) << c.why;
}

#define HDR "name,latitude,longitude,colour,low,high,height\n"
// Commas place a value in its column: "A,1,2,,9,8" leaves the colour empty and gives low 9 and
// high 8. A case must raise a single message, so several faults belong in one row only if they are
// reported together, as in the last case.
const bad_case BAD_TABLES[] = {
    {"", "t.csv: no header line", "empty file"},
    {"# only a comment\n", "t.csv: no header line", "nothing but comments"},
    {"name,lat\nA,1\n",
     "t.csv:1: the header names no longitude column (it wants name, latitude, longitude and may "
     "have colour, low, high, height)",
     "a required column missing"},
    {"name,lat,lon,latitude\n", "t.csv:1: column latitude named twice", "a column under two names"},
    {HDR "A,1\n", "t.csv:2: no longitude", "a short line"},
    {HDR ",1,2\n", "t.csv:2: no name", "empty name"},
    {HDR "A,1,2,3,4,5,6,7\n", "t.csv:2: more fields than the header names", "a long line"},
    {HDR "A,north,2\n", "t.csv:2: latitude \"north\" is not a number", "not a number"},
    {HDR "A,1x,2\n", "t.csv:2: latitude \"1x\" is not a number", "trailing garbage"},
    {HDR "A,nan,2\n", "t.csv:2: latitude \"nan\" is not a number", "not finite"},
    {HDR "A,90.5,2\n", "t.csv:2: latitude 90.5 is outside -90..90", "latitude too far north"},
    {HDR "A,-91,2\n", "t.csv:2: latitude -91 is outside -90..90", "latitude too far south"},
    {HDR "A,1,180.01\n", "t.csv:2: longitude 180.01 is outside -180..180", "longitude too far east"},
    {HDR "A,1,-181\n", "t.csv:2: longitude -181 is outside -180..180", "longitude too far west"},
    {HDR "A,1,2,16\n", "t.csv:2: colour \"16\" is not a whole number 0..15", "colour out of range"},
    {HDR "A,1,2,,-1\n", "t.csv:2: low \"-1\" is not a whole number 0..15", "level below 0"},
    {HDR "A,1,2,,,16\n", "t.csv:2: high \"16\" is not a whole number 0..15", "level above 15"},
    {HDR "A,1,2,,3.5\n", "t.csv:2: low \"3.5\" is not a whole number 0..15", "fractional level"},
    {HDR "A,1,2,,9,8\n", "t.csv:2: low level 9 is above high level 8", "empty range"},
    {HDR "A,1,2,,,,0\n", "t.csv:2: height \"0\" is not a number of km above 0 and at most 2000",
     "zero height"},
    {HDR "A,1,2,,,,2001\n", "t.csv:2: height \"2001\" is not a number of km above 0 and at most 2000",
     "huge height"},
    {HDR "\"A,1,2\n", "t.csv:2: a quoted field has no closing quote", "open quote"},
    {HDR "\"A\"x,1,2\n", "t.csv:2: text after a quoted field", "junk after a quote"},
    {HDR "Caf\xc3\xa9,1,2\n", "t.csv:2: the name \"Caf\xc3\xa9\" has characters outside ASCII 32..126",
     "the font has no glyphs beyond ASCII"},
    {HDR "A,95,200,20\n",
     "t.csv:2: latitude 95 is outside -90..90; longitude 200 is outside -180..180; colour \"20\" is "
     "not a whole number 0..15",
     "every fault of a line in one message"},
};
#undef HDR
INSTANTIATE_TEST_SUITE_P(Messages, BadTable, testing::ValuesIn(BAD_TABLES),
                         [](const testing::TestParamInfo<bad_case>& p) {
                             return test_name(p.param.why);
                         });

TEST(ReadTable, EveryBadLineIsReportedAndTheGoodOnesKept)
{
    read_result r = read_table("name,lat,lon\nA,1,2\nB,99,2\nC,3,4\nD,5,x\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].substr(0, 8), "t.csv:3:");
    EXPECT_EQ(r.errors[1].substr(0, 8), "t.csv:5:");
}

TEST(ReadTable, RefusesMoreThan32767Labels)
{
    std::string text = "name,lat,lon\n";
    for (int i = 0; i < 32768; ++i) text += "A,1,2\n";
    read_result r = read_table(text);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "t.csv:32769: more than 32767 labels") << "line 1 is the header";
}

// ---- command line ----

TEST(CommandLine, BadInputWritesNothingAndFails)
{
    std::string csv = temp_path("bad.csv"), lbl = temp_path("bad.lbl");
    // A file left by an earlier run would make the check that nothing was written fail.
    std::remove(lbl.c_str());
    write_file(csv, "name,lat,lon\nA,1,2\nB,100,2\n");
    cli_result r = run_cli({"-o", lbl, csv});
    EXPECT_EQ(r.status, 1);
    // The good row for A does not save the output: one bad line is enough to withhold the whole
    // file.
    EXPECT_EQ(r.err, "csv2lbl: " + csv + ":3: latitude 100 is outside -90..90\ncsv2lbl: " + lbl +
                         " not written\n");
    EXPECT_FALSE(file_exists(lbl));
}

TEST(CommandLine, WarningsGoToStderrAndTheFileIsWritten)
{
    std::string csv = temp_path("long.csv"), lbl = temp_path("long.lbl");
    write_file(csv, "name,lat,lon\nA very long place name,1,2\n");
    cli_result r = run_cli({"-o", lbl, csv});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "csv2lbl: warning: " + csv +
                  ":2: name \"A very long place name\" cut to 13 characters: \"A very long p\"\n");
    // The text begins 20 bytes into the record, after the 6 bytes of the header. The 14 bytes are
    // the 13 kept characters and their terminator.
    EXPECT_EQ(read_bytes(lbl).substr(6 + 20, 14), std::string("A very long p\0", 14));
}

TEST(CommandLine, UsageAndFileErrors)
{
    struct {
        std::vector<std::string> args;
        // Status 2 stands for a command line that makes no sense, 1 for one that is well formed
        // but fails on its files.
        int status;
        // Just the beginning of stderr is compared, since the usage text or a path may follow.
        const char* err_start;
        const char* why;
    } cases[] = {
        {{}, 2, "usage: csv2lbl", "no arguments"},
        {{"t.csv"}, 2, "csv2lbl: no output file (-o)\nusage:", "no -o"},
        {{"-o"}, 2, "csv2lbl: -o wants a file name\nusage:", "-o without its file"},
        {{"-o", "x.lbl"}, 2, "csv2lbl: no table\nusage:", "no input"},
        {{"-o", "x.lbl", "a.csv", "b.csv"}, 2, "csv2lbl: one table at a time\nusage:", "two inputs"},
        {{"-x", "a.csv"}, 2, "csv2lbl: unknown option -x\nusage:", "unknown option"},
        {{"-d", "a.lbl", "b.lbl"}, 2, "csv2lbl: -d takes one label file", "-d with two files"},
        {{"-o", temp_path("out.lbl"), temp_path("missing.csv")},
         1,
         "csv2lbl: cannot read ",
         "missing table"},
        {{"-d", temp_path("missing.lbl")}, 1, "csv2lbl: cannot read ", "missing label file"},
    };
    for (const auto& c : cases) {
        cli_result r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.why;
        EXPECT_EQ(r.err.substr(0, std::strlen(c.err_start)), c.err_start) << c.why << ": " << r.err;
    }
    std::string notlbl = temp_path("not.lbl");
    write_file(notlbl, "gl\n\x1a");
    cli_result r = run_cli({"-d", notlbl});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "csv2lbl: " + notlbl + ": not a label file (no \"llLB\" header)\n");
    EXPECT_EQ(run_cli({"-h"}).status, 0);
}

TEST(CommandLine, RankPutsTheMostImportantFirst)
{
    std::string csv = temp_path("rank.csv"), lbl = temp_path("rank.lbl");
    // Oran has no population, to show where a row without a rank value goes.
    write_file(csv,
               "name,lat,lon,Population\nTunis,36.8,10.2,2.7\nAlgiers,36.7,3.1,3.9\n"
               "Oran,35.7,-0.6,\nSfax,34.7,10.8,0.33\n");
    // The column is matched without regard to case, and a minus before its name reverses the
    // order. In both directions Oran, having no value, comes last.
    const struct {
        std::vector<std::string> how;
        std::vector<std::string> order;
        const char* why;
    } cases[] = {
        {{}, {"Tunis", "Algiers", "Oran", "Sfax"}, "the table's order, as always"},
        {{"-rank", "population"}, {"Sfax", "Tunis", "Algiers", "Oran"}, "the least first, none last"},
        {{"-rank", "-population"}, {"Algiers", "Tunis", "Sfax", "Oran"}, "the greatest first"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.how;
        // Each case writes the same label file again, so the order is read back before the next
        // case replaces it.
        args.insert(args.end(), {"-o", lbl, csv});
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        std::vector<cv_label> labels;
        std::string error;
        std::string bytes = read_bytes(lbl);
        ASSERT_TRUE(c2l_decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), labels, error))
            << error;
        std::vector<std::string> order;
        for (const cv_label& l : labels) order.push_back(l.text);
        EXPECT_EQ(order, c.order) << c.why;
        // Both sides are truth values: "ignored" has to be absent exactly when -rank is given.
        // Without it Population is an unknown column and draws the warning.
        EXPECT_EQ(r.err.find("ignored") == std::string::npos, !c.how.empty())
            << c.why << ": the rank column is read, not ignored: " << r.err;
    }
    write_file(csv, "name,lat,lon,pop\nA,1,2,many\n");
    cli_result r = run_cli({"-rank", "pop", "-o", lbl, csv});
    EXPECT_EQ(r.status, 1);
    // Only the first line is compared, as further lines follow it on stderr.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "csv2lbl: " + csv + ":2: pop \"many\" is not a number");
    r = run_cli({"-rank", "size", "-o", lbl, csv});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("csv2lbl: " + csv + ":1: the header names no column size (-rank)\n"),
              std::string::npos)
        << r.err;
    std::remove(csv.c_str());
    std::remove(lbl.c_str());
}

TEST(CommandLine, UnwritableOutputFails)
{
    std::string csv = temp_path("ok.csv");
    write_file(csv, "name,lat,lon\nA,1,2\n");
    // The missing folder makes the open fail for each user, whereas a write-protected file would
    // not stop root.
    cli_result r = run_cli({"-o", "/nonexistent-folder/x.lbl", csv});
    EXPECT_EQ(r.status, 1);
    // 45 is the length of the expected start, which ends within the file name.
    EXPECT_EQ(r.err.substr(0, 45), "csv2lbl: cannot write /nonexistent-folder/x.l");
}

// ---- the committed city labels ----

TEST(SampleCities, LabelFileIsTheConversionOfTheTable)
{
    std::string lbl = temp_path("cities.lbl");
    cli_result r = run_cli({"-o", lbl, TOP + "/samples/cities.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the table's names fit";
    // After a change to cities.csv, cities.lbl has to be made anew with csv2lbl, or this
    // comparison fails.
    std::string made = read_bytes(lbl), committed = read_bytes(TOP + "/samples/cities.lbl");
    EXPECT_TRUE(made == committed) << "samples/cities.lbl is not csv2lbl of samples/cities.csv";
}

TEST(SampleCities, ReadableByTheViewerAndNestedByLevel)
{
    std::string b = read_bytes(TOP + "/samples/cities.lbl");
    std::vector<cv_label> labels;
    std::string error;
    ASSERT_TRUE(c2l_decode(std::vector<uint8_t>(b.begin(), b.end()), labels, error)) << error;
    // The size is derived from the number of decoded labels, so extra bytes at the end would show
    // here.
    ASSERT_EQ(b.size(), 6 + 34 * labels.size()) << "nothing after the records";
    EXPECT_LE(labels.size(), static_cast<size_t>(CV_MAX_READABLE)) << "one block of 65535 bytes";

    // names shown at each level; a name seen from afar stays as one zooms in
    std::set<std::string> at_level[16];
    for (const cv_label& l : labels) {
        // The low level is in the upper four bits, so 0x0c means levels 0..12. Neither half can
        // exceed 15, which keeps the index into at_level within its 16 sets.
        int lo = l.levels >> 4, hi = l.levels & 15;
        ASSERT_LE(lo, hi) << l.text;
        ASSERT_GT(std::strlen(l.text), 0u);
        for (int v = lo; v <= hi; ++v) {
            // insert reports false for a name already in the set. Two labels may therefore share a
            // name only if their level ranges do not overlap.
            EXPECT_TRUE(at_level[v].insert(l.text).second) << l.text << " twice at level " << v;
        }
    }
    // Each level's names must be contained in those of the level below, so the set can only shrink
    // from 0 up to 15. The loop stops at 14 because it looks at v + 1.
    for (int v = 0; v < 15; ++v)
        for (const std::string& name : at_level[v + 1])
            EXPECT_TRUE(at_level[v].count(name))
                << name << " shows at level " << v + 1 << " but not " << v;
    // the default view (level 12) shows the globe whole: a few dozen names
    EXPECT_GE(at_level[12].size(), 20u);
    // The bounds are for the committed table: a change to the levels in cities.csv can move the
    // count at level 12 out of 20..60.
    EXPECT_LE(at_level[12].size(), 60u);
}

}  // namespace
