// ogr2glo's reading of the sources through GDAL's C API, and the command
// line.  GDAL's own messages are held back (kept as they come by
// keep_gdal_message) and given in the tool's words: where a step fails,
// "cannot open X: GDAL's text"; a feature that GDAL could not read is named
// with GDAL's text, and a warning is passed on as a warning.
#include "ogr2glo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "convert_args.h"
#include "convert_file.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const int SKIPPED_NAMED = 5;        // the first few features skipped are named
const int CUT_NAMED = 3;            // the first few label texts cut to 13 characters are shown
const size_t GDAL_LOG_MOST = 1000;  // messages kept between two looks at them

const char USAGE[] =
    "usage: ogr2glo -o PREFIX [options] [-c colour] [-d class|auto] SOURCE ...\n"
    "  SOURCE             any vector source GDAL reads; a CSV whose header names\n"
    "                     lon/long/longitude/x and lat/latitude/y columns is read as points\n"
    "  -o PREFIX          writes PREFIX.glo; with -time PREFIX00.glo .. one file a step,\n"
    "                     PREFIX.lst (for -gf, naming them from its own folder),\n"
    "                     PREFIX.msg (for -msg) and PREFIX.times (for -times, each\n"
    "                     step's span); a PREFIX ending in / writes\n"
    "                     PREFIX/step00.glo .. and PREFIX.lst beside the folder\n"
    "  -c colour          colour 0..15 or name of the sources that follow (default yellow)\n"
    "  -d class           detail class 0..15 of every point of the sources that follow;\n"
    "                     auto (the default) gives classes from the simplification\n"
    "  -l LAYER           read this layer (again for more); default: every layer\n"
    "  -where EXPR        an attribute filter (GDAL's SQL where clause)\n"
    "  -spat XMIN YMIN XMAX YMAX  only what meets this box, in the source's coordinates\n"
    "  -oo NAME=VALUE     a GDAL open option\n"
    "  -s_srs SRS         the sources' coordinate system (EPSG:32633, WKT, PROJ, a .prj\n"
    "                     file), in place of their own; without one, longitude and latitude\n"
    "  -skip-failures     leaves out the features that cannot be read (GDAL's errors, points\n"
    "                     off the Earth) and says how many; without it they fail the run\n"
    "  -colour-field F    colour from field F (0..15 or names), or F=value:colour,...\n"
    "  -base FILE.glo     puts that globe data file into every step, before the sources\n"
    "  -tiles             writes a tile set, PREFIX.tiles and its tiles in PREFIX/, with no\n"
    "                     budget: every point the record grid keeps (orbview PREFIX.tiles)\n"
    "  -j                 joins the lines whose ends meet (as a tiled source cuts a coast)\n"
    "  -fill auto|yes|no  which rings of the sources that follow are land: a polygon's (auto,\n"
    "                     the default), also a line that closes (yes), none (no)\n"
    "  -min-area KM2      leaves out the rings that enclose less (a polygon with its holes)\n"
    "  -budget N          most records a file holds, 1..799 (default 799)\n"
    "  -p pixels          pixels a point's error spans at the levels it is drawn (default 1;\n"
    "                     0.5 in a tile set)\n"
    "  -densify KM        longest segment, split along the great circle (at least 1; default\n"
    "                     100; 0: off)\n"
    "  -time FIELD        time steps from this date/time field\n"
    "  -steps N           N equal steps (1..64) from the first time to the last\n"
    "  -every DURATION    steps of this length (6h, 1d, 90m, 1d12h, ...)\n"
    "  -mode growing|window  all up to the step's end (the default), or only its interval\n"
    "  -cross KM          growing: a cross of two strokes KM long (default 100; 0: none) at\n"
    "                     each track's latest fix, in the colour of that fix\n"
    "  -track FIELD       timed points join into one track per value of this field (default:\n"
    "                     one per layer, or per GPX track and segment)\n"
    "  -no-tracks         timed points stay single dots\n"
    "  -caption TEXT      the caption (default: the source's name and its time span)\n"
    "  -label-field F     writes PREFIX.lbl: a label at every point, or at the latest point\n"
    "                     of each track, from field F or a text with {FIELD} in it; with\n"
    "                     -time also PREFIX00.lbl .. (PREFIX/step00.lbl ..), a step's\n"
    "                     labels, each track's at its head then (orbview -lbl PREFIX%02d.lbl)\n"
    "  -label-rank F      labels most important first, the order orbview -declutter\n"
    "                     keeps: the least value of field F first (a rank: 1 before 2),\n"
    "                     or with -F the greatest (a population); those without last\n"
    "  -label-height KM   height of the letters (default 60)\n"
    "  -label-colour C    colour of the labels (default: the point's own)\n"
    "  -v                 prints the records of every file\n"
    "  -h, --help         prints this text\n";

struct source_input {
    std::string name;
    uint8_t colour;
    int8_t fixed_class;
    o2g_fill fill;  // -fill: which of its rings are land
};

struct run_config {
    std::string prefix, base, where, caption, time_field, track_field;
    std::string rank_field;  // -label-rank's field, without its "-"
    std::string s_srs;       // -s_srs as given; empty: the sources' own
    bool caption_given = false, verbose = false, have_spat = false, no_tracks = false;
    bool skip_failures = false;
    bool tiles = false, join = false;                  // -tiles, -j
    double min_area = 0;                               // -min-area, km2
    int pixels_at = 0, budget_at = 0, densify_at = 0;  // where each was given (0: not)
    double spat[4] = {0, 0, 0, 0};
    std::vector<std::string> layers, open_options;
    int steps = 0;
    double every = 0;
    o2g_colour_rule colour_rule;
    std::vector<o2g_label_part> label;
    double label_height = CV_LABEL_HEIGHT_KM;
    int label_colour = -1;
    o2g_assembly_options assembly;
    std::vector<source_input> sources;
};

// Fields a layer is read with, as indices into its definition (-1: none).
struct layer_fields {
    int time = -1, colour = -1, track = -1, track_seg = -1, rank = -1;
    OGRFieldType time_type = OFTString, rank_type = OFTString;
    std::vector<int> label;  // per label part: the field's index, -1 for text
};

// Features of a layer left out for one reason, for the report.
struct skipped {
    long count = 0;
    std::string named;  // the first few, by feature id and what was wrong
};

void note_skip(skipped& s, long long fid, const std::string& why)
{
    if (s.count++ < SKIPPED_NAMED)
        s.named += (s.named.empty() ? "" : ", ") + std::to_string(fid) + " (" + why + ")";
}

// "WHERE: 3 features WHAT: fid 1 (why), ..." ("1 feature"); nothing for none.
std::string skip_note(const std::string& where, const skipped& s, const std::string& what,
                      const std::string& what_one)
{
    if (s.count == 0) return "";
    return where + ": " + std::to_string(s.count) +
           (s.count == 1 ? " feature " + what_one : " features " + what) + ": fid " + s.named +
           (s.count > SKIPPED_NAMED ? ", ..." : "");
}

// GDAL's messages since the reading last looked, as GDAL gave them to
// keep_gdal_message: GDAL calls it for each message while the tool runs.
struct gdal_log_state {
    std::vector<std::pair<CPLErr, std::string>> messages;
};
gdal_log_state gdal_log;

void CPL_STDCALL keep_gdal_message(CPLErr cls, CPLErrorNum, const char* text)
{
    if (cls == CE_Debug || gdal_log.messages.size() >= GDAL_LOG_MOST) return;
    gdal_log.messages.push_back({cls, text ? text : ""});
}

// GDAL keeps only its latest error, so this has to be called right after the step that failed,
// before another GDAL call can replace the text. The quiet handler stops the printing, not the
// recording.
std::string gdal_message()
{
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? m : "GDAL gives no reason";
}

