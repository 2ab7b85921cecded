// ogr2glo's reading of the sources through GDAL's C API, and the command
// line.  GDAL's own messages are held back (a quiet error handler) and
// given in the tool's words where a step fails: "cannot open X: GDAL's text".
#include "ogr2glo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "convert_args.h"
#include "convert_file.h"

namespace {

// Marks the time of a feature read without -time. Comparisons with NaN are false, so it must stay
// out of the first and last times in run(), which are taken only when a time field is set.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const int SKIPPED_NAMED = 5;  // the first few features skipped for their time are named

// The limits are typed out in this text, while parse_command_line checks some of them against
// constants such as CV_MAX_RECORDS and O2G_MAX_STEPS; a changed constant needs its number changed
// here and in the error messages.
const char USAGE[] =
    "usage: ogr2glo -o PREFIX [options] [-c colour] [-d class|auto] SOURCE ...\n"
    "  SOURCE             any vector source GDAL reads; a CSV whose header names\n"
    "                     lon/long/longitude/x and lat/latitude/y columns is read as points\n"
    "  -o PREFIX          writes PREFIX.glo; with -time PREFIX00.glo .. one file a step,\n"
    "                     PREFIX.lst (for -gf) and PREFIX.msg (for -msg); a PREFIX ending\n"
    "                     in / writes PREFIX/step00.glo .. and PREFIX.lst beside the folder\n"
    "  -c colour          colour 0..15 or name of the sources that follow (default yellow)\n"
    "  -d class           detail class 0..15 of every point of the sources that follow;\n"
    "                     auto (the default) gives classes from the simplification\n"
    "  -l LAYER           read this layer (again for more); default: every layer\n"
    "  -where EXPR        an attribute filter (GDAL's SQL where clause)\n"
    "  -spat XMIN YMIN XMAX YMAX  only what meets this box, in the source's coordinates\n"
    "  -oo NAME=VALUE     a GDAL open option\n"
    "  -colour-field F    colour from field F (0..15 or names), or F=value:colour,...\n"
    "  -base FILE.glo     puts that globe data file into every step, before the sources\n"
    "  -budget N          most records a file holds, 1..799 (default 799)\n"
    "  -p pixels          pixels a point's error spans at the levels it is drawn (default 1)\n"
    "  -densify KM        longest segment, split along the great circle (at least 1; default\n"
    "                     100; 0: off)\n"
    "  -time FIELD        time steps from this date/time field\n"
    "  -steps N           N equal steps (1..64) from the first time to the last\n"
    "  -every DURATION    steps of this length (6h, 1d, 90m, 1d12h, ...)\n"
    "  -mode growing|window  all up to the step's end (the default), or only its interval\n"
    "  -track FIELD       timed points join into one track per value of this field (default:\n"
    "                     one per layer, or per GPX track and segment)\n"
    "  -no-tracks         timed points stay single dots\n"
    "  -caption TEXT      the caption (default: the source's name and its time span)\n"
    "  -label-field F     writes PREFIX.lbl: a label at every point, or at the latest point\n"
    "                     of each track, from field F or a text with {FIELD} in it\n"
    "  -label-height KM   height of the letters (default 60)\n"
    "  -label-colour C    colour of the labels (default: the point's own)\n"
    "  -v                 prints the records of every file\n"
    "  -h, --help         prints this text\n";

// A source with the -c and -d that were in force when its name was met on the command line. In
// "a.shp -c 3 b.shp" only b.shp gets colour 3. A fixed_class of -1 means auto.
struct source_input {
    std::string name;
    uint8_t colour;
    int8_t fixed_class;
};

// Filled by parse_command_line and read-only from then on. Apart from the colour and class kept in
// each source, the settings hold for the whole run, wherever they stand on the command line.
struct run_config {
    std::string prefix, base, where, caption, time_field, track_field;
    // caption_given is kept apart from the caption's text so that an empty -caption still counts
    // as given and writes PREFIX.msg.
    bool caption_given = false, verbose = false, have_spat = false;
    double spat[4] = {0, 0, 0, 0};
    std::vector<std::string> layers, open_options;
    // At most one of steps and every is non-zero: each option clears the other, so the later one
    // on the command line wins.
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
    // These indices hold for one layer's definition only, so read_layer looks them up afresh for
    // each layer.
    int time = -1, colour = -1, track = -1, track_seg = -1;
    OGRFieldType time_type = OFTString;
    std::vector<int> label;  // per label part: the field's index, -1 for text
};

// What went wrong with one layer's times, for the report.
struct time_skips {
    long count = 0;
    std::string named;  // the first few, by feature id and value
};

// GDAL keeps only its latest error, so this has to be called right after the step that failed,
// before another GDAL call can replace the text. The quiet handler stops the printing, not the
// recording.
std::string gdal_message()
{
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? m : "GDAL gives no reason";
}

// Accepts a number only if it fills the whole string: "12km", an empty string, "nan" and an
// overflowing "1e999" are refused. On failure *v keeps its old value.
bool parse_double(const char* s, double* v)
{
    char* end = nullptr;
    double r = std::strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(r)) return false;
    *v = r;
    return true;
}

