// Tests of ogr2glo on sources the tests write themselves: GeoJSON lines and
// polygons of known coordinates (also in EPSG:3857), a GPX track with timed
// points, a CSV with lon/lat columns and a shapefile made through OGR.  The
// written files are read back with the viewer's own readers: the globe data
// reader and orbview's start-up for the list and caption files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "lldata/lldata.h"
#include "lldata/tiles.h"
#include "ogr2glo.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/map_options.h"
#include "viewer/startup.h"
#include "tests/cli_capture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const double PI = 3.14159265358979323846;
// Radians in one degree: multiply by it before a trigonometric function, divide by it to get
// degrees back.
const double DEG = PI / 180.0;
// The records round each coordinate to 1/16384 of a radius: an angle of a
// little more than that, in degrees.
const double GRID_DEG = 1.5 / 16384.0 / DEG;

// Hands over the tool's own entry function and name, so the tests list only the options and
// sources.
cli_result run_cli(std::vector<std::string> args) { return cli_capture(o2g_run, "ogr2glo", args); }

// One record decoded to what it stands for.
struct place {
    double lon, lat;
    int colour, cls;
    bool pen_up;
    bool fill = false, no_stroke = false;
    int16_t x = 0, y = 0, z = 0;
};

// Reads a globe data file with the viewer's reader.
std::vector<place> read_glo(const std::string& path)
{
    std::vector<place> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return out;
    std::vector<ll_point> block(800);
    int16_t n = ll_read_binary_file(f, block.data(), 800);
    std::fclose(f);
    for (int i = 0; i < n; ++i) {
        const ll_point& r = block[static_cast<size_t>(i)];
        place p;
        p.lat = std::atan2(r.z, std::hypot(r.x, r.y)) / DEG;
        p.lon = std::atan2(-r.y, r.x) / DEG;
        p.colour = r.colour;
        p.cls = r.flags & LL_CLASS_MASK;
        p.pen_up = (r.flags & LL_PEN_UP) != 0;
        p.fill = (r.flags & LL_FILL) != 0;
        p.no_stroke = (r.flags & LL_NO_STROKE) != 0;
        p.x = r.x;
        p.y = r.y;
        p.z = r.z;
        out.push_back(p);
    }
    return out;
}

// Writes P for a record that is reached with the pen up and a point for one that is drawn to. A
// line of three vertices and a ring of four give "P..P...", so one string checks both the number
// of lines and their lengths.
std::string pen_pattern(const std::vector<place>& records)
{
    std::string s;
    for (const place& p : records) s += p.pen_up ? 'P' : '.';
    return s;
}

// The polylines of a file, each its records.
std::vector<std::vector<place>> polylines_of(const std::vector<place>& records)
{
    std::vector<std::vector<place>> out;
    for (const place& p : records) {
        if (p.pen_up || out.empty()) out.emplace_back();
        out.back().push_back(p);
    }
    return out;
}

// Web Mercator of a longitude and latitude, in metres.
void mercator(double lon, double lat, double* x, double* y)
{
    // The radius of the sphere that EPSG:3857 uses. Longitude 10 becomes x = 1113194.9 m, and
    // latitude 0 gives log(tan(45 degrees)) = 0. The y value grows without bound toward the poles,
    // so latitudes must stay well inside 90 degrees.
    const double R = 6378137.0;
    *x = R * lon * DEG;
    *y = R * std::log(std::tan(PI / 4 + lat * DEG / 2));
}

// GoogleTest builds a new fixture for each test, so each has its own scratch folder, and the tests
// name their files by relative paths inside it.
class Ogr2glo : public testing::Test {
protected:
    static void write_text(const std::string& path, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the tool opens it. Binary mode keeps the bytes as they are, which the globe data image
        // written as a base needs.
        std::ofstream(path, std::ios::binary) << text;
    }
    static bool exists(const std::string& path) { return fs::exists(path); }
    // Every file in the folder, for checking that a failure left nothing.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        // A directory iterator promises no order, so without sorting two equal lists could compare
        // as different. Folders are in the list as well, by their last name only.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The tests rely on ENTER making this the working folder: they pass bare names such as
    // in.geojson to the tool and read the results back the same way.
    scratch_folder dir{"ogr2glo_test", scratch_folder::ENTER};
};

// The line (0 0, 10 0, 10 10) and the ring (20 20, 30 20, 30 30, 20 20),
// in longitude/latitude or in EPSG:3857 metres.
std::string line_and_polygon(bool in_3857)
{
    // Six decimals are about 0.1 m in degrees and far less in metres, while one unit of a record
    // is about 390 m, so the rounding of the text can't move a record by more than one unit.
    auto xy = [&](double lon, double lat) {
        double x = lon, y = lat;
        if (in_3857) mercator(lon, lat, &x, &y);
        char buf[96];
        std::snprintf(buf, sizeof buf, "[%.6f,%.6f]", x, y);
        return std::string(buf);
    };
    // Without a crs member GeoJSON coordinates are longitude and latitude, so only the projected
    // form has to name its system.
    std::string crs =
        in_3857 ? "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::3857\"}},"
                : "";
    // The ring repeats its first vertex, as GeoJSON asks, which makes 3 + 4 = 7 vertices. The
    // property kind is also what the failure tests see in the list of fields.
    return "{\"type\":\"FeatureCollection\"," + crs +
           "\"features\":["
           "{\"type\":\"Feature\",\"properties\":{\"kind\":\"road\"},\"geometry\":{\"type\":"
           "\"LineString\","
           "\"coordinates\":[" +
           xy(0, 0) + "," + xy(10, 0) + "," + xy(10, 10) +
           "]}},"
           "{\"type\":\"Feature\",\"properties\":{\"kind\":\"park\"},\"geometry\":{\"type\":\"Polygon\","
           "\"coordinates\":[[" +
           xy(20, 20) + "," + xy(30, 20) + "," + xy(30, 30) + "," + xy(20, 20) +
           "]]}}"
           "]}";
}

// The tolerance comes to about 0.00525 degrees, some 580 m on the ground. Both checks go on after
// a failure, so a swap of longitude and latitude shows in both.
void expect_near_place(const place& p, double lon, double lat, const std::string& why)
{
    EXPECT_NEAR(p.lon, lon, GRID_DEG) << why;
    EXPECT_NEAR(p.lat, lat, GRID_DEG) << why;
}

// ---- geometries, reprojection, colours ----

TEST_F(Ogr2glo, LineAndPolygonRoundTripThroughTheViewersReader)
{
    const double expected[][2] = {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}, {20, 20}};
    for (bool in_3857 : {false, true}) {
        std::string why = in_3857 ? "EPSG:3857" : "EPSG:4326";
        write_text("in.geojson", line_and_polygon(in_3857));
        // -densify 0 keeps the seven vertices free of inserted points, and -d 15 gives the records
        // the one class that is checked below.
        cli_result r =
            run_cli({"-densify", "0", "-d", "15", "-c", "lightred", "-o", "out", "in.geojson"});
        // This must stop the test: the second round uses the same names, and after a failed run
        // the first round's out.glo would be read again and pass.
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<place> got = read_glo("out.glo");
        // Stops here on a wrong count, since the loop below uses the record's index in the seven
        // rows of expected.
        ASSERT_EQ(got.size(), 7u) << why;
        EXPECT_EQ(pen_pattern(got), "P..P...") << why;
        for (size_t i = 0; i < got.size(); ++i) {
            expect_near_place(got[i], expected[i][0], expected[i][1],
                              why + ", record " + std::to_string(i));
            EXPECT_EQ(got[i].colour, 12) << why;
            EXPECT_EQ(got[i].cls, 15) << why;
        }
    }
}

// A line of lon/lat points (or, in_3857, their Web Mercator metres) as GeoJSON.
std::string line_geojson(const std::vector<std::pair<double, double>>& points, bool in_3857)
{
    std::string coords;
    for (const auto& p : points) {
        double x = p.first, y = p.second;
        if (in_3857) mercator(p.first, p.second, &x, &y);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", coords.empty() ? "" : ",", x, y);
        coords += buf;
    }
    std::string crs =
        in_3857 ? "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::3857\"}},"
                : "";
    return "{\"type\":\"FeatureCollection\"," + crs +
           "\"features\":[{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":"
           "\"LineString\",\"coordinates\":[" +
           coords + "]}}]}";
}

TEST_F(Ogr2glo, ProjectedSourceGivesTheSameRecordsAsLongitudeLatitude)
{
    // A stair of two steps of 0.1 degree: its two inner corners lie exactly
    // as far from the line through its ends once on the record grid, and a
    // reprojection's last bits must not pick the other one first.
    const std::vector<std::pair<double, double>> stair = {
        {0, 0}, {0.1, 0}, {0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}};
    const struct {
        std::string lonlat, mercator;
        std::vector<std::string> options;
        const char* why;
    } cases[] = {
        // Densified the same way: the 1000 km sides get points every 100 km.
        {line_and_polygon(false),
         line_and_polygon(true),
         {"-d", "15"},
         "a line and a ring, fixed classes"},
        {line_geojson(stair, false), line_geojson(stair, true), {}, "classes from the errors"},
    };
    for (const auto& c : cases) {
        write_text("a.geojson", c.lonlat);
        write_text("b.geojson", c.mercator);
        for (const char* name : {"a", "b"}) {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"-o", name, std::string(name) + ".geojson"});
            ASSERT_EQ(run_cli(args).status, 0) << c.why;
        }
        std::ifstream a("a.glo", std::ios::binary), b("b.glo", std::ios::binary);
        std::string ab((std::istreambuf_iterator<char>(a)), {}),
            bb((std::istreambuf_iterator<char>(b)), {});
        EXPECT_GT(ab.size(), 6u) << c.why;
        EXPECT_EQ(ab, bb) << c.why;
    }
}