std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A coordinate that is no longitude and latitude: "latitude 95", or empty
// for one that is.  Longitudes may run to +-360 (0..360 is a common way to
// write them); a latitude a hair beyond a pole is a rounding and is held.
bool on_the_earth(double x, double y)
{
    return y >= -90.000001 && y <= 90.000001 && x >= -360 && x <= 360;
}

std::string off_the_earth(double x, double y)
{
    if (on_the_earth(x, y)) return std::string();  // also no NaN
    char buf[64] = "";
    if (!std::isfinite(x) || !std::isfinite(y))
        std::snprintf(buf, sizeof buf, "a coordinate that is not a number");
    else if (y < -90.000001 || y > 90.000001)
        std::snprintf(buf, sizeof buf, "latitude %.10g", y);
    else if (x < -360 || x > 360)
        std::snprintf(buf, sizeof buf, "longitude %.10g", x);
    return buf;
}

// Room for one curve's points at a time, kept from one to the next.
struct curve_room {
    std::vector<double> xy;      // longitude, latitude, ...
    std::vector<cv_vec> sphere;  // on the unit sphere, densified
};

// The closing edges of a closed ring of count points (longitude, latitude
// at xy), one flag a point for the segment ending there, into flags; false,
// flags left empty, when the ring has none.  Most rings touch neither the
// 180th meridian nor a pole, and are passed over at a glance.
bool closing_edges(const double* xy, size_t count, std::vector<uint8_t>& flags)
{
    flags.clear();
    bool near = false;
    for (size_t i = 0; i < count && !near; ++i)
        near = std::fabs(xy[2 * i]) >= 180 - 1e-6 || std::fabs(xy[2 * i + 1]) >= 90 - 1e-6;
    if (!near) return false;
    flags.assign(count, 0);
    bool any = false;
    for (size_t i = 1; i < count; ++i) {
        flags[i] = cv_closing_edge(xy[2 * i - 2], xy[2 * i - 1], xy[2 * i], xy[2 * i + 1]);
        any = any || flags[i];
    }
    if (!any) flags.clear();
    return any;
}

// The points of a line or ring, densified and on the record grid (a single
// point stays on the sphere); a ring whose last point is not its first
// (GeoJSON's are written closed, but not every writer does) is closed, and
// one of three points or more is marked as a ring of land, with the edges
// that only close it.  False, with why set, at the first point off the
// Earth.
bool add_curve(OGRGeometryH g, bool ring, const run_config& cfg, std::vector<o2g_part>& parts,
               curve_room& room, std::string& why)
{
    std::vector<double>& xy = room.xy;
    int n = OGR_G_GetPointCount(g);
    if (n <= 0) return true;
    size_t count = static_cast<size_t>(n);
    xy.resize(2 * count + 2);
    OGR_G_GetPoints(g, xy.data(), 2 * sizeof(double), xy.data() + 1, 2 * sizeof(double), nullptr, 0);
    if (ring && n > 2 && (xy[0] != xy[2 * count - 2] || xy[1] != xy[2 * count - 1])) {
        xy[2 * count] = xy[0];
        xy[2 * count + 1] = xy[1];
        ++count;
    }
    for (size_t i = 0; i < count; ++i) {
        double& lat = xy[2 * i + 1];
        if (!on_the_earth(xy[2 * i], lat)) {
            why = off_the_earth(xy[2 * i], lat);
            return false;
        }
        lat = lat < -90 ? -90 : lat > 90 ? 90 : lat;
    }
    parts.emplace_back();
    o2g_part& part = parts.back();
    if (count == 1) {
        o2g_points_from_lon_lat(xy.data(), count, cfg.assembly.densify_km, part.points);
        return true;
    }
    part.ring = ring && count >= 4;
    bool closing = part.ring && closing_edges(xy.data(), count, part.no_stroke);
    o2g_line_to_grid(xy.data(), count, cfg.assembly.densify_km, room.sphere, part.grid,
                     closing ? &part.no_stroke : nullptr);
    return true;
}

// The area a ring of a polygon encloses, km2, its edges straight in degrees.
double ring_area_km2(OGRGeometryH ring)
{
    ct_line l;
    for (int i = 0; i < OGR_G_GetPointCount(ring); ++i) {
        l.lon.push_back(OGR_G_GetX(ring, i));
        l.lat.push_back(OGR_G_GetY(ring, i));
    }
    return ct_ring_area_km2(l);
}

// Points, lines and rings of a linear geometry, collections recursively.
// False, with why set, at the first point off the Earth.
bool collect(OGRGeometryH g, const run_config& cfg, std::vector<o2g_part>& parts, curve_room& room,
             std::string& why)
{
    if (!g || OGR_G_IsEmpty(g)) return true;
    OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
    if (t == wkbPoint) {
        double x = OGR_G_GetX(g, 0), y = OGR_G_GetY(g, 0);
        why = off_the_earth(x, y);
        if (!why.empty()) return false;
        parts.push_back({{cv_from_lon_lat(x, std::max(-90.0, std::min(90.0, y)))}, {}});
    } else if (t == wkbLineString || t == wkbLinearRing) {
        return add_curve(g, t == wkbLinearRing, cfg, parts, room, why);
    } else if (t == wkbPolygon || t == wkbTriangle) {
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
            OGRGeometryH ring = OGR_G_GetGeometryRef(g, i);
            // -min-area: a small outer ring takes its polygon along
            if (cfg.min_area > 0 && ring_area_km2(ring) < cfg.min_area) {
                if (i == 0) break;
                continue;
            }
            if (!add_curve(ring, true, cfg, parts, room, why)) return false;
        }
    } else {
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
            if (!collect(OGR_G_GetGeometryRef(g, i), cfg, parts, room, why)) return false;
    }
    return true;
}

// The longitudes of a ring as it is drawn, each edge the short way round:
// from within half a turn of ref, each point within half a turn of the one
// before, so that a ring across the 180th meridian runs on beyond it instead
// of jumping back almost a whole turn.
static std::vector<double> ring_longitudes(OGRGeometryH ring, double ref)
{
    std::vector<double> xs(static_cast<size_t>(OGR_G_GetPointCount(ring)));
    for (size_t i = 0; i < xs.size(); ++i) {
        double x = OGR_G_GetX(ring, static_cast<int>(i));
        xs[i] = ref = x + 360 * std::round((ref - x) / 360);
    }
    return xs;
}

// A point inside a polygon (its rings in longitude and latitude): the middle
// of the widest stretch of the parallel halfway up the outer ring that lies
// inside the polygon.  *area receives the outer ring's area in square
// degrees, to choose among the polygons of a multipolygon.
bool polygon_inside(OGRGeometryH polygon, double* lon, double* lat, double* area)
{
    int rings = OGR_G_GetGeometryCount(polygon);
    if (rings < 1) return false;
    OGRGeometryH outer = OGR_G_GetGeometryRef(polygon, 0);
    int n = OGR_G_GetPointCount(outer);
    if (n < 3) return false;
    const double ref = OGR_G_GetX(outer, 0);
    const std::vector<double> ox = ring_longitudes(outer, ref);
    double south = 90, north = -90, twice = 0;
    for (int i = 0; i < n; ++i) {
        double y = OGR_G_GetY(outer, i);
        south = std::min(south, y);
        north = std::max(north, y);
        int j = (i + 1) % n;
        twice += ox[i] * OGR_G_GetY(outer, j) - ox[j] * OGR_G_GetY(outer, i);
    }
    *area = std::fabs(twice) / 2;
    double y = (south + north) / 2;
    std::vector<double> crossings;
    for (int r = 0; r < rings; ++r) {
        OGRGeometryH ring = OGR_G_GetGeometryRef(polygon, r);
        const std::vector<double> xs = ring_longitudes(ring, ref);
        int m = static_cast<int>(xs.size());
        for (int i = 0; i < m; ++i) {
            int j = (i + 1) % m;
            double x0 = xs[i], y0 = OGR_G_GetY(ring, i);
            double x1 = xs[j], y1 = OGR_G_GetY(ring, j);
            if ((y0 <= y) != (y1 <= y)) crossings.push_back(x0 + (y - y0) / (y1 - y0) * (x1 - x0));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    double widest = -1;
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        if (crossings[k + 1] - crossings[k] > widest) {
            widest = crossings[k + 1] - crossings[k];
            *lon = (crossings[k] + crossings[k + 1]) / 2;
        }
    }
    *lat = y;
    return widest >= 0;
}

// A point inside the largest polygon of a (multi)polygon, on the unit sphere.
bool area_inside(OGRGeometryH g, cv_vec* inside)
{
    OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
    double best = -1, lon = 0, lat = 0;
    if (t == wkbPolygon) {
        double area = 0;
        if (polygon_inside(g, &lon, &lat, &area)) best = area;
    } else if (t == wkbMultiPolygon) {
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
            double x = 0, y = 0, area = 0;
            if (polygon_inside(OGR_G_GetGeometryRef(g, i), &x, &y, &area) && area > best) {
                best = area;
                lon = x;
                lat = y;
            }
        }
    }
    if (best < 0) return false;
    *inside = cv_from_lon_lat(lon, lat);
    return true;
}

