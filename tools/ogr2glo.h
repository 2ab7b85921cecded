// ogr2glo: turns the features of any vector source that GDAL reads (a
// shapefile, GeoJSON, GeoPackage, KML, GPX, FlatGeobuf, a CSV with longitude
// and latitude columns, ...) into globe data files for orbview: one file, or
// with -time one file a time step together with the list and caption files
// that orbview's -gf and -msg read, and a label file for -lbl.
//
// The work goes in three stages, so that the tests reach each:
//   1. reading (ogr2glo.cpp, the only part that calls GDAL): every feature
//      becomes an o2g_feature, its geometry reprojected to longitude and
//      latitude on WGS 84 and put on the unit sphere, with its colour, time,
//      track and label text;
//   2. assembling (ogr2glo_steps.cpp): the time steps, the tracks of timed
//      points, the densified polylines of every step and its records through
//      the converters' common budget (convert_glo.h), and the labels;
//   3. writing, through the converters' write-beside-then-rename, so that a
//      failed run leaves no step, list or caption file behind.
// The parsers of the command line's values (times, durations, colours,
// label texts) are in ogr2glo_parse.cpp and need nothing of GDAL.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert_glo.h"
#include "convert_label.h"
#include "convert_tiles.h"

constexpr int O2G_MAX_STEPS = 64;           // the viewer reads at most 64 time steps
constexpr int O2G_LIST_NAME_MAX = 79;       // characters of one list file line the viewer reads
constexpr int O2G_CAPTION_MAX = 131;        // characters of the caption the viewer shows
constexpr double O2G_DENSIFY_KM = 100;      // default longest segment along the great circle
constexpr double O2G_DENSIFY_MIN_KM = 1;    // shorter would put millions of points on one long segment
constexpr double O2G_CROSS_KM = 100;        // the strokes of the cross at a track's head: 4 to 8 pixels
                                            // at the whole globe's views, 30 at alt 150
constexpr uint8_t O2G_DEFAULT_COLOUR = 14;  // yellow, apart from a light green coast

// ---- the parsers (ogr2glo_parse.cpp) ----

// A date and time as text, to seconds since 1970-01-01 00:00 UTC:
// "YYYY-MM-DD", then optionally "T" or a blank and "HH:MM", ":SS", ".fraction",
// then optionally "Z", "UTC" or an offset "+HH", "+HHMM", "+HH:MM" (or "-");
// "/" may stand for "-" in the date.  A time without a zone is taken as UTC.
// Blanks around it are ignored.  False for anything else, or a field out of
// its range (month 1..12, the day within its month, hour 0..23, minute
// 0..59, second below 61).
bool o2g_parse_time(const std::string& text, double* seconds);

// Seconds since 1970-01-01 00:00 UTC of a civil date and time (no range checks).
double o2g_civil_seconds(int year, int month, int day, int hour, int minute, double second);

// A duration: one or more number-and-unit pairs, "6h", "1d", "90m",
// "1d12h", "1.5h", with units s, m (or min), h, d, w.  False unless the whole
// text reads and the total is above zero and finite.
bool o2g_parse_duration(const std::string& text, double* seconds);

// A colour: 0..15, or one of the sixteen standard names (black, blue,
// green, cyan, red, magenta, brown, lightgray, darkgray, lightblue,
// lightgreen, lightcyan, lightred, lightmagenta, yellow, white; any case,
// "grey" for "gray").  -1 for anything else.
int o2g_parse_colour(const std::string& text);

// -colour-field: "FIELD" (the field's value is a colour) or
// "FIELD=value:colour,value:colour,..." (each value of the field, compared
// as text, maps to a colour; other values keep the source's colour).
struct o2g_colour_rule {
    std::string field;                                 // empty: no rule
    std::vector<std::pair<std::string, uint8_t>> map;  // empty: the value is the colour
};
bool o2g_parse_colour_rule(const std::string& text, o2g_colour_rule* rule, std::string& error);

// -label-field: "FIELD" (the label is the field's value) or a text in which
// "{FIELD}" stands for a field's value ("{name} cat {category}"; "{{" and
// "}}" for the braces themselves).
struct o2g_label_part {
    bool is_field;
    std::string text;  // the literal text, or the field's name
};
bool o2g_parse_label(const std::string& text, std::vector<o2g_label_part>* parts, std::string& error);

// The time as the caption shows it: "2019-08-24 06:00 UTC" (seconds shown
// only when they are not zero).
std::string o2g_format_time(double seconds);

