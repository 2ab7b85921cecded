// Latitude and longitude to the viewport through the integer projection, and
// back through the inverse of the current transform with a ray cast against
// the unit sphere.
//
// The forward conversion rounds the angles, their cosines and sines to 32-bit
// floats before the integer projection, so that a position lands on the same
// pixel as a data point made from the same figures.  Its quotient is taken in
// full (no 16-bit range test as in fx_to_screen) and only the final sum with
// the centre is cut to 16 bits, clamped rather than wrapped.
#include "globe/convert.h"

#include <cmath>

#include "globe/fixed.h"
#include "globe/view.h"
#include "matrix/matrix.h"

// Degrees to radians with pi as 3.1415926; longitude turns the other way,
// since the world frame's y points to longitude -90.
static const double LAT_TO_RAD = 3.1415926 / 180;
static const double LON_TO_RAD = -3.1415926 / 180;
static const double PI_FIGURE = 3.1415926;

// A viewport coordinate never wraps: an offset beyond 16 bits stays at the
// edge of the range, far outside any viewport.
static int16_t clamp16(int64_t v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return (int16_t)v;
}

int16_t latlong_to_screen(double lat, double lon, int16_t* x, int16_t* y)
{
    const float a = (float)(lon * LON_TO_RAD);
    const float b = (float)(lat * LAT_TO_RAD);
    const float cos_b = (float)cos((double)b), sin_b = (float)sin((double)b);
    const float cos_a = (float)cos((double)a), sin_a = (float)sin((double)a);
    // The data point, 16384 per Earth radius, truncated toward zero.
    const int16_t px = (int16_t)trunc(16384.0 * cos_a * cos_b);
    const int16_t py = (int16_t)trunc(16384.0 * sin_a * cos_b);
    const int16_t pz = (int16_t)trunc(16384.0 * sin_b);

    if (!fx_visible(px, py, pz)) return 0;

    // W is the point's depth before the eye in the rows' common scale.  Where
    // the shared w row is too coarse (close, narrow views), W comes from the
    // finer row and the x and y sums carry the same 2^fx_wshift, so that the
    // result agrees with fx_to_screen.  A W of 0 or below means the point lies
    // on or behind the eye's plane: no viewport position at all.
    const int16_t shift = fx_state.fx_wshift;
    const int16_t* w_row = shift > 0 ? fx_state.fx_wfine : fx_state.fx_rows[FX_W];
    const int32_t W = fx_dot(w_row, px, py, pz) >> 12;
    if (W <= 0) return 0;

    // (X / W) >> 12 is the offset from the centre in pixels; 64 bits hold the
    // finer sums, and with shift 0 the quotient is the 32-bit one.
    const int64_t scale = (int64_t)1 << shift;
    const int64_t X = (int64_t)fx_dot(fx_state.fx_rows[FX_X], px, py, pz) * scale;
    const int64_t Y = (int64_t)fx_dot(fx_state.fx_rows[FX_Y], px, py, pz) * scale;
    const int64_t ox = (X / W) >> 12;
    const int64_t oy = (Y / W) >> 12;
    *x = clamp16(ox + fx_state.fx_centre[0]);
    *y = clamp16(oy + fx_state.fx_centre[1]);

    return *x >= view_geom.vx_min && *x <= view_geom.vx_max && *y >= view_geom.vy_min &&
           *y <= view_geom.vy_max;
}

static double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int16_t screen_to_latlong(int16_t x, int16_t y, float* lat, float* lon)
{
    const double dx = x - Mstate.Mviewport_offset[1];
    const double dy = y - Mstate.Mviewport_offset[2];

    // A: this viewport position on the near plane (depth 0); B: on the same
    // line of sight at depth -1, nearer the eye.  Both in the world frame.
    const Mvector near_in = {0, dx, dy, 0, 1}, eye_in = {0, dx, dy, -1, 1};
    Mvector ha, hb;
    Minvxformp(near_in, ha);
    Minvxformp(eye_in, hb);
    double A[3], V[3];
    for (int i = 0; i < 3; i++) {
        A[i] = ha[i + 1] / ha[4];
        V[i] = hb[i + 1] / hb[4] - A[i];
    }
    // V: the unit vector along the line of sight toward the eye.
    const double len = sqrt(dot3(V, V));
    for (double& v : V) v /= len;

    // |A - tV| = 1: t^2 - 2bt + |A|^2 - 1 = 0.  A degenerate transform makes
    // d not a number, which counts as a miss.
    const double b = dot3(V, A);
    const double d = b * b - dot3(A, A) + 1;
    if (!(d >= 0)) return 0;
    const double s = sqrt(d);
    // The nearer meeting point beyond the near plane; none there: no answer.
    double t = b - s;
    if (t < 0) {
        t = b + s;
        if (t < 0) return 0;
    }
    double G[3];
    for (int i = 0; i < 3; i++) G[i] = A[i] - t * V[i];
    // r is never below |G.z| (a square root of a sum that holds G.z's
    // square), so G.z / r stays within -1..1.
    const double r = sqrt(dot3(G, G));
    *lat = (float)(90 - 180 * acos(G[2] / r) / PI_FIGURE);
    *lon = (float)(-180 * atan2(G[1], G[0]) / PI_FIGURE);
    return 1;
}
