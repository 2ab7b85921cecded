// ogr2glo's putting of a source's longitudes and latitudes on the unit
// sphere and the record grid: a million vertices is mostly sines and
// cosines, and the C library's, exact to the last bit, one at a time, cost
// more than all the rest of the import.  The points are taken four angles
// (two points) at a time with a short polynomial instead, good to a unit or
// so in the last place, and where a last bit can still reach the file they
// are taken again as cv_from_lon_lat takes them: a coordinate near the
// middle between two grid units (where it could round the other way), the
// two ends of a segment that may be densified (whose points are put along
// the great circle between them), and a single point (a dot, a fix of a
// track, a place to label).  Everything that the file is made of is then
// what cv_from_lon_lat would have made.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ogr2glo.h"

namespace {

const double PI = 3.14159265358979323846;
const double DEG = PI / 180.0;

// How far apart the polynomial's coordinates and the C library's may lie,
// in grid units, with room to spare: a few units in the last place of a
// number below 1, times 16384, is below 1e-11.
const double GRID_MARGIN = 1e-7;

// Four doubles worked on at once (the compiler's vector extension: two
// pairs of SSE2 lanes on x86-64, four of anything elsewhere); every
// operation is the same IEEE operation on each.  They go by address, never
// by value, so that no call depends on how a target passes them.
typedef double quad_d __attribute__((vector_size(32)));
typedef long long quad_i __attribute__((vector_size(32)));

// sin and cos of the four angles of x (each up to a few turns), without a
// branch: each angle is brought within +-pi/4 of a multiple k of pi/2 (pi/2
// in three parts, so that k times the first part is exact), the kernels of
// the reduced angle r are the minimax polynomials that the classic C
// libraries use there, and k's quarter of the turn picks one of them by a
// mask and signs it by its sign bit.
inline __attribute__((always_inline)) void sin_cos(const quad_d& x, quad_d* s, quad_d* c)
{
    const double TWO_OVER_PI = 0.63661977236758134308;
    const double PIO2_1 = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
    const double PIO2_2 = 6.07710050650619224932e-11;  // the next 33
    const double PIO2_3 = 2.02226624879595063154e-21;  // the rest
    const double SHIFT = 6755399441055744.0;           // 1.5 * 2^52: adding it rounds to a whole number
    quad_d shifted = x * TWO_OVER_PI + SHIFT;
    quad_d k = shifted - SHIFT;
    quad_i quarter = (quad_i)shifted & 3;  // k mod 4, in the low bits of the bits
    quad_d r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
    quad_d z = r * r;
    quad_d sr = 8.33333333332248946124e-03 +
                z * (-1.98412698298579493134e-04 +
                     z * (2.75573137070700676789e-06 +
                          z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    quad_d sin_r = r + z * r * (-1.66666666666666324348e-01 + z * sr);
    quad_d cr =
        z * (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    quad_d hz = 0.5 * z, w = 1.0 - hz;
    quad_d cos_r = w + (((1.0 - w) - hz) + z * cr);
    quad_i odd = -(quarter & 1);  // all ones where k is odd: sine and cosine change places
    quad_i sb = (quad_i)sin_r, cb = (quad_i)cos_r;
    quad_i sv = (odd & cb) | (~odd & sb), cv = (odd & sb) | (~odd & cb);
    *s = (quad_d)(sv ^ ((quarter & 2) << 62));        // negative in the third and fourth quarter
    *c = (quad_d)(cv ^ (((quarter + 1) & 2) << 62));  // in the second and third
}

// The quick points of two longitude, latitude pairs at xy.
inline __attribute__((always_inline)) void fast_two(const double* xy, cv_vec* p)
{
    quad_d angles, s, c;
    std::memcpy(&angles, xy, sizeof angles);
    angles *= DEG;
    sin_cos(angles, &s, &c);
    // angles: lon0 lat0 lon1 lat1
    p[0] = {c[1] * c[0], -c[1] * s[0], s[1]};
    p[1] = {c[3] * c[2], -c[3] * s[2], s[3]};
}

// The quick points of n longitude, latitude pairs.
inline __attribute__((always_inline)) void quick_points(const double* xy, size_t n, cv_vec* p)
{
    size_t i = 0;
    for (; i + 2 <= n; i += 2) fast_two(xy + 2 * i, p + i);
    if (i < n) {
        double last[4] = {xy[2 * i], xy[2 * i + 1], xy[2 * i], xy[2 * i + 1]};
        cv_vec two[2];
        fast_two(last, two);
        p[i] = two[0];
    }
}

void fast_points_plain(const double* xy, size_t n, cv_vec* p) { quick_points(xy, n, p); }

#if defined(__x86_64__)
// The same with AVX2, where the processor has it: four angles in one.
__attribute__((target("avx2"))) void fast_points_wide(const double* xy, size_t n, cv_vec* p)
{
    quick_points(xy, n, p);
}
#endif

void fast_points(const double* xy, size_t n, cv_vec* p)
{
#if defined(__x86_64__)
    if (cv_wide()) return fast_points_wide(xy, n, p);
#endif
    fast_points_plain(xy, n, p);
}

// One coordinate on the grid, as cv_round_unit rounds it, unless it lies
// within the margin of the middle between two units: false then.
bool round_clear(double v, int16_t* unit)
{
    double u = 16384.0 * v;
    if (!(u > -32768.0 && u < 32768.0)) return false;
    int t = static_cast<int>(u);
    double f = u - t;  // exact
    if (std::fabs(std::fabs(f) - 0.5) < GRID_MARGIN) return false;
    *unit = static_cast<int16_t>(t + (f >= 0.5) - (f <= -0.5));
    return true;
}

// The quick point, as cv_from_lon_lat's where one of its coordinates lies
// near the middle of two grid units, and its grid point.
void checked(double lon, double lat, cv_vec* p, cv_grid_point* g)
{
    if (round_clear(p->x, &g->x) && round_clear(p->y, &g->y) && round_clear(p->z, &g->z)) return;
    *p = cv_from_lon_lat(lon, lat);
    *g = cv_to_grid(*p);
}

#if defined(__x86_64__)
typedef int32_t quad_w __attribute__((vector_size(16)));

// round_clear on four coordinates at once: the units into unit, and in
// near a lane of all ones where a coordinate is near the middle of two
// units (or off the 16-bit range).
inline __attribute__((always_inline)) void round_quad(const quad_d& v, quad_w* unit, quad_i* near)
{
    const quad_i magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                              0x7fffffffffffffffLL};
    quad_d u = 16384.0 * v;
    quad_w t = __builtin_convertvector(u, quad_w);  // toward zero
    quad_d f = u - __builtin_convertvector(t, quad_d);
    quad_d af = (quad_d)((quad_i)f & magnitude) - 0.5;
    *near |= ((quad_d)((quad_i)af & magnitude) < GRID_MARGIN) | (u <= -32768.0) | (u >= 32768.0);
    quad_i up = f >= 0.5, down = f <= -0.5;  // all ones where true
    *unit = t - __builtin_convertvector(up, quad_w) + __builtin_convertvector(down, quad_w);
}

// The grid points of n >= 4 longitude, latitude pairs, four at a time with
// AVX2: the x, y and z of four points each in one quad, made by the same
// products as fast_two's and rounded as checked rounds them (a point with
// a coordinate near the middle of two units again exactly); the last few
// as checked does.
__attribute__((target("avx2"))) void grid_points_wide(const double* xy, size_t n, cv_grid_point* g)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        quad_d a, b, sa, ca, sb, cb;
        std::memcpy(&a, xy + 2 * i, sizeof a);  // lon0 lat0 lon1 lat1
        std::memcpy(&b, xy + 2 * i + 4, sizeof b);
        a *= DEG;
        b *= DEG;
        sin_cos(a, &sa, &ca);
        sin_cos(b, &sb, &cb);
        quad_d cos_lat = {ca[1], ca[3], cb[1], cb[3]}, cos_lon = {ca[0], ca[2], cb[0], cb[2]};
        quad_d sin_lat = {sa[1], sa[3], sb[1], sb[3]}, sin_lon = {sa[0], sa[2], sb[0], sb[2]};
        quad_d x = cos_lat * cos_lon, y = -cos_lat * sin_lon;
        quad_w ux, uy, uz;
        quad_i near = {0, 0, 0, 0};
        round_quad(x, &ux, &near);
        round_quad(y, &uy, &near);
        round_quad(sin_lat, &uz, &near);
        for (int k = 0; k < 4; ++k) {
            if (near[k]) {
                g[i + k] = cv_to_grid(cv_from_lon_lat(xy[2 * (i + k)], xy[2 * (i + k) + 1]));
            } else {
                g[i + k] = {static_cast<int16_t>(ux[k]), static_cast<int16_t>(uy[k]),
                            static_cast<int16_t>(uz[k])};
            }
        }
    }
    if (i < n) {
        cv_vec p[4];
        quick_points(xy + 2 * i, n - i, p);
        for (size_t j = i; j < n; ++j) checked(xy[2 * j], xy[2 * j + 1], &p[j - i], &g[j]);
    }
}
#endif

}  // namespace