// ---- what the reading gives ----

// One part of a feature: its points on the unit sphere (so always for a
// single point, a dot or a fix of a track), or, for a line or ring that
// the reading has densified already, its points on the record grid.
struct o2g_part {
    std::vector<cv_vec> points;
    std::vector<cv_grid_point> grid;  // in place of points when not empty
    // A ring of a polygon (outer or hole alike), closed: its last point is
    // its first.  Its records are land to fill (LL_FILL), and the even-odd
    // fill makes the holes.
    bool ring = false;
    // For a ring, per point: 1 where the segment ending at the point only
    // closes the ring along the 180th meridian or to a pole
    // (cv_closing_edge), never stroked; empty when none does.
    std::vector<uint8_t> no_stroke = {};
};

// One feature, reprojected and on the unit sphere.
struct o2g_feature {
    int16_t source;               // index of its input on the command line
    int16_t layer;                // index of its layer among all layers read
    long long fid;                // the feature id in its layer
    std::vector<o2g_part> parts;  // polylines; a part of one point is a dot
    bool point;                   // a single point: in a time series it may join a track
    uint8_t colour;
    int8_t fixed_class;  // -1: classes from the simplification
    double time;         // seconds since 1970 UTC; NaN without -time
    std::string track;   // which track of its layer a timed point belongs to
    std::string label;   // label text in ASCII, whole; empty: none
    bool area = false;   // a polygon, labelled at inside
    cv_vec inside = {0, 0, 0};
    double rank = std::numeric_limits<double>::quiet_NaN();  // -label-rank's value; NaN: none
};

// ---- the points (ogr2glo_points.cpp) ----

// The n points of a line, longitude and latitude in degrees at xy[2i] and
// xy[2i + 1] (each on the Earth, latitudes within +-90), on the unit sphere:
// what cv_from_lon_lat gives within a few units in the last place, and
// exactly that where a last bit could reach the file densified by
// densify_km (0: none): at a coordinate near the middle of two grid units,
// at the ends of a segment that may be densified, and for a single point.
void o2g_points_from_lon_lat(const double* xy, size_t n, double densify_km, std::vector<cv_vec>& out);

// The same points densified by densify_km and on the record grid, into
// grid; sphere is room for them on the unit sphere on the way.  flags, if
// given, hold a byte per point (of the segment ending there) and follow the
// points as o2g_densify has them follow.
void o2g_line_to_grid(const double* xy, size_t n, double densify_km, std::vector<cv_vec>& sphere,
                      std::vector<cv_grid_point>& grid, std::vector<uint8_t>* flags = nullptr);

// The quick point of longitude lon and latitude lat alone, for the tests.
cv_vec o2g_fast_point(double lon, double lat);

// ---- assembling (ogr2glo_steps.cpp) ----

enum o2g_mode { O2G_GROWING, O2G_WINDOW };

// The time steps: step k covers [start[k], end[k]]; an instant lies in the
// step whose interval holds it, the end of the last step in the last one.
struct o2g_plan {
    std::vector<double> start, end;
};

// Equal intervals from first to last: `steps` of them (1..64), or as many of
// length `every` (seconds, > 0) as reach last.  False with error set when
// that is more than 64.
bool o2g_plan_steps(double first, double last, int steps, double every, o2g_plan* plan,
                    std::string& error);

// Step k's span as the viewer shows it on the strip (one line of
// PREFIX.times): "2019-08-24 06:00 - 2019-08-24 11:21 UTC".  Each end is
// given to the minute where every step of the plan lasts ten minutes or
// more, otherwise to the second as o2g_format_time gives it.
std::string o2g_step_text(const o2g_plan& plan, int k);

struct o2g_assembly_options {
    cv_options build;                    // budget, pixels; the budget is the whole file's
    double densify_km = O2G_DENSIFY_KM;  // 0: no densifying
    o2g_mode mode = O2G_GROWING;
    bool tracks = true;  // timed points of one track join into a line
    // The order of the labels: 0 as the features come, 1 the least rank
    // first, -1 the greatest first (cv_order_by_rank).
    int label_order = 0;
    // km: the length of the two strokes of the cross at the head of each
    // track in every step of a growing series; 0: none.
    double cross_km = O2G_CROSS_KM;
};

