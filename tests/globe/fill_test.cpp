// The sea disc and the land fill, read back pixel by pixel from the headless
// display.
//
// The fill is checked against the globe itself: every pixel of the disc is
// taken back to its latitude and longitude (screen_to_latlong) and its
// colour must be the one the rings' regions give that place.  Pixels where a
// neighbour would say otherwise (on a ring's edge) are left out.  Pixels
// that show no place of the globe (a few rows inside the rim at the top and
// bottom of the disc, where the rim runs outside the globe's outline) carry
// the colour of the horizon on the way in: the fill reaches the rim.
#include "globe/fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "globe/convert.h"
#include "globe/draw.h"
#include "globe_screen.h"
#include "rim_check.h"

using namespace globe_test;

namespace {

const uint8_t SEA = 1, LAND = 2, BACKGROUND = 14, RIM = 5;

// A pixel in viewport coordinates, on any of the screens.
uint8_t pixel(int x, int y)
{
    viewport_settings vp;
    getviewsettings(&vp);
    return getpixel_screen((int16_t)(x + vp.left), (int16_t)(y + vp.top));
}

void paint_background()
{
    setcolor(BACKGROUND);
    for (int16_t y = view_geom.vy_min; y <= view_geom.vy_max; y++) {
        moveto(view_geom.vx_min, y);
        lineto(view_geom.vx_max, y);
    }
}

// The sea colour is the drawing's own state: each test sets it and puts the
// black disc back.
class Sea : public testing::Test {
protected:
    void TearDown() override { draw_set_sea_colour(0); }
};

// ---------------------------------------------------------------------------
// The disc in the sea colour, on the three screens, straight and turned:
// inside the rim every pixel is sea, outside it none is.

struct disc_case {
    const char* why;
    int16_t driver, mode;
    double lat, lon;
    int16_t alt;
    double tilt, heading;
};

void PrintTo(const disc_case& c, std::ostream* os) { *os << c.why; }

class SeaDisc : public Sea, public testing::WithParamInterface<disc_case> {};

TEST_P(SeaDisc, FillsInsideTheRimAndNothingOutside)
{
    const disc_case& c = GetParam();
    start_screen(c.mode, c.driver);
    set_view(c.lat, c.lon, c.alt, FOV_DEFAULT, c.tilt, c.heading);
    paint_background();
    draw_set_sea_colour(SEA);
    draw_globe(nullptr, 0, 0);
    // Facing the globe straight the rim is the circle of the horizon radius,
    // as round as the monitor shows it: inside it sea, outside none, and
    // only pixels within a pixel and a half of it left out.  Turned, the rim
    // is whole in these views: between its ends in each row sea, beyond
    // them none.
    const bool straight = c.tilt == 0 && c.heading == 0;
    const double cx = (view_geom.vx_min + view_geom.vx_max) / 2,
                 cy = (view_geom.vy_min + view_geom.vy_max) / 2;
    const double rx = view_geom.horizon_r, ry = circle_ry(view_geom.horizon_r);
    int sea = 0;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++) {
        int lo = -1, hi = -1;
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
            if (pixel(x, y) == RIM) {
                if (lo < 0) lo = x;
                hi = x;
            }
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++) {
            const uint8_t p = pixel(x, y);
            sea += p == SEA;
            if (p == RIM) continue;
            bool inside = x > lo && x < hi, outside = lo < 0 || x < lo || x > hi;
            if (straight) {
                // The ellipse's radial distance, in pixels about.
                const double u = (x - cx) / rx, v = (y - cy) / ry;
                const double d = (sqrt(u * u + v * v) - 1) * std::min(rx, ry);
                inside = d < -1.5;
                outside = d > 1.5;
            }
            if (inside) {
                ASSERT_EQ(p, SEA) << c.why << ": inside the rim at " << x << "," << y;
            } else if (outside) {
                ASSERT_NE(p, SEA) << c.why << ": sea outside the rim at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(sea, 10000) << c.why;
}

const disc_case disc_cases[] = {
    {"640x480", GR_DRIVER_VGA, GR_MODE_VGA_HI, 30, -90, 460, 0, 0},
    {"640x350: the rim is lower than it is wide", GR_DRIVER_EGA, GR_MODE_EGA_HI, 30, -90, 460, 0, 0},
    {"640x200", GR_DRIVER_CGA, GR_MODE_CGA_HI, 30, -90, 460, 0, 0},
    {"640x480, close: the disc is cut by the viewport", GR_DRIVER_VGA, GR_MODE_VGA_HI, 30, -90, 130, 0,
     0},
    {"tilted and turned: the true outline", GR_DRIVER_VGA, GR_MODE_VGA_HI, 30, -90, 460, 10, 45},
    {"640x350 tilted", GR_DRIVER_EGA, GR_MODE_EGA_HI, 30, -90, 460, 12, 0},
};

INSTANTIATE_TEST_SUITE_P(Fill, SeaDisc, testing::ValuesIn(disc_cases));

// ---------------------------------------------------------------------------
// Rings whose corners project onto known pixels.

// A ring of land through the points, closed, every record class 15 but
// where classes say otherwise.
std::vector<ll_point> ring_of(const std::vector<ll_point>& corners, uint8_t colour = 15)
{
    std::vector<ll_point> r = corners;
    r.push_back(corners[0]);
    for (ll_point& p : r) {
        p.colour = colour;
        p.flags = (uint8_t)(p.flags | LL_FILL);
        if ((p.flags & LL_CLASS_MASK) == 0) p.flags |= 15;
    }
    r[0].flags |= LL_PEN_UP;
    return r;
}

struct rect {
    int x0, y0, x1, y1;  // the corners' pixels: the fill covers x0 .. x1 - 1, y0 .. y1 - 1
};

// The ring (lat_n, lon_w) .. (lat_s, lon_e), facing the eye at latitude 0:
// symmetric about the equator, so its projection is an upright rectangle.
rect rect_of(double lat, double lon_w, double lon_e)
{
    const fx_xy nw = screen_of(at(lat, lon_w)), se = screen_of(at(-lat, lon_e));
    const fx_xy ne = screen_of(at(lat, lon_e)), sw = screen_of(at(-lat, lon_w));
    EXPECT_EQ(nw.x, sw.x);
    EXPECT_EQ(ne.x, se.x);
    EXPECT_EQ(nw.y, ne.y);
    EXPECT_EQ(sw.y, se.y);
    return rect{nw.x, nw.y, se.x, se.y};
}

std::vector<ll_point> rect_ring(double lat, double lon_w, double lon_e)
{
    return ring_of({at(lat, lon_w), at(lat, lon_e), at(-lat, lon_e), at(-lat, lon_w)});
}

// Which pixels of the viewport have colour.
std::vector<bool> pixels_of(uint8_t colour)
{
    std::vector<bool> v;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++) v.push_back(pixel(x, y) == colour);
    return v;
}

bool in_rect(const rect& r, int x, int y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

TEST_F(Sea, ASquareFillsItsPixelsAndItsOutlineStaysOnTop)
{
    start_screen();
    set_view(0, 0, 460, FOV_DEFAULT, 0, 0);
    draw_set_sea_colour(SEA);
    const rect r = rect_of(8, -8, 8);
    ASSERT_GT(r.x1 - r.x0, 40);
    // Between the corners, points of class 3 that would bend the outline
    // far out: at level 5 they are passed over by the fill as by the outline.
    std::vector<ll_point> ring = ring_of({at(8, -8), at(20, 0, 15, 3), at(8, 8), at(-8, 8), at(-8, -8)});
    // A closed polyline that is not land lies beside it.
    const ll_point line[] = {at(12, -20, 15, LL_PEN_UP), at(12, -12), at(-12, -12), at(-12, -20),
                             at(12, -20)};
    ring.insert(ring.begin(), std::begin(line), std::end(line));

    draw_globe_disc();
    fill_rings(ring.data(), (int16_t)ring.size(), 5, LAND);
    const std::vector<bool> land = pixels_of(LAND);
    size_t i = 0;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++, i++)
            ASSERT_EQ(land[i], in_rect(r, x, y)) << x << "," << y;

    // The outline over the fill: inside it land, on it the outline, around it sea.
    draw_points(ring.data(), (int16_t)ring.size(), 5);
    for (int y = r.y0 - 2; y <= r.y1 + 2; y++)
        for (int x = r.x0 - 2; x <= r.x1 + 2; x++) {
            const bool inside = x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1;
            const bool edge = !inside && x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
            EXPECT_EQ(pixel(x, y), inside ? LAND : edge ? 15 : SEA) << x << "," << y;
        }
}

TEST_F(Sea, TwoRingsSharingAnEdgeFillEachPixelOnce)
{
    // As the tiles of a tile set: two calls, one edge, no pixel filled by
    // both and none by neither.
    start_screen();
    set_view(0, 0, 460, FOV_DEFAULT, 0, 0);
    draw_set_sea_colour(SEA);
    const std::vector<ll_point> west = rect_ring(6, -10, 2), east = rect_ring(6, 2, 14);
    draw_globe_disc();
    fill_rings(west.data(), (int16_t)west.size(), 0, LAND);
    const std::vector<bool> a = pixels_of(LAND);
    draw_globe_disc();
    fill_rings(east.data(), (int16_t)east.size(), 0, LAND);
    const std::vector<bool> b = pixels_of(LAND);
    const rect w = rect_of(6, -10, 2), e = rect_of(6, 2, 14);
    ASSERT_EQ(w.x1, e.x0);
    int shared_rows = 0;
    size_t i = 0;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++, i++) {
            ASSERT_FALSE(a[i] && b[i]) << "filled twice at " << x << "," << y;
            if (x == w.x1 && y >= w.y0 && y < w.y1) {
                shared_rows++;
                EXPECT_TRUE(b[i]) << "the edge's column belongs to the ring on its right, row " << y;
                EXPECT_TRUE(a[i - 1]) << "the column before it to the left ring, row " << y;
            }
        }
    EXPECT_GT(shared_rows, 40);
}

