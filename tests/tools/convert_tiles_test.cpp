// Tile sets written from small fixtures: a line that crosses many tiles, a
// polygon over the antimeridian (whole, and cut there as sources cut it),
// rings around both poles, and a ring of 100 000 vertices.  Every tile is
// read back through the viewer's own reader; the finest tiles hold every
// input vertex; the strokes of every tier, joined again at the points where
// the tiles' edges cut them, are the tier's own segments, each once (no gap,
// nothing doubled); and the even-odd fill of each tile's rings of land, as
// the viewer projects them, is the land of the source polygons, with no
// seam at the tiles' edges.
#include "convert_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "globe/convert.h"
#include "globe/draw.h"
#include "globe/fixed.h"
#include "globe/tiles.h"
#include "globe/view.h"
#include "lldata/lldata.h"
#include "lldata/tiles.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "tests/globe/globe_screen.h"
#include "tests/scratch_folder.h"

namespace {

const double PI = 3.14159265358979323846;

struct gp {
    int16_t x, y, z;
    bool operator<(const gp& o) const { return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z; }
    bool operator==(const gp& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const gp& o) const { return !(*this == o); }
};
gp of(const ll_point& r) { return {r.x, r.y, r.z}; }
gp grid_at(double lon, double lat)
{
    cv_vec v = cv_from_lon_lat(lon, lat);
    return {static_cast<int16_t>(std::lround(16384 * v.x)),
            static_cast<int16_t>(std::lround(16384 * v.y)),
            static_cast<int16_t>(std::lround(16384 * v.z))};
}

ct_line line_of(const std::vector<std::pair<double, double>>& lon_lat, bool ring, uint8_t colour = 10)
{
    ct_line l;
    for (const auto& p : lon_lat) {
        l.lon.push_back(p.first);
        l.lat.push_back(p.second);
    }
    l.ring = ring;
    l.colour = colour;
    return l;
}

// The lines as one source, built into tiles.
struct built {
    ct_source source;
    std::vector<ct_tile> tiles;
};
built build(const std::vector<ct_line>& lines, ct_options options = ct_options())
{
    built b;
    for (const ct_line& l : lines) ct_add(b.source, l, options);
    b.tiles = ct_build(b.source, options);
    return b;
}

// The tiers present, by their lowest level.
std::set<int> tiers_of(const built& b)
{
    std::set<int> t;
    for (const ct_tile& tile : b.tiles) t.insert(tile.lo);
    return t;
}

// ---- strokes: every tier's segments, once each ----

using segment = std::pair<gp, gp>;

double lon_of(const gp& g) { return -std::atan2(g.y, g.x) * 180 / PI; }
double lat_of(const gp& g) { return std::atan2(g.z, std::hypot(g.x, g.y)) * 180 / PI; }

// Whether a grid point lies on the edge of a tile's box (within the grid's
// rounding): where the cutting makes the points that join two tiles.
bool on_edge(const ct_tile& t, const gp& g)
{
    const double unit = 1.5 / 16384 * 180 / PI;  // degrees
    double lat = lat_of(g), lon = lon_of(g);
    double slack = unit / std::max(0.01, std::cos(lat * PI / 180));
    auto near = [](double a, double b, double d) { return std::fabs(a - b) <= d; };
    bool on_meridian = near(lon, t.west, slack) || near(lon, t.east, slack) ||
                       (std::fabs(t.west) == 180 && near(std::fabs(lon), 180, slack)) ||
                       (std::fabs(t.east) == 180 && near(std::fabs(lon), 180, slack));
    return on_meridian || near(lat, t.south, unit) || near(lat, t.north, unit);
}

// A tier's strokes: from each drawn record to the next of its polyline,
// unless the later has LL_NO_STROKE; zero-length ones left out.  Keyed by
// their start, with their end and their tile.
struct stroke_set {
    std::map<gp, std::multiset<std::pair<gp, size_t>>> from;
    long count = 0;
};

stroke_set strokes_of(const built& b, int lo)
{
    stroke_set s;
    for (size_t ti = 0; ti < b.tiles.size(); ++ti) {
        const ct_tile& t = b.tiles[ti];
        if (t.lo != lo) continue;
        const ll_point* prev = nullptr;
        for (const ll_point& r : t.records) {
            if (!(r.flags & LL_PEN_UP) && prev && !(r.flags & LL_NO_STROKE) && of(*prev) != of(r)) {
                s.from[of(*prev)].insert({of(r), ti});
                ++s.count;
            }
            prev = &r;
        }
    }
    return s;
}

// The segments of the source's lines that a tier holds: its points whose
// class reaches the tier, of the lines whose ends do.  Without a ring's
// edges that are not stroked.
std::vector<segment> tier_segments(const ct_source& src, int lo, std::set<gp>* vertices)
{
    std::vector<segment> s;
    for (const ct_source::line& l : src.lines) {
        if (src.cls[l.first] < lo) continue;
        const uint32_t none = UINT32_MAX;
        uint32_t prev = none;
        for (uint32_t i = l.first; i < l.first + l.count; ++i) {
            if (src.cls[i] < lo) continue;
            gp g = {src.x[i], src.y[i], src.z[i]};
            if (vertices) vertices->insert(g);
            if (prev != none) {
                gp a = {src.x[prev], src.y[prev], src.z[prev]};
                if (!src.no_stroke[i] && a != g) s.push_back({a, g});
            }
            prev = i;
        }
    }
    return s;
}

// Takes from the strokes a way from a to b: one stroke, or strokes in one
// tile after another that meet on the tiles' edges.
bool take_way(const built& b, stroke_set& s, gp a, gp to, size_t tile, int depth)
{
    auto it = s.from.find(a);
    if (it == s.from.end()) return false;
    std::vector<std::pair<gp, size_t>> next(it->second.begin(), it->second.end());
    for (const auto& n : next) {
        if (tile != SIZE_MAX && n.second == tile) continue;  // the way goes on in another tile
        bool arrives = n.first == to;
        if (!arrives && (depth == 0 || !on_edge(b.tiles[n.second], n.first))) continue;
        auto& here = s.from[a];
        here.erase(here.find(n));
        if (arrives || take_way(b, s, n.first, to, n.second, depth - 1)) return true;
        here.insert(n);
    }
    return false;
}

// Every segment of every tier is stroked whole: a way through the tiles from
// its start to its end, cut only where it crosses the tiles' edges, and no
// stroke is left over (none doubled, none stray).
void expect_strokes_whole(const built& b)
{
    for (int lo : tiers_of(b)) {
        std::set<gp> vertices;
        std::vector<segment> want = tier_segments(b.source, lo, &vertices);
        stroke_set strokes = strokes_of(b, lo);
        long missing = 0;
        for (const segment& e : want) {
            if (take_way(b, strokes, e.first, e.second, SIZE_MAX, 64)) continue;
            if (missing++ < 3)
                ADD_FAILURE() << "tier " << lo << ": no stroke from " << lon_of(e.first) << ","
                              << lat_of(e.first) << " to " << lon_of(e.second) << ","
                              << lat_of(e.second);
        }
        EXPECT_EQ(missing, 0) << "tier " << lo << ": segments with a gap";
        long left = 0;
        for (const auto& kv : strokes.from) left += static_cast<long>(kv.second.size());
        EXPECT_EQ(left, 0) << "tier " << lo << ": strokes of " << strokes.count << " doubled or stray";
        // and every vertex of the tier is in one of its tiles
        std::set<gp> held;
        for (const ct_tile& t : b.tiles)
            if (t.lo == lo)
                for (const ll_point& r : t.records) held.insert(of(r));
        for (const gp& v : vertices) ASSERT_TRUE(held.count(v)) << "tier " << lo << " lost a vertex";
    }
}

// ---- the files, through the viewer's reader ----

void expect_files_read_back(const built& b, const std::string& prefix)
{
    std::string error;
    ASSERT_TRUE(ct_write(b.tiles, prefix, "fixture", error)) << error;
    ll_tile_set set;
    char message[LL_TILE_ERROR_SIZE];
    ASSERT_TRUE(ll_read_tile_index((prefix + ".tiles").c_str(), &set, message, sizeof message))
        << message;
    ASSERT_EQ(static_cast<size_t>(set.count), b.tiles.size());
    std::vector<ll_point> block(800);
    for (int32_t i = 0; i < set.count; ++i) {
        const ct_tile& t = b.tiles[static_cast<size_t>(i)];
        EXPECT_EQ(set.tiles[i].lo, t.lo);
        EXPECT_EQ(set.tiles[i].west, static_cast<float>(t.west));
        FILE* f = std::fopen(ll_tile_path(&set, i), "rb");
        ASSERT_NE(f, nullptr) << ll_tile_path(&set, i);
        int16_t n = ll_read_binary_file(f, block.data(), 800);
        std::fclose(f);
        ASSERT_EQ(static_cast<size_t>(n), t.records.size()) << ll_tile_path(&set, i);
        EXPECT_LE(n, 799);
        for (int16_t k = 0; k < n; ++k) {
            const ll_point &r = block[static_cast<size_t>(k)], &w = t.records[static_cast<size_t>(k)];
            ASSERT_TRUE(r.x == w.x && r.y == w.y && r.z == w.z && r.colour == w.colour &&
                        r.flags == w.flags);
        }
    }
    ll_free_tile_set(&set);
}

// ---- pictures: the viewer's projection on the headless display ----

void start_screen() { globe_test::start_screen(); }

const int W = 637, H = 440;  // the viewport

struct mask {
    std::vector<uint8_t> bits = std::vector<uint8_t>(W * H, 0);
    uint8_t& at(int x, int y) { return bits[static_cast<size_t>(y * W + x)]; }
    uint8_t get(int x, int y) const { return bits[static_cast<size_t>(y * W + x)]; }
};

struct xy {
    double x, y;
};

// Even-odd fill at the pixels' centres of closed polygons, or'ed into m.
void fill_even_odd(const std::vector<std::vector<xy>>& rings, mask& m)
{
    std::vector<double> cross;
    std::vector<uint8_t> row(W);
    for (int y = 0; y < H; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const double sy = y + 0.5;
        for (const auto& r : rings) {
            cross.clear();
            for (size_t i = 0; i < r.size(); ++i) {
                const xy& a = r[i];
                const xy& c = r[(i + 1) % r.size()];
                if ((a.y > sy) != (c.y > sy))
                    cross.push_back(a.x + (sy - a.y) * (c.x - a.x) / (c.y - a.y));
            }
            std::sort(cross.begin(), cross.end());
            for (size_t k = 0; k + 1 < cross.size(); k += 2)
                for (int x = std::max(0, static_cast<int>(std::ceil(cross[k] - 0.5)));
                     x < W && x + 0.5 < cross[k + 1]; ++x)
                    row[static_cast<size_t>(x)] ^= 1;
        }
        for (int x = 0; x < W; ++x)
            if (row[static_cast<size_t>(x)]) m.at(x, y) = 1;
    }
}

xy project(const ll_point& r)
{
    EXPECT_TRUE(fx_visible(r.x, r.y, r.z)) << "a fixture's view sees all its land";
    fx_xy s = fx_to_screen(r.x, r.y, r.z);
    return {static_cast<double>(s.x), static_cast<double>(s.y)};
}

// The land as a tier's tiles give it: each tile's LL_FILL rings filled
// even-odd on their own, the tiles' fills put together.
mask tile_land(const built& b, int lo)
{
    mask m;
    for (const ct_tile& t : b.tiles) {
        if (t.lo != lo) continue;
        std::vector<std::vector<xy>> rings;
        for (const ll_point& r : t.records) {
            if (!(r.flags & LL_FILL)) continue;
            if (r.flags & LL_PEN_UP) rings.emplace_back();
            if (!rings.empty()) rings.back().push_back(project(r));
        }
        fill_even_odd(rings, m);
    }
    return m;
}

// The land of the source polygons themselves, their edges followed in
// degrees (as the tiles follow them) and filled even-odd together.
mask source_land(const std::vector<ct_line>& lines)
{
    std::vector<std::vector<xy>> rings;
    for (const ct_line& l : lines) {
        if (!l.ring) continue;
        rings.emplace_back();
        size_t n = l.lon.size();
        for (size_t i = 0; i < n; ++i) {
            double lon0 = l.lon[i], lat0 = l.lat[i], lon1 = l.lon[(i + 1) % n],
                   lat1 = l.lat[(i + 1) % n];
            if (lon1 - lon0 > 180) lon1 -= 360;
            if (lon1 - lon0 < -180) lon1 += 360;
            int steps = std::max(
                1, static_cast<int>(
                       std::ceil(std::max(std::fabs(lon1 - lon0), std::fabs(lat1 - lat0)) / 0.05)));
            for (int k = 0; k < steps; ++k) {
                double t = static_cast<double>(k) / steps;
                gp g = grid_at(lon0 + t * (lon1 - lon0), lat0 + t * (lat1 - lat0));
                rings.back().push_back(project(ll_point{g.x, g.y, g.z, 0, 0}));
            }
        }
    }
    mask m;
    fill_even_odd(rings, m);
    return m;
}

// The tiles' land against the source's, away from the coast: a pixel whose
// neighbours all agree in the source's land must be the same in the tiles'.
void expect_same_land(const mask& tiles, const mask& source, const char* where)
{
    long wrong = 0, land = 0;
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            uint8_t v = source.get(x, y);
            land += v;
            bool interior = true;
            for (int dy = -1; dy <= 1 && interior; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (source.get(x + dx, y + dy) != v) interior = false;
            if (interior && tiles.get(x, y) != v) {
                float plat = 0, plon = 0;
                screen_to_latlong(static_cast<int16_t>(x), static_cast<int16_t>(y), &plat, &plon);
                if (wrong < 5)
                    ADD_FAILURE() << where << ": pixel " << x << "," << y << " (" << plat << "N " << plon
                                  << "E) is " << (tiles.get(x, y) ? "land" : "sea");
                ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0) << where;
    EXPECT_GT(land, 1000) << where << ": the view shows the land";
}

// ---- the fixtures ----

// A line zigzagging east over 60 degrees, 3000 points, with tiles of at most
// 60 records: it crosses tile edges hundreds of times.
std::vector<ct_line> zigzag()
{
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 3000; ++i)
        pts.push_back({-30 + 0.02 * i, 10 + 4 * std::sin(i * 0.37) + 0.001 * i});
    return {line_of(pts, false, 14)};
}

TEST(TileSet, ALineOverManyTilesIsCutAtTheirEdgesAndStaysWhole)
{
    ct_options o;
    o.budget = 60;
    built b = build(zigzag(), o);
    long at_finest = 0;
    for (const ct_tile& t : b.tiles) {
        EXPECT_LE(t.records.size(), 60u);
        EXPECT_TRUE(t.lines);
        EXPECT_FALSE(t.fill);
        if (t.lo == 0) ++at_finest;
        // the records lie in the tile's box, within the grid's rounding
        for (const ll_point& r : t.records) {
            double lat = std::atan2(r.z, std::hypot(r.x, r.y)) * 180 / PI;
            double lon = -std::atan2(r.y, r.x) * 180 / PI;
            EXPECT_GE(lon, t.west - 0.01);
            EXPECT_LE(lon, t.east + 0.01);
            EXPECT_GE(lat, t.south - 0.01);
            EXPECT_LE(lat, t.north + 0.01);
        }
    }
    EXPECT_GT(at_finest, 40) << "the fixture crosses many tiles";
    expect_strokes_whole(b);
    scratch_folder dir("tiles_line");
    expect_files_read_back(b, (dir / "line").string());
}

TEST(TileSet, TheFinestTilesHoldEveryInputVertex)
{
    ct_options o;
    o.budget = 60;
    std::vector<ct_line> lines = zigzag();
    built b = build(lines, o);
    std::set<gp> held;
    for (const ct_tile& t : b.tiles)
        if (t.lo == 0)
            for (const ll_point& r : t.records) held.insert(of(r));
    for (size_t i = 0; i < lines[0].lon.size(); ++i)
        ASSERT_TRUE(held.count(grid_at(lines[0].lon[i], lines[0].lat[i]))) << "vertex " << i;
}

struct land_case {
    const char* why;
    std::vector<ct_line> lines;
    double view_lat, view_lon;
    int16_t alt;
    int budget;
};

void PrintTo(const land_case& c, std::ostream* os) { *os << c.why; }

// A box of rings in degrees, counterclockwise: west..east (east may pass
// 180), south..north, a corner every step degrees.
std::vector<std::pair<double, double>> box_ring(double west, double south, double east, double north,
                                                double step)
{
    std::vector<std::pair<double, double>> p;
    for (double lon = west; lon < east; lon += step) p.push_back({lon > 180 ? lon - 360 : lon, south});
    for (double lat = south; lat < north; lat += step)
        p.push_back({east > 180 ? east - 360 : east, lat});
    for (double lon = east; lon > west; lon -= step) p.push_back({lon > 180 ? lon - 360 : lon, north});
    for (double lat = north; lat > south; lat -= step) p.push_back({west, lat});
    return p;
}

// A ring about the pole at latitude lat, wiggling by amplitude degrees.
std::vector<std::pair<double, double>> polar_ring(double lat, double amplitude, int points,
                                                  bool eastward)
{
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < points; ++i) {
        double lon = -180 + 360.0 * i / points;
        p.push_back({eastward ? lon : -lon, lat + amplitude * std::sin(lon * PI / 180 * 7)});
    }
    return p;
}

