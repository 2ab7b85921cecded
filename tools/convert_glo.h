// The converters' common making of globe data files: points on the unit
// sphere in, the records of one file out.
//
// Each polyline is simplified once with Douglas-Peucker, which gives every
// point the error in miles that leaving it out would make.  That error picks
// the point's detail class: the viewer draws a record when its class is at
// least the detail level of the view, and a point is worth drawing once one
// pixel of the view is smaller than its error.  The same errors fit a file
// into the viewer's 799 records: the least important points go first, and
// the build says, for every source, how many went and the largest error that
// leaves.  coast2glo and ogr2glo both build their files here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lldata/ll_point.h"

// Miles per Earth radius, with the viewer's own figures (6378 km, 1.6 km a
// mile), so that an error in miles compares with the viewer's scale in miles.
constexpr double CV_MILES_PER_RADIUS = 6378.0 / 1.6;
constexpr double CV_KM_PER_RADIUS = 6378.0;  // the viewer's Earth radius
constexpr int CV_UNITS = 16384;              // record units per Earth radius

// Width in pixels of the viewer's picture, over which its scale d is spread.
constexpr double CV_VIEW_PIXELS = 636.0;

// The viewer reads fewer than 800 records per file.
constexpr int CV_MAX_RECORDS = 799;

// Classes for the points a drawing cannot do without: the ends of every
// polyline (the pen-up record must outrank the rest of its line, or a view
// that skips it would join the line to the one before).
constexpr int CV_END_CLASS = 15;

// A point in the world frame (z to the north pole, x to latitude 0
// longitude 0, y to latitude 0 longitude -90), in Earth radii.
struct cv_vec {
    double x, y, z;
};

// A point as a record holds it: on the grid of 16384 units a radius.
struct cv_grid_point {
    int16_t x, y, z;
};

// One coordinate of a point on the sphere in grid units, rounded to the
// nearest unit, halves away from zero (as lround rounds; the fraction
// v - trunc(v) is exact).  A point on the sphere gives |v| <= 16384 (a hair
// more through rounding); what lies beyond the 16-bit range (no point on
// the sphere) becomes 0.
inline int16_t cv_round_unit(double v)
{
    if (!(v > -32768.0 && v < 32768.0)) return 0;
    int t = static_cast<int>(v);
    double f = v - t;
    return static_cast<int16_t>(t + (f >= 0.5) - (f <= -0.5));
}

// The grid point of v: each coordinate times 16384, rounded.
inline cv_grid_point cv_to_grid(cv_vec v)
{
    return {cv_round_unit(16384.0 * v.x), cv_round_unit(16384.0 * v.y), cv_round_unit(16384.0 * v.z)};
}

// One polyline (or a single point: an isolated dot) to be written.
struct cv_polyline {
    std::vector<cv_vec> points;  // on the unit sphere
    uint8_t colour;              // colour index 0..15 of the line ending at each point
    int8_t fixed_class;          // 0..15 for every point, or -1: classes from the simplification
    int16_t source = 0;          // which input it came from, for the report of what was dropped
    // Colour of the line ending at each point, when the points differ (a track
    // coloured by what each fix says); empty: `colour` for all of them.
    std::vector<uint8_t> colours = {};
    // The points already on the grid (cv_to_grid's), in place of `points`
    // when not empty; such a line's lengths and errors are measured on the
    // grid, as with cv_options::on_grid.
    std::vector<cv_grid_point> grid = {};
    // A closed ring of land (a polygon's ring, a closed shoreline), its last
    // point its first: every record of it gets LL_FILL.  A ring that the grid
    // leaves without an area (fewer than four records, or its ends apart)
    // is written as a plain line.
    bool ring = false;
    // For a ring, per point: 1 where the segment that ends at the point only
    // closes the ring (cv_closing_edge); its record gets LL_NO_STROKE.  The
    // points where such a stretch begins or ends are kept at every level, so
    // that leaving out a point never joins a closing edge and a coast into
    // one segment.  Empty: none.
    std::vector<uint8_t> no_stroke = {};
    // A shoreline's level as its source says it (1 land, 2 a lake, 3 an
    // island in a lake, 4 a pond on such an island); 0 for a line that is no
    // shoreline or says nothing.  coast2glo's -fill makes rings of the closed
    // ones.
    int8_t level = 0;
};