TEST_F(Sea, NoRingsOrNoLandBitFillsNothing)
{
    start_screen();
    set_view(0, 0, 460, FOV_DEFAULT, 0, 0);
    draw_set_sea_colour(SEA);
    std::vector<ll_point> ring = rect_ring(8, -8, 8);
    for (ll_point& p : ring) p.flags = (uint8_t)(p.flags & ~LL_FILL);
    draw_globe_disc();
    fill_rings(ring.data(), (int16_t)ring.size(), 0, LAND);
    fill_rings(ring.data(), 0, 0, LAND);
    // A ring of two points has no inside.
    std::vector<ll_point> two = ring_of({at(0, 0), at(5, 5)});
    fill_rings(two.data(), (int16_t)two.size(), 0, LAND);
    for (bool p : pixels_of(LAND)) ASSERT_FALSE(p);
}

TEST_F(Sea, ARingOfNoWidthAcrossTheHorizonFillsNothing)
{
    // Out across the horizon and back the same way, as a closed polyline
    // of two points does: where it leaves and where it comes back are one
    // place, and the ring holds nothing, not the whole disc.
    start_screen();
    set_view(0, 0, 460, FOV_DEFAULT, 0, 0);
    draw_set_sea_colour(SEA);
    const std::vector<ll_point> sliver = ring_of({at(0, 60), at(0, 100)});
    draw_globe_disc();
    fill_rings(sliver.data(), (int16_t)sliver.size(), 0, LAND);
    for (bool p : pixels_of(LAND)) ASSERT_FALSE(p);
}