TEST_F(Ogr2glo, DensifyingFollowsTheGreatCircle)
{
    // Along the equator from 0 to 10 degrees (1113 km): 12 pieces of 93 km.
    write_text("e.geojson",
               "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,0]]}},"
               "{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[-60,45],[60,45]]}}]}");
    // No -densify here, so the default length is what is tested: 1113 km / 100 km rounds up to 12
    // pieces.
    ASSERT_EQ(run_cli({"-d", "15", "-o", "e", "e.geojson"}).status, 0);
    std::vector<place> got = read_glo("e.glo");
    size_t first = 0;
    // Walks the first line only. Its own first record is a pen-up too, hence the exception for
    // index 0; the next pen-up begins the second line, and first is then that line's index.
    for (; first < got.size() && (first == 0 || !got[first].pen_up); ++first) {
        EXPECT_NEAR(got[first].lat, 0, GRID_DEG);
        // On the equator equal pieces of the great circle are equal steps in longitude, here 10 /
        // 12 = 0.833 degrees.
        EXPECT_NEAR(got[first].lon, 10.0 * static_cast<double>(first) / 12.0, GRID_DEG);
    }
    EXPECT_EQ(first, 13u) << "the equator in 12 pieces of at most 100 km";
    // The second line's great circle bends toward the pole: its middle lies
    // north of 45 degrees, at the vertex of the circle through both ends.
    double most_north = -90;
    for (size_t i = first; i < got.size(); ++i) most_north = std::max(most_north, got[i].lat);
    // The ends lie 60 degrees to either side of the middle meridian, where the circle peaks:
    // tan(latitude) = tan(45) / cos(60) = 2.
    double vertex = std::atan(std::tan(45 * DEG) / std::cos(60 * DEG)) / DEG;  // 63.43
    // Wider than the grid tolerance, since the densified points need not have one exactly at the
    // vertex.
    EXPECT_NEAR(most_north, vertex, 0.05);
}

