// The land of tile sets that the converters' tile writer makes, filled by the
// viewer's own fill on the headless display: a polygon with a lake that
// spans dozens of tiles, and a ring around the south pole.  At views that
// show them whole, cut by the horizon, tilted to the limb, and so close that
// the disc holds only tiles inside the land:
//  - each tile filled on its own fills no pixel that another tile fills (two
//    fills whose rings share an edge fill each pixel on it once);
//  - the tiles filled together in one fill give those same pixels;
//  - and those are the land of the source rings wherever a pixel's
//    neighbours agree on it: no seam along the tiles' edges, the lake and
//    the polar cap as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert_tiles.h"
#include "globe/convert.h"
#include "globe/draw.h"
#include "globe/fill.h"
#include "globe/view.h"
#include "tests/globe/globe_screen.h"

using namespace globe_test;

namespace {

const uint8_t SEA = 1, LAND = 2;

// A ring in degrees, a point every step along each side of the box.
ct_line box_ring(double west, double south, double east, double north, double step)
{
    ct_line l;
    auto add = [&l](double lon, double lat) {
        l.lon.push_back(lon);
        l.lat.push_back(lat);
    };
    for (double lon = west; lon < east; lon += step) add(lon, south);
    for (double lat = south; lat < north; lat += step) add(east, lat);
    for (double lon = east; lon > west; lon -= step) add(lon, north);
    for (double lat = north; lat > south; lat -= step) add(west, lat);
    l.ring = true;
    return l;
}

// The parallel lat all round, a point every step degrees of longitude.
ct_line parallel_ring(double lat, double step)
{
    ct_line l;
    for (double lon = -180; lon < 180; lon += step) {
        l.lon.push_back(lon);
        l.lat.push_back(lat);
    }
    l.ring = true;
    return l;
}

// Whether a place lies in the land of the fixture: inside an odd number of
// its boxes (west, south, east, north), or south of its polar parallel.
struct land_shape {
    std::vector<std::vector<double>> boxes;
    double polar = -91;
    bool holds(double lat, double lon) const
    {
        bool in = lat < polar;
        for (const std::vector<double>& b : boxes)
            if (lon >= b[0] && lon <= b[2] && lat >= b[1] && lat <= b[3]) in = !in;
        return in;
    }
};

struct fixture {
    std::vector<ct_line> lines;
    land_shape land;
};

// A polygon of 80 by 60 degrees, a point every tenth of a degree, with a
// lake of 20 by 16 in it.
fixture continent()
{
    fixture f;
    f.lines = {box_ring(-40, -30, 40, 30, 0.1), box_ring(-10, -8, 10, 8, 0.1)};
    f.land.boxes = {{-40, -30, 40, 30}, {-10, -8, 10, 8}};
    return f;
}

// Antarctica for the fill: the parallel of 70 degrees south, closed over
// the pole by the writer.
fixture antarctica()
{
    fixture f;
    f.lines = {parallel_ring(-70, 0.1)};
    f.land.polar = -70;
    return f;
}

// In tiles of at most 200 records, one tier for every level: dozens of
// tiles at every view.
std::vector<ct_tile> tiles_of(const fixture& f)
{
    ct_options o;
    o.budget = 200;
    o.tiers = {{0, 15}};
    ct_source source;
    for (const ct_line& l : f.lines) ct_add(source, l, o);
    return ct_build(source, o);
}

struct view_case {
    const char* why;
    fixture (*make)();
    double lat, lon;
    int16_t alt;
    double tilt;
    int min_tiles;          // tiles whose land shows, at least
    int min_land, min_sea;  // pixels the comparison must reach of each
    bool inland;            // every tile the view fills lies inside the land (its box a ring)
};

void PrintTo(const view_case& c, std::ostream* os) { *os << c.why; }

// Which pixels of the viewport have colour.
std::vector<uint8_t> pixels_of(uint8_t colour)
{
    std::vector<uint8_t> v;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++) v.push_back(pixel(x, y) == colour);
    return v;
}

class TileFill : public testing::TestWithParam<view_case> {
protected:
    void TearDown() override { draw_set_sea_colour(0); }
};