// The polylines of one step (or of the only file, with plan null): the
// features that the step holds, the tracks of its timed points in time order,
// every segment longer than densify_km split along its great circle (the
// parts on the grid were split so already); in the growing mode, after them
// a cross at each track's latest fix in the colour of that fix: a stroke
// west to east and one south to north, each cross_km long.
std::vector<cv_polyline> o2g_step_lines(const std::vector<o2g_feature>& features, const o2g_plan* plan,
                                        int step, const o2g_assembly_options& options);

// The same for the only file without time steps, the features' parts on
// the grid moved into the lines (those of points, which the labels read,
// are copied).
std::vector<cv_polyline> o2g_take_lines(std::vector<o2g_feature>& features,
                                        const o2g_assembly_options& options);

// Inserts points along the great circle so that no segment is longer than
// km; the colours and the flags, if given, follow (an inserted point takes
// the colour and the flag of the segment it lies on).
void o2g_densify(std::vector<cv_vec>& points, std::vector<uint8_t>* colours, double km,
                 std::vector<uint8_t>* flags = nullptr);

// The labelled places: every point feature with a label, except that of a
// track only its latest point is labelled, and every polygon with one, its
// text centred on the point inside it; in the order the features come, or
// of their ranks (options.label_order), a track's the rank of its latest
// fix.  The names are whole: the label writer cuts them to the 13
// characters a record holds.
// With plan, only the features of step k, so that a track's label stands at
// its head in that step.  In the growing mode with crosses, a track's label
// begins just east of the cross at its head.
std::vector<cv_place> o2g_label_places(const std::vector<o2g_feature>& features,
                                       const o2g_assembly_options& options, int label_colour,
                                       double height_km, const o2g_plan* plan = nullptr, int step = 0);

// The two strokes of a cross of km at p, in colour, of the class given (-1:
// from the simplification, which keeps both ends of each).
void o2g_cross(cv_vec p, double km, uint8_t colour, int8_t fixed_class, int16_t source,
               std::vector<cv_polyline>& lines);

// Longitude and latitude (degrees) of a point on the unit sphere.
void o2g_lon_lat(cv_vec v, double* lon, double* lat);

// Makes a ring of land of a line whose ends meet on the record grid, of
// four points or more (-fill yes): its edges along the 180th meridian or to
// a pole are marked as only closing it.  False, the line left as it is,
// for one that does not close.
bool o2g_close_ring(cv_polyline& line);

// ---- tile sets (ogr2glo_tiles.cpp) ----

// -fill: which rings of the sources that follow are land (LL_FILL).
enum o2g_fill {
    O2G_FILL_AUTO,  // a polygon's rings; lines are lines
    O2G_FILL_YES,   // also a line that closes (after -j: a chain that comes back to its start)
    O2G_FILL_NO,    // none: every ring drawn as a line only
};

// What the reading gathers for one tile set: the lines and rings as they
// come, straight into the tile writer's source (so that a large source
// streams through with only the points kept), and the lines that -j joins
// once all of them are read.
struct o2g_tile_input {
    ct_options options;
    bool join = false;
    double min_area_km2 = 0;  // rings enclosing less are left out (a polygon with its holes)
    ct_source source;
    std::vector<ct_line> pieces;      // -j: to be joined
    std::vector<uint8_t> piece_fill;  // per piece: its source's o2g_fill
    long small = 0;                   // rings left out for -min-area
};

// One polygon's rings, the outer first: left out whole when the outer ring
// encloses less than -min-area, a hole when it does.
void o2g_tile_polygon(o2g_tile_input& in, std::vector<ct_line>& rings, o2g_fill fill);
// One line, or a single point (a dot).
void o2g_tile_line(o2g_tile_input& in, ct_line& line, o2g_fill fill);
// The end of the reading: the pieces joined, each chain that closes a ring
// of land where its source says so, the rest lines.
void o2g_tile_finish(o2g_tile_input& in);

// -j without -tiles: joins the polylines whose end is the start of another
// on the record grid, of one colour and class (as coast2glo's -j); rings
// are closed already and stay as they are.
void o2g_join_lines(std::vector<cv_polyline>& lines);

// What a tile set holds, for the tool's one line about it: "N points in (M
// on the grid), T tiles at levels 0, 1-4, 5-15".
std::string o2g_tile_summary(const ct_source& source, const std::vector<ct_tile>& tiles);

// ---- the program (ogr2glo.cpp) ----

// Parses the command line, reads the sources, writes the files.  Messages go
// to err, the -v summary to out.  Returns 0 on success, 1 when a source or
// an output fails (nothing is left written then), 2 on a bad command line.
int o2g_run(int argc, char** argv, FILE* out, FILE* err);