// A star-shaped island of n vertices about (lon, lat): 200 teeth between
// 0.75 and 1.25 of radius, each side a straight line in degrees with its
// points evenly spaced (a few grid units apart), so that it never crosses
// itself.
std::vector<std::pair<double, double>> island(double lon, double lat, double radius, int n)
{
    const int teeth = 200, sides = 2 * teeth, per_side = n / sides;
    auto corner = [&](int k, double* x, double* y) {
        double a = 2 * PI * k / sides, r = radius * (k % 2 ? 1.25 : 0.75);
        *x = lon + r * std::cos(a) / std::cos(lat * PI / 180);
        *y = lat + r * std::sin(a);
    };
    std::vector<std::pair<double, double>> p;
    for (int k = 0; k < sides; ++k) {
        double x0, y0, x1, y1;
        corner(k, &x0, &y0);
        corner(k + 1, &x1, &y1);
        for (int i = 0; i < per_side; ++i) {
            double t = static_cast<double>(i) / per_side;
            p.push_back({x0 + t * (x1 - x0), y0 + t * (y1 - y0)});
        }
    }
    return p;
}

std::vector<land_case> land_cases()
{
    std::vector<land_case> c;
    c.push_back({"a polygon over the antimeridian, whole",
                 {line_of(box_ring(165, -25, 195, -5, 1), true)},
                 -15,
                 180,
                 170,
                 60});
    c.push_back({"the same polygon cut at the antimeridian, as sources cut it",
                 {line_of(box_ring(165, -25, 180, -5, 1), true),
                  line_of(box_ring(-180, -25, -165, -5, 1), true)},
                 -15,
                 180,
                 170,
                 60});
    c.push_back(
        {"a lake in an island: a hole the tiles around it fill around",
         {line_of(box_ring(0, 30, 30, 50, 1), true), line_of(box_ring(10, 36, 20, 44, 0.5), true)},
         40,
         15,
         170,
         50});
    c.push_back({"a ring around the north pole: the cap inside it is land",
                 {line_of(polar_ring(70, 3, 180, true), true)},
                 90,
                 0,
                 200,
                 60});
    c.push_back({"a ring around the south pole, going westward",
                 {line_of(polar_ring(-65, 4, 240, false), true)},
                 -90,
                 0,
                 220,
                 60});
    c.push_back(
        {"a ring of 100 000 vertices", {line_of(island(20, 45, 8, 100000), true)}, 45, 20, 190, 799});
    return c;
}