// ---------------------------------------------------------------------------
// Regions on the globe.

// A ring of the table: a box of latitudes and longitudes (lon_w to lon_e
// eastward, across 180 where lon_e is beyond it), or with cap set the
// parallel lat_s all round, whose region is the cap toward its pole.
struct ring_spec {
    double lat_s, lat_n, lon_w, lon_e;
    bool cap;
};

ring_spec box(double lat_s, double lat_n, double lon_w, double lon_e)
{
    return ring_spec{lat_s, lat_n, lon_w, lon_e, false};
}
ring_spec cap(double lat) { return ring_spec{lat, 0, 0, 0, true}; }

bool holds(const ring_spec& r, double lat, double lon)
{
    if (r.cap) return r.lat_s > 0 ? lat >= r.lat_s : lat <= r.lat_s;
    double d = lon - r.lon_w;
    d -= 360 * floor(d / 360);
    return lat >= r.lat_s && lat <= r.lat_n && d <= r.lon_e - r.lon_w;
}

// The ring's records, a point every degree at most, turning one way or the other.
std::vector<ll_point> records_of(const ring_spec& r, bool reversed)
{
    std::vector<ll_point> pts;
    if (r.cap) {
        for (int lon = -180; lon < 180; lon++) pts.push_back(at(r.lat_s, lon));
    } else {
        const int n_lon = (int)ceil(r.lon_e - r.lon_w), n_lat = (int)ceil(r.lat_n - r.lat_s);
        for (int k = 0; k < n_lon; k++)
            pts.push_back(at(r.lat_s, r.lon_w + (r.lon_e - r.lon_w) * k / n_lon));
        for (int k = 0; k < n_lat; k++)
            pts.push_back(at(r.lat_s + (r.lat_n - r.lat_s) * k / n_lat, r.lon_e));
        for (int k = 0; k < n_lon; k++)
            pts.push_back(at(r.lat_n, r.lon_e - (r.lon_e - r.lon_w) * k / n_lon));
        for (int k = 0; k < n_lat; k++)
            pts.push_back(at(r.lat_n - (r.lat_n - r.lat_s) * k / n_lat, r.lon_w));
    }
    if (reversed) pts = std::vector<ll_point>(pts.rbegin(), pts.rend());
    return ring_of(pts, 10);
}

