// The land up to the rim.  The rim is a circle of the horizon radius, and the
// globe's outline within it is lower than it is wide (the screen's pixel
// aspect), so at the top and bottom of the disc a few rows inside the rim
// show no place of the globe.  There the fill goes on straight out from the
// middle of the disc: each such pixel has the colour of the horizon where
// the line from the middle to the pixel crosses it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "globe/convert.h"
#include "globe/view.h"

namespace globe_test {

// The place on the horizon straight out from (ox, oy), which shows one, at
// the angle a (screen radians, y down), looked for out to reach pixels:
// -1 where there is none, else what land(lat, lon) says of it.
template <typename Land>
int horizon_at(const view_record& v, double ox, double oy, double a, double reach, const Land& land)
{
    double p[3];
    const double ex = ox + reach * cos(a), ey = oy + reach * sin(a);
    if (!view_point_under(&v, ox, oy, p) || view_point_under(&v, ex, ey, p)) return -1;
    double in = 0, out = 1;  // along the line: 0 the middle, 1 its end
    for (int k = 0; k < 40; k++) {
        const double mid = (out + in) / 2;
        (view_point_under(&v, ox + (ex - ox) * mid, oy + (ey - oy) * mid, p) ? in : out) = mid;
    }
    view_point_under(&v, ox + (ex - ox) * in, oy + (ey - oy) * in, p);
    const double deg = 180 / 3.14159265358979323846;
    return land(asin(p[2] < -1 ? -1 : p[2] > 1 ? 1 : p[2]) * deg, atan2(-p[1], p[0]) * deg) ? 1 : 0;
}

// Every pixel of the disc in the view v that shows no place (in_disc(x, y)
// and no place under it) is land (painted(x, y)) when the horizon on the
// way to the middle of the disc's middle row is land (land(lat, lon)), and
// sea when it is sea; but for pixels whose line meets the horizon within
// SIDEWAYS pixels, along the rim, of one that meets the other colour.  The
// picture's integer projection puts a point up to two pixels from where
// this exact model of the view does, so a cut where a ring's edge crosses
// the horizon lies a pixel or two off, and many more along the rim where
// the edge meets the horizon at a slant.  *beyond counts the disc's pixels
// that show no place, *checked those checked.
template <typename InDisc, typename Painted, typename Land>
testing::AssertionResult up_to_the_rim(const view_record& v, const InDisc& in_disc,
                                       const Painted& painted, const Land& land, const char* why,
                                       int* beyond, int* checked)
{
    *beyond = *checked = 0;
    int first = -1, last = -1;
    for (int y = view_geom.vy_min; y <= view_geom.vy_max; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
            if (in_disc(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
    if (first < 0) return testing::AssertionSuccess();
    const int my = (first + last) / 2;
    int lo = -1, hi = -1;
    for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
        if (in_disc(x, my)) {
            if (lo < 0) lo = x;
            hi = x;
        }
    const double ox = (lo + hi) / 2, oy = my;
    // The horizon all round, every half pixel along the rim.
    const double PI2 = 2 * 3.14159265358979323846;
    double reach = 0;
    for (int y = first; y <= last; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++)
            if (in_disc(x, y)) reach = std::max(reach, std::hypot(x - ox, y - oy) + 2);
    const int n = (int)ceil(PI2 * reach / 0.5);
    std::vector<int> horizon((size_t)n);
    for (int k = 0; k < n; k++) horizon[(size_t)k] = horizon_at(v, ox, oy, PI2 * k / n, reach, land);
    const double SIDEWAYS = 16;  // pixels along the rim
    for (int y = first; y <= last; y++)
        for (int x = view_geom.vx_min; x <= view_geom.vx_max; x++) {
            double p[3];
            if (!in_disc(x, y) || view_point_under(&v, x, y, p)) continue;
            ++*beyond;
            const double r = std::hypot(x - ox, y - oy);
            double a = atan2(y - oy, x - ox);
            if (a < 0) a += PI2;
            const int at = (int)std::lround(a / PI2 * n), side = (int)ceil(SIDEWAYS / r / PI2 * n);
            const int here = horizon[(size_t)(at % n)];
            bool clear = here >= 0;
            for (int k = at - side; k <= at + side && clear; k++) {
                const int there = horizon[(size_t)(((k % n) + n) % n)];
                clear = there < 0 || there == here;
            }
            if (!clear) continue;
            ++*checked;
            if (painted(x, y) != (here == 1)) {
                std::ostringstream text;
                text << why << ": " << (here ? "sea" : "land") << " at " << x << "," << y
                     << " beyond the limb, where the horizon on the way in is "
                     << (here ? "land" : "sea");
                return testing::AssertionFailure() << text.str();
            }
        }
    return testing::AssertionSuccess();
}

}  // namespace globe_test