// The feature's time; false when the field is empty or does not read.
bool feature_time(OGRFeatureH f, const layer_fields& fields, double* t, std::string* text)
{
    *text = "";
    // text is still empty on this way out, which read_layer reports as "(no value)". Otherwise it
    // is copied before the value is interpreted, so that a value that fails can be quoted.
    if (!OGR_F_IsFieldSetAndNotNull(f, fields.time)) return false;
    *text = OGR_F_GetFieldAsString(f, fields.time);
    // The type of the field, not the look of the value, picks the reading: date fields by their
    // parts, numbers as seconds, and the rest, text above all, through o2g_parse_time.
    switch (fields.time_type) {
    case OFTDate:
    case OFTDateTime: {
        int y = 0, m = 0, d = 0, h = 0, mi = 0, tz = 0;
        float s = 0;
        if (!OGR_F_GetFieldAsDateTimeEx(f, fields.time, &y, &m, &d, &h, &mi, &s, &tz)) return false;
        *t = o2g_civil_seconds(y, m, d, h, mi, s);
        // A flag of 104 is one hour east: (104 - 100) * 900 = 3600 seconds come off, so 12:00
        // there becomes 11:00 UTC. A flag of 80 is five hours west and adds 18000. Flags 0
        // (unknown) and 1 (local time) leave the time as written.
        if (tz > 1) *t -= (tz - 100) * 15 * 60.0;  // 100 is UTC, each step 15 minutes east
        return true;
    }
    case OFTInteger:
    case OFTInteger64:
    case OFTReal:
        *t = OGR_F_GetFieldAsDouble(f, fields.time);  // seconds since 1970
        // A real field can hold NaN or infinity, which would upset the first and last times that
        // the steps are planned from.
        return std::isfinite(*t);
    default:
        return o2g_parse_time(*text, t);
    }
}

// The feature's -label-rank: the field's number, NaN where it is empty or
// no number.
double feature_rank(OGRFeatureH f, const layer_fields& fields)
{
    const double none = NaN;
    if (!OGR_F_IsFieldSetAndNotNull(f, fields.rank)) return none;
    if (fields.rank_type == OFTInteger || fields.rank_type == OFTInteger64 ||
        fields.rank_type == OFTReal)
        return OGR_F_GetFieldAsDouble(f, fields.rank);
    double v = 0;
    std::string text = OGR_F_GetFieldAsString(f, fields.rank);
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    if (a == std::string::npos || !cv_parse_real(text.substr(a, b - a + 1).c_str(), &v)) return none;
    return v;
}

// The field's index in the layer, or -1 with error set.
int field_index(OGRFeatureDefnH defn, const std::string& field, const std::string& where,
                std::string& error)
{
    int i = OGR_FD_GetFieldIndex(defn, field.c_str());
    if (i < 0) {
        std::string names;
        // At most 20 names are listed, to keep the message readable for wide tables.
        for (int k = 0; k < OGR_FD_GetFieldCount(defn) && k < 20; ++k)
            names += (k ? ", " : "") + std::string(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, k)));
        error = where + " has no field " + field + (names.empty() ? "" : " (its fields: " + names + ")");
    }
    return i;
}

struct reading {
    // A tile set without time steps: the lines and rings go here as they
    // are read, and only the labelled features stay in features.
    o2g_tile_input* tiles = nullptr;
    std::vector<o2g_feature> features;
    std::vector<std::string> notes;  // said on the error stream, success or not
    std::set<std::string> warned;    // GDAL's warnings already among the notes
    long empty = 0;                  // features without a geometry
    long lost = 0;                   // features that could not be read, or lie off the Earth
    // Counts on across sources instead of starting again at 0, so layers of different sources
    // never share a number in o2g_feature::layer.
    int16_t layers = 0;
};

// Looks at GDAL's messages since the last look: the first failure's text
// (empty for none) is returned, each new warning becomes a note of where.
std::string take_gdal_messages(reading& r, const std::string& where)
{
    std::string failure;
    for (const auto& m : gdal_log.messages) {
        if (m.first >= CE_Failure) {
            if (failure.empty()) failure = m.second.empty() ? "GDAL gives no reason" : m.second;
        } else if (m.first == CE_Warning && r.warned.insert(m.second).second) {
            r.notes.push_back("warning: " + where + ": " + m.second);
        }
    }
    gdal_log.messages.clear();
    return failure;
}

// The transformation of the layer's coordinates to longitude and latitude
// on WGS 84, in that order (null where they are in them already); false,
// with error set, where there is none.  -s_srs says what the coordinates
// are in place of the layer; a layer that names no coordinate system is
// taken to be in longitude and latitude, with a warning unless by_name says
// that its columns were found by their names (lon, lat).
bool lon_lat_transform(const run_config& cfg, OGRLayerH layer, const std::string& where, bool by_name,
                       reading& r, OGRCoordinateTransformationH* ct, std::string& error)
{
    *ct = nullptr;
    OGRSpatialReferenceH src = nullptr;
    if (!cfg.s_srs.empty()) {
        src = OSRNewSpatialReference(nullptr);
        OSRSetFromUserInput(src, cfg.s_srs.c_str());  // read once on the command line
    } else if (OGRSpatialReferenceH own = OGR_L_GetSpatialRef(layer)) {
        src = OSRClone(own);
    } else {
        if (!by_name)
            r.notes.push_back(
                "warning: " + where +
                " has no coordinate system: read as longitude and latitude (-s_srs names its "
                "own)");
        return true;
    }
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRSetWellKnownGeogCS(wgs84, "WGS84");
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(src, OAMS_TRADITIONAL_GIS_ORDER);
    if (!OSRIsSame(src, wgs84)) {
        *ct = OCTNewCoordinateTransformation(src, wgs84);
        if (!*ct) error = where + ": no way to longitude and latitude: " + gdal_message();
    }
    OSRRelease(src);
    OSRRelease(wgs84);
    gdal_log.messages.clear();
    return error.empty();
}

// A curve's points in longitude and latitude into line; false, with why
// set, at the first point off the Earth.
bool tile_curve(OGRGeometryH g, ct_line& line, curve_room& room, std::string& why)
{
    int n = OGR_G_GetPointCount(g);
    line.lon.clear();
    line.lat.clear();
    if (n <= 0) return true;
    std::vector<double>& xy = room.xy;
    xy.resize(2 * static_cast<size_t>(n));
    OGR_G_GetPoints(g, xy.data(), 2 * sizeof(double), xy.data() + 1, 2 * sizeof(double), nullptr, 0);
    line.lon.reserve(static_cast<size_t>(n));
    line.lat.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double x = xy[2 * static_cast<size_t>(i)], y = xy[2 * static_cast<size_t>(i) + 1];
        if (!on_the_earth(x, y)) {
            why = off_the_earth(x, y);
            return false;
        }
        line.lon.push_back(x);
        line.lat.push_back(y < -90 ? -90 : y > 90 ? 90 : y);
    }
    return true;
}