struct region_case {
    const char* why;
    double lat, lon;
    int16_t alt;
    double tilt, heading;
    std::vector<ring_spec> rings;
    int min_land, min_sea;                                  // pixels the check must reach of each
    int16_t mode = GR_MODE_VGA_HI, driver = GR_DRIVER_VGA;  // the screen
};

void PrintTo(const region_case& c, std::ostream* os) { *os << c.why; }

class FillRegions : public Sea, public testing::WithParamInterface<std::tuple<region_case, bool>> {};

// Of every pixel of the viewport: -1 where it shows no place of the globe,
// else whether the rings' regions hold its place (an odd number of them).
struct places {
    int x0, y0, w, h;
    std::vector<int8_t> at;
    int get(int x, int y) const
    {
        if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) return -1;
        return at[(size_t)((y - y0) * w + (x - x0))];
    }
    // The place of the pixel when every pixel within two of it shows the
    // same (the integer projection puts a point up to a pixel from where the
    // exact inverse finds it); -2 otherwise.
    int clear(int x, int y) const
    {
        const int p = get(x, y);
        if (p < 0) return -2;
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                if (get(x + dx, y + dy) != p) return -2;
        return p;
    }
};

places places_of(const region_case& c)
{
    places m;
    m.x0 = view_geom.vx_min;
    m.y0 = view_geom.vy_min;
    m.w = view_geom.vx_max - view_geom.vx_min + 1;
    m.h = view_geom.vy_max - view_geom.vy_min + 1;
    for (int y = m.y0; y < m.y0 + m.h; y++)
        for (int x = m.x0; x < m.x0 + m.w; x++) {
            float lat, lon;
            int8_t p = -1;
            if (screen_to_latlong((int16_t)x, (int16_t)y, &lat, &lon)) {
                p = 0;
                for (const ring_spec& r : c.rings) p = (int8_t)(p ^ (holds(r, lat, lon) ? 1 : 0));
            }
            m.at.push_back(p);
        }
    return m;
}