class TileLand : public testing::TestWithParam<land_case> {};

TEST_P(TileLand, EachTilesEvenOddFillIsTheLandWithoutSeams)
{
    const land_case& c = GetParam();
    ct_options o;
    o.budget = c.budget;
    built b = build(c.lines, o);
    ASSERT_GT(b.tiles.size(), 4u) << "the fixture spans tiles";
    start_screen();
    set_view(c.view_lat, c.view_lon, c.alt, PI / 5, 0, 0);
    mask want = source_land(c.lines);
    // Every tier's tiles fill the same land: at the levels each is drawn at
    // the points left out are below a pixel, and this view is close enough
    // for the finest; the coarser tiers are held to the land away from the
    // coast by a margin of their own.
    mask got = tile_land(b, 0);
    expect_same_land(got, want, c.why);
    expect_strokes_whole(b);
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileLand, testing::ValuesIn(land_cases()));

TEST(TileSet, EdgesThatOnlyCloseARingAreNotStroked)
{
    // Cut at the antimeridian and closed over the pole: neither the edge
    // along 180 degrees nor the way to the pole is coast.
    built b = build(
        {line_of(box_ring(165, -25, 180, -5, 1), true), line_of(polar_ring(-65, 4, 240, true), true)});
    for (const ct_tile& t : b.tiles) {
        for (size_t i = 1; i < t.records.size(); ++i) {
            const ll_point &a = t.records[i - 1], &r = t.records[i];
            if ((r.flags & (LL_PEN_UP | LL_NO_STROKE)) != 0) continue;
            double lon_a = -std::atan2(a.y, a.x) * 180 / PI, lon_r = -std::atan2(r.y, r.x) * 180 / PI;
            double lat_a = std::atan2(a.z, std::hypot(a.x, a.y)) * 180 / PI;
            double lat_r = std::atan2(r.z, std::hypot(r.x, r.y)) * 180 / PI;
            EXPECT_FALSE(std::fabs(std::fabs(lon_a) - 180) < 0.01 &&
                         std::fabs(std::fabs(lon_r) - 180) < 0.01)
                << "a stroke along the antimeridian at " << lat_a << ".." << lat_r;
            EXPECT_GT(lat_r, -89.0) << "a stroke to the south pole";
        }
    }
}

