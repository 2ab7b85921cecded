// Latitude and longitude to the viewport through the integer projection, and
// back through the inverse of the current transform with a ray cast against
// the unit sphere; and the same two ways for a view that is only a record,
// in closed form.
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
    return latlong_to_screen_of(&fx_state, lat, lon, x, y);
}

int16_t latlong_to_screen_of(const fx_view* f, double lat, double lon, int16_t* x, int16_t* y)
{
    const float a = (float)(lon * LON_TO_RAD);
    const float b = (float)(lat * LAT_TO_RAD);
    const float cos_b = (float)cos((double)b), sin_b = (float)sin((double)b);
    const float cos_a = (float)cos((double)a), sin_a = (float)sin((double)a);
    // The data point, 16384 per Earth radius, truncated toward zero.
    const int16_t px = (int16_t)trunc(16384.0 * cos_a * cos_b);
    const int16_t py = (int16_t)trunc(16384.0 * sin_a * cos_b);
    const int16_t pz = (int16_t)trunc(16384.0 * sin_b);

    if (!fx_visible_of(f, px, py, pz)) return 0;

    // W is the point's depth before the eye in the rows' common scale.  Where
    // the shared w row is too coarse (close, narrow views), W comes from the
    // finer row and the x and y sums carry the same 2^fx_wshift, so that the
    // result agrees with fx_to_screen.  A W of 0 or below means the point lies
    // on or behind the eye's plane: no viewport position at all.
    const int16_t shift = f->fx_wshift;
    const int16_t* w_row = shift > 0 ? f->fx_wfine : f->fx_rows[FX_W];
    const int32_t W = fx_dot(w_row, px, py, pz) >> 12;
    if (W <= 0) return 0;

    // (X / W) >> 12 is the offset from the centre in pixels; 64 bits hold the
    // finer sums, and with shift 0 the quotient is the 32-bit one.
    const int64_t scale = (int64_t)1 << shift;
    const int64_t X = (int64_t)fx_dot(f->fx_rows[FX_X], px, py, pz) * scale;
    const int64_t Y = (int64_t)fx_dot(f->fx_rows[FX_Y], px, py, pz) * scale;
    const int64_t ox = (X / W) >> 12;
    const int64_t oy = (Y / W) >> 12;
    *x = clamp16(ox + f->fx_centre[0]);
    *y = clamp16(oy + f->fx_centre[1]);

    return *x >= view_geom.vx_min && *x <= view_geom.vx_max && *y >= view_geom.vy_min &&
           *y <= view_geom.vy_max;
}