TEST_P(FillRegions, EveryPixelIsWhatItsPlaceIs)
{
    const region_case& c = std::get<0>(GetParam());
    const bool reversed = std::get<1>(GetParam());
    start_screen(c.mode, c.driver);
    set_view(c.lat, c.lon, c.alt, FOV_DEFAULT, c.tilt, c.heading);
    draw_set_sea_colour(SEA);
    paint_background();
    draw_globe_disc();
    const std::vector<bool> disc = pixels_of(SEA);
    std::vector<ll_point> records;
    for (const ring_spec& r : c.rings) {
        const std::vector<ll_point> one = records_of(r, reversed);
        records.insert(records.end(), one.begin(), one.end());
    }
    fill_rings(records.data(), (int16_t)records.size(), 0, LAND);

    const int w = view_geom.vx_max - view_geom.vx_min + 1;
    auto in_disc = [&](int x, int y) {
        return x >= view_geom.vx_min && x <= view_geom.vx_max && y >= view_geom.vy_min &&
               y <= view_geom.vy_max &&
               disc[(size_t)((y - view_geom.vy_min) * w + (x - view_geom.vx_min))];
    };
    const places m = places_of(c);
    int land = 0, sea = 0;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++) {
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++) {
            const uint8_t p = pixel(x, y);
            if (!in_disc(x, y)) {
                // The old picture, or the black that clears it beyond the
                // rim of the 350- and 200-line screens: no land.
                ASSERT_TRUE(p == BACKGROUND || p == 0)
                    << c.why << ": outside the disc at " << x << "," << y;
                continue;
            }
            const int place = m.clear(x, y);
            if (place < 0) continue;
            ASSERT_EQ(p, place ? LAND : SEA) << c.why << " at " << x << "," << y;
            (place ? land : sea)++;
        }
    }
    // Beyond the globe's outline, up to the rim.
    const view_record v = {c.lat, c.lon, c.alt, FOV_DEFAULT, c.tilt, c.heading};
    auto region = [&](double lat, double lon) {
        bool in = false;
        for (const ring_spec& r : c.rings) in = in != holds(r, lat, lon);
        return in;
    };
    int beyond = 0, by_rim = 0;
    ASSERT_TRUE(up_to_the_rim(
        v, in_disc, [](int x, int y) { return pixel(x, y) == LAND; }, region, c.why, &beyond, &by_rim));
    if (beyond > 100) {
        EXPECT_GT(by_rim, beyond / 4) << c.why << ": few pixels by the rim were checked";
    }
    EXPECT_GE(land, c.min_land) << c.why;
    EXPECT_GE(sea, c.min_sea) << c.why;
    if (c.min_land == 0) {
        EXPECT_EQ(land, 0) << c.why;
    }
    if (c.min_sea == 0) {
        EXPECT_EQ(sea, 0) << c.why;
    }
}

const region_case region_cases[] = {
    {"a box in full view", 0, 0, 460, 0, 0, {box(-20, 20, -20, 20)}, 5000, 5000},
    {"a box cut by the horizon fills up to the rim",
     0,
     0,
     460,
     0,
     0,
     {box(-20, 20, 50, 110)},
     500,
     5000},
    {"a box behind the globe cut on both limbs", 0, 0, 460, 0, 0, {box(-10, 10, 60, 300)}, 200, 5000},
    {"a hole shows the sea",
     0,
     0,
     460,
     0,
     0,
     {box(-30, 30, -30, 30), box(-10, 10, -10, 10)},
     5000,
     5000},
    {"a lake cut by the horizon",
     0,
     0,
     460,
     0,
     0,
     {box(-40, 40, 30, 150), box(-10, 10, 60, 100)},
     2000,
     5000},
    {"two boxes overlapping: where both are, sea",
     0,
     0,
     460,
     0,
     0,
     {box(-20, 10, -20, 10), box(-10, 20, -10, 20)},
     3000,
     3000},
    {"a ring about the north pole fills the polar cap", 30, -90, 460, 0, 0, {cap(60)}, 3000, 5000},
    {"beyond the pole over the top of the disc: land up to the rim",
     30,
     -90,
     460,
     0,
     0,
     {box(60, 85, 40, 140)},
     50,
     5000},
    {"over the bottom of the disc", 30, -90, 460, 0, 0, {box(-80, 20, -110, -70)}, 500, 5000},
    {"a lake in the polar cap", 30, -90, 460, 0, 0, {cap(60), box(65, 80, -110, -70)}, 3000, 5000},
    {"the south polar cap, all behind the globe", 30, -90, 460, 0, 0, {cap(-60)}, 0, 5000},
    {"from inside the polar cap the whole disc is land", 85, 0, 110, 0, 0, {cap(60)}, 5000, 0},
    {"a box across the 180th meridian", 0, 180, 460, 0, 0, {box(-10, 10, 170, 190)}, 1000, 5000},
    {"tilted and turned", 0, 0, 460, 10, 40, {box(-20, 20, 50, 110)}, 500, 5000},
    {"close and tilted: the box runs behind the eye's plane",
     0,
     0,
     105,
     60,
     0,
     {box(-10, 10, -10, 10)},
     5000,
     5000},
    {"close and tilted: the polar cap behind the eye's plane", 55, 0, 105, 60, 0, {cap(60)}, 3000, 3000},
    {"640x350: up to the rim, which is lower than the disc the black clears",
     0,
     0,
     460,
     0,
     0,
     {box(-20, 20, 50, 110), cap(60)},
     500,
     3000,
     GR_MODE_EGA_HI,
     GR_DRIVER_EGA},
    {"640x200: a hole and the polar cap",
     30,
     -90,
     460,
     0,
     0,
     {cap(60), box(-30, 30, -110, -70), box(-10, 10, -100, -80)},
     1000,
     2000,
     GR_MODE_CGA_HI,
     GR_DRIVER_CGA},
};