TEST(TileSet, TiersFollowThePointsAndCoverEveryLevelOnce)
{
    built b = build({line_of(island(20, 45, 8, 20000), true)});
    std::vector<ct_tier> tiers = ct_tiers_for(b.source, 3);
    ASSERT_GE(tiers.size(), 2u);
    EXPECT_EQ(tiers.front().lo, 0);
    EXPECT_EQ(tiers.back().hi, 15);
    for (size_t i = 1; i < tiers.size(); ++i) EXPECT_EQ(tiers[i].lo, tiers[i - 1].hi + 1);
    // the coarsest tier is the island's outline, its teeth's corners, in a
    // tile or two; the finest all of its points in many
    int coarsest = tiers.back().lo;
    long coarse = 0, fine = 0;
    for (const ct_tile& t : b.tiles) {
        coarse += t.lo == coarsest;
        fine += t.lo == 0;
    }
    EXPECT_LE(coarse, 2);
    EXPECT_GT(fine, 20);
}

TEST(TileSet, ATileThatWouldHoldMoreThanAFileAtTheDeepestSplitGoesIntoSeveral)
{
    // 3000 records in a box a few grid units across: no split makes it fit.
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 3000; ++i) pts.push_back({10 + 0.001 * (i % 7), 20 + 0.001 * ((i * 3) % 11)});
    built b = build({line_of(pts, false)});
    std::vector<const ct_tile*> parts;
    for (const ct_tile& t : b.tiles) {
        EXPECT_LE(t.records.size(), 799u);
        if (t.lo == 0) parts.push_back(&t);
    }
    ASSERT_GE(parts.size(), 2u);
    // one box; each part goes on from the last point of the one before
    long records = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i]->west, parts[0]->west);
        EXPECT_EQ(parts[i]->north, parts[0]->north);
        records += static_cast<long>(parts[i]->records.size());
        if (i > 0) {
            EXPECT_TRUE(of(parts[i]->records.front()) == of(parts[i - 1]->records.back()));
            EXPECT_TRUE(parts[i]->records.front().flags & LL_PEN_UP);
        }
    }
    std::set<gp> vertices;
    std::vector<segment> want = tier_segments(b.source, 0, &vertices);
    EXPECT_EQ(records, static_cast<long>(want.size()) + static_cast<long>(parts.size()));
}

