// The graticule, made per view.
//
// A point p of the globe faces the eye E when E . p >= 1.  Along a parallel
// of latitude phi, E . p = cos phi (Ex cos lon - Ey sin lon) + Ez sin phi,
// a cosine of the longitude; along a meridian it is a cosine of the
// latitude.  So the part of each line that faces the eye is one interval of
// its angle (or the whole parallel), found in closed form, and only that part
// is made: its two ends, just inside the horizon, and the steps of the
// line's spacing between them.  The points become records like the data's
// (a pen-up record, then the rest of the line) and go through draw_points.
#include "globe/grid.h"

#include <cmath>

#include "globe/draw.h"
#include "globe/fixed.h"

namespace {

const double PI = 3.14159265358979323846;
const double DEGREE = PI / 180;
// Radians inside the horizon that a line's end is put at, so that the integer
// visibility test, with its rounding, still sees it.
const double END_MARGIN = 2e-3;

enum : int16_t { BUFFER_RECORDS = 1024 };

// The widest step, in degrees, whose chords stay within half a pixel of the
// line at each detail level: a chord of angle a sags by a^2 / 8 radii, and a
// pixel at level L spans at least the level's lower bound in miles over the
// view's 636 pixels (the Earth's radius is 3986 miles by the view's count).
const double LEVEL_STEP[16] = {0.5, 1.0, 1.2, 1.4, 1.7, 2.0, 2.4, 2.9,
                               3.4, 4.0, 4.8, 5.7, 6.8, 8.0, 8.0, 8.0};

struct grid_state {
    int16_t degrees;  // 0: none
    uint8_t colour;
    double eye[3];  // Earth radii, as the visibility test takes it
    double step;    // radians between points along a line
    ll_point buffer[BUFFER_RECORDS];
    int16_t used;
    int16_t level;
};

grid_state gs;

void flush()
{
    if (gs.used > 0) draw_points(gs.buffer, gs.used, gs.level);
    gs.used = 0;
}

// One point of the line; first: it begins the line.
void put(double lat, double lon, bool first)
{
    if (gs.used >= BUFFER_RECORDS) {
        // The line goes on in the next batch from its last point.
        const ll_point last = gs.buffer[gs.used - 1];
        flush();
        if (!first) {
            gs.buffer[0] = last;
            gs.buffer[0].flags = (uint8_t)(gs.buffer[0].flags | LL_PEN_UP);
            gs.used = 1;
        }
    }
    ll_point& p = gs.buffer[gs.used++];
    const double c = cos(lat);
    p.x = (int16_t)lround(16384 * c * cos(lon));
    p.y = (int16_t)lround(-16384 * c * sin(lon));
    p.z = (int16_t)lround(16384 * sin(lat));
    p.colour = gs.colour;
    p.flags = (uint8_t)(15 | (first ? LL_PEN_UP : 0));
}

// The line from angle a to angle b (radians, a < b) through the multiples of
// the step between them; point(t) gives latitude and longitude of angle t.
struct line_of {
    bool parallel;  // angle is longitude at latitude fixed; else latitude at longitude fixed
    double fixed;
};

void point_at(const line_of& l, double t, bool first)
{
    if (l.parallel)
        put(l.fixed, t, first);
    else
        put(t, l.fixed, first);
}

void run(const line_of& l, double a, double b)
{
    if (!(b > a)) return;
    point_at(l, a, true);
    for (double k = floor(a / gs.step) + 1; k * gs.step < b; k++) point_at(l, k * gs.step, false);
    point_at(l, b, false);
}

void parallel(double lat)
{
    const line_of l = {true, lat};
    // E . p >= 1:  R cos lat cos(lon + alpha) >= 1 - Ez sin lat.
    const double r = hypot(gs.eye[0], gs.eye[1]) * cos(lat), c = 1 - gs.eye[2] * sin(lat);
    if (r <= 1e-12) {
        if (c <= 0) run(l, -PI, PI);
        return;
    }
    const double g = c / r;
    if (g >= 1) return;
    if (g <= -1) {
        run(l, -PI, PI);  // the whole parallel: from -180 round to 180 again
        return;
    }
    const double alpha = atan2(gs.eye[1], gs.eye[0]), beta = acos(g);
    if (beta <= END_MARGIN) return;
    run(l, -alpha - beta + END_MARGIN, -alpha + beta - END_MARGIN);
}

void meridian(double lon, double reach)
{
    const line_of l = {false, lon};
    // E . p >= 1:  Q cos(lat - gamma) >= 1.
    const double pr = gs.eye[0] * cos(lon) - gs.eye[1] * sin(lon);
    const double q = hypot(pr, gs.eye[2]);
    if (q <= 1) return;
    const double gamma = atan2(gs.eye[2], pr), beta = acos(1 / q);
    double a = gamma - beta + END_MARGIN, b = gamma + beta - END_MARGIN;
    if (a < -reach) a = -reach;
    if (b > reach) b = reach;
    run(l, a, b);
}

}  // namespace

void grid_set(int16_t degrees, uint8_t colour)
{
    gs.degrees = degrees > 0 ? degrees : 0;
    gs.colour = (uint8_t)(colour & 0x0F);
}

void grid_draw(int16_t level)
{
    if (gs.degrees <= 0) return;
    for (int i = 0; i < 3; i++) gs.eye[i] = fx_state.fx_eye[i] / 256.0;
    const int lv = level < 0 ? 0 : level > 15 ? 15 : level;
    // The spacing in whole steps no wider than the level allows, so that the
    // lines meet at points of both.
    const double k = ceil(gs.degrees / LEVEL_STEP[lv]);
    gs.step = gs.degrees / k * DEGREE;
    gs.level = level;
    gs.used = 0;
    const int16_t d = gs.degrees;
    for (int lat = -((89 / d) * d); lat < 90; lat += d) parallel(lat * DEGREE);
    // Spaced wider than a right angle, every meridian runs pole to pole.
    const double last = d < 90 ? (89 / d) * d * DEGREE : PI / 2;
    for (int lon = -180; lon < 180; lon += d) meridian(lon * DEGREE, lon % 90 == 0 ? PI / 2 : last);
    flush();
}