INSTANTIATE_TEST_SUITE_P(Fill, FillRegions,
                         testing::Combine(testing::ValuesIn(region_cases), testing::Bool()));

// ---------------------------------------------------------------------------
// The records the fill keeps for the data pass.

// Rings of land and lines about the globe, of mixed classes: isolated dots,
// segments that only close a ring (LL_NO_STROKE), and points that go behind
// the horizon and the eye at the views below.
std::vector<ll_point> mixed_records()
{
    std::vector<ll_point> r;
    for (int k = 0; k < 12; k++) {
        const double lat = -60 + 11 * k, lon = -170 + 29 * k, size = 6 + (k % 4) * 9;
        const size_t first = r.size();
        for (int i = 0; i < 24; i++) {
            const double a = 2 * PI * i / 24;
            const uint8_t cls = (uint8_t)((i * 7 + k) % 16);
            const uint8_t stroke = i % 6 == 5 ? LL_NO_STROKE : 0;
            r.push_back(at(lat + size * sin(a), lon + size * cos(a), (uint8_t)(1 + k % 15),
                           (uint8_t)(cls | LL_FILL | stroke)));
        }
        r.push_back(r[first]);
        r[first].flags = (uint8_t)(LL_FILL | LL_PEN_UP | 15);
        // A line and a dot after each ring.
        for (int i = 0; i < 6; i++)
            r.push_back(at(lat - 3 + i, lon + 40 + 2 * i, 14,
                           (uint8_t)((i == 0 ? LL_PEN_UP : 0) | (i * 3 % 16))));
        r.push_back(at(lat + 20, lon - 20, 12, LL_PEN_UP | 15));
        r.push_back(at(lat + 21, lon - 22, 12, LL_PEN_UP | 15));
    }
    return r;
}

struct kept_case {
    const char* why;
    double lat, lon;
    int16_t alt;
    double tilt, heading;
    int16_t level;
};

void PrintTo(const kept_case& c, std::ostream* os) { *os << c.why; }

class KeptRecords : public Sea, public testing::WithParamInterface<kept_case> {};

// The screen, the current position and the colour a picture leaves.
struct picture_state {
    std::vector<uint8_t> pixels;
    int16_t x, y, colour;
    bool operator==(const picture_state& o) const
    {
        return pixels == o.pixels && x == o.x && y == o.y && colour == o.colour;
    }
};

picture_state picture_now()
{
    const uint8_t* fb = graphics_framebuffer();
    return {std::vector<uint8_t>(fb, fb + (size_t)(getmaxx() + 1) * (getmaxy() + 1)), getx(), gety(),
            getcolor()};
}

TEST_P(KeptRecords, TheDataPassDrawsFromThemWhatItWouldDrawItself)
{
    const kept_case& c = GetParam();
    start_screen();
    draw_set_sea_colour(SEA);
    std::vector<ll_point> records = mixed_records();
    const int16_t n = (int16_t)records.size();
    set_view(c.lat, c.lon, c.alt, FOV_DEFAULT, c.tilt, c.heading);

    // The data pass from what the fill kept, which it takes once.
    draw_globe_disc();
    fill_rings(records.data(), n, c.level, LAND);
    ASSERT_EQ(projected_points.slices, 1);
    draw_points(records.data(), n, c.level);
    EXPECT_EQ(projected_points.slice[0].points, nullptr) << c.why << ": the kept records were drawn";
    const picture_state kept = picture_now();
    // The data pass projecting the records itself.
    draw_globe_disc();
    fill_rings(records.data(), n, c.level, LAND);
    projected_forget(records.data());
    draw_points(records.data(), n, c.level);
    const picture_state own = picture_now();
    EXPECT_TRUE(kept == own) << c.why;

    // Records changed at the same place after the fill are not taken for
    // the ones it kept; nor are those of an earlier picture.
    const ll_point first = records[0], moved = at(c.lat, c.lon, 15, LL_PEN_UP | LL_FILL | 15);
    draw_globe_disc();
    fill_rings(records.data(), n, c.level, LAND);
    projected_forget(records.data());
    records[0] = moved;
    draw_points(records.data(), n, c.level);
    const picture_state changed_own = picture_now();
    records[0] = first;
    draw_globe_disc();
    fill_rings(records.data(), n, c.level, LAND);
    records[0] = moved;
    draw_points(records.data(), n, c.level);
    EXPECT_TRUE(picture_now() == changed_own) << c.why << ": the changed records are drawn as they are";
    draw_globe_disc();
    EXPECT_EQ(projected_points.slices, 0) << c.why << ": a new picture keeps nothing of the last";
}