// Whether the edge of a ring from (lon0, lat0) to (lon1, lat1), in degrees,
// only closes it: both ends on the 180th meridian (+-180, or 540 where a
// line's longitudes were unwrapped: a ring that a source cut there), or
// either end at a pole (a ring taken around a pole in longitude
// and latitude runs down to it).  Such an edge bounds the land but is no
// coast, and is never stroked.  The tile writer and the budgeted files ask
// the same question.
bool cv_closing_edge(double lon0, double lat0, double lon1, double lat1);

// The same for two points on the unit sphere.
bool cv_closing_edge_at(cv_vec a, cv_vec b);

struct cv_options {
    int budget = CV_MAX_RECORDS;  // most records the file may hold, 1..799
    double min_length = 0;        // miles; simplified polylines shorter than this are dropped
    double tolerance = 0;         // miles; simplified points whose error is below this are dropped
    double pixels = 1.0;          // pixels a point's error must span at a level to be drawn there
    // A lone point that would end the file gets a second record, since the
    // viewer draws a dot only where a pen-up record follows one: with false
    // the twin is a zero-length line (no pen-up), with true a pen-up record.
    bool lone_twin_pen_up = false;
    // Lengths and errors measured on the grid points the file holds, so that
    // equal positions give equal files whatever the last bits of the points
    // that came to them (a reprojection's); false: on the points as given,
    // as coast2glo has always made its files.
    bool on_grid = false;
    // What the message of a build over the budget suggests.
    const char* over_budget_hint = "drop small polylines with -m or use fewer polylines";
};

// What the budget took from one source, measured on what the file holds.
struct cv_dropped {
    long points = 0;   // points left out to fit the budget
    long in = 0;       // points there were to choose from: the grid points of its lines
    long merged = 0;   // points that fell on the grid point before them, not counted in `in`
    double worst = 0;  // miles: the farthest any point left out lies from the line drawn
};

// Point of latitude lat and longitude lon (degrees) on the unit sphere.
cv_vec cv_from_lon_lat(double lon, double lat);

// Length of a polyline in miles, along the straight segments the viewer draws.
double cv_length_miles(const std::vector<cv_vec>& points);

// Douglas-Peucker retention error of every point in miles: the point stays
// in a simplification of tolerance t exactly when its error exceeds t.  The
// two ends get infinity.  Errors never grow from a split point to the points
// found inside its two halves.  If order is given, it receives for every
// point the rank at which the recursion chose it (ends -1), larger for the
// points found later, so that ties can be broken toward the finer points.
std::vector<double> cv_importance(const std::vector<cv_vec>& points, std::vector<int>* order = nullptr);

// Detail class 0..15 for a point whose simplification error is e miles: the
// highest level at whose typical scale `pixels` pixels are no larger than e.
// One pixel draws every point that shows at all; a coarse file (a whole
// world in 799 records) needs a larger figure, or every point lands in the
// top class and zooming in adds nothing.
int cv_class_for_error(double e, double pixels = 1.0);

// Where the processor can (AVX2 on x86-64), the converters reckon four
// points at a time, with the very same arithmetic in each lane: the files
// come out the same either way.  cv_wide says whether they do; a test
// turns it off with cv_allow_wide(false), to try the one-at-a-time way
// too, and on again with true (the default).
bool cv_wide();
void cv_allow_wide(bool allow);

// Builds the records of a whole file: rounds every point to the 16384-unit
// grid (dropping repeats), drops short polylines and points below the
// tolerance, then the least important points until the budget is met, and
// gives the classes and pen-up flags, and to the records of rings LL_FILL
// and LL_NO_STROKE (a ring's two ends, the same point, are always kept, so
// that no budget opens it).  False with error set when the points
// that cannot be dropped exceed the budget, or when nothing is left.  If
// dropped is given, it receives per source (indexed by cv_polyline::source)
// what the budget took and how far the lines drawn lie from the points.
bool cv_build(const std::vector<cv_polyline>& lines, const cv_options& options,
              std::vector<ll_point>& out, std::string& error,
              std::vector<cv_dropped>* dropped = nullptr);

// The file image: magic "gl" LF ^Z, 16-bit little-endian count, records.
std::vector<uint8_t> cv_encode_glo(const std::vector<ll_point>& records);

// The records of a file image; false with error set when the header is bad
// or the file is shorter than its count says.
bool cv_decode_glo(const std::vector<uint8_t>& image, std::vector<ll_point>& records,
                   std::string& error);