// A feature's geometry into the tile set, collections recursively; false,
// with why set, at the first point off the Earth (nothing of the feature
// is kept then beyond what went before).
bool tile_collect(OGRGeometryH g, uint8_t colour, int8_t fixed_class, o2g_fill fill, o2g_tile_input& in,
                  curve_room& room, std::string& why)
{
    if (!g || OGR_G_IsEmpty(g)) return true;
    OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
    ct_line line;
    line.colour = colour;
    line.fixed_class = fixed_class;
    if (t == wkbPoint || t == wkbLineString || t == wkbLinearRing) {
        if (!tile_curve(g, line, room, why)) return false;
        o2g_tile_line(in, line, fill);
    } else if (t == wkbPolygon || t == wkbTriangle) {
        std::vector<ct_line> rings(static_cast<size_t>(OGR_G_GetGeometryCount(g)), line);
        for (size_t i = 0; i < rings.size(); ++i)
            if (!tile_curve(OGR_G_GetGeometryRef(g, static_cast<int>(i)), rings[i], room, why))
                return false;
        o2g_tile_polygon(in, rings, fill);
    } else {
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
            if (!tile_collect(OGR_G_GetGeometryRef(g, i), colour, fixed_class, fill, in, room, why))
                return false;
    }
    return true;
}

bool read_layer(const run_config& cfg, size_t source, OGRLayerH layer, bool by_name, reading& r,
                std::string& error)
{
    const source_input& input = cfg.sources[source];
    std::string where = input.name + ", layer " + OGR_L_GetName(layer);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    layer_fields fields;
    bool timed = !cfg.time_field.empty();
    if (timed) {
        if ((fields.time = field_index(defn, cfg.time_field, where, error)) < 0) return false;
        fields.time_type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, fields.time));
        if (!cfg.track_field.empty()) {
            if ((fields.track = field_index(defn, cfg.track_field, where, error)) < 0) return false;
        } else {
            // GPX track points say which track and segment they belong to
            fields.track = OGR_FD_GetFieldIndex(defn, "track_fid");
            fields.track_seg = OGR_FD_GetFieldIndex(defn, "track_seg_id");
        }
    }
    if (!cfg.colour_rule.field.empty() &&
        (fields.colour = field_index(defn, cfg.colour_rule.field, where, error)) < 0)
        return false;
    for (const o2g_label_part& p : cfg.label) {
        int i = -1;
        if (p.is_field && (i = field_index(defn, p.text, where, error)) < 0) return false;
        fields.label.push_back(i);
    }
    if (!cfg.rank_field.empty()) {
        if ((fields.rank = field_index(defn, cfg.rank_field, where, error)) < 0) return false;
        fields.rank_type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, fields.rank));
    }
    if (!cfg.where.empty() && OGR_L_SetAttributeFilter(layer, cfg.where.c_str()) != OGRERR_NONE) {
        error = where + ": -where \"" + cfg.where + "\": " + gdal_message();
        return false;
    }
    if (cfg.have_spat)
        OGR_L_SetSpatialFilterRect(layer, cfg.spat[0], cfg.spat[1], cfg.spat[2], cfg.spat[3]);
    OGRCoordinateTransformationH ct = nullptr;
    if (!lon_lat_transform(cfg, layer, where, by_name, r, &ct, error)) return false;

    int16_t layer_index = r.layers++;
    skipped bad_time, unread, off_earth, unprojectable;
    std::string stopped;  // GDAL's failure that ended the reading early
    curve_room room;
    take_gdal_messages(r, where);
    OGR_L_ResetReading(layer);
    for (;;) {
        OGRFeatureH f = OGR_L_GetNextFeature(layer);
        std::string failure = take_gdal_messages(r, where);
        if (!f) {
            stopped = failure;
            break;
        }
        o2g_feature out;
        out.source = static_cast<int16_t>(source);
        out.layer = layer_index;
        out.fid = OGR_F_GetFID(f);
        out.colour = input.colour;
        out.fixed_class = input.fixed_class;
        out.time = NaN;
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        OGRGeometryH linear = nullptr;
        bool ok = failure.empty();
        if (!ok) note_skip(unread, out.fid, failure);
        if (ok && g && OGR_GT_IsNonLinear(OGR_G_GetGeometryType(g)))
            g = linear = OGR_G_GetLinearGeometry(g, 0, nullptr);
        if (ok && (!g || OGR_G_IsEmpty(g))) {
            ok = false;
            ++r.empty;
        }
        if (ok && timed) {
            std::string text;
            if (!feature_time(f, fields, &out.time, &text)) {
                ok = false;
                note_skip(bad_time, out.fid,
                          text.empty() ? "no value" : "\"" + text.substr(0, 40) + "\"");
            }
        }
        if (ok && ct && OGR_G_Transform(g, ct) != OGRERR_NONE) {
            ok = false;
            std::string why = take_gdal_messages(r, where);
            note_skip(unprojectable, out.fid, why.empty() ? "GDAL gives no reason" : why);
        }
        if (ok && r.tiles) {
            // Into the tile set at once; a point stays for its label.
            out.point = wkbFlatten(OGR_G_GetGeometryType(g)) == wkbPoint;
            std::string why;
            if (!tile_collect(g, out.colour, out.fixed_class, input.fill, *r.tiles, room, why)) {
                ok = false;
                note_skip(off_earth, out.fid, why);
            } else if (out.point) {
                double x = OGR_G_GetX(g, 0), y = OGR_G_GetY(g, 0);
                out.parts.push_back({{cv_from_lon_lat(x, std::max(-90.0, std::min(90.0, y)))}, {}});
            }
        } else if (ok) {
            out.point = wkbFlatten(OGR_G_GetGeometryType(g)) == wkbPoint;
            std::string why;
            if (!collect(g, cfg, out.parts, room, why)) {
                ok = false;
                note_skip(off_earth, out.fid, why);
            } else if (out.parts.empty()) {
                ok = false;
            }
            if (input.fill == O2G_FILL_NO) {  // -fill no: its rings are lines
                for (o2g_part& part : out.parts) {
                    part.ring = false;
                    part.no_stroke.clear();
                }
            }
        }
        if (ok && !cfg.label.empty() && !out.point) out.area = area_inside(g, &out.inside);
        if (ok && fields.colour >= 0) {
            std::string v = OGR_F_GetFieldAsString(f, fields.colour);
            int c = -1;
            if (cfg.colour_rule.map.empty()) {
                c = o2g_parse_colour(v);
            } else {
                for (const auto& m : cfg.colour_rule.map)
                    if (m.first == v) c = m.second;
            }
            if (c >= 0) out.colour = static_cast<uint8_t>(c);
        }
        if (ok && timed) {
            if (fields.track >= 0) out.track = OGR_F_GetFieldAsString(f, fields.track);
            if (fields.track_seg >= 0)
                out.track += std::string("/") + OGR_F_GetFieldAsString(f, fields.track_seg);
        }
        if (ok && fields.rank >= 0) out.rank = feature_rank(f, fields);
        if (ok) {
            for (size_t k = 0; k < cfg.label.size(); ++k)
                out.label += fields.label[k] < 0
                                 ? cfg.label[k].text
                                 : cv_ascii_text(OGR_F_GetFieldAsString(f, fields.label[k]));
        }
        if (linear) OGR_G_DestroyGeometry(linear);
        OGR_F_Destroy(f);
        if (ok && (!r.tiles || !out.label.empty())) r.features.push_back(std::move(out));
    }
    if (ct) OCTDestroyCoordinateTransformation(ct);
    if (bad_time.count > 0) {
        r.notes.push_back(skip_note(where, bad_time, "skipped, their " + cfg.time_field + " not a time",
                                    "skipped, their " + cfg.time_field + " not a time"));
    }
    // What was lost to GDAL's errors or lies off the Earth fails the run
    // unless -skip-failures.
    bool skip = cfg.skip_failures;
    r.lost += unread.count + off_earth.count + unprojectable.count + (stopped.empty() ? 0 : 1);
    const struct {
        const skipped& s;
        const char *lost, *lost_one, *left, *left_one;
    } kinds[] = {
        {unread, "GDAL could not read", "GDAL could not read", "skipped, GDAL could not read them",
         "skipped, GDAL could not read it"},
        {off_earth, "outside longitude and latitude", "outside longitude and latitude",
         "skipped, outside longitude and latitude", "skipped, outside longitude and latitude"},
        {unprojectable, "that do not reproject to longitude and latitude",
         "that does not reproject to longitude and latitude",
         "skipped, they do not reproject to longitude and latitude",
         "skipped, it does not reproject to longitude and latitude"},
    };
    for (const auto& k : kinds) {
        if (k.s.count > 0)
            r.notes.push_back(
                skip_note(where, k.s, skip ? k.left : k.lost, skip ? k.left_one : k.lost_one));
    }
    if (!stopped.empty())
        r.notes.push_back(where + ": GDAL stopped reading" + (skip ? ", the rest skipped" : "") + ": " +
                          stopped);
    return true;
}