std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Text a label can hold: ASCII 32..126; every other character, a UTF-8
// sequence counting as one, becomes "?".
std::string label_text(const char* s)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence and add nothing. So "é" (C3 A9)
        // gives one "?" from its first byte, and a tab gives one as well.
        if (*p >= 32 && *p <= 126)
            out += static_cast<char>(*p);
        else if ((*p & 0xC0) != 0x80)
            out += '?';
    }
    return out;
}

// Appends the point (x, y) = (longitude, latitude) to part; points that are
// not on the Earth (NaN, a latitude beyond the poles) are left out.
void add_point(double x, double y, std::vector<cv_vec>& part)
{
    // The small margin lets through latitudes that rounding pushed past a pole: 90.0000005 is kept
    // and then clamped to 90. A vertex left out does not break the line; the points before and
    // after it become neighbours.
    if (!std::isfinite(x) || !std::isfinite(y) || y < -90.000001 || y > 90.000001) return;
    part.push_back(cv_from_lon_lat(x, std::max(-90.0, std::min(90.0, y))));
}

// Adds the whole curve as one part, or nothing when no point of it survives add_point, so parts
// never gains an empty entry.
void add_curve(OGRGeometryH g, std::vector<std::vector<cv_vec>>& parts)
{
    int n = OGR_G_GetPointCount(g);
    if (n <= 0) return;
    std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
    // The strides are one double each because x and y go to separate arrays. Heights are not asked
    // for.
    OGR_G_GetPoints(g, xs.data(), sizeof(double), ys.data(), sizeof(double), nullptr, 0);
    std::vector<cv_vec> part;
    part.reserve(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) add_point(xs[i], ys[i], part);
    if (!part.empty()) parts.push_back(std::move(part));
}

// Points, lines and rings of a linear geometry, collections recursively.
void collect(OGRGeometryH g, std::vector<std::vector<cv_vec>>& parts)
{
    // The null test also covers members fetched in the recursion below.
    if (!g || OGR_G_IsEmpty(g)) return;
    // Flattening drops the Z and M flags, so a 3D or measured line takes the same branch as a
    // plain one.
    OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
    if (t == wkbPoint) {
        std::vector<cv_vec> part;
        add_point(OGR_G_GetX(g, 0), OGR_G_GetY(g, 0), part);
        if (!part.empty()) parts.push_back(std::move(part));
    } else if (t == wkbLineString || t == wkbLinearRing) {
        add_curve(g, parts);
    } else if (t == wkbPolygon || t == wkbTriangle) {
        // Every ring, the outer one and the holes alike, becomes a part of its own; only outlines
        // are collected, with no record of which ring is a hole.
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) add_curve(OGR_G_GetGeometryRef(g, i), parts);
    } else {
        // Multi-geometries and collections land here and are taken apart member by member until
        // one of the branches above fits. A type with no members adds nothing.
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) collect(OGR_G_GetGeometryRef(g, i), parts);
    }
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

// One of these is carried through all sources, so features gather in the order of sources, layers
// and features read.
struct reading {
    std::vector<o2g_feature> features;
    std::vector<std::string> notes;  // said on the error stream, success or not
    long empty = 0;                  // features without a geometry
    // Counts on across sources instead of starting again at 0, so layers of different sources
    // never share a number in o2g_feature::layer.
    int16_t layers = 0;
};