static double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int16_t screen_to_latlong(int16_t x, int16_t y, float* lat, float* lon)
{
    const double dx = x - Mcurrent()->Mviewport_offset[1];
    const double dy = y - Mcurrent()->Mviewport_offset[2];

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

// ---- a view that is only a record

// The view's turns and projection as set_view builds them: a world point
// turns about z by turn_long, about x by turn_lat, moves by D along z (the
// globe frame becomes the eye frame before heading and tilt), turns about z
// by heading and about x by tilt; then x and y are k x / z and
// k y / (pixel_aspect z), times the viewport's scale.  Each turn is kept as
// its cosine and sine; a turn of a row vector about z takes (x, y) to
// (x c - y s, x s + y c), about x takes (y, z) to (y c - z s, y s + z c).
struct record_frame {
    double c_long, s_long, c_lat, s_lat;  // the view centre's turns
    double c_head, s_head, c_tilt, s_tilt;
    double D;       // the eye's distance from the centre, Earth radii
    double kx, ky;  // pixels per unit of x / z and y / z in the eye frame
    double ox, oy;  // the viewport position of the line of sight
};

static double to_radians(double degrees) { return degrees * PI_FIGURE / 180; }

static void frame_of(const view_record* v, record_frame* f)
{
    const double turn_long = to_radians((float)(90 + v->longitude));
    const double turn_lat = to_radians((float)(-90 - v->latitude));
    float D = (float)(v->alt / 100.0);
    if (!(D > 1.05)) D = 1.05f;
    double fov = v->fov;
    if (fov >= PI_FIGURE || fov <= 0) fov = 1.5707963;  // what the perspective takes instead
    const double k = cos(fov / 2) / sin(fov / 2);
    f->c_long = cos(turn_long);
    f->s_long = sin(turn_long);
    f->c_lat = cos(turn_lat);
    f->s_lat = sin(turn_lat);
    f->c_head = cos(to_radians(v->heading));
    f->s_head = sin(to_radians(v->heading));
    f->c_tilt = cos(to_radians(v->tilt));
    f->s_tilt = sin(to_radians(v->tilt));
    f->D = D;
    f->kx = k * Mcurrent()->Mviewport_scale[1];
    f->ky = k / view_geom.pixel_aspect * Mcurrent()->Mviewport_scale[2];
    f->ox = Mcurrent()->Mviewport_offset[1];
    f->oy = Mcurrent()->Mviewport_offset[2];
}

// A turn of the row vector p about z (axis 3) or x (axis 1) by the angle of
// cosine c and sine s; the turn back is the one with -s.
static void turn(double* p, int axis, double c, double s)
{
    const int a = axis == 3 ? 0 : 1, b = axis == 3 ? 1 : 2;
    const double pa = p[a], pb = p[b];
    p[a] = pa * c - pb * s;
    p[b] = pa * s + pb * c;
}

// World frame to the globe frame (the view centre turned to (0, 0, -1),
// the eye at (0, 0, -D)), and the globe frame to the eye frame.
static void world_to_globe(const record_frame& f, const double* p, double* q)
{
    for (int i = 0; i < 3; i++) q[i] = p[i];
    turn(q, 3, f.c_long, f.s_long);
    turn(q, 1, f.c_lat, f.s_lat);
}

static void globe_to_eye(const record_frame& f, const double* q, double* e)
{
    e[0] = q[0];
    e[1] = q[1];
    e[2] = q[2] + f.D;
    turn(e, 3, f.c_head, f.s_head);
    turn(e, 1, f.c_tilt, f.s_tilt);
}

int16_t view_point_under(const view_record* v, double x, double y, double p[3])
{
    record_frame f;
    frame_of(v, &f);
    // The line of sight through (x, y): from the eye, at (0, 0, -D) in the
    // globe frame, along d.
    double d[3] = {(x - f.ox) / f.kx, (y - f.oy) / f.ky, 1};
    turn(d, 1, f.c_tilt, -f.s_tilt);
    turn(d, 3, f.c_head, -f.s_head);
    // |(0, 0, -D) + s d| = 1: s^2 |d|^2 - 2 s D d.z + D^2 - 1 = 0, the smaller
    // root the nearer meeting point; the eye is outside the globe, so both
    // roots have the sign of d.z, which is positive in front of the eye.
    const double dd = dot3(d, d), b = f.D * d[2];
    const double disc = b * b - dd * (f.D * f.D - 1);
    if (!(disc >= 0) || !(b > 0)) return 0;
    const double s = (b - sqrt(disc)) / dd;
    double g[3] = {s * d[0], s * d[1], s * d[2] - f.D};
    turn(g, 1, f.c_lat, -f.s_lat);
    turn(g, 3, f.c_long, -f.s_long);
    // On the sphere to rounding; a unit vector exactly.
    const double r = sqrt(dot3(g, g));
    for (int i = 0; i < 3; i++) p[i] = g[i] / r;
    return 1;
}

int16_t view_to_viewport(const view_record* v, const double p[3], double* x, double* y)
{
    record_frame f;
    frame_of(v, &f);
    double q[3], e[3];
    world_to_globe(f, p, q);
    globe_to_eye(f, q, e);
    // Facing the eye: eye . p >= 1, the eye at (0, 0, -D) in the globe frame.
    if (!(-f.D * q[2] >= 1) || !(e[2] > 0)) return 0;
    *x = f.kx * e[0] / e[2] + f.ox;
    *y = f.ky * e[1] / e[2] + f.oy;
    return 1;
}