TEST_F(Ogr2glo, PointsAreDotsAndALastDotIsFollowedByAPenUpRecord)
{
    write_text(
        "p.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"properties\":{\"c\":\"2\"},\"geometry\":{\"type\":\"MultiPoint\","
        "\"coordinates\":[[1,2],[3,4]]}},"
        "{\"type\":\"Feature\",\"properties\":{\"c\":\"blue\"},\"geometry\":null},"
        "{\"type\":\"Feature\",\"properties\":{\"c\":\"Yellow\"},\"geometry\":{\"type\":"
        "\"GeometryCollection\","
        "\"geometries\":[{\"type\":\"Point\",\"coordinates\":[5,6,100]},"
        "{\"type\":\"LineString\",\"coordinates\":[]}]}},"
        "{\"type\":\"Feature\",\"properties\":{\"c\":\"nonsense\"},\"geometry\":{\"type\":\"Point\","
        "\"coordinates\":[7,8]}}]}");
    // With a field name and no mapping, the value itself is read as the colour, and 9 from -c is
    // what remains when it doesn't read.
    cli_result r = run_cli({"-c", "9", "-colour-field", "c", "-o", "p", "p.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("p.glo");
    // Two dots from the MultiPoint, one from the collection and one from the last point; the null
    // geometry and the empty line add nothing. The twin makes 4 + 1 = 5.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(pen_pattern(got), "PPPPP") << "four dots, the last one's twin a pen-up record";
    // The point at 5, 6 has a height of 100 in the source, which must not shift it. The last row
    // stands twice for the dot and its twin.
    const double at[][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {7, 8}};
    const int colour[] = {2, 2, 14, 9, 9};  // a colour that does not read keeps the source's
    for (size_t i = 0; i < 5; ++i) {
        expect_near_place(got[i], at[i][0], at[i][1], "dot " + std::to_string(i));
        EXPECT_EQ(got[i].colour, colour[i]) << i;
    }
}

TEST_F(Ogr2glo, CurvesAreMadeLinearAndHeightsAndMeasuresDropped)
{
    // A CSV of WKT geometries: an arc through (0 0), (1 1), (2 0), whose
    // centre is (1 0) and radius 1, a line with heights and measures, and
    // an empty point.
    write_text(
        "w.csv",
        "WKT,name\n\"CIRCULARSTRING (0 0,1 1,2 0)\",arc\n\"LINESTRING ZM (10 10 5 1,11 11 6 2)\",zm\n"
        "\"POINT EMPTY\",none\n");
    // With densifying off, any points beyond the ones in the text come from turning the arc into
    // short lines.
    cli_result r = run_cli({"-d", "15", "-densify", "0", "-o", "w", "w.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("w.glo");
    ASSERT_GT(got.size(), 12u) << "the arc in many short pieces";
    // The straight line gives the last two records, so everything before them is the arc. The
    // check above keeps this subtraction from wrapping round on an empty list.
    size_t arc = got.size() - 2;
    EXPECT_EQ(pen_pattern(got), "P" + std::string(arc - 1, '.') + "P.");
    // Measures each point's distance from the centre in plain degrees, which works because the arc
    // is made linear in the coordinates of the source. The tolerance of 0.01 covers the rounding
    // of the records.
    for (size_t i = 0; i < arc; ++i)
        EXPECT_NEAR(std::hypot(got[i].lon - 1, got[i].lat), 1.0, 0.01) << "arc point " << i;
    expect_near_place(got[0], 0, 0, "the arc's start");
    expect_near_place(got[arc - 1], 2, 0, "the arc's end");
    expect_near_place(got[arc], 10, 10, "the line without its height");
    expect_near_place(got[arc + 1], 11, 11, "the line's end");
}

TEST_F(Ogr2glo, ColourMappingAndCsvWithLongitudeLatitudeColumns)
{
    // The latitude column comes before the longitude and the two names differ in case and length,
    // so a reader that goes by position would swap the places.
    write_text("c.csv", "Name,LAT,Long,category\nA,10,20,1\nB,-10,-20,5\nC,0,0,3\n");
    cli_result r = run_cli({"-colour-field", "category=1:lightcyan,5:13", "-o", "c", "c.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("c.glo");
    // Three points and the twin of the last one.
    ASSERT_EQ(got.size(), 4u);
    expect_near_place(got[0], 20, 10, "A");
    expect_near_place(got[1], -20, -10, "B");
    expect_near_place(got[2], 0, 0, "C");
    EXPECT_EQ(got[0].colour, 11);
    EXPECT_EQ(got[1].colour, 13);
    EXPECT_EQ(got[2].colour, O2G_DEFAULT_COLOUR) << "a value the mapping does not name";
}

// A shapefile of lines (x, y pairs in its own coordinates) through OGR, in
// the coordinate system of EPSG code epsg, or without one (no .prj) for 0.
void write_lines_shapefile(const std::string& path, int epsg,
                           const std::vector<std::vector<std::pair<double, double>>>& lines)
{
    GDALAllRegister();
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr) << path;
    OGRSpatialReferenceH srs = nullptr;
    if (epsg != 0) {
        srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, epsg);
    }
    OGRLayerH layer =
        GDALDatasetCreateLayer(ds, fs::path(path).stem().c_str(), srs, wkbLineString, nullptr);
    if (srs) OSRRelease(srs);
    ASSERT_NE(layer, nullptr);
    for (const auto& line : lines) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
        for (const auto& p : line) OGR_G_AddPoint_2D(g, p.first, p.second);
        OGR_F_SetGeometryDirectly(f, g);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

TEST_F(Ogr2glo, ShapefileMadeThroughOgrWithLayerAndFilters)
{
    // Without registration GDALGetDriverByName finds no driver. The test has to do it itself, as
    // it uses GDAL before the tool has run.
    GDALAllRegister();
    GDALDriverH drv = GDALGetDriverByName("ESRI Shapefile");
    ASSERT_NE(drv, nullptr);
    // No raster size, bands or type: this is how GDAL makes a dataset that holds only vector
    // layers.
    GDALDatasetH ds = GDALCreate(drv, "roads.shp", 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "roads", srs, wkbLineString, nullptr);
    // Gives up only this function's reference. It comes before the check of the layer, so a failed
    // check doesn't leak it.
    OSRRelease(srs);
    ASSERT_NE(layer, nullptr);
    OGRFieldDefnH fd = OGR_Fld_Create("kind", OFTString);
    OGR_L_CreateField(layer, fd, 1);
    // Creating the field copies the definition, so it is still the caller's to destroy.
    OGR_Fld_Destroy(fd);
    const struct {
        const char* kind;
        double x0, y0, x1, y1;
    } roads[] = {{"main", -5, 50, -4, 51}, {"side", 1, 1, 2, 2}, {"main", 100, -30, 101, -31}};
    for (const auto& rd : roads) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, rd.kind);
        OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
        OGR_G_AddPoint_2D(g, rd.x0, rd.y0);
        OGR_G_AddPoint_2D(g, rd.x1, rd.y1);
        // The feature takes over the geometry, so g must not be destroyed here; OGR_F_Destroy
        // below frees both.
        OGR_F_SetGeometryDirectly(f, g);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    // Closing writes out what GDAL still holds. If the tool ran before this, it could find an
    // incomplete shapefile.
    GDALClose(ds);

    // The filters work together: -where drops the side road, and the box from -10 40 to 10 60
    // drops the main road at 100 -30, which leaves one of three.
    cli_result r = run_cli({"-l", "roads", "-where", "kind = 'main'", "-spat", "-10", "40", "10", "60",
                            "-o", "s", "roads.shp"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("s.glo");
    // 134 km is more than the default 100 km, so the road is cut in two pieces with one point
    // between its ends.
    ASSERT_EQ(got.size(), 3u) << "one road of 134 km, densified once";
    expect_near_place(got.front(), -5, 50, "start");
    expect_near_place(got.back(), -4, 51, "end");
}

// ---- time steps ----

// A GPX track of n points one hour apart from 2020-03-01 00:00, along the
// equator one degree apart.
std::string gpx_track(int n, int bad_at = -1)
{
    std::string s =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>walk</name><trkseg>\n";
    for (int i = 0; i < n; ++i) {
        char buf[160];
        if (i == bad_at)
            std::snprintf(buf, sizeof buf, "<trkpt lat=\"0\" lon=\"%d\"><time>soon</time></trkpt>\n", i);
        else
            std::snprintf(buf, sizeof buf,
                          "<trkpt lat=\"0\" lon=\"%d\"><time>2020-03-01T%02d:00:00Z</time></trkpt>\n", i,
                          i);
        s += buf;
    }
    return s + "</trkseg></trk></gpx>\n";
}

// A file that can't be opened gives an empty list, which the callers' comparisons then report.
std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(f, l)) out.push_back(l);
    return out;
}

TEST_F(Ogr2glo, GrowingAndWindowModesCountTheirRecords)
{
    // 9 points over 8 hours; the track's points are fixed (class 15) and
    // not densified, so every step holds exactly its points.
    write_text("t.gpx", gpx_track(9));
    struct {
        std::vector<std::string> how;
        std::vector<size_t> counts;
        const char* why;
    } cases[] = {
        {{"-steps", "4", "-mode", "growing"},
         {2, 4, 6, 9},
         "ends at 2, 4, 6 hours (open) and 8 (closed)"},
        {{"-steps", "4", "-mode", "window"}, {2, 2, 2, 3}, "only each step's own interval"},
        {{"-every", "3h"}, {3, 6, 9}, "three steps of three hours reach 8"},
        {{"-every", "2h", "-mode", "window"}, {2, 2, 2, 2, 1}, "the last step holds the 8th hour alone"},
        {{"-steps", "1"}, {9}, "one step: everything"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-densify", "0",     "-d",   "15", "-cross",
                                         "0",        "-time", "time", "-o", "w/t"};
        args.insert(args.end(), c.how.begin(), c.how.end());
        args.push_back("t.gpx");
        fs::remove_all("w");
        fs::create_directories("w");
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        std::vector<std::string> list = lines_of("w/t.lst");
        ASSERT_EQ(list.size(), c.counts.size()) << c.why;
        for (size_t k = 0; k < list.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "t%02zu.glo", k);
            EXPECT_EQ(list[k], name) << c.why << ": named from the list's folder";
            std::vector<place> got = read_glo("w/" + list[k]);
            // a lone first point has its pen-up twin
            size_t n = got.size() - (c.counts[k] == 1 ? 1 : 0);
            EXPECT_EQ(n, c.counts[k]) << c.why << ", step " << k;
        }
    }
}

TEST_F(Ogr2glo, TimedLinesAndPolygonsComeWhole)
{
    // A line at noon, a ring a day later (a date field in GeoJSON, with a
    // zone), a dot between them: each comes whole into the steps its time
    // is in.
    write_text(
        "t.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"properties\":{\"at\":\"2021-05-01T12:00:00Z\"},\"geometry\":"
        "{\"type\":\"LineString\",\"coordinates\":[[0,0],[0.5,0],[1,0]]}},"
        "{\"type\":\"Feature\",\"properties\":{\"at\":\"2021-05-02T14:00:00+02:00\"},\"geometry\":"
        "{\"type\":\"Polygon\",\"coordinates\":[[[5,5],[6,5],[6,6],[5,5]]]}},"
        "{\"type\":\"Feature\",\"properties\":{\"at\":\"2021-05-01T18:00:00Z\"},\"geometry\":"
        "{\"type\":\"Point\",\"coordinates\":[3,3]}}]}");
    // The times run from 12:00 to 12:00 the next day, as 14:00+02:00 is 12:00 UTC. -no-tracks
    // keeps the three features from being joined into one line in time order.
    cli_result r = run_cli({"-d", "15", "-densify", "0", "-no-tracks", "-time", "at", "-steps", "4",
                            "-mode", "window", "-o", "t", "t.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    // four steps of six hours from 12:00 to 12:00 the next day
    EXPECT_EQ(pen_pattern(read_glo("t00.glo")), "P..") << "the line";
    // 18:00 is where the first step ends and the second begins. The dot belongs to the second
    // alone, since a step leaves out its end.
    EXPECT_EQ(pen_pattern(read_glo("t01.glo")), "PP") << "the dot at 18:00 and its twin";
    std::vector<place> empty = read_glo("t02.glo");
    ASSERT_EQ(empty.size(), 1u) << "nothing: one dot";
    EXPECT_EQ(empty[0].colour, 0) << "black, unseen on the black globe";
    // The last step is closed at its end; otherwise the ring, which has the latest time of all,
    // would be in no step.
    EXPECT_EQ(pen_pattern(read_glo("t03.glo")), "P...") << "the ring alone, at 12:00 UTC a day later";
    EXPECT_EQ(lines_of("t.msg"),
              std::vector<std::string>{"t.geojson, 2021-05-01 12:00 UTC to 2021-05-02 12:00 UTC"});
}

TEST_F(Ogr2glo, ListAndCaptionAreReadByOrbviewsStartUp)
{
    write_text("t.gpx", gpx_track(5));
    cli_result r = run_cli({"-time", "time", "-steps", "5", "-o", "trk/", "t.gpx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists("trk/step04.glo"));
    EXPECT_EQ(lines_of("trk.msg"),
              std::vector<std::string>{"t.gpx, 2020-03-01 00:00 UTC to 2020-03-01 04:00 UTC"});
    // five steps of 48 minutes, a line each beside the list
    EXPECT_EQ(lines_of("trk.times"),
              (std::vector<std::string>{
                  "2020-03-01 00:00 - 2020-03-01 00:48 UTC", "2020-03-01 00:48 - 2020-03-01 01:36 UTC",
                  "2020-03-01 01:36 - 2020-03-01 02:24 UTC", "2020-03-01 02:24 - 2020-03-01 03:12 UTC",
                  "2020-03-01 03:12 - 2020-03-01 04:00 UTC"}));

    display_choose(DISPLAY_HEADLESS);
    std::vector<std::string> words = {"orbview", "-gf",    "trk.lst",  "-msg",
                                      "trk.msg", "-times", "trk.times"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    orbview_startup(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(startup.name_count, 5);
    EXPECT_EQ(step_tables.steps_loaded, 5);
    EXPECT_STREQ(startup.name_table[0], "trk/step00.glo");
    EXPECT_STREQ(startup.caption, "t.gpx, 2020-03-01 00:00 UTC to 2020-03-01 04:00 UTC");
    for (int k = 1; k < 5; ++k)
        EXPECT_GT(step_tables.step_count[k], step_tables.step_count[k - 1]) << "a growing track";
    ASSERT_EQ(map_look.time_count, 5) << "a time a step";
    EXPECT_STREQ(map_look.times[4], "2020-03-01 03:12 - 2020-03-01 04:00 UTC");
    closegraph();
}

// orbview's start-up on the headless display with these arguments, from
// the current folder; the steps it loaded.
int16_t steps_orbview_loads(std::vector<std::string> args)
{
    display_choose(DISPLAY_HEADLESS);
    args.insert(args.begin(), "orbview");
    std::vector<char*> argv;
    for (std::string& w : args) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    orbview_startup(static_cast<int>(args.size()), argv.data());
    int16_t loaded = step_tables.steps_loaded;
    for (int16_t k = 0; k < loaded; ++k)
        EXPECT_GT(step_tables.step_count[k], 0) << startup.name_table[k];
    closegraph();
    return loaded;
}

TEST_F(Ogr2glo, AListNamesItsStepsFromItsOwnFolderAndWorksFromAnyOther)
{
    write_text("t.gpx", gpx_track(5));
    fs::create_directories("out/sub");
    cli_result r = run_cli({"-time", "time", "-steps", "5", "-o", "out/sub/trk/", "t.gpx"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> list = lines_of("out/sub/trk.lst");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], "trk/step00.glo");
    EXPECT_EQ(steps_orbview_loads({"-gf", "out/sub/trk.lst"}), 5) << "from the top";
    std::string whole = fs::absolute("out/sub/trk.lst").string();
    fs::create_directories("elsewhere");
    fs::current_path("elsewhere");
    EXPECT_EQ(steps_orbview_loads({"-gf", whole}), 5) << "from another folder";
    fs::current_path("../out/sub");
    EXPECT_EQ(steps_orbview_loads({"-gf", "trk.lst"}), 5) << "from the list's own";
}

TEST_F(Ogr2glo, TheSamplesListsWorkFromAnyFolder)
{
    // As after an install: the lists from another folder by their whole
    // names, and from the tree's top as the README runs them.
    const std::string top = ORB_SOURCE_DIR;
    for (const char* name : {"track", "dorian"}) {
        std::string whole = top + "/samples/" + name + ".lst";
        size_t names = lines_of(whole).size();
        EXPECT_GE(names, 10u) << name;
        EXPECT_EQ(steps_orbview_loads({"-gf", whole}), static_cast<int16_t>(names)) << name;
        fs::path here = fs::current_path();
        fs::current_path(top);
        EXPECT_EQ(steps_orbview_loads({"-gf", std::string("samples/") + name + ".lst"}),
                  static_cast<int16_t>(names))
            << name;
        fs::current_path(here);
    }
}

TEST_F(Ogr2glo, TimesThatDoNotReadSkipTheirFeaturesAndAreNamed)
{
    write_text("t.gpx", gpx_track(6, 2));
    cli_result r =
        run_cli({"-densify", "0", "-cross", "0", "-time", "time", "-steps", "1", "-o", "t", "t.gpx"});
    ASSERT_EQ(r.status, 0) << r.err;
    // GDAL reads the GPX times itself and leaves a bad one empty
    EXPECT_NE(
        r.err.find(
            "t.gpx, layer track_points: 1 feature skipped, their time not a time: fid 2 (no value)"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(read_glo("t00.glo").size(), 5u);

    std::string csv = "lon,lat,when\n";
    for (int i = 0; i < 8; ++i)
        csv += std::to_string(i) + ",0," +
               (i % 4 == 1 ? "day " + std::to_string(i) : "2020-01-0" + std::to_string(i + 1)) + "\n";
    csv += "9,0,\n";
    write_text("c.csv", csv);
    r = run_cli({"-densify", "0", "-cross", "0", "-time", "when", "-steps", "1", "-o", "c", "c.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("c.csv, layer c: 3 features skipped, their when not a time: fid 2 (\"day 1\"), "
                         "6 (\"day 5\"), 9 (no value)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_glo("c00.glo").size(), 6u);
}

// ---- labels ----

TEST_F(Ogr2glo, LabelsAtPointsAndAtTheLatestPointOfATrack)
{
    write_text("c.csv",
               "name,lon,lat,t,cat\nIda,-80,20,2021-08-01 00:00,1\nIda,-81,21,2021-08-01 06:00,3\n"
               "Ida,-82,22,2021-08-01 03:00,2\nJo,10,10,2021-08-01 00:00,0\n");
    cli_result r =
        run_cli({"-time", "t", "-steps", "2", "-track", "name", "-label-field", "{name} cat {cat}",
                 "-label-height", "100", "-cross", "0", "-o", "s", "c.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream f("s.lbl", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 6u + 2 * 34);
    cv_place ida{"Ida cat 3", 21, -81, O2G_DEFAULT_COLOUR, 0, 15, 100};
    cv_place jo{"Jo cat 0", 10, 10, O2G_DEFAULT_COLOUR, 0, 15, 100};
    std::vector<uint8_t> expected = cv_encode_labels({cv_make_label(ida), cv_make_label(jo)});
    EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()))
        << "the latest fix of each track, in the order the tracks begin";
}

// The texts of a label file, in its order, read with the viewer's reader.
std::vector<std::string> label_texts(const std::string& path)
{
    std::vector<std::string> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return out;
    std::vector<ll_label> labels(100);
    int16_t n = ll_read_label_file(f, labels.data(), 100);
    std::fclose(f);
    for (int16_t i = 0; i < n; ++i) out.push_back(labels[static_cast<size_t>(i)].text);
    return out;
}

TEST_F(Ogr2glo, LabelRankPutsTheMostImportantFirst)
{
    // pop is a number column; rank a text one, with a blank and a word in it
    write_text("c.csv",
               "name,lon,lat,pop,rank\nTunis,10.2,36.8,2.7,3\nAlgiers,3.1,36.7,3.9, 1\n"
               "Oran,-0.6,35.7,,2\nBizerte,9.9,37.3,0.14,none\nSfax,10.8,34.7,0.33,2\n");
    const struct {
        std::vector<std::string> how;
        std::vector<std::string> order;
        const char* why;
    } cases[] = {
        {{}, {"Tunis", "Algiers", "Oran", "Bizerte", "Sfax"}, "without a rank: the source's order"},
        {{"-label-rank", "rank"},
         {"Algiers", "Oran", "Sfax", "Tunis", "Bizerte"},
         "the least first, equal ranks in the source's order, no number last"},
        {{"-label-rank", "-pop"},
         {"Algiers", "Tunis", "Sfax", "Bizerte", "Oran"},
         "the greatest population first, the empty one last"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-label-field", "name"};
        args.insert(args.end(), c.how.begin(), c.how.end());
        args.insert(args.end(), {"-o", "c", "c.csv"});
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        EXPECT_EQ(label_texts("c.lbl"), c.order) << c.why;
    }
    // A track's label takes the rank of its latest fix.
    write_text("t.csv",
               "name,lon,lat,t,r\nIda,-80,20,2021-08-01 00:00,1\nIda,-81,21,2021-08-01 06:00,9\n"
               "Jo,10,10,2021-08-01 00:00,5\n");
    cli_result r = run_cli({"-time", "t", "-steps", "1", "-track", "name", "-label-field", "name",
                            "-label-rank", "r", "-o", "t", "t.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(label_texts("t.lbl"), (std::vector<std::string>{"Jo", "Ida"}));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"-label-rank", "pop", "-o", "c", "c.csv"}, "ogr2glo: -label-rank wants -label-field"},
        {{"-label-field", "name", "-label-rank", "area", "-o", "c", "c.csv"},
         "ogr2glo: c.csv, layer c has no field area (its fields: name, lon, lat, pop, rank)"},
    };
    for (const auto& b : bad) {
        cli_result f = run_cli(b.args);
        EXPECT_NE(f.status, 0) << b.message;
        EXPECT_EQ(f.err.substr(0, f.err.find('\n')), b.message);
    }
}

// Longitude and latitude of a label's start, where its place is.
void label_place(const ll_label& l, double* lon, double* lat)
{
    *lat = std::atan2(l.start[2], std::hypot(l.start[0], l.start[1])) / DEG;
    *lon = std::atan2(-l.start[1], l.start[0]) / DEG;
}

TEST_F(Ogr2glo, ATracksLabelStandsAtItsHeadInEveryStep)
{
    // Ida's three fixes three hours apart, given out of time order; Jo, a
    // place at the start.
    write_text("c.csv",
               "name,lon,lat,t\nIda,-80,20,2021-08-01 00:00\nIda,-82,22,2021-08-01 06:00\n"
               "Ida,-81,21,2021-08-01 03:00\nJo,10,10,2021-08-01 00:00\n");
    const struct {
        const char* mode;
        const char* prefix;
        const char* pattern;  // for orbview's -lbl
        std::vector<std::vector<std::string>> texts;
        bool beside;  // the label begins east of the cross at the head
        const char* why;
    } cases[] = {
        {"growing",
         "g",
         "g%02d.lbl",
         {{"Ida", "Jo"}, {"Ida", "Jo"}, {"Ida", "Jo"}},
         true,
         "all up to each step's end"},
        {"window",
         "w/",
         "w/step%02d.lbl",
         {{"Ida", "Jo"}, {"Ida"}, {"Ida"}},
         false,
         "each step's interval only"},
    };
    for (const auto& c : cases) {
        cli_result r = run_cli({"-time", "t", "-steps", "3", "-mode", c.mode, "-track", "name",
                                "-label-field", "name", "-o", c.prefix, "c.csv"});
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        std::string side = c.prefix[1] == '/' ? "w" : "g";
        EXPECT_EQ(label_texts(side + ".lbl"), (std::vector<std::string>{"Ida", "Jo"}))
            << c.why << ": the one file for every step, as before";
        // orbview reads a label file a step through the pattern
        display_choose(DISPLAY_HEADLESS);
        std::vector<std::string> words = {"orbview", "-gf", side + ".lst", "-lbl", c.pattern};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        orbview_startup(static_cast<int>(words.size()), argv.data());
        ASSERT_EQ(startup.name_count, 3) << c.why;
        ASSERT_TRUE(map_look.step_labels) << c.why;
        for (int k = 0; k < 3; ++k) {
            std::string why = std::string(c.why) + ", step " + std::to_string(k);
            std::vector<std::string> texts;
            for (int16_t i = 0; i < map_look.label_count[k]; ++i)
                texts.push_back(map_look.labels[k][i].text);
            EXPECT_EQ(texts, c.texts[static_cast<size_t>(k)]) << why;
            if (map_look.label_count[k] < 1) continue;
            // the head: the fix of hour 0, 3 and 6 in steps 0, 1 and 2, the
            // text after the cross's east arm of 50 km and a quarter of a
            // character (60 km / 1.75 / 4) more
            double lon = 0, lat = 0;
            label_place(map_look.labels[k][0], &lon, &lat);
            double east = c.beside ? (50 + 60 / 1.75 / 4) / 6378.0 / DEG / std::cos((20 + k) * DEG) : 0;
            EXPECT_NEAR(lon, -80 - k + east, GRID_DEG) << why;
            EXPECT_NEAR(lat, 20 + k, GRID_DEG) << why;
        }
        closegraph();
    }
}

TEST_F(Ogr2glo, AGrowingTracksHeadIsMarkedWithACrossInItsColour)
{
    // A track along the equator whose last fix is a hurricane (colour 4)
    write_text("c.csv",
               "lon,lat,t,cat\n0,0,2021-08-01 00:00,1\n2,0,2021-08-01 06:00,1\n"
               "4,0,2021-08-01 12:00,4\n");
    const struct {
        std::vector<std::string> how;
        size_t crosses;  // per step
        double km;
        const char* why;
    } cases[] = {
        {{}, 1, 100, "the default"},
        {{"-cross", "300"}, 1, 300, "a larger one"},
        {{"-cross", "0"}, 0, 0, "none"},
        {{"-mode", "window"}, 0, 0, "not in the window mode"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-d",
                                         "15",
                                         "-densify",
                                         "0",
                                         "-time",
                                         "t",
                                         "-steps",
                                         "3",
                                         "-colour-field",
                                         "cat=1:yellow,4:red",
                                         "-o",
                                         "x"};
        args.insert(args.end(), c.how.begin(), c.how.end());
        args.push_back("c.csv");
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        for (int k = 0; k < 3; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "x%02d.glo", k);
            std::vector<std::vector<place>> lines = polylines_of(read_glo(name));
            std::string why = std::string(c.why) + ", step " + std::to_string(k);
            size_t track = c.how.empty() || c.how[0] != "-mode" ? static_cast<size_t>(k) + 1 : 1;
            ASSERT_GE(lines.size(), 2 * c.crosses) << why;
            // a lone fix that ends the file has its twin, a pen-up record
            size_t strokes = lines.size() - 1 - (track == 1 && c.crosses == 0 ? 1 : 0);
            ASSERT_EQ(strokes, 2 * c.crosses) << why;
            if (c.crosses == 0) continue;
            // the two strokes after the track: west to east, south to north,
            // each c.km long and centred on the latest fix, in its colour
            double head = 2.0 * k;
            int colour = k == 2 ? 4 : 14;
            const std::vector<place>& across = lines[lines.size() - 2];
            const std::vector<place>& up = lines[lines.size() - 1];
            ASSERT_EQ(across.size(), 2u) << why;
            ASSERT_EQ(up.size(), 2u) << why;
            double half = c.km / 2 / 6378.0 / DEG;
            expect_near_place(across[0], head - half, 0, why + ": west");
            expect_near_place(across[1], head + half, 0, why + ": east");
            expect_near_place(up[0], head, -half, why + ": south");
            expect_near_place(up[1], head, half, why + ": north");
            for (const place& p : {across[0], across[1], up[0], up[1]}) {
                EXPECT_EQ(p.colour, colour) << why;
                EXPECT_EQ(p.cls, 15) << why;
            }
        }
    }
}

// ---- the budget ----

TEST_F(Ogr2glo, FiveThousandVerticesGive799RecordsAndTheReportSaysWhatWent)
{
    std::string coords;
    for (int i = 0; i < 5000; ++i) {
        // Neighbours lie at most about 20 km apart, well under the default 100 km, so densifying
        // adds nothing and the report can speak of exactly 5000 points.
        char buf[64];
        // a wiggle along 50 degrees of longitude
        std::snprintf(buf, sizeof buf, "%s[%.5f,%.5f]", i ? "," : "", -25 + i * 0.01,
                      std::sin(i * 0.37) * 0.5);
        coords += buf;
    }
    write_text("big.geojson",
               "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" +
                   coords + "]}}]}");
    cli_result r = run_cli({"-o", "big", "big.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 5000 - 4201 = 799: the number of dropped points in the report and the records in the file
    // have to agree.
    EXPECT_EQ(read_glo("big.glo").size(), 799u);
    EXPECT_NE(
        r.err.find("ogr2glo: big.geojson: 4201 of 5000 points dropped to fit the budget of 799 records, "
                   "the largest error "),
        std::string::npos)
        << r.err;

    // A base of 300 records leaves 499 for the source.
    std::vector<ll_point> base(300, ll_point{16384, 0, 0, 10, LL_PEN_UP | 15});
    // All 300 records are pen-up dots of colour 10 at one place, so they can be told from the
    // source's by colour.
    std::vector<uint8_t> image = cv_encode_glo(base);
    write_text("base.glo", std::string(image.begin(), image.end()));
    r = run_cli({"-base", "base.glo", "-budget", "790", "-o", "big", "big.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The budget counts the base as well: 790 - 300 = 490 records are left for the line, and 5000
    // - 490 = 4510 points go.
    std::vector<place> got = read_glo("big.glo");
    ASSERT_EQ(got.size(), 790u);
    EXPECT_EQ(got[0].colour, 10) << "the base first";
    // Index 300 is the first record after the base, so the source follows it and doesn't overwrite
    // its end.
    EXPECT_EQ(got[300].colour, O2G_DEFAULT_COLOUR);
    EXPECT_NE(r.err.find("4510 of 5000 points dropped to fit the budget of 790 records"),
              std::string::npos)
        << r.err;
}

// ---- reading users' data ----

// n lines of 30 points each, line k along latitude k/2 from longitude 0.
std::vector<std::vector<std::pair<double, double>>> parallel_lines(int n)
{
    std::vector<std::vector<std::pair<double, double>>> lines(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 30; ++i) lines[static_cast<size_t>(k)].push_back({i * 0.1, k * 0.5});
    return lines;
}

TEST_F(Ogr2glo, AFeatureGdalCannotReadFailsTheRunUnlessSkipped)
{
    // 20 records of 8 + 56 + 16 * 30 = 536 bytes after the 100-byte header:
    // cut after the 15th, the last five are lost.
    write_lines_shapefile("cut.shp", 4326, parallel_lines(20));
    ASSERT_EQ(fs::file_size("cut.shp"), 100u + 20 * 536);
    fs::resize_file("cut.shp", 100 + 15 * 536);
    std::vector<std::string> before = files();
    cli_result r = run_cli({"-d", "15", "-densify", "0", "-o", "out", "cut.shp"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ogr2glo: cut.shp, layer cut: 5 features GDAL could not read: fid 15 (Error in "
                         "fread()"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("ogr2glo: 5 features lost, nothing written (-skip-failures writes the rest)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(files(), before) << "nothing written";

    r = run_cli({"-skip-failures", "-d", "15", "-densify", "0", "-o", "out", "cut.shp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find("ogr2glo: cut.shp, layer cut: 5 features skipped, GDAL could not read them: fid "
                   "15 (Error in fread()"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(read_glo("out.glo").size(), 15u * 30) << "the 15 whole lines";
}

TEST_F(Ogr2glo, CoordinatesOutsideLongitudeAndLatitudeAreAnErrorNamingTheSource)
{
    // One line in longitude and latitude with a vertex beyond the pole, and
    // a UTM zone 33 north grid without its .prj: 500 km east is 15 E.
    write_text("pole.geojson",
               "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,80],[0,95],[10,80]]}}]}");
    write_lines_shapefile("utm.shp", 0, {{{500000, 0}, {500000, 100000}}});
    write_lines_shapefile("plain.shp", 0, {{{10, 20}, {10.5, 20.5}}});
    const struct {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said;  // lines on the error stream, each found whole
        const char* why;
    } cases[] = {
        {{"pole.geojson"},
         1,
         {"ogr2glo: pole.geojson, layer pole: 1 feature outside longitude and latitude: fid 0 "
          "(latitude 95)",
          "ogr2glo: 1 feature lost, nothing written (-skip-failures writes the rest)"},
         "a latitude beyond the pole"},
        {{"utm.shp"},
         1,
         {"ogr2glo: warning: utm.shp, layer utm has no coordinate system: read as longitude and "
          "latitude (-s_srs names its own)",
          "ogr2glo: utm.shp, layer utm: 1 feature outside longitude and latitude: fid 0 (longitude "
          "500000)"},
         "a grid without its coordinate system"},
        {{"plain.shp"},
         0,
         {"ogr2glo: warning: plain.shp, layer plain has no coordinate system: read as longitude and "
          "latitude (-s_srs names its own)"},
         "longitude and latitude without a .prj"},
        {{"-s_srs", "EPSG:32633", "utm.shp"}, 0, {}, "the grid with -s_srs"},
        {{"-s_srs", "EPSG:4326", "plain.shp"}, 0, {}, "-s_srs says it is longitude and latitude"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-d", "15", "-densify", "0", "-o", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        fs::remove("out.glo");
        cli_result r = run_cli(args);
        EXPECT_EQ(r.status, c.status) << c.why << ": " << r.err;
        for (const std::string& line : c.said)
            EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << c.why << ": " << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "") << c.why;
        }
        EXPECT_EQ(exists("out.glo"), c.status == 0) << c.why;
    }
    std::vector<place> got = read_glo("out.glo");
    ASSERT_EQ(got.size(), 2u);
    expect_near_place(got[0], 10, 20, "read as longitude and latitude");
    ASSERT_EQ(
        run_cli({"-s_srs", "EPSG:32633", "-d", "15", "-densify", "0", "-o", "out", "utm.shp"}).status,
        0);
    got = read_glo("out.glo");
    ASSERT_EQ(got.size(), 2u);
    expect_near_place(got[0], 15, 0, "UTM 33N 500000 0");
    EXPECT_NEAR(got[1].lat, 0.90473, GRID_DEG) << "100 km north on the central meridian (gdaltransform)";

    cli_result bad = run_cli({"-s_srs", "nowhere", "-o", "out", "plain.shp"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.substr(0, 54), "ogr2glo: -s_srs wants a coordinate system GDAL knows (");

    cli_result skipped =
        run_cli({"-skip-failures", "-d", "15", "-o", "out", "pole.geojson", "plain.shp"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(
        skipped.err.find("pole.geojson, layer pole: 1 feature skipped, outside longitude and latitude: "
                         "fid 0 (latitude 95)"),
        std::string::npos)
        << skipped.err;
}

// The records of a file as the file holds them.
std::vector<ll_point> read_records(const std::string& path)
{
    std::vector<ll_point> block(800);
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return {};
    block.resize(static_cast<size_t>(ll_read_binary_file(f, block.data(), 800)));
    std::fclose(f);
    return block;
}

bool same_point(const ll_point& r, cv_vec g)
{
    return r.x * 1.0 == g.x * CV_UNITS && r.y * 1.0 == g.y * CV_UNITS && r.z * 1.0 == g.z * CV_UNITS;
}

cv_vec on_grid(cv_vec v)
{
    return {std::round(v.x * CV_UNITS) / CV_UNITS, std::round(v.y * CV_UNITS) / CV_UNITS,
            std::round(v.z * CV_UNITS) / CV_UNITS};
}

double segment_miles(cv_vec p, cv_vec a, cv_vec b)
{
    cv_vec d = {b.x - a.x, b.y - a.y, b.z - a.z}, ap = {p.x - a.x, p.y - a.y, p.z - a.z};
    double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    double t = dd > 0 ? std::max(0.0, std::min(1.0, (ap.x * d.x + ap.y * d.y + ap.z * d.z) / dd)) : 0;
    return std::hypot(std::hypot(ap.x - t * d.x, ap.y - t * d.y), ap.z - t * d.z) * CV_MILES_PER_RADIUS;
}

TEST_F(Ogr2glo, TheReportSaysWhatTheFileHolds)
{
    // The point at (1, -0.9) lies 87 miles off the line from (0, 0) to the
    // point at (2, 1), which itself lies only 69.6 miles off the line from
    // end to end: with room for one point of the two, the one kept is (2, 1)
    // and the error left is 87 miles.  Then a line of 4001 points 0.0005
    // degrees apart along the equator, most of them merged on the record grid
    // (0.0035 degrees), with a wiggle that gives the merged ones errors.
    std::vector<std::pair<double, double>> dense;
    for (int i = 0; i <= 4000; ++i) dense.push_back({i * 0.0005, 0.002 * std::sin(i * 0.7)});
    const struct {
        std::vector<std::pair<double, double>> line;
        std::string budget;
    } cases[] = {
        {{{0, 0}, {1, -0.9}, {2, 1}, {4, 0}}, "3"},
        {dense, "100"},
    };
    for (const auto& c : cases) {
        write_text("l.geojson", line_geojson(c.line, false));
        cli_result r = run_cli({"-densify", "0", "-budget", c.budget, "-o", "l", "l.geojson"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<ll_point> got = read_records("l.glo");
        ASSERT_EQ(std::to_string(got.size()), c.budget);
        // the source's points as the file would hold them, repeats merged
        std::vector<cv_vec> grid;
        for (const auto& p : c.line) {
            cv_vec g = on_grid(cv_from_lon_lat(p.first, p.second));
            if (grid.empty() || g.x != grid.back().x || g.y != grid.back().y || g.z != grid.back().z)
                grid.push_back(g);
        }
        std::vector<size_t> kept;  // the source's points that the records are, in order
        for (size_t i = 0; i < grid.size() && kept.size() < got.size(); ++i)
            if (same_point(got[kept.size()], grid[i])) kept.push_back(i);
        ASSERT_EQ(kept.size(), got.size()) << "every record on a point of the source";
        ASSERT_EQ(kept.back(), grid.size() - 1);
        double worst = 0;
        for (size_t k = 1; k < kept.size(); ++k)
            for (size_t i = kept[k - 1] + 1; i < kept[k]; ++i)
                worst = std::max(worst, segment_miles(grid[i], grid[kept[k - 1]], grid[kept[k]]));
        char said[160];
        std::snprintf(
            said, sizeof said,
            "ogr2glo: l.geojson: %zu of %zu points dropped to fit the budget of %s records, the "
            "largest error %.3g miles",
            grid.size() - got.size(), grid.size(), c.budget.c_str(), worst);
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        if (grid.size() < c.line.size()) {
            EXPECT_NE(r.err.find("; " + std::to_string(c.line.size() - grid.size()) +
                                 " more merged with the point before them on the record grid (1/16384 "
                                 "radian)\n"),
                      std::string::npos)
                << r.err;
        }
    }
}

TEST_F(Ogr2glo, LabelTextsInAsciiAndWithinThirteenCharactersSayWhatWasCut)
{
    write_text(
        "p.csv",
        "name,lon,lat\nReykjav\xc3\xadk,-21.9,64.1\nK\xc3\xb8"
        "benhavn,12.6,55.7\n"
        "Hurricane Katrina,-89.6,29.3\nS\xc3\xa3o Paulo de Piratininga,-46.6,-23.5\nTokyo,139.7,35.7\n"
        "\xe6\x9d\xb1\xe4\xba\xac,139.7,35.7\nSt. Petersburg (Russia),30.3,59.9\n"
        "Llanfairpwllgwyngyll,-4.2,53.2\nBuenos Aires city,-58.4,-34.6\n");
    cli_result r = run_cli({"-label-field", "name", "-o", "p", "p.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    FILE* f = std::fopen("p.lbl", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<ll_label> labels(100);
    int16_t n = ll_read_label_file(f, labels.data(), 100);
    std::fclose(f);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(labels[static_cast<size_t>(i)].text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Reykjavik", "Kobenhavn", "Hurricane Kat",
                                               "Sao Paulo de ", "Tokyo", "??", "St. Petersbur",
                                               "Llanfairpwllg", "Buenos Aires "}));
    EXPECT_NE(r.err.find("ogr2glo: warning: 5 label texts cut to the 13 characters a label holds: "
                         "\"Hurricane Katrina\" as \"Hurricane Kat\", \"Sao Paulo de Piratininga\" as "
                         "\"Sao Paulo de \", \"St. Petersburg (Russia)\" as \"St. Petersbur\", ...\n"),
              std::string::npos)
        << r.err;
}

TEST(Ogr2gloText, NamesInAsciiAsClosePossible)
{
    const struct {
        const char* given;
        const char* ascii;
    } cases[] = {
        {"Reykjav\xc3\xadk", "Reykjavik"},
        {"K\xc3\xb8"
         "benhavn",
         "Kobenhavn"},
        {"Z\xc3\xbc"
         "rich",
         "Zurich"},
        {"\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "Lodz"},
        {"Stra\xc3\x9f"
         "e",
         "Strasse"},
        {"\xc3\x86r\xc3\xb8", "AEro"},
        {"\xc4\xb0stanbul", "Istanbul"},
        {"Cura\xc3\xa7"
         "ao",
         "Curacao"},
        {"\xc3\x85land", "Aland"},
        {"Nuuk \xe2\x80\x93 Godth\xc3\xa5"
         "b",
         "Nuuk - Godthab"},
        {"\xe2\x80\x9c"
         "quoted\xe2\x80\x9d",
         "\"quoted\""},
        {"\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "Moskva"},
        {"\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", "Athina"},
        {"\xe6\x9d\xb1\xe4\xba\xac", "??"},
        {"tab\there", "tab?here"},
        {"cut \xc3", "cut ?"},
    };
    for (const auto& c : cases) EXPECT_EQ(cv_ascii_text(c.given), c.ascii) << c.given;
}

TEST_F(Ogr2glo, PolygonsAreLabelledAtAPointInsideThem)
{
    // Where the label's point may lie: boxes of longitude and latitude.
    struct box {
        double west, east, south, north;
    };
    struct polygon_case {
        const char* what;
        const char* rings;  // GeoJSON coordinates of one polygon
        std::vector<box> inside;
    };
    const polygon_case cases[] = {
        // A C open to the east: its centre (and the middle of its box) lies
        // in the gap, outside it.
        {"a C",
         "[[[0,0],[10,0],[10,2],[2,2],[2,8],[10,8],[10,10],[0,10],[0,0]]]",
         {{0, 2, 0, 10}, {0, 10, 0, 2}, {0, 10, 8, 10}}},
        // Drawn the short way across the 180th meridian, as many sources
        // give such a ring: the middle of its longitudes is on the far side
        // of the Earth.
        {"a box across the 180th meridian",
         "[[[170,10],[-170,10],[-170,20],[170,20],[170,10]]]",
         {{170, 180, 10, 20}, {-180, -170, 10, 20}}},
        // The same with a hole about the meridian: the label is in the ring,
        // not in the hole.
        {"a ring across the 180th meridian",
         "[[[170,0],[-170,0],[-170,10],[170,10],[170,0]],"
         "[[175,2],[-175,2],[-175,8],[175,8],[175,2]]]",
         {{170, 175, 0, 10},
          {-175, -170, 0, 10},
          {170, 180, 0, 2},
          {-180, -170, 0, 2},
          {170, 180, 8, 10},
          {-180, -170, 8, 10}}},
    };
    for (const polygon_case& c : cases) {
        write_text("c.geojson",
                   std::string("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                               "\"properties\":{\"n\":\"Cee\"},\"geometry\":{\"type\":\"Polygon\","
                               "\"coordinates\":") +
                       c.rings + "}}]}");
        cli_result r = run_cli({"-label-field", "n", "-o", "c", "c.geojson"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        FILE* f = std::fopen("c.lbl", "rb");
        ASSERT_NE(f, nullptr) << c.what;
        std::vector<ll_label> labels(10);
        int16_t n = ll_read_label_file(f, labels.data(), 10);
        std::fclose(f);
        ASSERT_EQ(n, 1) << c.what;
        EXPECT_STREQ(labels[0].text, "Cee") << c.what;
        // the middle of the text's baseline, in longitude and latitude
        const ll_label& l = labels[0];
        double x = (l.start[0] + l.end[0]) / 2.0, y = (l.start[1] + l.end[1]) / 2.0,
               z = (l.start[2] + l.end[2]) / 2.0;
        double lat = std::atan2(z, std::hypot(x, y)) / DEG, lon = std::atan2(-y, x) / DEG;
        bool inside = false;
        for (const box& b : c.inside)
            inside = inside || (lon >= b.west && lon <= b.east && lat >= b.south && lat <= b.north);
        EXPECT_TRUE(inside) << c.what << ": " << lon << " " << lat;
    }
}

// A line, a square with a hole, an island cut in two by the 180th meridian
// (as many sources give Fiji) and a ring about the south pole cut along the
// meridian and running down to the pole (as many give Antarctica).
const char RINGS_GEOJSON[] =
    "{\"type\":\"FeatureCollection\",\"features\":["
    "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
    "\"coordinates\":[[0,0],[5,0],[5,5]]}},"
    "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":["
    "[[20,20],[30,20],[30,30],[20,30],[20,20]],[[22,22],[24,22],[24,24],[22,22]]]}},"
    "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"MultiPolygon\","
    "\"coordinates\":[[[[175,-20],[180,-20],[180,-15],[175,-15],[175,-20]]],"
    "[[[-180,-20],[-175,-20],[-175,-15],[-180,-15],[-180,-20]]]]}},"
    "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":["
    "[[-180,-70],[-90,-72],[0,-70],[90,-72],[180,-70],[180,-90],[-180,-90],[-180,-70]]]}}]}";

TEST_F(Ogr2glo, PolygonRingsAreLandAndTheirEdgesAlongTheMeridianOrToAPoleAreNotStroked)
{
    write_text("r.geojson", RINGS_GEOJSON);
    // Segments that only close a ring, per polyline: the meridian's 5
    // degrees in 6 pieces of at most 100 km, and 20 degrees down to the pole
    // and up again in 23 each (the two points at the pole are one record).
    const std::vector<int> closing = {0, 0, 0, 6, 6, 46};
    struct {
        std::vector<std::string> how;
        const char* why;
    } cases[] = {
        {{"-d", "15"}, "every point kept"},
        {{"-budget", "16"},
         "the least budget: every ring's two ends, the points where a closing stretch begins or "
         "ends inside it, and the line's ends"},
        {{"-budget", "40"}, "some of the points between"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.how;
        args.insert(args.end(), {"-o", "r", "r.geojson"});
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        std::vector<std::vector<place>> lines = polylines_of(read_glo("r.glo"));
        ASSERT_EQ(lines.size(), closing.size()) << c.why;
        for (size_t l = 0; l < lines.size(); ++l) {
            const std::vector<place>& line = lines[l];
            std::string why = std::string(c.why) + ", polyline " + std::to_string(l);
            bool ring = l > 0;
            int no_stroke = 0;
            for (size_t i = 0; i < line.size(); ++i) {
                EXPECT_EQ(line[i].fill, ring) << why << ", record " << i;
                if (i == 0) continue;
                // Every point kept, the closing edges are those between
                // points on the meridian or at a pole; a coast simplified
                // to a chord between two such points is still stroked.
                bool edge = cv_closing_edge(line[i - 1].lon, line[i - 1].lat, line[i].lon, line[i].lat);
                if (c.how[0] == "-d" || line[i].no_stroke) {
                    EXPECT_EQ(line[i].no_stroke, ring && edge) << why << ", record " << i;
                }
                no_stroke += line[i].no_stroke;
            }
            if (!ring) continue;
            EXPECT_TRUE(line.front().x == line.back().x && line.front().y == line.back().y &&
                        line.front().z == line.back().z)
                << why << ": the ring's last record is its first";
            if (c.how[0] == "-d") {
                EXPECT_EQ(no_stroke, closing[l]) << why;
            }
            EXPECT_EQ(no_stroke > 0, closing[l] > 0) << why;
        }
    }
    cli_result r = run_cli({"-budget", "15", "-o", "r", "r.geojson"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("16 records cannot be dropped"), std::string::npos) << r.err;
    // a source too large for one file: the tile set has room for it
    EXPECT_NE(r.err.find("or write a tile set, which has no budget (-tiles)"), std::string::npos)
        << r.err;
}

TEST_F(Ogr2glo, FillSaysWhichRingsAreLandInBudgetedFiles)
{
    // A square polygon, a line that closes, and a coast in two pieces that
    // close when joined.
    write_text("f.geojson",
               "{\"type\":\"FeatureCollection\",\"features\":["
               "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
               "\"coordinates\":[[[0,0],[4,0],[4,4],[0,4],[0,0]]]}},"
               "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
               "\"coordinates\":[[10,0],[14,0],[14,4],[10,0]]}},"
               "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
               "\"coordinates\":[[20,0],[24,0],[24,4]]}},"
               "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
               "\"coordinates\":[[24,4],[20,4],[20,0]]}}]}");
    const struct {
        std::vector<std::string> how;
        std::string filled;  // per polyline: F a ring of land, - a line
        const char* why;
    } cases[] = {
        {{}, "F---", "auto: a polygon's rings only"},
        {{"-fill", "yes"}, "FF--", "yes: a line that closes too"},
        {{"-fill", "yes", "-j"}, "FFF", "yes with -j: the pieces joined close"},
        {{"-j"}, "F--", "auto with -j: the joined coast stays a line"},
        {{"-fill", "no"}, "----", "no: none"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-d", "15", "-densify", "0"};
        args.insert(args.end(), c.how.begin(), c.how.end());
        args.insert(args.end(), {"-o", "f", "f.geojson"});
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        std::string filled;
        for (const std::vector<place>& line : polylines_of(read_glo("f.glo"))) {
            filled += line[0].fill ? 'F' : '-';
            for (const place& p : line) EXPECT_EQ(p.fill, line[0].fill) << c.why << ": every record";
        }
        EXPECT_EQ(filled, c.filled) << c.why;
    }
}

// The globe data files of a tile set, every one under folder.
std::vector<std::vector<place>> tile_polylines(const std::string& folder)
{
    std::vector<std::vector<place>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().extension() != ".glo") continue;
        for (auto& line : polylines_of(read_glo(e.path().string()))) out.push_back(line);
    }
    return out;
}

TEST_F(Ogr2glo, BudgetedFilesAndTileSetsStrokeTheSameCoastsOfRingsCutAtTheMeridian)
{
    write_text("r.geojson", RINGS_GEOJSON);
    ASSERT_EQ(run_cli({"-o", "b", "r.geojson"}).status, 0);
    cli_result t = run_cli({"-tiles", "-o", "t", "r.geojson"});
    ASSERT_EQ(t.status, 0) << t.err;
    const struct {
        std::vector<std::vector<place>> lines;
        const char* why;
    } outputs[] = {
        {polylines_of(read_glo("b.glo")), "budgeted"},
        {tile_polylines("t"), "tile set"},
    };
    for (const auto& o : outputs) {
        // A stroked segment never runs along the meridian at 180 (y 0, x
        // below 0 on the grid) nor to a pole; the coasts beside them are.
        long strokes = 0, along = 0, meridian_strokes = 0;
        for (const std::vector<place>& line : o.lines) {
            for (size_t i = 1; i < line.size(); ++i) {
                const place &a = line[i - 1], &b = line[i];
                bool on_cut = (a.y == 0 && a.x < 0 && b.y == 0 && b.x < 0) || (a.x == 0 && a.y == 0) ||
                              (b.x == 0 && b.y == 0);
                if (b.no_stroke) {
                    ++along;
                    continue;
                }
                ++strokes;
                meridian_strokes += on_cut && line[0].fill;
            }
        }
        EXPECT_EQ(meridian_strokes, 0) << o.why;
        EXPECT_GT(along, 0) << o.why;
        EXPECT_GT(strokes, 10) << o.why;
    }
}

TEST_F(Ogr2glo, AnUnclosedRingIsClosed)
{
    write_text("open.geojson",
               "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[20,20],[30,20],[30,30]]]}}]}");
    cli_result r = run_cli({"-d", "15", "-densify", "0", "-o", "open", "open.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("open.glo");
    ASSERT_EQ(got.size(), 4u);
    expect_near_place(got[3], 20, 20, "back at the start");
}

TEST_F(Ogr2glo, VerboseNamesFilesOnceWrittenAndGdalsWarningsAreSaid)
{
    write_text("good.geojson", line_and_polygon(false));
    write_text("t.gpx", gpx_track(3));
    fs::create_directories("blocked/t01.glo");
    cli_result r = run_cli({"-v", "-time", "time", "-steps", "3", "-o", "blocked/t", "t.gpx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "no file was written";
    r = run_cli({"-v", "-time", "time", "-steps", "3", "-o", "w/t", "t.gpx"});
    EXPECT_EQ(r.status, 1) << "no folder w";
    EXPECT_EQ(r.out, "");
    r = run_cli(
        {"-v", "-d", "15", "-densify", "0", "-oo", "NO_SUCH_OPTION=1", "-o", "g", "good.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "g.glo: 7 records\n");
    EXPECT_EQ(r.err,
              "ogr2glo: warning: good.geojson: driver GeoJSON does not support open option "
              "NO_SUCH_OPTION\n");
}

// ---- failures ----

TEST_F(Ogr2glo, FailuresReportAndLeaveNothingBehind)
{
    write_text("good.geojson", line_and_polygon(false));
    write_text("t.gpx", gpx_track(3));
    write_text("long.gpx", gpx_track(24));
    write_text("junk.geojson", "this is not json at all");
    write_text(
        "none.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"a\":1},"
        "\"geometry\":null}]}");
    fs::create_directories("blocked/t01.glo");  // a folder where a step file must go
    struct {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of the first line on the error stream
        const char* why;
    } cases[] = {
        {{"-o", "x", "missing.geojson"}, 1, "ogr2glo: cannot open missing.geojson: ", "no such source"},
        {{"-o", "x", "junk.geojson"}, 1, "ogr2glo: cannot open junk.geojson: ", "not a vector source"},
        {{"-l", "roads", "-o", "x", "good.geojson"},
         1,
         "ogr2glo: good.geojson has no layer roads (its layers: ",
         "missing layer"},
        {{"-time", "when", "-steps", "2", "-o", "x", "good.geojson"},
         1,
         "ogr2glo: good.geojson, layer good has no field when (its fields: kind)",
         "missing time field"},
        {{"-colour-field", "hue", "-o", "x", "good.geojson"},
         1,
         "ogr2glo: good.geojson, layer good has no field hue",
         "missing colour field"},
        {{"-label-field", "{kind}-{nope}", "-o", "x", "good.geojson"},
         1,
         "ogr2glo: good.geojson, layer good has no field nope",
         "missing label field"},
        {{"-o", "x", "none.geojson"},
         1,
         "ogr2glo: no geometry to write in none.geojson (1 features without one)",
         "no geometry at all"},
        {{"-time", "time", "-every", "20m", "-o", "x", "long.gpx"},
         1,
         "ogr2glo: steps of 0.333333 hours from 2020-03-01 00:00 UTC to 2020-03-01 23:00 UTC make 70 "
         "time steps",
         "more than 64 steps"},
        {{"-base", "missing.glo", "-o", "x", "good.geojson"},
         1,
         "ogr2glo: cannot read missing.glo: ",
         "no base"},
        {{"-base", "good.geojson", "-o", "x", "good.geojson"},
         1,
         "ogr2glo: good.geojson: not a globe data file",
         "base is no globe data file"},
        {{"-o", "nowhere/x", "good.geojson"},
         1,
         "ogr2glo: cannot write nowhere/x.glo: No such file or directory",
         "unwritable output"},
        {{"-time", "time", "-steps", "3", "-o", "blocked/t", "t.gpx"},
         1,
         "ogr2glo: cannot write blocked/t01.glo: ",
         "a step that cannot be renamed into place"},
        {{"-steps", "65", "-time", "time", "-o", "x", "t.gpx"},
         2,
         "ogr2glo: -steps wants a count 1..64",
         "-steps above 64"},
        {{"-time", "time", "-o", "x", "t.gpx"},
         2,
         "ogr2glo: -time wants -steps N or -every DURATION",
         "no steps"},
        {{"-every", "6 hours", "-time", "time", "-o", "x", "t.gpx"},
         2,
         "ogr2glo: -every wants a duration",
         "bad duration"},
        {{"-mode", "grow", "-o", "x", "t.gpx"}, 2, "ogr2glo: -mode wants growing or window", "bad mode"},
        {{"-densify", "0.01", "-o", "x", "t.gpx"},
         2,
         "ogr2glo: -densify wants a length of at least 1 km",
         "densifying finer than a km"},
        {{"-cross", "-5", "-o", "x", "t.gpx"},
         2,
         "ogr2glo: -cross wants km from 0 to 2000",
         "bad cross"},
        {{"-colour-field", "c=1:purple", "-o", "x", "t.gpx"},
         2,
         "ogr2glo: -colour-field: \"purple\" is not a colour",
         "bad colour mapping"},
        {{"-o", std::string(80, 'p'), "-time", "time", "-steps", "2", "t.gpx"},
         2,
         "ogr2glo: -o " + std::string(80, 'p') + " gives step names of 86 characters",
         "list names too long"},
        {{"-q", "-o", "x", "t.gpx"}, 2, "ogr2glo: unknown option -q", "unknown option"},
        {{"t.gpx"}, 2, "ogr2glo: no output (-o PREFIX)", "no output"},
        {{"-o"}, 2, "ogr2glo: -o wants a value", "no value"},
        {{}, 2, "usage: ogr2glo -o PREFIX", "nothing: the usage"},
    };
    std::vector<std::string> before = files();
    for (const auto& c : cases) {
        cli_result r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.why << ": " << r.err;
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << c.why;
        EXPECT_EQ(files(), before) << c.why << ": nothing written, nothing left";
    }
}

}  // namespace

// ---- tile sets (-tiles), -j, -fill, -min-area ----

namespace {

// Features as GeoJSON: each a geometry's type and its coordinates' text.
std::string features_geojson(const std::vector<std::pair<std::string, std::string>>& features)
{
    std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (size_t i = 0; i < features.size(); ++i)
        s += std::string(i ? "," : "") +
             "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"" + features[i].first +
             "\",\"coordinates\":" + features[i].second + "}}";
    return s + "]}";
}

// A ring's coordinates, a corner every step degrees: west..east, south..north.
std::string box_coordinates(double west, double south, double east, double north, double step)
{
    std::string s = "[";
    auto at = [&](double lon, double lat) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", s.size() > 1 ? "," : "", lon, lat);
        s += buf;
    };
    for (double lon = west; lon < east; lon += step) at(lon, south);
    for (double lat = south; lat < north; lat += step) at(east, lat);
    for (double lon = east; lon > west; lon -= step) at(lon, north);
    for (double lat = north; lat > south; lat -= step) at(west, lat);
    at(west, south);
    return s + "]";
}

// A tile set's records, every tile (or those of the finest tier) read with
// the viewer's reader.
std::vector<ll_point> tile_set_records(const std::string& index, bool finest_only = false)
{
    std::vector<ll_point> all;
    ll_tile_set set;
    char error[LL_TILE_ERROR_SIZE];
    EXPECT_TRUE(ll_read_tile_index(index.c_str(), &set, error, sizeof error)) << error;
    std::vector<ll_point> block(800);
    for (int32_t i = 0; i < set.count; ++i) {
        if (finest_only && set.tiles[i].lo != 0) continue;
        FILE* f = std::fopen(ll_tile_path(&set, i), "rb");
        EXPECT_NE(f, nullptr) << ll_tile_path(&set, i);
        if (!f) continue;
        int16_t n = ll_read_binary_file(f, block.data(), 800);
        std::fclose(f);
        all.insert(all.end(), block.begin(), block.begin() + std::max<int16_t>(n, 0));
    }
    ll_free_tile_set(&set);
    return all;
}

double lon_of(const ll_point& r) { return -std::atan2(r.y, r.x) / DEG; }
double lat_of(const ll_point& r) { return std::atan2(r.z, std::hypot(r.x, r.y)) / DEG; }

}  // namespace

TEST_F(Ogr2glo, TilesHoldEveryPointWithoutABudgetAndSayWhatTheyHold)
{
    // A polygon cut at the antimeridian as sources cut it, and a line of
    // 5000 vertices: far more than one file holds.
    std::string line = "[";
    for (int i = 0; i < 5000; ++i)
        line += std::string(i ? "," : "") + "[" + std::to_string(-60 + 0.01 * i) + "," +
                std::to_string(20 + 3 * std::sin(i * 0.05)) + "]";
    line += "]";
    write_text("in.geojson",
               features_geojson({{"MultiPolygon", "[[" + box_coordinates(170, -20, 180, -10, 1) + "],[" +
                                                      box_coordinates(-180, -20, -170, -10, 1) + "]]"},
                                 {"LineString", line}}));
    cli_result r = run_cli({"-tiles", "-c", "lightgreen", "-o", "world/coast", "in.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world/coast.tiles: "), std::string::npos) << r.out;
    // The two rings' 41 corners each and the line's 5000 vertices went in, and the
    // grid (a fortieth of a degree) keeps each apart: no point the writer
    // adds along a long edge counts.
    EXPECT_NE(r.out.find(": 5082 points in (5082 on the grid)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" tiles of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" records at levels 0"), std::string::npos) << r.out;
    std::vector<ll_point> records = tile_set_records("world/coast.tiles");
    long fill = 0, cut_edge = 0, line_points = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const ll_point& p = records[i];
        EXPECT_EQ(p.colour, 10);
        if (p.flags & LL_FILL) {
            ++fill;
            // on the antimeridian, between two of its points: only a closing edge
            bool on_180 = std::fabs(std::fabs(lon_of(p)) - 180) < 0.01;
            bool before_on_180 = i > 0 && std::fabs(std::fabs(lon_of(records[i - 1])) - 180) < 0.01;
            if (on_180 && before_on_180 && !(p.flags & LL_PEN_UP)) {
                ++cut_edge;
                EXPECT_TRUE(p.flags & LL_NO_STROKE)
                    << "a stroke along the 180th meridian at " << lat_of(p);
            }
        } else if (std::fabs(lat_of(p) - 20) < 4) {
            ++line_points;
        }
    }
    EXPECT_GT(fill, 40);
    EXPECT_GT(cut_edge, 2);
    EXPECT_GE(line_points, 5000) << "every point of the line, and where the tiles cut it";
}

TEST_F(Ogr2glo, JoinedPiecesThatCloseAreLandWhereTheirSourceSaysSo)
{
    // A square cut in four pieces, as a tiled source cuts a coast, and a
    // line that does not close.
    write_text("pieces.geojson", features_geojson({{"LineString", "[[0,0],[1,0],[2,0]]"},
                                                   {"LineString", "[[2,2],[1,2],[0,2]]"},
                                                   {"LineString", "[[2,0],[2,1],[2,2]]"},
                                                   {"LineString", "[[0,2],[0,1],[0,0]]"},
                                                   {"LineString", "[[5,5],[6,6],[7,5]]"}}));
    struct {
        std::vector<std::string> args;
        bool land;
        const char* why;
    } cases[] = {
        {{"-tiles", "-j", "-fill", "yes"}, true, "joined, closed, and land"},
        {{"-tiles", "-j"}, false, "joined and closed, but the source is lines"},
        {{"-tiles", "-fill", "yes"}, false, "closed only when joined"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "set", "pieces.geojson"});
        cli_result r = run_cli(args);
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        long fill = 0, pen_ups = 0;
        for (const ll_point& p : tile_set_records("set.tiles", true)) {
            fill += (p.flags & LL_FILL) != 0;
            pen_ups += (p.flags & LL_PEN_UP) != 0;
        }
        EXPECT_EQ(fill > 0, c.land) << c.why;
        if (c.land) {
            EXPECT_EQ(pen_ups, 2) << c.why << ": the square as one ring, the line apart";
        }
    }
    // -j on budgeted files: one polyline of the four pieces
    cli_result r = run_cli({"-j", "-densify", "0", "-d", "15", "-o", "joined", "pieces.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pen_pattern(read_glo("joined.glo")), "P........P..");
}

TEST_F(Ogr2glo, RingsUnderTheMinimumAreaAreLeftOut)
{
    // An island of about 12 000 km2 with a lake of about 1200, and an islet
    // of about 120 km2 (a box 0.1 degrees square near the equator).
    write_text("islands.geojson",
               features_geojson({{"Polygon", "[" + box_coordinates(0, 0, 1, 1, 0.5) + "," +
                                                 box_coordinates(0.3, 0.3, 0.6, 0.6, 0.1) + "]"},
                                 {"Polygon", "[" + box_coordinates(5, 0, 5.1, 0.1, 0.05) + "]"}}));
    struct {
        const char* area;
        bool lake, islet;
    } cases[] = {{"0", true, true}, {"500", true, false}, {"5000", false, false}};
    for (const auto& c : cases) {
        cli_result r = run_cli({"-tiles", "-min-area", c.area, "-o", "set", "islands.geojson"});
        ASSERT_EQ(r.status, 0) << r.err;
        bool lake = false, islet = false;
        for (const ll_point& p : tile_set_records("set.tiles")) {
            lake =
                lake || (lon_of(p) > 0.25 && lon_of(p) < 0.65 && lat_of(p) > 0.25 && lat_of(p) < 0.65);
            islet = islet || lon_of(p) > 4;
        }
        EXPECT_EQ(lake, c.lake) << "-min-area " << c.area;
        EXPECT_EQ(islet, c.islet) << "-min-area " << c.area;
        if (std::string(c.area) != "0") {
            EXPECT_NE(r.err.find("under " + std::string(c.area) + " km2 left out (-min-area)"),
                      std::string::npos)
                << r.err;
        }
    }
    // budgeted files: the islet goes too
    cli_result r = run_cli({"-min-area", "500", "-densify", "0", "-o", "few", "islands.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const place& p : read_glo("few.glo")) EXPECT_LT(p.lon, 4) << "the islet went";
}

TEST_F(Ogr2glo, ATimeSeriesOfTileSetsIsAListThatOrbviewReads)
{
    write_text("t.gpx", gpx_track(4));
    cli_result r = run_cli({"-tiles", "-time", "time", "-steps", "4", "-o", "trk/", "t.gpx"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> list = lines_of("trk.lst");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "trk/step00.tiles");
    EXPECT_TRUE(exists("trk/step03.tiles"));
    EXPECT_TRUE(exists("trk/step03/"));
    display_choose(DISPLAY_HEADLESS);
    std::vector<std::string> words = {"orbview", "-gf", "trk.lst"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    ASSERT_TRUE(orbview_startup(static_cast<int>(words.size()), argv.data()));
    EXPECT_EQ(step_tables.steps_loaded, 4);
    for (int k = 0; k < 4; ++k) EXPECT_GT(step_tables.step_tiles[k], 0) << "step " << k;
    closegraph();
}

TEST_F(Ogr2glo, OptionsThatMeanNothingForATileSetAreRefused)
{
    write_text("in.geojson", line_and_polygon(false));
    write_text("base.glo", "");
    struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-tiles", "-base", "base.glo"},
         "-base goes into budgeted files; with -tiles give orbview the base"},
        {{"-tiles", "-budget", "300"}, "-budget: a tile set has no budget"},
        {{"-tiles", "-densify", "50"}, "-densify: a tile set's lines follow their degrees"},
        {{"-tiles", "-fill", "maybe"}, "-fill wants auto, yes or no, not \"maybe\""},
        {{"-tiles", "-min-area", "-1"}, "-min-area wants an area in square kilometres, 0 or more"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "set", "in.geojson"});
        cli_result r = run_cli(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists("set.tiles"));
    }
}
