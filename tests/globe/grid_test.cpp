// The graticule, read back from the headless display: its lines pass where
// the projection puts their points, stop at the horizon, leave out what they
// should, and draw nothing outside the globe.
#include "globe/grid.h"

#include <gtest/gtest.h>

#include "globe/draw.h"
#include "globe_screen.h"

using namespace globe_test;

namespace {

const uint8_t GRID = 8, BACKGROUND = 14;

// The graticule alone on a fresh screen, at the view's own level.
void draw_grid(double lat, double lon, int16_t alt, int16_t degrees)
{
    start_screen();
    set_view(lat, lon, alt, FOV_DEFAULT, 0, 0);
    setcolor(BACKGROUND);
    for (int16_t y = view_geom.vy_min; y <= view_geom.vy_max; y++) {
        moveto(view_geom.vx_min, y);
        lineto(view_geom.vx_max, y);
    }
    draw_globe_disc();
    float scale;
    grid_set(degrees, GRID);
    grid_draw(detail_level(alt, FOV_DEFAULT, &scale));
    grid_set(0, GRID);
}

struct place {
    double lat, lon;
    bool on_a_line;
};

struct grid_case {
    const char* why;
    double lat, lon;
    int16_t alt;
    int16_t degrees;
    std::vector<place> places;
};

void PrintTo(const grid_case& c, std::ostream* os) { *os << c.why; }

class Graticule : public testing::TestWithParam<grid_case> {};

// Points of the lines are where their lines meet (multiples of the spacing)
// and on every step of the line between, so their pixels are the line's.
TEST_P(Graticule, LinesPassWhereTheProjectionPutsThem)
{
    const grid_case& c = GetParam();
    draw_grid(c.lat, c.lon, c.alt, c.degrees);
    for (const place& p : c.places) {
        const ll_point pt = at(p.lat, p.lon);
        ASSERT_TRUE(fx_visible(pt.x, pt.y, pt.z)) << c.why << ": " << p.lat << "," << p.lon;
        const fx_xy s = screen_of(pt);
        ASSERT_TRUE(s.x >= view_geom.vx_min && s.x <= view_geom.vx_max && s.y >= view_geom.vy_min &&
                    s.y <= view_geom.vy_max)
            << c.why << ": " << p.lat << "," << p.lon << " lies off the viewport";
        EXPECT_EQ(pixel(s.x, s.y) == GRID, p.on_a_line) << c.why << ": " << p.lat << "," << p.lon;
    }
    // Nothing outside the globe's disc: the old picture there is whole.
    const int cx = 318, cy = 219, r = view_geom.horizon_r;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > (r + 1) * (r + 1)) {
                ASSERT_NE(pixel(x, y), GRID) << c.why << ": outside the globe at " << x << "," << y;
            }
}

const grid_case grid_cases[] = {
    {"every 30 degrees from above the equator",
     0,
     0,
     460,
     30,
     {{30, 0, true},
      {30, -48, true},
      {30, 24, true},
      {-30, 12, true},
      {0, 66, true},
      {0, -72, true},
      {42, 30, true},
      {-54, -30, true},
      {15, 15, false},
      {45, 45, false}}},
    {"the meridians stop at the last parallel but those of the right angles",
     70,
     0,
     460,
     30,
     {{60, 48, true}, {72, 0, true}, {84, 90, true}, {72, 30, false}, {80, -60, false}}},
    {"every 10 degrees, close: the lines in steps of 2 degrees (level 6)",
     40,
     10,
     130,
     10,
     {{40, 10, true}, {40, 14, true}, {40, 4, true}, {44, 10, true}, {36, 10, true}, {42, 12, false}}},
    {"no graticule at 0", 0, 0, 460, 0, {{0, 0, false}, {30, 0, false}}},
};

INSTANTIATE_TEST_SUITE_P(Grid, Graticule, testing::ValuesIn(grid_cases));

TEST(Graticule, TheEquatorRunsToTheRimAndStopsAtTheHorizon)
{
    draw_grid(0, 0, 460, 30);
    // Along the centre row: the equator's pixels from the centre out to
    // within a pixel or two of the rim on both sides.
    const int cx = 318, cy = 219, r = view_geom.horizon_r;
    for (int x = cx - r + 3; x <= cx + r - 3; x++)
        EXPECT_EQ(pixel(x, cy), GRID) << "row " << cy << " at " << x;
}

}  // namespace