TEST(TileSet, AnEarlierSetIsReplacedAndAForeignFolderLeftAlone)
{
    scratch_folder dir("tiles_write");
    built small = build({line_of(box_ring(0, 0, 10, 10, 1), true)});
    built large = build(zigzag());
    std::string prefix = (dir / "coast").string(), error;
    ASSERT_TRUE(ct_write(large.tiles, prefix, "", error)) << error;
    ASSERT_TRUE(ct_write(small.tiles, prefix, "", error)) << error;
    long files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "coast"))
        files += e.is_regular_file();
    EXPECT_EQ(static_cast<size_t>(files), small.tiles.size()) << "the earlier set's tiles are gone";
    EXPECT_FALSE(std::filesystem::exists(dir / "coast.part"));
    EXPECT_FALSE(std::filesystem::exists(dir / "coast.old"));

    // an earlier index that names a file outside its folder: that file stays
    {
        std::FILE* keep = std::fopen((dir / "keep.txt").c_str(), "w");
        std::fclose(keep);
        std::FILE* index = std::fopen((dir / "coast.tiles").c_str(), "a");
        std::fputs("tile 0 15 0 0 1 1 l coast/../keep.txt\n", index);
        std::fclose(index);
        ASSERT_TRUE(ct_write(large.tiles, prefix, "", error)) << error;
        EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt"));
    }

    std::filesystem::create_directory(dir / "mine");
    std::FILE* f = std::fopen((dir / "mine" / "notes.txt").c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(ct_write(small.tiles, (dir / "mine").string(), "", error));
    EXPECT_NE(error.find("is not the folder of the tile set"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(dir / "mine" / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "mine.tiles"));
}

}  // namespace