bool read_source(const run_config& cfg, size_t index, reading& r, std::string& error)
{
    const std::string& name = cfg.sources[index].name;
    std::vector<const char*> oo;
    for (const std::string& o : cfg.open_options) oo.push_back(o.c_str());
    oo.push_back(nullptr);
    CPLErrorReset();
    GDALDatasetH ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                 nullptr, oo.data(), nullptr);
    if (!ds) {
        error = "cannot open " + name + ": " + gdal_message();
        gdal_log.messages.clear();
        return false;
    }
    take_gdal_messages(r, name);  // an open option the driver does not know, say
    // A CSV is read as points from the columns its header names in the
    // usual ways, unless the open options say otherwise.
    bool csv = std::strcmp(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "CSV") == 0;
    bool told = false;
    for (const std::string& o : cfg.open_options)
        told = told || o.rfind("X_POSSIBLE_NAMES=", 0) == 0 || o.rfind("Y_POSSIBLE_NAMES=", 0) == 0 ||
               o.rfind("GEOM_POSSIBLE_NAMES=", 0) == 0;
    if (csv && !told) {
        GDALClose(ds);
        std::vector<const char*> more(oo.begin(), oo.end() - 1);
        more.push_back("X_POSSIBLE_NAMES=lon,long,longitude,x");
        more.push_back("Y_POSSIBLE_NAMES=lat,latitude,y");
        more.push_back(nullptr);
        ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                        more.data(), nullptr);
        if (!ds) {
            error = "cannot open " + name + ": " + gdal_message();
            gdal_log.messages.clear();
            return false;
        }
        take_gdal_messages(r, name);
    }
    bool gpx = std::strcmp(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "GPX") == 0;

    std::vector<OGRLayerH> layers;
    if (!cfg.layers.empty()) {
        for (const std::string& l : cfg.layers) {
            OGRLayerH layer = GDALDatasetGetLayerByName(ds, l.c_str());
            if (!layer) {
                std::string names;
                for (int k = 0; k < GDALDatasetGetLayerCount(ds) && k < 20; ++k)
                    names += (k ? ", " : "") + std::string(OGR_L_GetName(GDALDatasetGetLayer(ds, k)));
                error = name + " has no layer " + l + " (its layers: " + names + ")";
                GDALClose(ds);
                return false;
            }
            layers.push_back(layer);
        }
    } else {
        // Every layer; a GPX file's route and track points only for a time
        // series (they repeat its routes and tracks), and for a time series
        // only the layers that have the time field.
        int with_time = 0;
        for (int k = 0; k < GDALDatasetGetLayerCount(ds); ++k) {
            OGRLayerH layer = GDALDatasetGetLayer(ds, k);
            std::string lname = OGR_L_GetName(layer);
            if (!cfg.time_field.empty()) {
                if (OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), cfg.time_field.c_str()) < 0)
                    continue;
                ++with_time;
            } else if (gpx && (lname == "route_points" || lname == "track_points")) {
                continue;
            }
            layers.push_back(layer);
        }
        if (!cfg.time_field.empty() && with_time == 0) {
            int count = GDALDatasetGetLayerCount(ds);
            if (count == 1) {
                OGRLayerH only = GDALDatasetGetLayer(ds, 0);
                field_index(OGR_L_GetLayerDefn(only), cfg.time_field,
                            name + ", layer " + OGR_L_GetName(only), error);
            } else {
                error = name + ": none of its " + std::to_string(count) + " layers has a field " +
                        cfg.time_field;
            }
            GDALClose(ds);
            return false;
        }
    }
    bool ok = true;
    for (OGRLayerH layer : layers) {
        if (!read_layer(cfg, index, layer, csv && !told, r, error)) {
            ok = false;
            break;
        }
    }
    GDALClose(ds);
    return ok;
}

// Appends to bytes, which the caller passes in empty. On failure bytes may hold the part that was
// read.
bool read_whole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. errno is
    // saved because fclose may change it.
    bool failed = std::ferror(f) != 0;
    int saved = errno;
    std::fclose(f);
    if (failed) error = "cannot read " + path + ": " + std::strerror(saved);
    return !failed;
}

std::vector<uint8_t> text_bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

const char* const MODES[] = {"growing", "window", nullptr};  // in the order of o2g_mode

// The options that the table cannot store itself: their values read by
// ogr2glo's own parsers.  Empty on success, or what is wrong.
std::string read_own_option(const std::string& a, const std::string& v, run_config& cfg, int* colour,
                            o2g_fill* fill)
{
    std::string error;
    if (a == "-fill") {
        if (v != "auto" && v != "yes" && v != "no")
            return "-fill wants auto, yes or no, not \"" + v + "\"";
        *fill = v == "yes" ? O2G_FILL_YES : v == "no" ? O2G_FILL_NO : O2G_FILL_AUTO;
        return "";
    }
    if (a == "-c" || a == "-label-colour") {
        int c = o2g_parse_colour(v);
        if (c < 0) return a + " wants a colour 0..15 or a colour's name, not \"" + v + "\"";
        *(a == "-c" ? colour : &cfg.label_colour) = c;
    } else if (a == "-oo") {
        if (v.find('=') == std::string::npos || v[0] == '=')
            return "-oo wants NAME=VALUE, not \"" + v + "\"";
        cfg.open_options.push_back(v);
    } else if (a == "-s_srs") {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        CPLPushErrorHandler(CPLQuietErrorHandler);
        OGRErr got = OSRSetFromUserInput(srs, v.c_str());
        CPLPopErrorHandler();
        OSRRelease(srs);
        if (got != OGRERR_NONE)
            return "-s_srs wants a coordinate system GDAL knows (EPSG:32633, a WKT or PROJ text, a .prj "
                   "file), not \"" +
                   v + "\"";
        cfg.s_srs = v;
    } else if (a == "-colour-field") {
        if (!o2g_parse_colour_rule(v, &cfg.colour_rule, error)) return error;
    } else if (a == "-label-field") {
        if (!o2g_parse_label(v, &cfg.label, error)) return error;
    } else if (a == "-label-rank") {
        bool greatest = v.size() > 1 && v[0] == '-';
        cfg.rank_field = greatest ? v.substr(1) : v;
        if (cfg.rank_field.empty()) return "-label-rank wants a field, or -FIELD for the greatest first";
        cfg.assembly.label_order = greatest ? -1 : 1;
    } else if (a == "-every") {
        if (!o2g_parse_duration(v, &cfg.every))
            return "-every wants a duration such as 6h, 1d or 90m, not \"" + v + "\"";
    }
    return "";
}