// Looks up every field, sets the filters and prepares the reprojection before the first feature is
// read; a failure there ends the run through error. Trouble with a single feature only skips it,
// and skips for time or projection are summed up in r.notes.
bool read_layer(const run_config& cfg, size_t source, OGRLayerH layer, reading& r, std::string& error)
{
    const source_input& input = cfg.sources[source];
    std::string where = input.name + ", layer " + OGR_L_GetName(layer);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    layer_fields fields;
    bool timed = !cfg.time_field.empty();
    if (timed) {
        // Needed although read_source picks layers by this field: layers named with -l arrive here
        // without that test.
        if ((fields.time = field_index(defn, cfg.time_field, where, error)) < 0) return false;
        fields.time_type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, fields.time));
        if (!cfg.track_field.empty()) {
            if ((fields.track = field_index(defn, cfg.track_field, where, error)) < 0) return false;
        } else {
            // GPX track points say which track and segment they belong to
            fields.track = OGR_FD_GetFieldIndex(defn, "track_fid");
            // Neither GPX field is required: an index of -1 simply leaves that piece out of the
            // track's key. With -track this index stays -1, so segments do not split the user's
            // own tracks.
            fields.track_seg = OGR_FD_GetFieldIndex(defn, "track_seg_id");
        }
    }
    if (!cfg.colour_rule.field.empty() &&
        (fields.colour = field_index(defn, cfg.colour_rule.field, where, error)) < 0)
        return false;
    // One index is stored per label part, -1 for plain text too, so that fields.label[k] always
    // belongs to cfg.label[k] when the text is put together below.
    for (const o2g_label_part& p : cfg.label) {
        int i = -1;
        if (p.is_field && (i = field_index(defn, p.text, where, error)) < 0) return false;
        fields.label.push_back(i);
    }
    if (!cfg.where.empty() && OGR_L_SetAttributeFilter(layer, cfg.where.c_str()) != OGRERR_NONE) {
        error = where + ": -where \"" + cfg.where + "\": " + gdal_message();
        return false;
    }
    // The box is applied by the layer itself, before any reprojection, hence its coordinates are
    // the source's own.
    if (cfg.have_spat)
        OGR_L_SetSpatialFilterRect(layer, cfg.spat[0], cfg.spat[1], cfg.spat[2], cfg.spat[3]);

    // Longitude and latitude on WGS 84, in that order, whatever the source's
    // coordinate system; a source that names none is taken to be in them.
    OGRCoordinateTransformationH ct = nullptr;
    // This reference belongs to the layer. It is cloned below because setting the axis order
    // changes the object.
    OGRSpatialReferenceH layer_srs = OGR_L_GetSpatialRef(layer);
    if (layer_srs) {
        OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
        OSRSetWellKnownGeogCS(wgs84, "WGS84");
        // Without this, GDAL 3 may follow the authority's axis order and hand out latitude before
        // longitude, which would swap x and y in collect().
        OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
        OGRSpatialReferenceH src = OSRClone(layer_srs);
        OSRSetAxisMappingStrategy(src, OAMS_TRADITIONAL_GIS_ORDER);
        // When both systems are the same, ct stays null and the coordinates are used as they are,
        // which also saves a transformation per feature.
        if (!OSRIsSame(src, wgs84)) {
            ct = OCTNewCoordinateTransformation(src, wgs84);
            if (!ct) error = where + ": no way to longitude and latitude: " + gdal_message();
        }
        // Both can be released at once because the transformation works on its own copies.
        OSRRelease(src);
        OSRRelease(wgs84);
        // Only the failed transformation sets error here, so this test relies on error being empty
        // when the layer is begun.
        if (!error.empty()) return false;
    }

    int16_t layer_index = r.layers++;
    time_skips skips;
    long unprojectable = 0;
    OGR_L_ResetReading(layer);
    OGRFeatureH f;
    // Each feature is owned by this loop and destroyed at its end. Skipping is done through ok
    // rather than continue, so that every path reaches the clean-up.
    while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
        o2g_feature out;
        out.source = static_cast<int16_t>(source);
        out.layer = layer_index;
        out.fid = OGR_F_GetFID(f);
        out.colour = input.colour;
        out.fixed_class = input.fixed_class;
        out.time = NaN;
        // This geometry belongs to the feature and must not be destroyed on its own; the linear
        // copy made below is ours and must be.
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        OGRGeometryH linear = nullptr;
        // Arcs and other curves are turned into line strings, since collect() knows only linear
        // types. The 0 leaves the angle step to GDAL's default.
        if (g && OGR_GT_IsNonLinear(OGR_G_GetGeometryType(g)))
            g = linear = OGR_G_GetLinearGeometry(g, 0, nullptr);
        bool ok = g && !OGR_G_IsEmpty(g);
        if (!ok) ++r.empty;
        if (ok && timed) {
            std::string text;
            if (!feature_time(f, fields, &out.time, &text)) {
                ok = false;
                // The count goes up for each skipped feature, but only the first SKIPPED_NAMED are
                // spelled out: with 7 skipped the note names 5 and ends in ", ...".
                if (skips.count++ < SKIPPED_NAMED)
                    skips.named += (skips.named.empty() ? "" : ", ") + std::to_string(out.fid) +
                                   (text.empty() ? std::string(" (no value)")
                                                 : " (\"" + text.substr(0, 40) + "\")");
            }
        }
        // Transforms in place, which is fine as the feature or its linear copy is thrown away at
        // the end of the turn. It has to come before collect(), which takes x and y for longitude
        // and latitude.
        if (ok && ct && OGR_G_Transform(g, ct) != OGRERR_NONE) {
            ok = false;
            ++unprojectable;
        }
        if (ok) {
            // True for a single point only. A multipoint is not one, even though collect() also
            // gives it parts of one point each.
            out.point = wkbFlatten(OGR_G_GetGeometryType(g)) == wkbPoint;
            collect(g, out.parts);
            // A geometry whose points were all left out by add_point would be a feature with
            // nothing to draw.
            if (out.parts.empty()) ok = false;
        }
        if (ok && fields.colour >= 0) {
            std::string v = OGR_F_GetFieldAsString(f, fields.colour);
            int c = -1;
            // Without a map the field's own value is read as a colour; with one, the value must
            // equal an entry's text exactly.
            if (cfg.colour_rule.map.empty()) {
                c = o2g_parse_colour(v);
            } else {
                for (const auto& m : cfg.colour_rule.map)
                    if (m.first == v) c = m.second;
            }
            // A value that gives no colour is not an error: the feature keeps the -c colour of its
            // source.
            if (c >= 0) out.colour = static_cast<uint8_t>(c);
        }
        if (ok && timed) {
            if (fields.track >= 0) out.track = OGR_F_GetFieldAsString(f, fields.track);
            // The segment is appended to the track, so track 3 with segment 1 gets the key "3/1"
            // and a new segment starts a new track.
            if (fields.track_seg >= 0)
                out.track += std::string("/") + OGR_F_GetFieldAsString(f, fields.track_seg);
        }
        if (ok) {
            // Plain parts are taken as o2g_parse_label left them; field values go through
            // label_text, since they may hold characters a label cannot. An unset field adds no
            // text.
            for (size_t k = 0; k < cfg.label.size(); ++k)
                out.label += fields.label[k] < 0
                                 ? cfg.label[k].text
                                 : label_text(OGR_F_GetFieldAsString(f, fields.label[k]));
        }
        // From here on out holds only copies, so the geometry and the feature can go before out is
        // stored.
        if (linear) OGR_G_DestroyGeometry(linear);
        OGR_F_Destroy(f);
        if (ok) r.features.push_back(std::move(out));
    }
    if (ct) OCTDestroyCoordinateTransformation(ct);
    if (skips.count > 0)
        r.notes.push_back(where + ": " + std::to_string(skips.count) + " feature" +
                          (skips.count == 1 ? "" : "s") + " skipped, their " + cfg.time_field +
                          " not a time: fid " + skips.named +
                          (skips.count > SKIPPED_NAMED ? ", ..." : ""));
    if (unprojectable > 0)
        r.notes.push_back(where + ": " + std::to_string(unprojectable) +
                          " features skipped, they do not reproject to longitude and latitude");
    // A layer that yielded no feature is still a success; run() judges emptiness over all sources
    // together.
    return true;
}