namespace {

// ---- pictures of a tile set, as orbview draws them ----

// The set written and opened for drawing: its number for tile_draw_set.
int16_t open_for_drawing(const built& b, const scratch_folder& dir)
{
    std::string prefix = (dir / "set").string(), error;
    EXPECT_TRUE(ct_write(b.tiles, prefix, "", error)) << error;
    ll_tile_set index;
    char message[LL_TILE_ERROR_SIZE];
    EXPECT_TRUE(ll_read_tile_index((prefix + ".tiles").c_str(), &index, message, sizeof message))
        << message;
    tile_reset();
    return tile_add_set(&index, "set.tiles");
}

struct view_at {
    double lat, lon;
    int16_t alt;
    double tilt, heading;
};

std::vector<uint8_t> viewport_pixels()
{
    std::vector<uint8_t> p(static_cast<size_t>(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[static_cast<size_t>(y * W + x)] =
                getpixel_screen(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 19));
    return p;
}

// The view set up on a cleared viewport; its level.
int16_t look(const view_at& v)
{
    float scale;
    int16_t level = detail_level(v.alt, static_cast<float>(PI / 5), &scale);
    set_view(v.lat, v.lon, v.alt, PI / 5, v.tilt, v.heading);
    clearviewport();
    return level;
}

std::vector<uint8_t> picture_of_tiles(int16_t set, const view_at& v)
{
    int16_t level = look(v);
    tile_draw_set(set, level);
    return viewport_pixels();
}

// Records drawn as ordinary files of at most 799 records each, a polyline
// cut between two of them going on from the last record of the one before.
std::vector<uint8_t> picture_of_records(const std::vector<ll_point>& records, const view_at& v,
                                        bool every_point)
{
    int16_t level = look(v);
    for (size_t at = 0; at < records.size();) {
        std::vector<ll_point> file;
        if (at > 0 && !(records[at].flags & LL_PEN_UP)) {
            file.push_back(records[at - 1]);
            file.back().flags |= LL_PEN_UP;
        }
        while (file.size() < 799 && at < records.size()) file.push_back(records[at++]);
        draw_points(file.data(), static_cast<int16_t>(file.size()), every_point ? 0 : level);
    }
    return viewport_pixels();
}

// Every lit pixel of a lies within a pixel of a lit pixel of b.
long pixels_off(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, long* lit)
{
    long off = 0;
    *lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!a[static_cast<size_t>(y * W + x)]) continue;
            ++*lit;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    near = xx >= 0 && yy >= 0 && xx < W && yy < H && b[static_cast<size_t>(yy * W + xx)];
                }
            off += !near;
        }
    return off;
}