cv_vec o2g_fast_point(double lon, double lat)
{
    double xy[4] = {lon, lat, lon, lat};
    cv_vec two[2];
    fast_two(xy, two);
    return two[0];
}

void o2g_points_from_lon_lat(const double* xy, size_t n, double densify_km, std::vector<cv_vec>& out)
{
    out.resize(n);
    if (n == 1) {
        out[0] = cv_from_lon_lat(xy[0], xy[1]);
        return;
    }
    cv_vec* p = out.data();
    fast_points(xy, n, p);
    cv_grid_point g;
    for (size_t i = 0; i < n; ++i) checked(xy[2 * i], xy[2 * i + 1], &p[i], &g);
    if (!(densify_km > 0)) return;
    // o2g_densify splits a segment whose arc exceeds km, and its chord is at
    // least 2 / pi of its arc; the ends of one that may come near are taken
    // exactly (and their chord then decides, as it always did).
    const double chord = densify_km / CV_KM_PER_RADIUS / (PI / 2) - 1e-9;
    const double chord_sq = chord * chord;
    for (size_t i = 1; i < n; ++i) {
        cv_vec a = out[i - 1], b = out[i];
        double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        if (dx * dx + dy * dy + dz * dz < chord_sq) continue;
        out[i - 1] = cv_from_lon_lat(xy[2 * i - 2], xy[2 * i - 1]);
        out[i] = cv_from_lon_lat(xy[2 * i], xy[2 * i + 1]);
    }
}

void o2g_line_to_grid(const double* xy, size_t n, double densify_km, std::vector<cv_vec>& sphere,
                      std::vector<cv_grid_point>& grid, std::vector<uint8_t>* flags)
{
    if (densify_km > 0 || n == 1 || flags) {
        o2g_points_from_lon_lat(xy, n, densify_km, sphere);
        o2g_densify(sphere, nullptr, densify_km, flags);
        grid.resize(sphere.size());
        for (size_t i = 0; i < sphere.size(); ++i) grid[i] = cv_to_grid(sphere[i]);
        return;
    }
    grid.resize(n);
#if defined(__x86_64__)
    if (cv_wide() && n >= 4) return grid_points_wide(xy, n, grid.data());
#endif
    sphere.resize(n);
    fast_points(xy, n, sphere.data());
    for (size_t i = 0; i < n; ++i) checked(xy[2 * i], xy[2 * i + 1], &sphere[i], &grid[i]);
}
