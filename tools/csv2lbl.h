// csv2lbl: turns a table of places (CSV with a header line) into a label file
// for orbview, and prints a label file back as such a table.
//
// Each row becomes one label record: the text starts at the place and runs
// due east, one character pitch of height / 1.75 per character, with its
// cells height tall toward due north.  The three anchors are moved from the
// place along great circles, so they stay on the unit sphere like every data
// point, and are stored as 16-bit world coordinates, 16384 units per Earth
// radius.  The file layout is written here byte by byte (little-endian,
// fixed 34-byte records) so that the tool needs nothing of the viewer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

constexpr double C2L_KM_PER_RADIUS = 6378.0;  // the viewer's Earth radius
constexpr int C2L_UNITS = 16384;              // record units per Earth radius
constexpr int C2L_TEXT_MAX = 13;              // characters a record's text holds
constexpr int C2L_MAX_LABELS = 32767;         // the file's count is 16-bit signed
// The viewer reads a label file's records in one block of at most 65535 bytes.
constexpr int C2L_MAX_READABLE = 65535 / 34;
constexpr int C2L_DEFAULT_COLOUR = 14;        // yellow
constexpr double C2L_DEFAULT_HEIGHT_KM = 60;
constexpr double C2L_MAX_HEIGHT_KM = 2000;    // a label wider than the visible hemisphere never shows
constexpr double C2L_PITCH = 1.0 / 1.75;      // character advance in cell heights

// One row of the table.
struct c2l_row {
    std::string name;  // ASCII 32..126, at most 13 characters once read
    double latitude;   // degrees, -90..90
    double longitude;  // degrees, -180..180
    int colour;        // 0..15
    int low, high;     // detail levels 0..15, low <= high
    double height_km;  // height of the character cells on the ground
};

// The label record as the file holds it (34 bytes).
struct c2l_label {
    int16_t start[3], top[3], end[3];
    uint8_t colour;
    uint8_t levels;  // bits 4..7 the lowest, bits 0..3 the highest level
    char text[14];   // zero-terminated
};

// Reads the table.  The first line that is not blank and not a "#" comment
// is the header; it names the columns, in any order, case ignored:
//   name, latitude (lat), longitude (lon, long)   required
//   colour (color), low, high, height             optional, empty fields too
// Fields are separated by commas; a field may be quoted with double quotes
// (a doubled quote inside stands for one), so names may hold commas.
// Columns of other names are ignored with a warning.  Names longer than 13
// characters are cut, with a warning.  Every bad line is reported
// ("NAME:LINE: what is wrong") and makes the result false.
bool c2l_read_table(std::istream& in, const std::string& name, std::vector<c2l_row>& rows,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings);

// The anchors, on the unit sphere in the world frame, before rounding.
struct c2l_vec {
    double x, y, z;
};
c2l_vec c2l_from_lat_lon(double lat, double lon);
void c2l_anchors(const c2l_row& row, c2l_vec* start, c2l_vec* top, c2l_vec* end);

c2l_label c2l_make_label(const c2l_row& row);

// The file image: "llLB", 16-bit count, records.  count <= 32767.
std::vector<uint8_t> c2l_encode(const std::vector<c2l_label>& labels);

// Splits a file image into records; false with error set on a bad header or
// a short file.
bool c2l_decode(const std::vector<uint8_t>& image, std::vector<c2l_label>& labels, std::string& error);

// The row a record stands for: the place from start, the height from the
// distance start-top along the sphere.
c2l_row c2l_label_row(const c2l_label& label);

// The table as c2l_read_table reads it: a header line and one row a label.
std::string c2l_format_table(const std::vector<c2l_row>& rows);

// The program.  Returns the exit status: 0 done, 1 bad input or unwritable
// output (nothing is written then), 2 bad command line.
int c2l_run(int argc, char** argv, FILE* out, FILE* err);