// The source's points as polylines of records, every one drawn.
std::vector<ll_point> every_point(const ct_source& src)
{
    std::vector<ll_point> out;
    for (const ct_source::line& l : src.lines)
        for (uint32_t i = 0; i < l.count; ++i) {
            uint32_t s = l.first + i;
            out.push_back({src.x[s], src.y[s], src.z[s], src.colour[s],
                           static_cast<uint8_t>(15 | (i == 0 ? LL_PEN_UP : 0))});
        }
    return out;
}

TEST(TilePicture, AZoomedViewIsThePictureOfTheSamePointsAsOneFile)
{
    // A line and an island over a region a few degrees across, in tiles of
    // at most 40 records.
    std::vector<std::pair<double, double>> line;
    for (int i = 0; i < 250; ++i) line.push_back({-6 + 0.02 * i, 57 + 0.3 * std::sin(i * 0.2)});
    ct_options o;
    o.budget = 40;
    built b =
        build({line_of(line, false, 14), line_of(box_ring(-5.5, 56.6, -4.7, 57.5, 0.05), true)}, o);
    start_screen();
    scratch_folder dir("tiles_zoom");
    int16_t set = open_for_drawing(b, dir);
    ASSERT_GE(set, 0);
    const view_at zoomed = {57, -5, 103, 0, 0};
    std::vector<uint8_t> tiles = picture_of_tiles(set, zoomed);
    EXPECT_GT(tile_state.last.drawn, 4) << "the view takes in many tiles";

    // The same records as one ordinary file: the tiles of the level's tier,
    // one after another.
    std::vector<ll_point> one;
    float scale;
    int16_t level = detail_level(zoomed.alt, static_cast<float>(PI / 5), &scale);
    for (const ct_tile& t : b.tiles)
        if (t.lo <= level && level <= t.hi) one.insert(one.end(), t.records.begin(), t.records.end());
    ASSERT_LT(one.size(), 800u);
    EXPECT_EQ(picture_of_records(one, zoomed, false), tiles);

    // and the points as they came, within a pixel both ways
    std::vector<uint8_t> source = picture_of_records(every_point(b.source), zoomed, true);
    long lit = 0;
    EXPECT_EQ(pixels_off(tiles, source, &lit), 0);
    EXPECT_GT(lit, 500);
    EXPECT_EQ(pixels_off(source, tiles, &lit), 0);
    tile_reset();
}