// Rings whose breaks lie below the level: each ring's pen-up record, and
// the record without LL_FILL before some, of a low class, and rings that
// follow each other with nothing between them.
std::vector<ll_point> rings_broken_below()
{
    // Two by each view of kept_cases, the second overlapping the first.
    const double centre[][2] = {{30, -90},   {34, -84},  {0, 60},   {4, 66},   {40, -20},
                                {41, -18},   {-30, 100}, {-29, 98}, {10, 10},  {14, 6},
                                {-50, -160}, {60, 120},  {20, 170}, {-10, -40}};
    std::vector<ll_point> r;
    for (int k = 0; k < 14; k++) {
        const double lat = centre[k][0], lon = centre[k][1],
                     size = k % 4 < 2 ? 1.5 + k % 3 : 5 + (k % 3) * 8;
        if (k % 3 == 2)  // a record of a line, then a ring that begins without a pen-up record
            r.push_back(at(lat - 8, lon, 14, (uint8_t)(k % 4)));
        const size_t first = r.size();
        for (int i = 0; i < 20; i++) {
            const double a = 2 * PI * i / 20;
            r.push_back(at(lat + size * sin(a), lon + size * cos(a), 10,
                           (uint8_t)(LL_FILL | ((i * 5 + k) % 16))));
        }
        r.push_back(r[first]);
        if (k % 3 != 2) r[first].flags = (uint8_t)(LL_FILL | LL_PEN_UP | (k % 5));
    }
    return r;
}

// The fill from the records draw_keep kept at the level fills what the fill
// from all of them does, and hands the data pass the same lines.
TEST_P(KeptRecords, TheFillOfTheRecordsKeptAtTheLevelIsTheFillOfThemAll)
{
    const kept_case& c = GetParam();
    start_screen();
    draw_set_sea_colour(SEA);
    const std::vector<ll_point> records = rings_broken_below();
    const int16_t n = (int16_t)records.size();
    std::vector<ll_point> kept(records.size());
    const int16_t kept_count = draw_keep(records.data(), n, c.level, kept.data());
    set_view(c.lat, c.lon, c.alt, FOV_DEFAULT, c.tilt, c.heading);
    draw_globe_disc();
    fill_rings(records.data(), n, c.level, LAND);
    draw_points(records.data(), n, c.level);
    const picture_state all = picture_now();
    EXPECT_GT(std::count(all.pixels.begin(), all.pixels.end(), LAND), 50) << c.why;
    draw_globe_disc();
    fill_begin(LAND);
    fill_add_kept(records.data(), n, c.level, kept.data(), kept_count);
    fill_end();
    draw_points(records.data(), n, c.level);
    EXPECT_EQ(projected_points.slice[0].points, nullptr) << c.why << ": the kept records were drawn";
    EXPECT_TRUE(picture_now() == all) << c.why;
}

const kept_case kept_cases[] = {
    {"the whole globe, every level", 30, -90, 460, 0, 0, 0},
    {"the whole globe at level 9", 0, 60, 460, 0, 0, 9},
    {"close, lines running off the viewport", 40, -20, 110, 0, 0, 3},
    {"tilted to the limb: points behind the eye", -30, 100, 105, 70, 20, 0},
    {"turned and far", 10, 10, 1500, 5, 60, 12},
};

INSTANTIATE_TEST_SUITE_P(Fill, KeptRecords, testing::ValuesIn(kept_cases));

}  // namespace