int parse_command_line(int argc, char** argv, run_config& cfg, FILE* out, FILE* err, bool* done)
{
    *done = false;
    auto usage_error = [&](const std::string& why) {
        std::fprintf(err, "ogr2glo: %s\n%s", why.c_str(), USAGE);
        return 2;
    };
    if (argc < 2) {
        std::fputs(USAGE, err);
        return 2;
    }
    const double INF = std::numeric_limits<double>::infinity();
    int colour = O2G_DEFAULT_COLOUR, fixed_class = -1, mode = O2G_GROWING;
    o2g_fill fill = O2G_FILL_AUTO;
    int steps_at = 0, every_at = 0, caption_at = 0;  // where in argv each was given last
    cv_arg densify = cv_real("-densify", &cfg.assembly.densify_km, O2G_DENSIFY_MIN_KM, INF, false,
                             "a length of at least 1 km (0: none)");
    densify.zero_too = true;
    const std::vector<cv_arg> table = {
        cv_help("-h"),
        cv_help("--help"),
        cv_flag("-v", &cfg.verbose),
        cv_flag("-no-tracks", &cfg.no_tracks),
        cv_reals("-spat", cfg.spat, 4, "four numbers", "XMIN YMIN XMAX YMAX"),
        cv_text("-o", &cfg.prefix),
        cv_own("-c"),
        cv_class("-d", &fixed_class),
        cv_texts("-l", &cfg.layers),
        cv_text("-where", &cfg.where),
        cv_own("-oo"),
        cv_own("-s_srs"),
        cv_flag("-skip-failures", &cfg.skip_failures),
        cv_own("-colour-field"),
        cv_text("-base", &cfg.base),
        cv_flag("-tiles", &cfg.tiles),
        cv_flag("-j", &cfg.join),
        cv_own("-fill"),
        cv_real("-min-area", &cfg.min_area, 0, INF, false, "an area in square kilometres, 0 or more"),
        cv_noting(
            cv_whole("-budget", &cfg.assembly.build.budget, 1, CV_MAX_RECORDS, "a record count 1..799"),
            &cfg.budget_at),
        cv_noting(cv_real("-p", &cfg.assembly.build.pixels, 0, INF, true, "a number of pixels above 0"),
                  &cfg.pixels_at),
        cv_noting(densify, &cfg.densify_at),
        cv_text("-time", &cfg.time_field),
        cv_noting(cv_whole("-steps", &cfg.steps, 1, O2G_MAX_STEPS, "a count 1..64 (the viewer's most)"),
                  &steps_at),
        cv_noting(cv_own("-every"), &every_at),
        cv_choice("-mode", &mode, MODES, "growing or window"),
        cv_text("-track", &cfg.track_field),
        cv_noting(cv_text("-caption", &cfg.caption), &caption_at),
        cv_own("-label-field"),
        cv_own("-label-rank"),
        cv_real("-cross", &cfg.assembly.cross_km, 0, CV_MAX_HEIGHT_KM, false, "km from 0 to 2000"),
        cv_real("-label-height", &cfg.label_height, 0, CV_MAX_HEIGHT_KM, true,
                "km above 0 and at most 2000"),
        cv_own("-label-colour"),
    };
    for (int i = 1; i < argc; ++i) {
        const cv_arg* row = nullptr;
        std::string why;
        switch (cv_read_arg(table, argc, argv, &i, &row, why)) {
        case CV_ARG_HELPED:
            std::fputs(USAGE, out);
            *done = true;
            return 0;
        case CV_ARG_BAD:
            return usage_error(why);
        case CV_ARG_OWNED:
            why = read_own_option(row->name, argv[i], cfg, &colour, &fill);
            if (!why.empty()) return usage_error(why);
            break;
        case CV_ARG_NAME:
            cfg.sources.push_back(
                {argv[i], static_cast<uint8_t>(colour), static_cast<int8_t>(fixed_class), fill});
            break;
        default:
            if (row->real == cfg.spat) {
                if (cfg.spat[0] > cfg.spat[2] || cfg.spat[1] > cfg.spat[3])
                    return usage_error("-spat wants XMIN YMIN XMAX YMAX, the least first");
                cfg.have_spat = true;
            }
            break;
        }
    }
    cfg.assembly.mode = static_cast<o2g_mode>(mode);
    cfg.assembly.tracks = !cfg.no_tracks;
    cfg.caption_given = caption_at > 0;
    // The later of -steps and -every decides.
    bool have_steps = steps_at > 0 || every_at > 0;
    if (steps_at > every_at)
        cfg.every = 0;
    else
        cfg.steps = 0;
    if (cfg.prefix.empty()) return usage_error("no output (-o PREFIX)");
    if (cfg.sources.empty()) return usage_error("no source");
    if (!cfg.time_field.empty() && !have_steps)
        return usage_error("-time wants -steps N or -every DURATION");
    if (cfg.time_field.empty() && have_steps) return usage_error("-steps and -every want -time FIELD");
    if (cfg.time_field.empty() && cfg.prefix.back() == '/')
        return usage_error("-o wants a file prefix, not a folder, without -time");
    if (!cfg.rank_field.empty() && cfg.label.empty())
        return usage_error("-label-rank wants -label-field");
    if (cfg.caption.size() > static_cast<size_t>(O2G_CAPTION_MAX))
        return usage_error("-caption: the viewer shows at most 131 characters");
    // A tile set holds every point: no budget to share with a base, and its
    // lines follow their degrees (not the great circles -densify splits).
    if (cfg.tiles && !cfg.base.empty())
        return usage_error(
            "-base goes into budgeted files; with -tiles give orbview the base (orbview -base)");
    if (cfg.tiles && cfg.budget_at > 0) return usage_error("-budget: a tile set has no budget");
    if (cfg.tiles && cfg.densify_at > 0)
        return usage_error("-densify: a tile set's lines follow their degrees, split as the tiles need");
    return 0;
}

// The name of step k's file (ext ".glo"), or of its labels (".lbl"), and
// the prefix of the list, caption and labels.
std::string step_name(const std::string& prefix, int k, const char* ext = ".glo")
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%s", k, ext);
    return prefix + (prefix.back() == '/' ? "step" : "") + buf;
}

std::string side_prefix(const std::string& prefix)
{
    // "maps/quake/" becomes "maps/quake", which puts the list beside the folder and not in it. A
    // lone "/" is kept.
    std::string p = prefix;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Lets "-o world.glo" write world.glo and not world.glo.glo. A name that is nothing but ".glo"
    // is left whole.
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".glo") == 0) p.resize(p.size() - 4);
    return p;
}

// Step k's line in the list: its name from the list's own folder, where
// the viewer looks for it when the current folder has no such file, so
// that the list and its steps work from any folder ("dorian/step00.glo" in
// samples/dorian.lst).
std::string list_line(const std::string& prefix, int k)
{
    std::string side = side_prefix(prefix), step = step_name(prefix, k);
    return step.substr(side.find_last_of('/') + 1);  // npos + 1: the whole name
}

// What a run makes, stage by stage.
struct run_work {
    std::vector<ll_point> base;  // the -base file's records
    reading r;
    o2g_plan plan;               // the time steps (a time series only)
    double first = 0, last = 0;  // the earliest and the latest time
    int steps = 1;
    std::vector<cv_out_file> files;  // in the order they are renamed into place
    std::vector<size_t> records;     // of each step's file, for -v
};

bool read_base(const run_config& cfg, std::vector<ll_point>& base, std::string& error)
{
    if (cfg.base.empty()) return true;
    std::vector<uint8_t> bytes;
    if (!read_whole(cfg.base, bytes, error)) return false;
    if (!cv_decode_glo(bytes, base, error)) {
        error = cfg.base + ": " + error;
        return false;
    }
    if (static_cast<int>(base.size()) >= cfg.assembly.build.budget) {
        error = "the base " + cfg.base + " has " + std::to_string(base.size()) +
                " records and leaves no room under the budget of " +
                std::to_string(cfg.assembly.build.budget) + "; use a thinner base";
        return false;
    }
    return true;
}

