// The screen the globe tests draw on: the headless 640x480 display with the
// viewport start-up sets, (1, 19, 638, 459), and fresh library state.
#pragma once
#include <cmath>
#include <cstdint>

#include "globe/fixed.h"
#include "globe/view.h"
#include "lldata/ll_point.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/graphics.h"

namespace globe_test {

const double PI = 3.14159265358979323846;
const float FOV_DEFAULT = (float)(PI / 5);  // the loop's start value, 0.6283185482025146
const int16_t VP_LEFT = 1, VP_TOP = 19;

inline void start_screen(int16_t mode = GR_MODE_VGA_HI, int16_t driver = GR_DRIVER_VGA)
{
    display_choose(DISPLAY_HEADLESS);
    initgraph(&driver, &mode, "");
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    setviewport(1, maxy / 24, maxx - 1, static_cast<int16_t>(maxy - 1 - maxy / 24), 1);
    Mstate = matrix_state{};
    view_geom = view_geometry{};
    fx_state = fx_view{};
    init_view_geometry();
}

// The default view of the loop: latitude 30, longitude -90, alt 460, fov pi/5.
inline void default_view(double tilt = 0, double heading = 0)
{
    set_view(30, -90, 460, FOV_DEFAULT, tilt, heading);
}

// A data point of latitude and longitude in degrees, 16384 per Earth radius.
inline ll_point at(double lat, double lon, uint8_t colour = 15, uint8_t flags = 0)
{
    const double a = lat * PI / 180, b = lon * PI / 180;
    ll_point p;
    p.x = (int16_t)std::lround(16384 * cos(a) * cos(b));
    p.y = (int16_t)std::lround(-16384 * cos(a) * sin(b));
    p.z = (int16_t)std::lround(16384 * sin(a));
    p.colour = colour;
    p.flags = flags;
    return p;
}

inline fx_xy screen_of(const ll_point& p) { return fx_to_screen(p.x, p.y, p.z); }

// A pixel in viewport coordinates.
inline uint8_t pixel(int x, int y)
{
    return getpixel_screen((int16_t)(x + VP_LEFT), (int16_t)(y + VP_TOP));
}

}  // namespace globe_test