// A coast with detail at every scale: a ring of about 130 000 points made
// by displacing midpoints at random, less at every halving.
ct_line fractal_coast(double lon, double lat, double radius, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 1);
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < 8; ++i) {
        double a = 2 * PI * i / 8;
        p.push_back({lon + radius * std::cos(a) / std::cos(lat * PI / 180), lat + radius * std::sin(a)});
    }
    for (int round = 0; round < 14; ++round) {
        std::vector<std::pair<double, double>> q;
        for (size_t i = 0; i < p.size(); ++i) {
            auto a = p[i], c = p[(i + 1) % p.size()];
            double dx = c.first - a.first, dy = c.second - a.second, d = 0.22 * g(rng);
            q.push_back(a);
            q.push_back({0.5 * (a.first + c.first) - d * dy, 0.5 * (a.second + c.second) + d * dx});
        }
        p.swap(q);
    }
    return line_of(p, true);
}

TEST(TilePicture, AtFarViewsEveryCoastPixelLiesWithinAPixelOfDrawingEveryPoint)
{
    built b = build({fractal_coast(10, 50, 12, 5)});
    ASSERT_GE(tiers_of(b).size(), 3u);
    start_screen();
    scratch_folder dir("tiles_far");
    int16_t set = open_for_drawing(b, dir);
    ASSERT_GE(set, 0);
    std::vector<ll_point> all = every_point(b.source);
    const view_at views[] = {
        {50, 10, 460, 0, 0}, {50, 10, 1200, 0, 0}, {45, 0, 1500, 0, 0},  {50, 10, 250, 0, 0},
        {52, 14, 150, 0, 0}, {44, 10, 110, 60, 0}, {48, 4, 130, 45, 60}, {40, 10, 200, 15, 330},
    };
    for (const view_at& v : views) {
        std::vector<uint8_t> tiles = picture_of_tiles(set, v);
        std::vector<uint8_t> full = picture_of_records(all, v, true);
        long lit = 0, off = pixels_off(tiles, full, &lit);
        EXPECT_EQ(off, 0) << "alt " << v.alt << " tilt " << v.tilt << ": " << off << " of " << lit
                          << " pixels farther than a pixel from the full drawing";
        EXPECT_GT(lit, 100) << "alt " << v.alt;
    }
    tile_reset();
}

}  // namespace