// Opens the source, chooses its layers and passes them to read_layer one by one. Nothing in r
// points into the dataset, so it can be closed before returning.
bool read_source(const run_config& cfg, size_t index, reading& r, std::string& error)
{
    const std::string& name = cfg.sources[index].name;
    std::vector<const char*> oo;
    // The list borrows its text from cfg.open_options and must end with a null pointer, as GDAL's
    // string lists do.
    for (const std::string& o : cfg.open_options) oo.push_back(o.c_str());
    oo.push_back(nullptr);
    // Clears older messages, so that a failure to open is not explained by the error of an earlier
    // source.
    CPLErrorReset();
    // GDAL_OF_VERBOSE_ERROR makes GDAL record a message even when no driver recognises the source;
    // without it gdal_message() might have nothing to tell.
    GDALDatasetH ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                 nullptr, oo.data(), nullptr);
    if (!ds) {
        error = "cannot open " + name + ": " + gdal_message();
        return false;
    }
    // A CSV is read as points from the columns its header names in the
    // usual ways, unless the open options say otherwise.
    bool csv = std::strcmp(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "CSV") == 0;
    bool told = false;
    // rfind(..., 0) == 0 tests for a prefix. Any one of the three options is enough to keep the
    // tool's own column names out.
    for (const std::string& o : cfg.open_options)
        told = told || o.rfind("X_POSSIBLE_NAMES=", 0) == 0 || o.rfind("Y_POSSIBLE_NAMES=", 0) == 0 ||
               o.rfind("GEOM_POSSIBLE_NAMES=", 0) == 0;
    if (csv && !told) {
        // The driver is known only once the source is open, while these names are open options, so
        // the CSV has to be closed and opened a second time.
        GDALClose(ds);
        // The closing null is left out of the copy and added again after the new options; left in
        // the middle it would end the list early.
        std::vector<const char*> more(oo.begin(), oo.end() - 1);
        more.push_back("X_POSSIBLE_NAMES=lon,long,longitude,x");
        more.push_back("Y_POSSIBLE_NAMES=lat,latitude,y");
        more.push_back(nullptr);
        ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                        more.data(), nullptr);
        if (!ds) {
            error = "cannot open " + name + ": " + gdal_message();
            return false;
        }
    }
    bool gpx = std::strcmp(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "GPX") == 0;

    std::vector<OGRLayerH> layers;
    if (!cfg.layers.empty()) {
        // The -l names hold for every source, so each source must have all of them. Layers are
        // read in the order of the options.
        for (const std::string& l : cfg.layers) {
            OGRLayerH layer = GDALDatasetGetLayerByName(ds, l.c_str());
            if (!layer) {
                std::string names;
                // These names are gathered before GDALClose, after which the dataset and its
                // layers are gone.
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
        // Layers without the time field were passed over silently above; it becomes an error only
        // when no layer has it.
        if (!cfg.time_field.empty() && with_time == 0) {
            int count = GDALDatasetGetLayerCount(ds);
            if (count == 1) {
                OGRLayerH only = GDALDatasetGetLayer(ds, 0);
                // Called only for its message, which lists the layer's fields; the lookup is
                // already known to fail.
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
    // The first layer that fails ends the source, but the way out still leads through GDALClose
    // below. The handles in layers belong to ds and are not freed here.
    for (OGRLayerH layer : layers) {
        if (!read_layer(cfg, index, layer, r, error)) {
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

// Returns 0 to go on and 2 for a wrong command line; *done is set when the help text was all that
// was asked for. Values are checked as they are met, and rules between options after the loop, so
// their order does not matter.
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
    // The running -c and -d: each source name copies the values as they stand, and later options
    // leave earlier sources alone.
    uint8_t colour = O2G_DEFAULT_COLOUR;
    int8_t fixed_class = -1;
    std::string mode = "growing", colour_field, label_field;
    bool have_steps = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, out);
            *done = true;
            return 0;
        }
        if (a == "-v") {
            cfg.verbose = true;
            continue;
        }
        if (a == "-no-tracks") {
            cfg.assembly.tracks = false;
            continue;
        }
        if (a == "-spat") {
            // The four values are argv[i + 1] to argv[i + 4]. With i = 1, argc must be at least 6.
            if (i + 4 >= argc) return usage_error("-spat wants XMIN YMIN XMAX YMAX");
            for (int k = 0; k < 4; ++k)
                if (!parse_double(argv[i + 1 + k], &cfg.spat[k]))
                    return usage_error("-spat wants four numbers, not \"" +
                                       std::string(argv[i + 1 + k]) + "\"");
            if (cfg.spat[0] > cfg.spat[2] || cfg.spat[1] > cfg.spat[3])
                return usage_error("-spat wants XMIN YMIN XMAX YMAX, the least first");
            cfg.have_spat = true;
            // Together with the loop's own ++i this steps past the four numbers, so a -10 among
            // them is never taken for an option.
            i += 4;
            continue;
        }
        // Every name here needs its own branch below. The last branch has no test and takes
        // whatever is left as -label-colour, so an option added only to this list would end up
        // there.
        static const char* const VALUED[] = {
            "-o",
            "-c",
            "-d",
            "-l",
            "-where",
            "-oo",
            "-colour-field",
            "-base",
            "-budget",
            "-p",
            "-densify",
            "-time",
            "-steps",
            "-every",
            "-mode",
            "-track",
            "-caption",
            "-label-field",
            "-label-height",
            "-label-colour",
        };
        bool valued = false;
        for (const char* v : VALUED) valued = valued || a == v;
        if (valued) {
            if (i + 1 >= argc) return usage_error(a + " wants a value");
            // The next argument is taken as the value whatever it looks like, even if it begins
            // with a dash.
            std::string v = argv[++i];
            long n = 0;
            std::string error;
            if (a == "-o") {
                cfg.prefix = v;
            } else if (a == "-c") {
                int c = o2g_parse_colour(v);
                if (c < 0)
                    return usage_error("-c wants a colour 0..15 or a colour's name, not \"" + v + "\"");
                colour = static_cast<uint8_t>(c);
            } else if (a == "-d") {
                if (v == "auto")
                    fixed_class = -1;
                else if (cv_parse_long(v.c_str(), 0, 15, &n))
                    fixed_class = static_cast<int8_t>(n);
                else
                    return usage_error("-d wants a class 0..15 or auto, not \"" + v + "\"");
            } else if (a == "-l") {
                cfg.layers.push_back(v);
            } else if (a == "-where") {
                cfg.where = v;
            } else if (a == "-oo") {
                // The name may not be empty but the value may: "NAME=" passes and "=x" does not.
                if (v.find('=') == std::string::npos || v[0] == '=')
                    return usage_error("-oo wants NAME=VALUE, not \"" + v + "\"");
                cfg.open_options.push_back(v);
            } else if (a == "-colour-field") {
                if (!o2g_parse_colour_rule(v, &cfg.colour_rule, error)) return usage_error(error);
            } else if (a == "-base") {
                cfg.base = v;
            } else if (a == "-budget") {
                if (!cv_parse_long(v.c_str(), 1, CV_MAX_RECORDS, &n))
                    return usage_error("-budget wants a record count 1..799, not \"" + v + "\"");
                cfg.assembly.build.budget = static_cast<int>(n);
            } else if (a == "-p") {
                if (!parse_double(v.c_str(), &cfg.assembly.build.pixels) ||
                    !(cfg.assembly.build.pixels > 0))
                    return usage_error("-p wants a number of pixels above 0, not \"" + v + "\"");
            } else if (a == "-densify") {
                double& km = cfg.assembly.densify_km;
                // 0 turns the splitting off and is the only value accepted below the minimum; a
                // negative length fails the same test.
                if (!parse_double(v.c_str(), &km) || (km != 0 && km < O2G_DENSIFY_MIN_KM))
                    return usage_error("-densify wants a length of at least 1 km (0: none), not \"" + v +
                                       "\"");
            } else if (a == "-time") {
                cfg.time_field = v;
            } else if (a == "-steps") {
                if (!cv_parse_long(v.c_str(), 1, O2G_MAX_STEPS, &n))
                    return usage_error("-steps wants a count 1..64 (the viewer's most), not \"" + v +
                                       "\"");
                cfg.steps = static_cast<int>(n);
                cfg.every = 0;
                have_steps = true;
            } else if (a == "-every") {
                if (!o2g_parse_duration(v, &cfg.every))
                    return usage_error("-every wants a duration such as 6h, 1d or 90m, not \"" + v +
                                       "\"");
                cfg.steps = 0;
                have_steps = true;
            } else if (a == "-mode") {
                if (v != "growing" && v != "window")
                    return usage_error("-mode wants growing or window, not \"" + v + "\"");
                cfg.assembly.mode = v == "growing" ? O2G_GROWING : O2G_WINDOW;
            } else if (a == "-track") {
                cfg.track_field = v;
            } else if (a == "-caption") {
                cfg.caption = v;
                cfg.caption_given = true;
            } else if (a == "-label-field") {
                if (!o2g_parse_label(v, &cfg.label, error)) return usage_error(error);
            } else if (a == "-label-height") {
                if (!parse_double(v.c_str(), &cfg.label_height) || !(cfg.label_height > 0) ||
                    cfg.label_height > CV_MAX_HEIGHT_KM)
                    return usage_error("-label-height wants km above 0 and at most 2000, not \"" + v +
                                       "\"");
            } else {
                int c = o2g_parse_colour(v);
                if (c < 0)
                    return usage_error("-label-colour wants a colour 0..15 or a colour's name, not \"" +
                                       v + "\"");
                cfg.label_colour = c;
            }
            continue;
        }
        // A lone "-" has size 1 and therefore counts as a source name.
        if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
        cfg.sources.push_back({a, colour, fixed_class});
    }
    // This has to come before the folder test below, because back() on an empty string is
    // undefined.
    if (cfg.prefix.empty()) return usage_error("no output (-o PREFIX)");
    if (cfg.sources.empty()) return usage_error("no source");
    if (!cfg.time_field.empty() && !have_steps)
        return usage_error("-time wants -steps N or -every DURATION");
    if (cfg.time_field.empty() && have_steps) return usage_error("-steps and -every want -time FIELD");
    if (cfg.time_field.empty() && cfg.prefix.back() == '/')
        return usage_error("-o wants a file prefix, not a folder, without -time");
    if (cfg.caption.size() > static_cast<size_t>(O2G_CAPTION_MAX))
        return usage_error("-caption: the viewer shows at most 131 characters");
    return 0;
}

// The name of step k's file, and the prefix of the list, caption and labels.
std::string step_name(const std::string& prefix, int k)
{
    // Two digits cover steps 0 to 63 and make the names sort in step order. Step 3 is
    // "quake03.glo" for the prefix "quake" and "quake/step03.glo" for "quake/".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.glo", k);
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

// Reads all sources, builds every file in memory and writes only at the end, so a source that
// cannot be read or a step that cannot be built stops the run before any output exists. Returns 0,
// 1 for a failure, or 2 for a prefix that is too long.
int run(const run_config& cfg, FILE* out, FILE* err)
{
    std::string error;
    auto fail = [&](const std::string& why) {
        std::fprintf(err, "ogr2glo: %s\n", why.c_str());
        return 1;
    };
    bool timed = !cfg.time_field.empty();
    std::string side = side_prefix(cfg.prefix);
    if (timed) {
        // With two digits for every step the names are all equally long, so one stands for all.
        // The test comes before the sources are read, when the number of steps may not be known
        // yet.
        std::string last = step_name(cfg.prefix, O2G_MAX_STEPS - 1);
        if (last.size() > static_cast<size_t>(O2G_LIST_NAME_MAX)) {
            std::fprintf(
                err, "ogr2glo: -o %s gives step names of %zu characters; the viewer's list reads 79\n%s",
                cfg.prefix.c_str(), last.size(), USAGE);
            return 2;
        }
    }

    std::vector<ll_point> base;
    if (!cfg.base.empty()) {
        std::vector<uint8_t> bytes;
        if (!read_whole(cfg.base, bytes, error)) return fail(error);
        if (!cv_decode_glo(bytes, base, error)) return fail(cfg.base + ": " + error);
        // Equality is refused too, since at least one record must be left for the sources: under a
        // budget of 799 a base of 798 passes and one of 799 does not.
        if (static_cast<int>(base.size()) >= cfg.assembly.build.budget)
            return fail("the base " + cfg.base + " has " + std::to_string(base.size()) +
                        " records and leaves no room under the budget of " +
                        std::to_string(cfg.assembly.build.budget) + "; use a thinner base");
    }

    reading r;
    for (size_t i = 0; i < cfg.sources.size(); ++i) {
        if (!read_source(cfg, i, r, error)) {
            // The notes are printed before the error as well, since features skipped earlier may
            // help to explain it.
            for (const std::string& n : r.notes) std::fprintf(err, "ogr2glo: %s\n", n.c_str());
            return fail(error);
        }
    }
    for (const std::string& n : r.notes) std::fprintf(err, "ogr2glo: %s\n", n.c_str());
    if (r.features.empty()) {
        std::string names;
        for (const source_input& s : cfg.sources) names += (names.empty() ? "" : ", ") + s.name;
        return fail("no geometry to write in " + names +
                    (r.empty > 0 ? " (" + std::to_string(r.empty) + " features without one)" : ""));
    }

    o2g_plan plan;
    double first = 0, last = 0;
    if (timed) {
        // There is at least one feature here, and read_layer kept only those whose time could be
        // read, so no NaN gets into the range.
        first = last = r.features[0].time;
        for (const o2g_feature& f : r.features) {
            first = std::min(first, f.time);
            last = std::max(last, f.time);
        }
        if (!o2g_plan_steps(first, last, cfg.steps, cfg.every, &plan, error)) return fail(error);
    }
    int steps = timed ? static_cast<int>(plan.start.size()) : 1;

    // A copy, because the reports below still quote the full budget from cfg.
    cv_options build = cfg.assembly.build;
    // The base is put into every step and takes its share first: with 799 allowed and a base of
    // 300, the sources get 499. The test above keeps this at 1 or more.
    build.budget -= static_cast<int>(base.size());
    build.lone_twin_pen_up = true;
    build.over_budget_hint = "pick fewer features (-where, -spat) or a thinner -base";
    std::vector<cv_out_file> files;
    // These three are indexed by source and keep the largest figures over all steps for the report
    // after the loop.
    std::vector<cv_dropped> worst(cfg.sources.size());
    std::vector<int> worst_step(cfg.sources.size(), 0);
    std::vector<long> points_in(cfg.sources.size(), 0);
    for (int k = 0; k < steps; ++k) {
        std::vector<cv_polyline> lines =
            o2g_step_lines(r.features, timed ? &plan : nullptr, k, cfg.assembly);
        std::vector<ll_point> records = base;
        // A step may have no lines at all, for instance before a source's first time; it then
        // holds the base alone.
        if (!lines.empty()) {
            std::vector<ll_point> built;
            std::vector<cv_dropped> dropped;
            if (!cv_build(lines, build, built, error, &dropped))
                return fail((timed ? "step " + std::to_string(k) + ": " : std::string()) + error);
            records.insert(records.end(), built.begin(), built.end());
            for (size_t s = 0; s < dropped.size() && s < worst.size(); ++s) {
                // Must come before the next line raises the maximum, or the step would never be
                // recorded. The strict comparison keeps the earliest step when several drop
                // equally many.
                if (dropped[s].points > worst[s].points) worst_step[s] = k;
                worst[s].points = std::max(worst[s].points, dropped[s].points);
                // Kept apart from the count of points, so the largest error may come from another
                // step than the one with the most drops.
                worst[s].worst = std::max(worst[s].worst, dropped[s].worst);
            }
            std::vector<long> in_step(cfg.sources.size(), 0);
            for (const cv_polyline& l : lines)
                in_step[static_cast<size_t>(l.source)] += static_cast<long>(l.points.size());
            // The largest step counts, not the sum, because growing steps contain the earlier
            // points again and a sum would count them several times.
            for (size_t s = 0; s < in_step.size(); ++s)
                points_in[s] = std::max(points_in[s], in_step[s]);
        }
        // The viewer reads no file without records: a step with nothing in
        // it holds one black dot, unseen on the black globe.
        if (records.empty()) records.push_back(ll_point{0, 0, CV_UNITS, 0, LL_PEN_UP | CV_END_CLASS});
        // The temporary strings behind these c_str() calls live until fprintf has returned, so the
        // pointers are good for the call.
        if (cfg.verbose)
            std::fprintf(out, "%s: %zu records\n",
                         timed ? step_name(cfg.prefix, k).c_str() : (side + ".glo").c_str(),
                         records.size());
        files.push_back({timed ? step_name(cfg.prefix, k) : side + ".glo", cv_encode_glo(records)});
    }
    for (size_t s = 0; s < worst.size(); ++s) {
        if (worst[s].points == 0) continue;
        std::fprintf(err,
                     "ogr2glo: %s: %ld of %ld points dropped to fit the budget of %d records%s, the "
                     "largest error %.3g miles\n",
                     cfg.sources[s].name.c_str(), worst[s].points, points_in[s],
                     cfg.assembly.build.budget,
                     timed ? (" (most in step " + std::to_string(worst_step[s]) + ")").c_str() : "",
                     worst[s].worst);
    }

    if (!cfg.label.empty()) {
        // Built from all features at once, not step by step: there is one label file for the whole
        // run.
        std::vector<cv_place> places =
            o2g_label_places(r.features, cfg.assembly, cfg.label_colour, cfg.label_height);
        if (places.size() > static_cast<size_t>(CV_MAX_LABELS))
            return fail(std::to_string(places.size()) + " labels, more than a label file holds (32767)");
        // Only a warning, since the file can still be written; the limit above is that of the
        // file, this one that of the viewer.
        if (places.size() > static_cast<size_t>(CV_MAX_READABLE))
            std::fprintf(err,
                         "ogr2glo: warning: %zu labels; the viewer reads at most %d from one file\n",
                         places.size(), CV_MAX_READABLE);
        std::vector<cv_label> labels;
        for (const cv_place& p : places) labels.push_back(cv_make_label(p));
        files.push_back({side + ".lbl", cv_encode_labels(labels)});
    }
    if (timed || cfg.caption_given) {
        std::string caption = cfg.caption;
        // The default caption names the first source and the span of all times. It is reached only
        // in a timed run, where first and last have been set.
        if (!cfg.caption_given) {
            caption = base_name(cfg.sources[0].name) + (cfg.sources.size() > 1 ? " and more" : "") +
                      ", " + o2g_format_time(first) + " to " + o2g_format_time(last);
            // A caption made here is cut to the viewer's length, whereas one given with -caption
            // is refused when too long.
            caption = caption.substr(0, O2G_CAPTION_MAX);
        }
        files.push_back({side + ".msg", text_bytes(caption + "\n")});
    }
    if (timed) {
        std::string list;
        // The names go in one to a line in step order, made by the same step_name() as the files,
        // so that the list and the files agree.
        for (int k = 0; k < steps; ++k) list += step_name(cfg.prefix, k) + "\n";
        files.push_back({side + ".lst", text_bytes(list)});
    }

    // Remembers whether the folder is this run's own, so that a failed write never removes one
    // that was there before.
    bool made_folder = false;
    if (timed && cfg.prefix.back() == '/') {
        VSIStatBufL st;
        // side is the prefix without its closing slash. VSIMkdir makes this one level only, so the
        // folder's parent must exist.
        if (VSIStatL(side.c_str(), &st) != 0) {
            if (VSIMkdir(side.c_str(), 0755) != 0)
                return fail("cannot make the folder " + side + ": " + std::strerror(errno));
            made_folder = true;
        }
    }
    if (!cv_write_files(files, error)) {
        // This succeeds only on an empty folder, so files left inside are not deleted with it.
        if (made_folder) VSIRmdir(side.c_str());
        return fail(error);
    }
    return 0;
}

}  // namespace

// Parses first, so that the help text and usage errors do not wait for GDAL's drivers to register.
// The quiet handler covers the whole of run() and is popped on its single way out, which restores
// the caller's handler; the status is then passed on.
int o2g_run(int argc, char** argv, FILE* out, FILE* err)
{
    run_config cfg;
    bool done = false;
    int status = parse_command_line(argc, argv, cfg, out, err, &done);
    if (status != 0 || done) return status;
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    status = run(cfg, out, err);
    CPLPopErrorHandler();
    return status;
}