// Every source in turn; what the reading noted goes to err whether it
// succeeds or not.
bool read_sources(const run_config& cfg, reading& r, FILE* err, std::string& error)
{
    bool ok = true;
    for (size_t i = 0; ok && i < cfg.sources.size(); ++i) ok = read_source(cfg, i, r, error);
    for (const std::string& n : r.notes) std::fprintf(err, "ogr2glo: %s\n", n.c_str());
    if (ok && r.lost > 0 && !cfg.skip_failures) {
        error = std::to_string(r.lost) + (r.lost == 1 ? " feature" : " features") +
                " lost, nothing written (-skip-failures writes the rest)";
        ok = false;
    }
    if (r.tiles) o2g_tile_finish(*r.tiles);
    if (ok && (r.tiles ? r.tiles->source.lines.empty() : r.features.empty())) {
        std::string names;
        for (const source_input& s : cfg.sources) names += (names.empty() ? "" : ", ") + s.name;
        error = "no geometry to write in " + names +
                (r.empty > 0 ? " (" + std::to_string(r.empty) + " features without one)" : "");
        ok = false;
    }
    return ok;
}

// The span of the features' times and the steps over it.
bool plan_time(const run_config& cfg, run_work& w, std::string& error)
{
    if (cfg.time_field.empty()) return true;
    w.first = w.last = w.r.features[0].time;
    for (const o2g_feature& f : w.r.features) {
        w.first = std::min(w.first, f.time);
        w.last = std::max(w.last, f.time);
    }
    if (!o2g_plan_steps(w.first, w.last, cfg.steps, cfg.every, &w.plan, error)) return false;
    w.steps = static_cast<int>(w.plan.start.size());
    return true;
}

// -fill yes: the lines of those sources that close (after -j) are rings of
// land too.
void close_lines(const run_config& cfg, std::vector<cv_polyline>& lines)
{
    for (cv_polyline& l : lines) {
        size_t s = static_cast<size_t>(l.source);
        if (!l.ring && s < cfg.sources.size() && cfg.sources[s].fill == O2G_FILL_YES) o2g_close_ring(l);
    }
}

// The globe data file of every step, each the base and then the step's
// lines under what is left of the budget; what the budget took from each
// source is said on err.
bool build_steps(const run_config& cfg, run_work& w, FILE* err, std::string& error)
{
    bool timed = !cfg.time_field.empty();
    std::string side = side_prefix(cfg.prefix);
    cv_options build = cfg.assembly.build;
    build.budget -= static_cast<int>(w.base.size());
    build.lone_twin_pen_up = true;
    build.on_grid = true;
    build.over_budget_hint =
        "pick fewer features (-where, -spat), a thinner -base, or write a tile set, which has no budget "
        "(-tiles)";
    // Per source: the step where the budget took most, and the largest
    // error of any step.
    std::vector<cv_dropped> most(cfg.sources.size());
    std::vector<int> most_step(cfg.sources.size(), 0);
    std::vector<double> worst(cfg.sources.size(), 0);
    for (int k = 0; k < w.steps; ++k) {
        // One file without time steps takes the features' lines over.
        std::vector<cv_polyline> lines = timed ? o2g_step_lines(w.r.features, &w.plan, k, cfg.assembly)
                                               : o2g_take_lines(w.r.features, cfg.assembly);
        if (cfg.join) o2g_join_lines(lines);
        close_lines(cfg, lines);
        std::vector<ll_point> records = w.base;
        if (!lines.empty()) {
            std::vector<ll_point> built;
            std::vector<cv_dropped> dropped;
            if (!cv_build(lines, build, built, error, &dropped)) {
                if (timed) error = "step " + std::to_string(k) + ": " + error;
                return false;
            }
            records.insert(records.end(), built.begin(), built.end());
            for (size_t s = 0; s < dropped.size() && s < most.size(); ++s) {
                if (dropped[s].points > most[s].points) {
                    most[s] = dropped[s];
                    most_step[s] = k;
                }
                if (dropped[s].points > 0) worst[s] = std::max(worst[s], dropped[s].worst);
            }
        }
        // The viewer reads no file without records: a step with nothing in
        // it holds one black dot, unseen on the black globe.
        if (records.empty()) records.push_back(ll_point{0, 0, CV_UNITS, 0, LL_PEN_UP | CV_END_CLASS});
        std::string name = timed ? step_name(cfg.prefix, k) : side + ".glo";
        w.files.push_back({name, cv_encode_glo(records)});
        w.records.push_back(records.size());
    }
    for (size_t s = 0; s < most.size(); ++s) {
        if (most[s].points == 0) continue;
        std::string merged;
        if (most[s].merged > 0)
            merged = "; " + std::to_string(most[s].merged) +
                     " more merged with the point before them on the record grid (1/16384 radian)";
        std::fprintf(err,
                     "ogr2glo: %s: %ld of %ld points dropped to fit the budget of %d records%s, the "
                     "largest error %.3g miles%s\n",
                     cfg.sources[s].name.c_str(), most[s].points, most[s].in, cfg.assembly.build.budget,
                     timed ? (" (most in step " + std::to_string(most_step[s]) + ")").c_str() : "",
                     worst[s], merged.c_str());
    }
    return true;
}

// The label file (-label-field) and, in a time series, a label file beside
// each step's file, where a track's label stands at its head in that step;
// then the caption (a time series, or -caption), the times of the steps and
// their list, in that order after the steps.
bool add_side_files(const run_config& cfg, run_work& w, FILE* err, std::string& error)
{
    bool timed = !cfg.time_field.empty();
    std::string side = side_prefix(cfg.prefix);
    if (!cfg.label.empty() && timed) {
        for (int k = 0; k < w.steps; ++k) {
            std::vector<cv_place> places = o2g_label_places(w.r.features, cfg.assembly, cfg.label_colour,
                                                            cfg.label_height, &w.plan, k);
            std::vector<cv_label> labels;
            for (const cv_place& p : places) labels.push_back(cv_make_label(p));
            w.files.push_back({step_name(cfg.prefix, k, ".lbl"), cv_encode_labels(labels)});
        }
    }
    if (!cfg.label.empty()) {
        std::vector<cv_place> places =
            o2g_label_places(w.r.features, cfg.assembly, cfg.label_colour, cfg.label_height);
        if (places.size() > static_cast<size_t>(CV_MAX_LABELS)) {
            error = std::to_string(places.size()) + " labels, more than a label file holds (32767)";
            return false;
        }
        if (places.size() > static_cast<size_t>(CV_MAX_READABLE))
            std::fprintf(err,
                         "ogr2glo: warning: %zu labels; the viewer reads at most %d from one file\n",
                         places.size(), CV_MAX_READABLE);
        std::vector<cv_label> labels;
        long cut = 0;
        std::string shown;
        for (const cv_place& p : places) {
            labels.push_back(cv_make_label(p));
            if (p.name.size() <= static_cast<size_t>(CV_TEXT_MAX)) continue;
            if (cut++ < CUT_NAMED)
                shown += std::string(shown.empty() ? "" : ", ") + "\"" + p.name + "\" as \"" +
                         p.name.substr(0, CV_TEXT_MAX) + "\"";
        }
        if (cut > 0)
            std::fprintf(
                err, "ogr2glo: warning: %ld label text%s cut to the 13 characters a label holds: %s%s\n",
                cut, cut == 1 ? "" : "s", shown.c_str(), cut > CUT_NAMED ? ", ..." : "");
        long unplaced = 0;
        for (const o2g_feature& f : w.r.features) unplaced += !f.label.empty() && !f.point && !f.area;
        if (unplaced > 0)
            std::fprintf(err,
                         "ogr2glo: warning: %ld line%s not labelled: labels go at points and inside "
                         "polygons\n",
                         unplaced, unplaced == 1 ? "" : "s");
        w.files.push_back({side + ".lbl", cv_encode_labels(labels)});
    }
    if (timed || cfg.caption_given) {
        std::string caption = cfg.caption;
        if (!cfg.caption_given) {
            caption = base_name(cfg.sources[0].name) + (cfg.sources.size() > 1 ? " and more" : "") +
                      ", " + o2g_format_time(w.first) + " to " + o2g_format_time(w.last);
            caption = caption.substr(0, O2G_CAPTION_MAX);
        }
        w.files.push_back({side + ".msg", text_bytes(caption + "\n")});
    }
    if (timed) {
        // what orbview's -times shows on the strip, a line a step
        std::string times;
        for (int k = 0; k < w.steps; ++k) times += o2g_step_text(w.plan, k) + "\n";
        w.files.push_back({side + ".times", text_bytes(times)});
        std::string list;
        for (int k = 0; k < w.steps; ++k) {
            std::string line = list_line(cfg.prefix, k);
            if (cfg.tiles)
                line = line.substr(0, line.size() - 4) + ".tiles";  // stepNN.glo: stepNN.tiles
            list += line + "\n";
        }
        w.files.push_back({side + ".lst", text_bytes(list)});
    }
    return true;
}

