// coast2glo: turns longitude/latitude polylines (plain text, one "lon lat" a
// line, ">" between polylines, as `gmt coast -M` writes them) into a globe
// data file for orbview.
//
// Each polyline is simplified once with Douglas-Peucker, which gives every
// point the error in miles that leaving it out would make.  That error picks
// the point's detail class: the viewer draws a record when its class is at
// least the detail level of the view, and a point is worth drawing once one
// pixel of the view is smaller than its error.  The pipeline is split into
// functions here so that the tests can reach each step; coast2glo_main.cpp
// is only the program's entry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "lldata/ll_point.h"

// Miles per Earth radius, with the viewer's own figures (6378 km, 1.6 km a
// mile), so that an error in miles compares with the viewer's scale in miles.
constexpr double C2G_MILES_PER_RADIUS = 6378.0 / 1.6;

// Width in pixels of the viewer's picture, over which its scale d is spread.
constexpr double C2G_VIEW_PIXELS = 636.0;

// The viewer reads fewer than 800 records per file.
constexpr int C2G_MAX_RECORDS = 799;

// Classes for the points a drawing cannot do without: the ends of every
// polyline (the pen-up record must outrank the rest of its line, or a view
// that skips it would join the line to the one before).
constexpr int C2G_END_CLASS = 15;

// A point on the unit sphere, in the world frame (z to the north pole, x to
// latitude 0 longitude 0, y to latitude 0 longitude -90), in Earth radii.
struct c2g_vec {
    double x, y, z;
};

// One polyline as read, with what its input asked for.
struct c2g_polyline {
    std::vector<c2g_vec> points;
    uint8_t colour;       // colour index 0..15 of every record of the line
    int8_t fixed_class;   // 0..15 for every point, or -1: classes from the simplification
};

struct c2g_options {
    int budget = C2G_MAX_RECORDS;  // most records the file may hold, 1..799
    double min_length = 0;         // miles; simplified polylines shorter than this are dropped
    double tolerance = 0;          // miles; simplified points whose error is below this are dropped
    double pixels = 1.0;           // pixels a point's error must span at a level to be drawn there
};

// Point of latitude lat and longitude lon (degrees) on the unit sphere.
c2g_vec c2g_from_lon_lat(double lon, double lat);

// Reads the polylines of one text input and appends them to out, each with
// the given colour and fixed class.  Blank lines and lines starting with "#"
// are skipped; a line starting with ">" ends the current polyline.  On a bad
// line returns false with error set to "NAME:LINE: what is wrong".
bool c2g_read_polylines(std::istream& in, const std::string& name, uint8_t colour,
                        int fixed_class, std::vector<c2g_polyline>& out, std::string& error);

// Joins the polylines out[first..] whose end is the start of another (a
// coastline that a tiled source cut into pieces), keeping the order of the
// first piece of each chain.  A chain that comes back to its start is left
// closed, its first point repeated at its end.
void c2g_join(std::vector<c2g_polyline>& lines, size_t first);

// Length of a polyline in miles, along the straight segments the viewer draws.
double c2g_length_miles(const std::vector<c2g_vec>& points);

// Douglas-Peucker retention error of every point in miles: the point stays
// in a simplification of tolerance t exactly when its error exceeds t.  The
// two ends get infinity.  Errors never grow from a split point to the points
// found inside its two halves.  If order is given, it receives for every
// point the rank at which the recursion chose it (ends -1), larger for the
// points found later, so that ties can be broken toward the finer points.
std::vector<double> c2g_importance(const std::vector<c2g_vec>& points,
                                   std::vector<int>* order = nullptr);

// Detail class 0..15 for a point whose simplification error is e miles: the
// highest level at whose typical scale `pixels` pixels are no larger than e.
// One pixel draws every point that shows at all; a coarse file (a whole
// world in 799 records) needs a larger figure, or every point lands in the
// top class and zooming in adds nothing.
int c2g_class_for_error(double e, double pixels = 1.0);

// Builds the records of a whole file: rounds every point to the 16384-unit
// grid (dropping repeats), drops short polylines and points below the
// tolerance, then the least important points until the budget is met, and
// gives the classes and pen-up flags.  False with error set when the points
// that cannot be dropped exceed the budget, or when nothing is left.
bool c2g_build(const std::vector<c2g_polyline>& lines, const c2g_options& options,
               std::vector<ll_point>& out, std::string& error);

// The file image: magic "gl" LF ^Z, 16-bit little-endian count, records.
std::vector<uint8_t> c2g_encode(const std::vector<ll_point>& records);

// The program: parses the command line, reads the inputs, writes the file.
// Messages go to err, the -v summary to out.  Returns the exit status: 0 on
// success, 1 on a bad input or an unwritable output, 2 on a bad command line.
int c2g_run(int argc, char** argv, FILE* out, FILE* err);
