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
#include "ogr2glo.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/startup.h"
#include "tests/cli_capture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const double PI = 3.14159265358979323846;
const double DEG = PI / 180.0;
// The records round each coordinate to 1/16384 of a radius: an angle of a
// little more than that, in degrees.
const double GRID_DEG = 1.5 / 16384.0 / DEG;

cli_result run_cli(std::vector<std::string> args) { return cli_capture(o2g_run, "ogr2glo", args); }

// One record decoded to what it stands for.
struct place {
    double lon, lat;
    int colour, cls;
    bool pen_up;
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
        out.push_back(p);
    }
    return out;
}

std::string pen_pattern(const std::vector<place>& records)
{
    std::string s;
    for (const place& p : records) s += p.pen_up ? 'P' : '.';
    return s;
}

// Web Mercator of a longitude and latitude, in metres.
void mercator(double lon, double lat, double* x, double* y)
{
    const double R = 6378137.0;
    *x = R * lon * DEG;
    *y = R * std::log(std::tan(PI / 4 + lat * DEG / 2));
}

class Ogr2glo : public testing::Test {
protected:
    static void write_text(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static bool exists(const std::string& path) { return fs::exists(path); }
    // Every file in the folder, for checking that a failure left nothing.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    scratch_folder dir{"ogr2glo_test", scratch_folder::ENTER};
};

// The line (0 0, 10 0, 10 10) and the ring (20 20, 30 20, 30 30, 20 20),
// in longitude/latitude or in EPSG:3857 metres.
std::string line_and_polygon(bool in_3857)
{
    auto xy = [&](double lon, double lat) {
        double x = lon, y = lat;
        if (in_3857) mercator(lon, lat, &x, &y);
        char buf[96];
        std::snprintf(buf, sizeof buf, "[%.6f,%.6f]", x, y);
        return std::string(buf);
    };
    std::string crs =
        in_3857 ? "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::3857\"}},"
                : "";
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
        cli_result r =
            run_cli({"-densify", "0", "-d", "15", "-c", "lightred", "-o", "out", "in.geojson"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<place> got = read_glo("out.glo");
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

TEST_F(Ogr2glo, ProjectedSourceGivesTheSameRecordsAsLongitudeLatitude)
{
    write_text("a.geojson", line_and_polygon(false));
    write_text("b.geojson", line_and_polygon(true));
    // fixed classes: the simplification's errors differ in the last bits
    ASSERT_EQ(run_cli({"-d", "15", "-o", "a", "a.geojson"}).status, 0);
    ASSERT_EQ(run_cli({"-d", "15", "-o", "b", "b.geojson"}).status, 0);
    std::ifstream a("a.glo", std::ios::binary), b("b.glo", std::ios::binary);
    std::string ab((std::istreambuf_iterator<char>(a)), {}), bb((std::istreambuf_iterator<char>(b)), {});
    EXPECT_GT(ab.size(), 6u);
    // Densified the same way: the 1000 km sides get points every 100 km.
    EXPECT_EQ(ab, bb);
}

TEST_F(Ogr2glo, DensifyingFollowsTheGreatCircle)
{
    // Along the equator from 0 to 10 degrees (1113 km): 12 pieces of 93 km.
    write_text("e.geojson",
               "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,0]]}},"
               "{\"type\":\"Feature\",\"properties\":{},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[-60,45],[60,45]]}}]}");
    ASSERT_EQ(run_cli({"-d", "15", "-o", "e", "e.geojson"}).status, 0);
    std::vector<place> got = read_glo("e.glo");
    size_t first = 0;
    for (; first < got.size() && (first == 0 || !got[first].pen_up); ++first) {
        EXPECT_NEAR(got[first].lat, 0, GRID_DEG);
        EXPECT_NEAR(got[first].lon, 10.0 * static_cast<double>(first) / 12.0, GRID_DEG);
    }
    EXPECT_EQ(first, 13u) << "the equator in 12 pieces of at most 100 km";
    // The second line's great circle bends toward the pole: its middle lies
    // north of 45 degrees, at the vertex of the circle through both ends.
    double most_north = -90;
    for (size_t i = first; i < got.size(); ++i) most_north = std::max(most_north, got[i].lat);
    double vertex = std::atan(std::tan(45 * DEG) / std::cos(60 * DEG)) / DEG;  // 63.43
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
    cli_result r = run_cli({"-c", "9", "-colour-field", "c", "-o", "p", "p.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("p.glo");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(pen_pattern(got), "PPPPP") << "four dots, the last one's twin a pen-up record";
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
    cli_result r = run_cli({"-d", "15", "-densify", "0", "-o", "w", "w.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("w.glo");
    ASSERT_GT(got.size(), 12u) << "the arc in many short pieces";
    size_t arc = got.size() - 2;
    EXPECT_EQ(pen_pattern(got), "P" + std::string(arc - 1, '.') + "P.");
    for (size_t i = 0; i < arc; ++i)
        EXPECT_NEAR(std::hypot(got[i].lon - 1, got[i].lat), 1.0, 0.01) << "arc point " << i;
    expect_near_place(got[0], 0, 0, "the arc's start");
    expect_near_place(got[arc - 1], 2, 0, "the arc's end");
    expect_near_place(got[arc], 10, 10, "the line without its height");
    expect_near_place(got[arc + 1], 11, 11, "the line's end");
}

TEST_F(Ogr2glo, ColourMappingAndCsvWithLongitudeLatitudeColumns)
{
    write_text("c.csv", "Name,LAT,Long,category\nA,10,20,1\nB,-10,-20,5\nC,0,0,3\n");
    cli_result r = run_cli({"-colour-field", "category=1:lightcyan,5:13", "-o", "c", "c.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("c.glo");
    ASSERT_EQ(got.size(), 4u);
    expect_near_place(got[0], 20, 10, "A");
    expect_near_place(got[1], -20, -10, "B");
    expect_near_place(got[2], 0, 0, "C");
    EXPECT_EQ(got[0].colour, 11);
    EXPECT_EQ(got[1].colour, 13);
    EXPECT_EQ(got[2].colour, O2G_DEFAULT_COLOUR) << "a value the mapping does not name";
}

TEST_F(Ogr2glo, ShapefileMadeThroughOgrWithLayerAndFilters)
{
    GDALAllRegister();
    GDALDriverH drv = GDALGetDriverByName("ESRI Shapefile");
    ASSERT_NE(drv, nullptr);
    GDALDatasetH ds = GDALCreate(drv, "roads.shp", 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "roads", srs, wkbLineString, nullptr);
    OSRRelease(srs);
    ASSERT_NE(layer, nullptr);
    OGRFieldDefnH fd = OGR_Fld_Create("kind", OFTString);
    OGR_L_CreateField(layer, fd, 1);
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
        OGR_F_SetGeometryDirectly(f, g);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);

    cli_result r = run_cli({"-l", "roads", "-where", "kind = 'main'", "-spat", "-10", "40", "10", "60",
                            "-o", "s", "roads.shp"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("s.glo");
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
        std::vector<std::string> args = {"-densify", "0", "-d", "15", "-time", "time", "-o", "w/t"};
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
            std::snprintf(name, sizeof name, "w/t%02zu.glo", k);
            EXPECT_EQ(list[k], name) << c.why;
            std::vector<place> got = read_glo(list[k]);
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
    cli_result r = run_cli({"-d", "15", "-densify", "0", "-no-tracks", "-time", "at", "-steps", "4",
                            "-mode", "window", "-o", "t", "t.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    // four steps of six hours from 12:00 to 12:00 the next day
    EXPECT_EQ(pen_pattern(read_glo("t00.glo")), "P..") << "the line";
    EXPECT_EQ(pen_pattern(read_glo("t01.glo")), "PP") << "the dot at 18:00 and its twin";
    std::vector<place> empty = read_glo("t02.glo");
    ASSERT_EQ(empty.size(), 1u) << "nothing: one dot";
    EXPECT_EQ(empty[0].colour, 0) << "black, unseen on the black globe";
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

    display_choose(DISPLAY_HEADLESS);
    std::vector<std::string> words = {"orbview", "-gf", "trk.lst", "-msg", "trk.msg"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    orbview_startup(static_cast<int>(words.size()), argv.data());
    EXPECT_EQ(startup.name_count, 5);
    EXPECT_EQ(startup.steps_loaded, 5);
    EXPECT_STREQ(startup.name_table[0], "trk/step00.glo");
    EXPECT_STREQ(startup.caption, "t.gpx, 2020-03-01 00:00 UTC to 2020-03-01 04:00 UTC");
    for (int k = 1; k < 5; ++k)
        EXPECT_GT(startup.step_count[k], startup.step_count[k - 1]) << "a growing track";
    closegraph();
}

TEST_F(Ogr2glo, TimesThatDoNotReadSkipTheirFeaturesAndAreNamed)
{
    write_text("t.gpx", gpx_track(6, 2));
    cli_result r = run_cli({"-densify", "0", "-time", "time", "-steps", "1", "-o", "t", "t.gpx"});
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
    r = run_cli({"-densify", "0", "-time", "when", "-steps", "1", "-o", "c", "c.csv"});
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
    cli_result r = run_cli({"-time", "t", "-steps", "2", "-track", "name", "-label-field",
                            "{name} cat {cat}", "-label-height", "100", "-o", "s", "c.csv"});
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

// ---- the budget ----

TEST_F(Ogr2glo, FiveThousandVerticesGive799RecordsAndTheReportSaysWhatWent)
{
    std::string coords;
    for (int i = 0; i < 5000; ++i) {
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
    EXPECT_EQ(read_glo("big.glo").size(), 799u);
    EXPECT_NE(
        r.err.find("ogr2glo: big.geojson: 4201 of 5000 points dropped to fit the budget of 799 records, "
                   "the largest error "),
        std::string::npos)
        << r.err;

    // A base of 300 records leaves 499 for the source.
    std::vector<ll_point> base(300, ll_point{16384, 0, 0, 10, LL_PEN_UP | 15});
    std::vector<uint8_t> image = cv_encode_glo(base);
    write_text("base.glo", std::string(image.begin(), image.end()));
    r = run_cli({"-base", "base.glo", "-budget", "790", "-o", "big", "big.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<place> got = read_glo("big.glo");
    ASSERT_EQ(got.size(), 790u);
    EXPECT_EQ(got[0].colour, 10) << "the base first";
    EXPECT_EQ(got[300].colour, O2G_DEFAULT_COLOUR);
    EXPECT_NE(r.err.find("4510 of 5000 points dropped to fit the budget of 790 records"),
              std::string::npos)
        << r.err;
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