// Writes every file; a prefix ending in "/" gets its folder first, which a
// failure removes again if this run made it.
bool write_outputs(const run_config& cfg, const run_work& w, std::string& error)
{
    std::string side = side_prefix(cfg.prefix);
    bool made_folder = false;
    if (!cfg.time_field.empty() && cfg.prefix.back() == '/') {
        VSIStatBufL st;
        if (VSIStatL(side.c_str(), &st) != 0) {
            if (VSIMkdir(side.c_str(), 0755) != 0) {
                error = "cannot make the folder " + side + ": " + std::strerror(errno);
                return false;
            }
            made_folder = true;
        }
    }
    if (!cv_write_files(w.files, error)) {
        if (made_folder) VSIRmdir(side.c_str());
        return false;
    }
    return true;
}

// A tile set's records from the lines of one step: their points back in
// longitude and latitude (from the grid, onto which they go again).
ct_source tile_source_of(const std::vector<cv_polyline>& lines, const ct_options& options)
{
    ct_source src;
    for (const cv_polyline& p : lines) {
        ct_line l;
        l.colour = p.colour;
        l.fixed_class = p.fixed_class;
        l.colours = p.colours;
        l.ring = p.ring;
        size_t n = p.grid.empty() ? p.points.size() : p.grid.size();
        for (size_t i = 0; i < n; ++i) {
            cv_vec v = p.grid.empty()
                           ? p.points[i]
                           : cv_vec{p.grid[i].x / 16384.0, p.grid[i].y / 16384.0, p.grid[i].z / 16384.0};
            double lon = 0, lat = 0;
            o2g_lon_lat(v, &lon, &lat);
            l.lon.push_back(lon);
            l.lat.push_back(lat);
        }
        ct_add(src, l, options);
    }
    return src;
}

// -tiles: one tile set (or one a time step), the side files beside it as
// without -tiles; one line on out about each set.
int run_tiles(const run_config& cfg, FILE* out, FILE* err)
{
    bool timed = !cfg.time_field.empty();
    ct_options options;
    options.pixels = cfg.pixels_at > 0 ? cfg.assembly.build.pixels : options.pixels;
    run_work w;
    o2g_tile_input input;
    input.options = options;
    input.join = cfg.join;
    input.min_area_km2 = cfg.min_area;
    if (!timed) w.r.tiles = &input;
    std::string error;
    std::vector<std::pair<std::string, std::vector<ct_tile>>> sets;  // prefix, tiles
    std::vector<std::string> summaries;
    bool ok = read_sources(cfg, w.r, err, error) && plan_time(cfg, w, error);
    if (ok && input.small > 0)
        std::fprintf(err, "ogr2glo: %ld ring%s under %g km2 left out (-min-area)\n", input.small,
                     input.small == 1 ? "" : "s", cfg.min_area);
    std::string comment = "made by ogr2glo -tiles from " + base_name(cfg.sources[0].name) +
                          (cfg.sources.size() > 1 ? " and more" : "");
    if (ok && !timed) {
        std::string prefix = side_prefix(cfg.prefix);
        if (prefix.size() > 6 && prefix.compare(prefix.size() - 6, 6, ".tiles") == 0)
            prefix.resize(prefix.size() - 6);
        sets.push_back({prefix, ct_build(input.source, options)});
        summaries.push_back(prefix + ".tiles: " + o2g_tile_summary(input.source, sets.back().second));
    }
    for (int k = 0; ok && timed && k < w.steps; ++k) {
        std::vector<cv_polyline> lines = o2g_step_lines(w.r.features, &w.plan, k, cfg.assembly);
        if (cfg.join) o2g_join_lines(lines);
        close_lines(cfg, lines);
        ct_source src = tile_source_of(lines, options);
        std::string prefix = step_name(cfg.prefix, k);
        prefix.resize(prefix.size() - 4);  // without ".glo"
        sets.push_back({prefix, ct_build(src, options)});
        // An empty step holds one black dot, unseen on the black globe.
        if (sets.back().second.empty())
            sets.back().second.push_back({0,
                                          15,
                                          -180,
                                          0,
                                          180,
                                          90,
                                          "0",
                                          true,
                                          false,
                                          false,
                                          {ll_point{0, 0, CV_UNITS, 0, LL_PEN_UP | 15}}});
        summaries.push_back(prefix + ".tiles: " + o2g_tile_summary(src, sets.back().second));
    }
    ok = ok && add_side_files(cfg, w, err, error);
    size_t written = 0;
    for (; ok && written < sets.size(); ++written)
        ok = ct_write(sets[written].second, sets[written].first, comment, error);
    ok = ok && cv_write_files(w.files, error);
    if (!ok) {
        // The sets this run wrote go again: a failed run leaves none of its own.
        for (size_t i = 0; i < written; ++i) {
            std::remove((sets[i].first + ".tiles").c_str());
            std::error_code ec;
            std::filesystem::remove_all(sets[i].first, ec);
        }
        std::fprintf(err, "ogr2glo: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& line : summaries) std::fprintf(out, "%s\n", line.c_str());
    return 0;
}

int run(const run_config& cfg, FILE* out, FILE* err)
{
    if (!cfg.time_field.empty()) {
        std::string last = list_line(cfg.prefix, O2G_MAX_STEPS - 1);
        if (last.size() > static_cast<size_t>(O2G_LIST_NAME_MAX)) {
            std::fprintf(
                err, "ogr2glo: -o %s gives step names of %zu characters; the viewer's list reads 79\n%s",
                cfg.prefix.c_str(), last.size(), USAGE);
            return 2;
        }
    }
    if (cfg.tiles) return run_tiles(cfg, out, err);
    run_work w;
    std::string error;
    if (read_base(cfg, w.base, error) && read_sources(cfg, w.r, err, error) &&
        plan_time(cfg, w, error) && build_steps(cfg, w, err, error) &&
        add_side_files(cfg, w, err, error) && write_outputs(cfg, w, error)) {
        if (cfg.verbose)
            for (size_t k = 0; k < w.records.size(); ++k)
                std::fprintf(out, "%s: %zu records\n", w.files[k].path.c_str(), w.records[k]);
        return 0;
    }
    std::fprintf(err, "ogr2glo: %s\n", error.c_str());
    return 1;
}

}  // namespace

int o2g_run(int argc, char** argv, FILE* out, FILE* err)
{
    run_config cfg;
    bool done = false;
    int status = parse_command_line(argc, argv, cfg, out, err, &done);
    if (status != 0 || done) return status;
    if (GDALGetDriverCount() == 0) GDALAllRegister();  // once a process: a run in a test's comes again
    CPLPushErrorHandler(keep_gdal_message);
    status = run(cfg, out, err);
    CPLPopErrorHandler();
    return status;
}