TEST_P(TileFill, EachPixelOnceAndTheLandWithoutSeams)
{
    const view_case& c = GetParam();
    const fixture f = c.make();
    const std::vector<ct_tile> tiles = tiles_of(f);
    start_screen();
    float scale;
    const int16_t level = detail_level(c.alt, FOV_DEFAULT, &scale);
    set_view(c.lat, c.lon, c.alt, FOV_DEFAULT, c.tilt, 0);
    draw_set_sea_colour(SEA);

    // Each tile on its own, on a fresh disc; and where each tile's points
    // show.
    std::vector<int> times;
    std::vector<uint8_t> vertex;
    int filled_tiles = 0, boxes = 0;
    for (const ct_tile& t : tiles) {
        if (!t.fill || level < t.lo || level > t.hi) continue;
        draw_globe_disc();
        fill_rings(t.records.data(), (int16_t)t.records.size(), level, LAND);
        const std::vector<uint8_t> mine = pixels_of(LAND);
        if (times.empty()) {
            times.assign(mine.size(), 0);
            vertex.assign(mine.size(), 0);
        }
        bool any = false;
        for (size_t i = 0; i < mine.size(); i++) {
            times[i] += mine[i];
            any = any || mine[i];
        }
        if (!any) continue;
        filled_tiles++;
        if (t.box) boxes++;
        for (const ll_point& r : t.records) {
            if ((r.flags & LL_CLASS_MASK) < level || !fx_visible(r.x, r.y, r.z)) continue;
            const fx_xy v = fx_to_screen(r.x, r.y, r.z);
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const int x = v.x + dx, y = v.y + dy;
                    if (x >= view_geom.vx_min && x <= view_geom.vx_max && y >= view_geom.vy_min &&
                        y <= view_geom.vy_max)
                        vertex[(size_t)((y - view_geom.vy_min) *
                                            (view_geom.vx_max - view_geom.vx_min + 1) +
                                        (x - view_geom.vx_min))] = 1;
                }
        }
    }
    ASSERT_GE(filled_tiles, c.min_tiles) << c.why << ": the land spans tiles in the view";
    if (c.inland) {
        EXPECT_EQ(boxes, filled_tiles) << c.why << ": a tile of the coast fills";
    }

    // All of them in one fill.
    draw_globe_disc();
    fill_begin(LAND);
    for (const ct_tile& t : tiles)
        if (t.fill && level >= t.lo && level <= t.hi)
            fill_add(t.records.data(), (int16_t)t.records.size(), level);
    fill_end();
    const std::vector<uint8_t> together = pixels_of(LAND);
    const std::vector<uint8_t> disc = [] {
        draw_globe_disc();
        return pixels_of(SEA);
    }();

    const int w = view_geom.vx_max - view_geom.vx_min + 1;
    // The place of every pixel: -1 where it shows none, else whether the
    // land holds it.
    std::vector<int8_t> place(times.size(), -1);
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++) {
            float lat, lon;
            if (screen_to_latlong((int16_t)x, (int16_t)y, &lat, &lon))
                place[(size_t)((y - view_geom.vy_min) * w + (x - view_geom.vx_min))] =
                    f.land.holds(lat, lon) ? 1 : 0;
        }
    auto at = [&](const std::vector<int8_t>& v, int x, int y) -> int {
        if (x < view_geom.vx_min || x > view_geom.vx_max || y < view_geom.vy_min || y > view_geom.vy_max)
            return -1;
        return v[(size_t)((y - view_geom.vy_min) * w + (x - view_geom.vx_min))];
    };
    int land = 0, sea = 0;
    size_t i = 0;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++, i++) {
            // Tiles that share an edge fill each pixel along it once.  Only
            // next to a point where tiles meet may two of them both fill a
            // pixel: where the projection, rounded to whole pixels, folds a
            // tile's corner a pixel over its neighbour's (in the same
            // colour, unseen).
            if (times[i] > 1) {
                ASSERT_TRUE(vertex[i]) << c.why << ": two tiles fill " << x << "," << y
                                       << ", away from every point where tiles meet";
            }
            ASSERT_EQ(together[i], times[i] > 0 ? 1 : 0)
                << c.why << ": one fill and the tiles' own differ at " << x << "," << y;
            if (!disc[i]) {
                ASSERT_EQ(times[i], 0) << c.why << ": land outside the disc at " << x << "," << y;
                continue;
            }
            // Where every pixel within two shows the same (the integer
            // projection puts a point up to a pixel from where the exact
            // inverse finds it, and the tiles' chords follow the degrees).
            const int p = at(place, x, y);
            bool clear = p >= 0;
            for (int dy = -2; dy <= 2 && clear; dy++)
                for (int dx = -2; dx <= 2 && clear; dx++) clear = at(place, x + dx, y + dy) == p;
            if (!clear) continue;
            ASSERT_EQ(times[i] > 0 ? 1 : 0, p)
                << c.why << ": " << (p ? "sea in the land" : "land in the sea") << " at " << x << ","
                << y;
            (p ? land : sea)++;
        }
    EXPECT_GE(land, c.min_land) << c.why;
    EXPECT_GE(sea, c.min_sea) << c.why;
}

const view_case view_cases[] = {
    {"the polygon and its lake in full view", continent, 0, 0, 460, 0, 20, 10000, 10000, false},
    {"the polygon cut by the horizon", continent, 0, 95, 460, 0, 10, 1000, 10000, false},
    {"tilted to the limb over the polygon", continent, 12, 30, 120, 60, 5, 5000, 5000, false},
    {"so close inside the land that every tile filled is inland", continent, 20, -25, 102, 0, 1, 50000,
     0, true},
    {"Antarctica from above the pole", antarctica, -90, 0, 400, 0, 20, 10000, 10000, false},
    {"Antarctica from the side, cut by the horizon", antarctica, -30, 60, 460, 0, 10, 2000, 10000,
     false},
};

INSTANTIATE_TEST_SUITE_P(Tiles, TileFill, testing::ValuesIn(view_cases));

}  // namespace
