// The land fill: rings of records turned into edges on the screen, and the
// edges into spans by the even-odd rule, row by row, inside the globe's disc.
//
// A ring wholly in view is its projected polygon.  A ring that leaves the
// view (behind the horizon, or where the projection runs out, behind the eye)
// is cut into pieces, the runs of points in view.  Each piece is closed
// outside the disc: from the point where it leaves (on the rim, pushed two
// pixels out) a ray runs straight away from a centre O inside the disc, and
// the rays of the piece's two ends are joined by an arc at infinity.  The
// disc is convex, so neither ray crosses it again, and inside the disc the
// closed pieces divide it as the ring does: their even-odd colouring is the
// ring's region or its complement in the disc.  Which of the two is decided
// from the ring's turning sense: the region lies to the left of a ring that
// turns counterclockwise about it (seen from outside the globe), so along
// the rim it runs from each place where the ring leaves the view toward the
// ring's left.  Where the pieces' own arcs disagree with that, the whole disc
// is toggled once.  A ring with no point in view either encloses the visible
// part of the globe (the disc toggles) or not.
//
// The arcs at infinity cross no row of the screen; of a row's even-odd count
// they add what they add to its far left, where every row's leftward ray
// ends: each arc that passes the direction straight left toggles every row.
// Those toggles and the disc's are one bit, the parity every row starts with.
//
// A ring's region is the smaller of the two it divides the sphere into: the
// side that holds the mean of its points and not its antipode, which is the
// side that turns counterclockwise about that mean when the ring's vector
// area points the mean's way.
//
// The work goes as the picture's size and its records do, never as their
// product.  Each record at the level is projected once a view, and kept in
// projected_points for the data pass that draws the same records after the
// fill; a tile's records below the level are not looked at, its records at
// the level coming from the tile cache (draw_keep), marked where rings
// break.  A ring that cannot meet the disc's box gives no edges.  Each edge
// turns over a bit at its crossing of every row it meets, in a bit a column
// of the columns the edges reach, and each row then paints the odd
// stretches between the bits left standing; only the rows the edges and
// the toggles reach are swept, and runs that meet are painted as one.  An
// array's rings fill on their own (a tile set's tiles one by one), and the
// runs of every array of a picture's land are painted together at the end.
#include "globe/fill.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "globe/convert.h"
#include "globe/draw.h"
#include "globe/fixed.h"
#include "globe/view.h"
#include "pc/graphics.h"

namespace {

const double PI = 3.14159265358979323846;

enum : int32_t {
    RING_LIMIT = 32768,  // records of one array at most (a 16-bit count)
    // Edges of one array at most.  A piece of k shown points makes at most
    // k + 5 (k - 1 between its points, one to each cut, up to two for each
    // cut's ray), and each has a point out of view beside it, so n records
    // make at most 3 n.
    EDGE_LIMIT = 3 * RING_LIMIT,
    ROW_LIMIT = 4352,               // viewport rows the fill reaches
    RUN_LIMIT = 8192,               // runs painted in one batch
    BIT_WORDS = 1 << 17,            // words of the rows swept at once, a bit a column
    EDGE_OF_PROJECTION_STEPS = 24,  // halvings that find where the projection runs out
};
static_assert(BIT_WORDS >= 65536 / 64 + 1, "a row of any width fits in one band");
static_assert(EDGE_LIMIT >= 3 * RING_LIMIT, "one array's edges fit");
const double PUSH = 2;  // pixels: a cut point's place beyond the rim
// No ray leaves closer than this (radians) to the direction straight left,
// which the rows' own leftward rays take to the arcs.
const double LEFT_MARGIN = 1e-3;

struct edge {
    int32_t x0, y0, x1, y1;  // y0 < y1: the edge meets the rows y0 <= y < y1
};

// Where a piece leaves (or enters) the view.
struct cut_point {
    int32_t x, y;   // just outside the disc
    double dx, dy;  // the ray's direction, a unit vector
    double angle;   // of the ray, screen radians about O (y down)
};

// What the view of a call is made of: a call in the same view as the last
// (another tile of the same picture) keeps its rows, O and the point under O.
struct view_key {
    fx_view fx;
    int16_t vx_min, vx_max, vy_min, vy_max, horizon_r, maxy;
    double tilt, heading;
};

// A cut's angle, and whether the ring leaves the view there (or enters).
struct cut_angle {
    double angle;
    uint8_t leaves;
};

bool operator<(const cut_angle& a, const cut_angle& b) { return a.angle < b.angle; }

// What the disc's rows of a straight view are made of.
struct disc_key {
    int16_t vx_min, vx_max, vy_min, vy_max, horizon_r, maxy;
};

struct fill_state {
    disc_key disc;
    bool disc_valid;  // the rows below are those of disc, facing the globe straight
    view_key key;
    bool key_valid;
    bool view_ok;  // the disc has rows in the viewport
    // The view of this call.
    double eye[3];                  // Earth radii: the eye of the visibility test
    double ox, oy;                  // O, the centre the rays leave from, viewport pixels
    double ref[3];                  // the point of the globe under O, unit vector
    int32_t view_top;               // the viewport's first row: where the spans' rows begin
    int32_t top, bottom;            // the rows of the disc
    int32_t left, right;            // one column beyond the viewport on each side
    int32_t box_left, box_right;    // the columns of the disc
    int16_t span_count[ROW_LIMIT];  // the disc's spans in each row
    int16_t span_lo[ROW_LIMIT][2], span_hi[ROW_LIMIT][2];
    // One ring: its records at the level, their kinds and the screen of the
    // shown ones, among those of its array (in projected_points, or below).
    const int16_t* index;
    const uint8_t* kind;
    const fx_xy* screen;
    // An array's records at the level where projected_points has no room.
    int16_t own_index[RING_LIMIT];
    uint8_t own_kind[RING_LIMIT];
    fx_xy own_screen[RING_LIMIT];
    // An array's records projected all at once, before they are classed.
    uint8_t all_kind[RING_LIMIT];
    fx_xy all_screen[RING_LIMIT];
    // The land being gathered (fill_begin .. fill_end).
    bool open;  // the view has the disc in it: rings are gathered
    bool any;   // rings were met since the last sweep
    uint8_t colour;
    double piece_from[RING_LIMIT / 2 + 1], piece_to[RING_LIMIT / 2 + 1];  // cut angles
    cut_angle cuts[RING_LIMIT + 2];
    // All rings.
    edge edges[EDGE_LIMIT];
    int32_t edge_count;
    uint8_t parity;                     // what every row starts with at its far left
    uint8_t row_toggle[ROW_LIMIT + 1];  // rows from here on toggle, up to the next mark
    int32_t toggle_from, toggle_to;     // the rows the marks reach (from > to: none)
    // The sweep: the crossings of the rows of a band, a bit a column of the
    // columns the edges reach in each row, each crossing turning its bit
    // over; whether any was turned in each row of the band.  Both are all
    // zero between sweeps.
    uint64_t bits[BIT_WORDS];
    uint8_t row_crossed[ROW_LIMIT + 1];
    int16_t run_row[RUN_LIMIT], run_lo[RUN_LIMIT], run_hi[RUN_LIMIT];  // runs to paint,
    int32_t runs;                                                      // this many
};

fill_state fs;

// floor(v) and lround(v) (halves away from zero) for a v well within 64
// bits, without a library call: v less its whole part is exact.
inline int64_t floor64(double v)
{
    const int64_t t = (int64_t)v;
    return (double)t > v ? t - 1 : t;
}
inline int64_t round64(double v)
{
    const int64_t t = (int64_t)v;
    const double f = v - (double)t;
    return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

// Every row from..to - 1 (of the disc's) toggles.
void toggle_rows(int32_t from, int32_t to)
{
    if (from < fs.top) from = fs.top;
    if (to > fs.bottom + 1) to = fs.bottom + 1;
    if (from >= to) return;
    fs.row_toggle[from - fs.top] ^= 1;
    fs.row_toggle[to - fs.top] ^= 1;
    if (from < fs.toggle_from) fs.toggle_from = from;
    if (to > fs.toggle_to) fs.toggle_to = to;
}

void add_edge(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (y0 == y1) return;  // meets no row
    if (y0 > y1) {
        const int32_t tx = x0, ty = y0;
        x0 = x1;
        y0 = y1;
        x1 = tx;
        y1 = ty;
    }
    if (y1 <= fs.top || y0 > fs.bottom) return;
    // Wholly right of the disc it crosses nothing that is painted; wholly
    // left of it, it only toggles the rows it meets.
    if (x0 > fs.box_right && x1 > fs.box_right) return;
    if (x0 < fs.box_left && x1 < fs.box_left) {
        toggle_rows(y0, y1);
        return;
    }
    if (fs.edge_count >= EDGE_LIMIT) return;  // cannot happen: see EDGE_LIMIT
    fs.edges[fs.edge_count++] = edge{x0, y0, x1, y1};
}

// Whether column x lies within a column of the disc's spans in row y.
bool near_disc(int32_t y, double x)
{
    const int32_t r = y - fs.view_top;
    for (int16_t k = 0; k < fs.span_count[r]; k++)
        if (x >= fs.span_lo[r][k] - 1 && x <= fs.span_hi[r][k] + 1) return true;
    return false;
}

// A far-off column of a ray, in whole pixels, held within 2^24 of the
// screen: on the same side of every span, and an edge's width in 32 bits.
int32_t far_column(double x)
{
    const double reach = 16777216.0;
    return (int32_t)round64(x < -reach ? -reach : x > reach ? reach : x);
}

// A cut's ray.  Where it still runs through or beside the disc's span of a
// row (the rim drawn a little outside the horizon), it is an edge; past
// that, it lies outside the disc in every row it meets, on one side (the
// disc is convex), so all it does there is toggle the whole row when it is
// on the left, and nothing on the right.
void add_ray(const cut_point& c)
{
    if (c.dy == 0) return;  // along its own row: it crosses none
    const double slope = c.dx / c.dy;
    const int32_t down = c.dy > 0 ? 1 : 0;
    // The rows it meets: from c's row down, or from the row above c's up.
    int32_t y = down ? c.y : c.y - 1;
    if (down && y < fs.top) y = fs.top;
    if (!down && y > fs.bottom) y = fs.bottom;
    while (y >= fs.top && y <= fs.bottom && near_disc(y, c.x + (y - c.y) * slope)) y += down ? 1 : -1;
    if (y < fs.top || y > fs.bottom) {
        // It stays by the disc to the end of its rows.
        add_edge(c.x, c.y, far_column(c.x + (y - c.y) * slope), y);
        return;
    }
    // The edge up to row y (down) or from the row below it (up), then the
    // side it leaves to.
    const int32_t end_y = down ? y : y + 1;
    add_edge(c.x, c.y, far_column(c.x + (end_y - c.y) * slope), end_y);
    const int32_t r = y - fs.view_top;
    const double x = c.x + (y - c.y) * slope;
    if (fs.span_count[r] == 0 || x > fs.span_lo[r][0]) {
        // Right of the disc (or past its last row): nothing.  Between the two
        // spans of a row it runs on as an edge, to the end of the rows.
        if (fs.span_count[r] == 2 && x > fs.span_hi[r][0] && x < fs.span_lo[r][1]) {
            const int32_t far_y = down ? fs.bottom + 1 : fs.top;
            add_edge(far_column(c.x + (end_y - c.y) * slope), end_y,
                     far_column(c.x + (far_y - c.y) * slope), far_y);
        }
        return;
    }
    if (down)
        toggle_rows(y, fs.bottom + 1);
    else
        toggle_rows(fs.top, y + 1);
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void unit_of(const ll_point& p, double u[3])
{
    u[0] = p.x / 16384.0;
    u[1] = p.y / 16384.0;
    u[2] = p.z / 16384.0;
}

int16_t round16(double v)
{
    const double r = v < 0 ? v - 0.5 : v + 0.5;
    return (int16_t)(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

// Where the segment from the shown point p to the hidden point q meets the
// horizon, on the globe: the point of the great arc from p toward q where it
// stops facing the eye.  Along the chord u = p + t (q - p) that is where
// E . u = |u|, a quadratic in t; its first root from p on.
void horizon_crossing(const ll_point& p, const ll_point& q, int16_t out[3])
{
    double a[3], b[3], d[3];
    unit_of(p, a);
    unit_of(q, b);
    for (int i = 0; i < 3; i++) d[i] = b[i] - a[i];
    const double e0 = dot(fs.eye, a), e1 = dot(fs.eye, d);
    // (e0 + t e1)^2 = |a|^2 + 2 t a.d + t^2 |d|^2
    const double qa = e1 * e1 - dot(d, d), qb = 2 * (e0 * e1 - dot(a, d)), qc = e0 * e0 - dot(a, a);
    double t = 1;
    if (fabs(qa) < 1e-12) {
        if (qb != 0) t = -qc / qb;
    } else {
        const double disc = qb * qb - 4 * qa * qc;
        const double root = disc > 0 ? sqrt(disc) : 0;
        const double t1 = (-qb - root) / (2 * qa), t2 = (-qb + root) / (2 * qa);
        // The smaller root in 0..1 on the side that faces the eye.
        t = 1;
        const double roots[2] = {t1 < t2 ? t1 : t2, t1 < t2 ? t2 : t1};
        for (double r : roots)
            if (r >= 0 && r <= 1 && e0 + r * e1 >= 0) {
                t = r;
                break;
            }
    }
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    double u[3];
    for (int i = 0; i < 3; i++) u[i] = a[i] + t * d[i];
    const double n = sqrt(dot(u, u));
    for (int i = 0; i < 3; i++) out[i] = round16(16384 * u[i] / n);
}

bool projects(const int16_t p[3], fx_xy* s)
{
    *s = fx_to_screen(p[0], p[1], p[2]);
    return !fx_overflowed(*s);
}

// The screen point s of a piece's end, as a cut point: pushed out from O, its
// ray straight away from O (turned off the direction straight left).
cut_point cut_at(double sx, double sy)
{
    double dx = sx - fs.ox, dy = sy - fs.oy;
    double len = sqrt(dx * dx + dy * dy);
    double angle = len > 0 ? atan2(dy, dx) : 0;
    if (PI - fabs(angle) < LEFT_MARGIN) angle = angle < 0 ? -(PI - LEFT_MARGIN) : PI - LEFT_MARGIN;
    dx = cos(angle);
    dy = sin(angle);
    cut_point c;
    c.x = (int32_t)round64(sx + PUSH * dx);
    c.y = (int32_t)round64(sy + PUSH * dy);
    c.dx = dx;
    c.dy = dy;
    c.angle = angle;
    return c;
}

// Where the ring leaves the view between its shown point kv and the point kq
// next to it (hidden or beyond): on the horizon, or where the projection runs
// out.
cut_point cut_between(const ll_point* points, int32_t kv, int32_t kq)
{
    const ll_point& p = points[fs.index[kv]];
    const ll_point& q = points[fs.index[kq]];
    int16_t out[3] = {q.x, q.y, q.z};
    fx_xy s;
    if (fs.kind[kq] == POINT_HIDDEN) {
        horizon_crossing(p, q, out);
        if (projects(out, &s)) return cut_at(s.x, s.y);
    }
    // Halve the segment toward the last point that still projects.
    int32_t lo[3] = {p.x, p.y, p.z}, hi[3] = {out[0], out[1], out[2]};
    for (int k = 0; k < EDGE_OF_PROJECTION_STEPS; k++) {
        const int16_t mid[3] = {(int16_t)((lo[0] + hi[0]) / 2), (int16_t)((lo[1] + hi[1]) / 2),
                                (int16_t)((lo[2] + hi[2]) / 2)};
        int32_t* side = projects(mid, &s) ? lo : hi;
        for (int i = 0; i < 3; i++) side[i] = mid[i];
    }
    // lo is p or a midpoint that projected.
    const int16_t last[3] = {(int16_t)lo[0], (int16_t)lo[1], (int16_t)lo[2]};
    projects(last, &s);
    return cut_at(s.x, s.y);
}

// The ring's turning sense about its region: +1 counterclockwise seen from
// outside the globe (the region on its left), -1 clockwise.
int ring_sense(const ll_point* points, int32_t n)
{
    int64_t area[3] = {0, 0, 0}, mean[3] = {0, 0, 0};
    for (int32_t k = 0; k < n; k++) {
        const ll_point& a = points[fs.index[k]];
        const ll_point& b = points[fs.index[k + 1 < n ? k + 1 : 0]];
        area[0] += (int64_t)a.y * b.z - (int64_t)a.z * b.y;
        area[1] += (int64_t)a.z * b.x - (int64_t)a.x * b.z;
        area[2] += (int64_t)a.x * b.y - (int64_t)a.y * b.x;
        mean[0] += a.x;
        mean[1] += a.y;
        mean[2] += a.z;
    }
    const double d = (double)area[0] * (double)mean[0] + (double)area[1] * (double)mean[1] +
                     (double)area[2] * (double)mean[2];
    return d < 0 ? -1 : 1;
}

// Whether the ring's region holds the point u of the globe, for a ring none
// of whose points is shown: it does when the ring winds about the axis
// through u in the ring's own sense (a ring that does not wind about the axis
// holds neither u nor its antipode).
bool ring_holds(const ll_point* points, int32_t n, const double u[3])
{
    // A ring inside a box that the axis misses cannot wind about it.
    int16_t ilo[3] = {INT16_MAX, INT16_MAX, INT16_MAX}, ihi[3] = {INT16_MIN, INT16_MIN, INT16_MIN};
    for (int32_t k = 0; k < n; k++) {
        const ll_point& q = points[fs.index[k]];
        const int16_t c[3] = {q.x, q.y, q.z};
        for (int i = 0; i < 3; i++) {
            if (c[i] < ilo[i]) ilo[i] = c[i];
            if (c[i] > ihi[i]) ihi[i] = c[i];
        }
    }
    double lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = ilo[i] / 16384.0;
        hi[i] = ihi[i] / 16384.0;
    }
    double t0 = -1e18, t1 = 1e18;
    for (int i = 0; i < 3; i++) {
        if (u[i] == 0) {
            if (lo[i] > 0 || hi[i] < 0) return false;
            continue;
        }
        double a = lo[i] / u[i], b = hi[i] / u[i];
        if (a > b) {
            const double t = a;
            a = b;
            b = t;
        }
        if (a > t0) t0 = a;
        if (b < t1) t1 = b;
    }
    if (t0 > t1) return false;

    // Axes a, b of the plane across u, with a x b = u.
    double a[3];
    if (fabs(u[0]) < 0.6) {
        a[0] = 0;
        a[1] = u[2];
        a[2] = -u[1];
    } else {
        a[0] = -u[2];
        a[1] = 0;
        a[2] = u[0];
    }
    const double na = sqrt(dot(a, a));
    for (int i = 0; i < 3; i++) a[i] /= na;
    const double b[3] = {u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2],
                         u[0] * a[1] - u[1] * a[0]};
    int32_t winding = 0;
    double p[3];
    unit_of(points[fs.index[n - 1]], p);
    double pa = dot(p, a), pb = dot(p, b);
    for (int32_t k = 0; k < n; k++) {
        unit_of(points[fs.index[k]], p);
        const double ca = dot(p, a), cb = dot(p, b);
        // Crossings of the half-axis along +a, upward counted +1.
        if ((pb < 0) != (cb < 0)) {
            const double at = pa + (ca - pa) * (0 - pb) / (cb - pb);
            if (at > 0) winding += cb > pb ? 1 : -1;
        }
        pa = ca;
        pb = cb;
    }
    return winding != 0 && (winding > 0) == (ring_sense(points, n) > 0);
}

double turn(double a) { return a - 2 * PI * (double)floor64(a / (2 * PI)); }  // into 0 .. 2 pi

// The arc from angle from to angle to, going the way sense says (+1: angles
// growing), holds angle a.
bool arc_holds(double a, double from, double to, int sense)
{
    return sense > 0 ? turn(a - from) < turn(to - from) : turn(from - a) < turn(from - to);
}

// What the pass over a ring's records found: how many are shown, the
// first that is not, and the box of the shown points on the screen.
struct ring_scan {
    int32_t shown, first_unshown;
    int32_t x_lo, x_hi, y_lo, y_hi;
};

// One ring, its n records at the level in fs.index, classed in fs.kind and
// the shown ones projected in fs.screen: its edges, and what it adds to the
// parity rows start with.
void add_ring(const ll_point* points, int32_t n, const ring_scan& scan)
{
    if (n < 3) return;
    const int32_t shown = scan.shown, first_unshown = scan.first_unshown;
    if (shown == n) {
        // A closed ring crosses every row an even number of times, so one
        // that lies wholly above, below, left or right of the disc changes
        // nothing in it.
        if (scan.y_hi <= fs.top || scan.y_lo > fs.bottom || scan.x_lo > fs.box_right ||
            scan.x_hi < fs.box_left)
            return;
        fx_xy a = fs.screen[n - 1];
        if (scan.x_lo >= fs.box_left && scan.x_hi <= fs.box_right && scan.y_lo >= fs.top &&
            scan.y_hi <= fs.bottom) {
            // Wholly within the disc's box, as most rings are: every edge
            // that meets a row is one to sweep.  Each is written, and
            // counted in where it meets one.
            edge* out = &fs.edges[fs.edge_count];
            for (int32_t k = 0; k < n; k++) {
                const fx_xy b = fs.screen[k];
                const bool down = a.y < b.y;
                const fx_xy lo = down ? a : b, hi = down ? b : a;
                *out = edge{lo.x, lo.y, hi.x, hi.y};
                out += a.y != b.y;
                a = b;
            }
            fs.edge_count = (int32_t)(out - fs.edges);
            return;
        }
        for (int32_t k = 0; k < n; k++) {
            const fx_xy b = fs.screen[k];
            add_edge(a.x, a.y, b.x, b.y);
            a = b;
        }
        return;
    }
    if (shown == 0) {
        if (ring_holds(points, n, fs.ref)) fs.parity ^= 1;
        return;
    }

    // The pieces, from the first point after one out of view, each from the
    // cut where it enters to the cut where it leaves.
    int32_t pieces = 0;
    int32_t k = first_unshown;
    for (int32_t j = 1; j <= n; j++) {
        k = k + 1 < n ? k + 1 : 0;
        if (fs.kind[k] != POINT_SHOWN) continue;
        const int32_t before = k > 0 ? k - 1 : n - 1;
        if (fs.kind[before] == POINT_SHOWN) continue;  // inside a piece
        int32_t last = k, after = k + 1 < n ? k + 1 : 0;
        while (fs.kind[after] == POINT_SHOWN) {
            last = after;
            after = after + 1 < n ? after + 1 : 0;
        }
        const cut_point in = cut_between(points, k, before);
        const cut_point out = cut_between(points, last, after);
        add_ray(in);
        add_edge(in.x, in.y, fs.screen[k].x, fs.screen[k].y);
        for (int32_t m = k; m != last;) {
            const int32_t m1 = m + 1 < n ? m + 1 : 0;
            add_edge(fs.screen[m].x, fs.screen[m].y, fs.screen[m1].x, fs.screen[m1].y);
            m = m1;
        }
        add_edge(fs.screen[last].x, fs.screen[last].y, out.x, out.y);
        add_ray(out);
        fs.piece_from[pieces] = out.angle;  // each piece is closed from where it leaves
        fs.piece_to[pieces] = in.angle;     // to where it entered
        pieces++;
    }

    // The turning sense gives the way along the rim, from each place the
    // ring leaves, that its region takes (seen on the screen, y down,
    // counterclockwise is the way of growing angles here): up to the next
    // place it crosses the rim.  The pieces' own arcs and those of the
    // region are compared at one probe, in the widest gap between the cuts;
    // where they differ there, they differ everywhere in the disc, and the
    // disc is turned over.
    const int sense = ring_sense(points, n);
    int32_t cuts = 0;
    for (int32_t i = 0; i < pieces; i++) {
        fs.cuts[cuts++] = cut_angle{fs.piece_from[i], 1};
        fs.cuts[cuts++] = cut_angle{fs.piece_to[i], 0};
    }
    std::sort(fs.cuts, fs.cuts + cuts);
    double probe = fs.cuts[0].angle + PI, widest = 0;
    for (int32_t j = 0; j < cuts; j++) {
        const double a = fs.cuts[j].angle,
                     b = j + 1 < cuts ? fs.cuts[j + 1].angle : fs.cuts[0].angle + 2 * PI;
        if (b - a > widest) {
            widest = b - a;
            probe = a + widest / 2;
        }
    }
    // A piece that leaves where another (or itself) enters, to the last bit,
    // is a sliver of no width: the two cuts cancel.
    int32_t kept = 0;
    for (int32_t j = 0; j < cuts; j++) {
        if (kept > 0 && fs.cuts[kept - 1].angle == fs.cuts[j].angle &&
            fs.cuts[kept - 1].leaves != fs.cuts[j].leaves)
            kept--;
        else
            fs.cuts[kept++] = fs.cuts[j];
    }
    uint8_t region = 0, pieces_cover = 0, toggle = 0;
    for (int32_t j = 0; j < kept; j++) {
        if (!fs.cuts[j].leaves) continue;
        const int32_t next = sense > 0 ? (j + 1) % kept : (j + kept - 1) % kept;
        if (next != j && arc_holds(probe, fs.cuts[j].angle, fs.cuts[next].angle, sense)) region ^= 1;
    }
    for (int32_t i = 0; i < pieces; i++) {
        if (arc_holds(probe, fs.piece_from[i], fs.piece_to[i], sense)) pieces_cover ^= 1;
        if (arc_holds(PI, fs.piece_from[i], fs.piece_to[i], sense)) toggle ^= 1;
    }
    fs.parity ^= (uint8_t)(toggle ^ pieces_cover ^ region);
}

bool same_view(const view_key& k)
{
    return fs.key_valid && memcmp(&k.fx, &fs.key.fx, sizeof k.fx) == 0 && k.vx_min == fs.key.vx_min &&
           k.vx_max == fs.key.vx_max && k.vy_min == fs.key.vy_min && k.vy_max == fs.key.vy_max &&
           k.horizon_r == fs.key.horizon_r && k.maxy == fs.key.maxy && k.tilt == fs.key.tilt &&
           k.heading == fs.key.heading;
}

// The disc's spans in each row, the first and last row it reaches and its
// columns; false where it reaches no row of the viewport.
bool disc_rows(bool straight, int32_t view_bottom)
{
    fs.disc_valid = false;
    int32_t first = -1, last = -1;
    fs.box_left = INT32_MAX;
    fs.box_right = INT32_MIN;
    // Facing the globe straight, only the rows within the horizon radius of
    // the centre can hold the disc.
    int32_t from = fs.view_top, to = view_bottom;
    if (straight) {
        const int32_t cy = (view_geom.vy_min + view_geom.vy_max) / 2, reach = view_geom.horizon_r + 1;
        if (cy - reach > from) from = cy - reach;
        if (cy + reach < to) to = cy + reach;
    }
    if (from > to) return false;
    globe_disc_rows((int16_t)from, (int16_t)(to - from + 1), &fs.span_count[from - fs.view_top],
                    &fs.span_lo[from - fs.view_top], &fs.span_hi[from - fs.view_top]);
    for (int32_t y = from; y <= to; y++) {
        const int32_t r = y - fs.view_top;
        for (int16_t k = 0; k < fs.span_count[r]; k++) {
            if (fs.span_lo[r][k] < fs.box_left) fs.box_left = fs.span_lo[r][k];
            if (fs.span_hi[r][k] > fs.box_right) fs.box_right = fs.span_hi[r][k];
        }
        if (fs.span_count[r] > 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    if (first < 0) return false;
    fs.top = first;
    fs.bottom = last;
    return true;
}

// The view of this call: the disc's rows, O and the point under it.
bool view_of_call();

bool start_view()
{
    view_key k;
    k.fx = fx_state;
    k.vx_min = view_geom.vx_min;
    k.vx_max = view_geom.vx_max;
    k.vy_min = view_geom.vy_min;
    k.vy_max = view_geom.vy_max;
    k.horizon_r = view_geom.horizon_r;
    k.maxy = getmaxy();
    k.tilt = view_geom.last_tilt;
    k.heading = view_geom.last_heading;
    if (same_view(k)) return fs.view_ok;
    fs.key = k;
    fs.key_valid = true;
    fs.view_ok = view_of_call();
    return fs.view_ok;
}

bool view_of_call()
{
    for (int i = 0; i < 3; i++) fs.eye[i] = fx_state.fx_eye[i] / 256.0;
    fs.left = view_geom.vx_min - 1;
    fs.right = view_geom.vx_max + 1;
    fs.view_top = view_geom.vy_min;
    const int32_t view_bottom =
        view_geom.vy_max < fs.view_top + ROW_LIMIT - 1 ? view_geom.vy_max : fs.view_top + ROW_LIMIT - 1;
    const bool straight = view_geom.last_tilt == 0 && view_geom.last_heading == 0;
    // Facing the globe straight, the disc's rows depend on its size alone:
    // a view spun to another centre keeps them.
    const disc_key dk = {view_geom.vx_min, view_geom.vx_max,    view_geom.vy_min,
                         view_geom.vy_max, view_geom.horizon_r, getmaxy()};
    if (!(straight && fs.disc_valid && memcmp(&dk, &fs.disc, sizeof dk) == 0) &&
        !disc_rows(straight, view_bottom))
        return false;
    fs.disc = dk;
    fs.disc_valid = straight;
    const int32_t first = fs.top, last = fs.bottom;
    const double eye_len = sqrt(dot(fs.eye, fs.eye));
    if (!(eye_len > 1)) return false;
    for (int i = 0; i < 3; i++) fs.ref[i] = fs.eye[i] / eye_len;
    if (straight) {
        // Facing the globe straight, the point under the eye projects to the
        // projection's centre.
        fs.ox = fx_state.fx_centre[0];
        fs.oy = fx_state.fx_centre[1];
        return true;
    }
    // Otherwise the middle of the disc's middle row, and the point under it.
    const int32_t y = (first + last) / 2;
    const int32_t r = y - fs.view_top;
    if (fs.span_count[r] == 0) return false;
    const int16_t x = (int16_t)((fs.span_lo[r][0] + fs.span_hi[r][0]) / 2);
    fs.ox = x;
    fs.oy = y;
    float lat, lon;
    if (screen_to_latlong(x, (int16_t)y, &lat, &lon)) {
        const double a = lat * PI / 180, b = lon * PI / 180;
        fs.ref[0] = cos(a) * cos(b);
        fs.ref[1] = -cos(a) * sin(b);
        fs.ref[2] = sin(a);
    }
    return true;
}

// The row being painted: its disc spans and the runs written so far, kept
// in locals through the sweep.
struct row_paint {
    int32_t y;
    int32_t spans, lo[2], hi[2];
    int32_t last_hi;  // where the row's last run ended
    int32_t runs;     // runs written to fs.run_*
};

inline void start_row(row_paint& p, int32_t y)
{
    const int32_t r = y - fs.view_top;
    p.y = y;
    p.spans = fs.span_count[r];
    for (int32_t k = 0; k < p.spans; k++) {
        p.lo[k] = fs.span_lo[r][k];
        p.hi[k] = fs.span_hi[r][k];
    }
    p.last_hi = INT32_MIN / 2;
}

// The row's odd stretch first..last, within the disc, into the runs to paint;
// a run that begins where the row's last one ended joins it.
inline void paint(row_paint& p, int32_t first, int32_t last)
{
    for (int32_t k = 0; k < p.spans; k++) {
        const int32_t a = first > p.lo[k] ? first : p.lo[k];
        const int32_t b = last < p.hi[k] ? last : p.hi[k];
        if (a > b) continue;
        if (a == p.last_hi + 1) {
            fs.run_hi[p.runs - 1] = (int16_t)b;
        } else {
            if (p.runs == RUN_LIMIT) {
                setfillstyle(0, fs.colour);
                fill_runs(fs.run_row, fs.run_lo, fs.run_hi, p.runs);
                p.runs = 0;
            }
            fs.run_row[p.runs] = (int16_t)p.y;
            fs.run_lo[p.runs] = (int16_t)a;
            fs.run_hi[p.runs++] = (int16_t)b;
        }
        p.last_hi = b;
    }
}

// The edges into spans.  Each edge meets the rows y0 <= y < y1, and at row
// y it crosses at x0 + (y - y0) dx / dy, taken in 32.32 fixed point as
// x0 + (y - y0) step with step = floor(dx 2^32 / dy): exact for a vertical
// edge, within a part in 2^32 of a pixel a row for the others, and the same
// in every call that holds the edge, so its pixels go to one side.  Its
// crossing is the first pixel right of that, clamped one column beyond the
// viewport; it lies between the edge's ends.  Every edge turns over the bit
// of each of its crossings in its row's bits, and each row then paints the
// odd stretches between the bits left standing, in the order of their
// columns: two crossings at one column cancel, as the stretch between them
// is empty.  Rows that no edge crosses and no mark turns over are passed
// by; rows too many to hold at once are swept in bands.
void sweep()
{
    const int32_t rows = fs.bottom - fs.top + 1;
    const int32_t left = fs.left, right = fs.right;
    int32_t first = rows, last = 0;     // the rows that edges cross: first .. last - 1
    int32_t x_lo = right, x_hi = left;  // and the columns of their crossings
    for (int32_t i = 0; i < fs.edge_count; i++) {
        const edge& g = fs.edges[i];
        const int32_t a = (g.y0 > fs.top ? g.y0 : fs.top) - fs.top;
        const int32_t b = (g.y1 < fs.bottom + 1 ? g.y1 : fs.bottom + 1) - fs.top;
        first = a < first ? a : first;
        last = b > last ? b : last;
        const int32_t lo = g.x0 < g.x1 ? g.x0 : g.x1, hi = g.x0 < g.x1 ? g.x1 : g.x0;
        x_lo = lo < x_lo ? lo : x_lo;
        x_hi = hi > x_hi ? hi : x_hi;
    }
    // The rows to sweep: all of them when every row starts odd, else those
    // the edges and the marks reach (no row before them is marked).
    int32_t from = first, to = last;
    if (fs.toggle_from <= fs.toggle_to) {
        if (fs.toggle_from - fs.top < from) from = fs.toggle_from - fs.top;
        if (fs.toggle_to - fs.top > to) to = fs.toggle_to - fs.top;
    }
    if (fs.parity) {
        from = 0;
        to = rows;
    }
    if (from >= to) return;
    // The columns of the bits: from a whole word at or left of the first
    // crossing to the last.
    if (x_lo < left) x_lo = left;
    if (x_hi > right) x_hi = right;
    if (x_hi < x_lo) x_hi = x_lo;
    const int32_t base = left + ((x_lo - left) & ~63);
    const int32_t words = (x_hi - base) / 64 + 1;
    const int32_t band_rows = BIT_WORDS / words;
    uint64_t* const bits = fs.bits;
    uint8_t* const crossed = fs.row_crossed;
    uint8_t toggled = 0;
    row_paint p;
    p.runs = fs.runs;
    for (int32_t band = from; band < to;) {
        const int32_t end = to - band < band_rows ? to : band + band_rows;
        const int32_t y_lo = fs.top + band, y_hi = fs.top + end;  // rows y_lo <= y < y_hi
        for (int32_t i = 0; i < fs.edge_count; i++) {
            const edge& g = fs.edges[i];
            const int32_t a = g.y0 > y_lo ? g.y0 : y_lo, b = g.y1 < y_hi ? g.y1 : y_hi;
            if (a >= b) continue;
            // Over one row or two (most of the edges of a detailed coast)
            // the quotient is exact, a shift: the same value the division
            // gives.
            const int64_t dy = g.y1 - g.y0, dx = g.x1 - g.x0;
            const int64_t step = dy <= 2   ? dx * (dy == 1 ? 4294967296LL : 2147483648LL)
                                 : dx == 0 ? 0
                                           : floor64((double)dx * 4294967296.0 / (double)dy);
            int64_t x = (int64_t)g.x0 * 4294967296LL + (a - g.y0) * step;
            for (int32_t y = a; y < b; y++) {
                const int64_t c = (x + 0xFFFFFFFF) >> 32;
                const int32_t col = (int32_t)(c < x_lo ? x_lo : c > x_hi ? x_hi : c) - base;
                bits[(y - y_lo) * words + (col >> 6)] ^= 1ULL << (col & 63);
                crossed[y - y_lo] = 1;
                x += step;
            }
        }
        for (int32_t r = band; r < end; r++) {
            toggled ^= fs.row_toggle[r];
            bool inside = (fs.parity ^ toggled) != 0;
            if (!crossed[r - band] && !inside) continue;
            crossed[r - band] = 0;
            start_row(p, fs.top + r);
            // The stretches between the crossings, the odd ones painted:
            // from the far left when the row starts odd, then every other
            // one, the last to the far right.
            int32_t start = left;
            uint64_t* const row = &bits[(r - band) * words];
            for (int32_t k = 0; k < words; k++) {
                uint64_t v = row[k];
                if (v == 0) continue;
                row[k] = 0;
                for (; v != 0; v &= v - 1) {
                    const int32_t c = base + 64 * k + __builtin_ctzll(v);
                    if (inside)
                        paint(p, start, c - 1);
                    else
                        start = c;
                    inside = !inside;
                }
            }
            if (inside) paint(p, start, right);
        }
        band = end;
    }
    fs.runs = p.runs;
}

// No rings gathered yet: no edges, and every row starts even.
void clear_rings()
{
    fs.edge_count = 0;
    fs.parity = 0;
    if (fs.toggle_from <= fs.toggle_to)
        for (int32_t r = fs.toggle_from - fs.top; r <= fs.toggle_to - fs.top; r++) fs.row_toggle[r] = 0;
    fs.toggle_from = INT32_MAX;
    fs.toggle_to = INT32_MIN;
    fs.any = false;
}

}  // namespace

void fill_begin(uint8_t colour)
{
    setfillstyle(0, colour);
    fs.colour = colour;
    fs.runs = 0;
    fs.open = false;
    fs.toggle_from = INT32_MAX;
    fs.toggle_to = INT32_MIN;
    if (!start_view()) return;
    for (int32_t r = 0; r <= fs.bottom - fs.top + 1; r++) fs.row_toggle[r] = 0;
    clear_rings();
    fs.open = true;
}

namespace {

// The rings of the kept records kept[0..n), all at the level: each record
// projected straight into its place, and each ring, from a record with the
// bit up to the next that breaks it, scanned on its own.
void add_kept(const ll_point* kept, int32_t n, int16_t* index, uint8_t* kind, fx_xy* screen)
{
    fx_project_records(&fx_state, kept, n, 0, screen, kind);
    for (int32_t e = 0; e < n; e++) {
        const uint8_t k = kind[e];
        kind[e] = k == FX_SHOWN ? POINT_SHOWN : k == FX_BEYOND ? POINT_BEYOND : POINT_HIDDEN;
        index[e] = (int16_t)e;
    }
    for (int32_t e = 0; e < n;) {
        if (!(kept[e].flags & LL_FILL)) {
            e++;
            continue;
        }
        int32_t end = e + 1;
        while (end < n && (kept[end].flags & (LL_FILL | DRAW_RING)) == LL_FILL) end++;
        fs.any = true;
        fs.index = &index[e];
        fs.kind = &kind[e];
        fs.screen = &screen[e];
        const int32_t m = end - e;
        int32_t shown = 0, first_unshown = -1;
        int32_t x_lo = INT32_MAX, x_hi = INT32_MIN, y_lo = INT32_MAX, y_hi = INT32_MIN;
        // The ring's edges are written as it is scanned, as add_ring writes
        // those of a ring wholly in view within the disc's box, and kept
        // where it is one.
        edge* out = &fs.edges[fs.edge_count];
        fx_xy a = fs.screen[m - 1];
        for (int32_t k = 0; k < m; k++) {
            const fx_xy at = fs.screen[k];
            const bool lit = fs.kind[k] == POINT_SHOWN;
            shown += lit;
            x_lo = lit && at.x < x_lo ? at.x : x_lo;
            x_hi = lit && at.x > x_hi ? at.x : x_hi;
            y_lo = lit && at.y < y_lo ? at.y : y_lo;
            y_hi = lit && at.y > y_hi ? at.y : y_hi;
            first_unshown = !lit && first_unshown < 0 ? k : first_unshown;
            const bool down = a.y < at.y;
            const fx_xy lo = down ? a : at, hi = down ? at : a;
            *out = edge{lo.x, lo.y, hi.x, hi.y};
            out += a.y != at.y;
            a = at;
        }
        if (m >= 3 && shown == m && x_lo >= fs.box_left && x_hi <= fs.box_right && y_lo >= fs.top &&
            y_hi <= fs.bottom)
            fs.edge_count = (int32_t)(out - fs.edges);
        else
            add_ring(kept, m, ring_scan{shown, first_unshown, x_lo, x_hi, y_lo, y_hi});
        e = end;
    }
}

// The rings of records[0..n): points' own (kept nullptr) or the records
// draw_keep kept of points at the level (kept, n of them).
void add_array(const ll_point* points, int16_t count, int16_t level, const ll_point* kept,
               int32_t n_records)
{
    // A ring runs from a record with the bit up to the next pen-up record or
    // record without it; of its records those at the level count (among
    // kept records DRAW_RING marks where it breaks).  Every record at the
    // level is classed and projected, and kept for the data pass of the
    // same records: a ring's records are one stretch of them.
    projected_slice* slice = projected_begin(points, count, level);
    int16_t* kept_index = fs.own_index;
    uint8_t* kept_kind = fs.own_kind;
    fx_xy* kept_screen = fs.own_screen;
    if (slice != nullptr) {
        slice->kept = kept;
        kept_index = &projected_points.index[slice->first];
        kept_kind = &projected_points.kind[slice->first];
        kept_screen = &projected_points.screen[slice->first];
    }
    if (kept != nullptr) {
        add_kept(kept, n_records, kept_index, kept_kind, kept_screen);
        if (slice != nullptr) projected_keep(slice, n_records);
        if (fs.any) sweep();
        clear_rings();
        return;
    }
    int32_t e = 0;  // records kept
    int32_t n = 0;
    bool in_ring = false;
    // The ring's scan in locals, given to add_ring as a record.
    int32_t shown = 0, first_unshown = -1;
    int32_t x_lo = INT32_MAX, x_hi = INT32_MIN, y_lo = INT32_MAX, y_hi = INT32_MIN;
    // Every record at the level projected at once, many at a time.
    const ll_point* const records = points;
    fx_project_records(&fx_state, records, n_records, level, fs.all_screen, fs.all_kind);
    const uint8_t* const all_kind = fs.all_kind;
    const fx_xy* const all_screen = fs.all_screen;
    static const uint8_t POINT_OF[4] = {POINT_HIDDEN, POINT_HIDDEN, POINT_BEYOND, POINT_SHOWN};
    for (int32_t i = 0; i < n_records; i++) {
        const uint8_t flags = records[i].flags;
        // Within a ring (the bit and no pen-up), nothing begins or ends.
        if ((flags & (LL_FILL | LL_PEN_UP)) != LL_FILL || !in_ring) {
            if (in_ring) {
                add_ring(records, n, ring_scan{shown, first_unshown, x_lo, x_hi, y_lo, y_hi});
                in_ring = false;
            }
            if (flags & LL_FILL) {
                in_ring = fs.any = true;
                n = 0;
                fs.index = &kept_index[e];
                fs.kind = &kept_kind[e];
                fs.screen = &kept_screen[e];
                shown = 0;
                first_unshown = -1;
                x_lo = y_lo = INT32_MAX;
                x_hi = y_hi = INT32_MIN;
            }
        }
        // Every record is written in the next place, and counted in where it
        // is at the level: the classes come in no order a branch could
        // learn.  The screen of a record that is not shown is kept too: no
        // one reads it.
        const uint8_t projected = all_kind[i];
        const int32_t at_level = projected != FX_BELOW;
        const uint8_t kind = POINT_OF[projected & 3];
        const fx_xy s = all_screen[i];
        kept_index[e] = (int16_t)i;
        kept_screen[e] = s;
        kept_kind[e] = kind;
        e += at_level;
        // Of a ring's records at the level: the shown ones' box, and the
        // first that is not shown.
        const int32_t counts = at_level & (flags >> 5);  // LL_FILL
        const bool lit = counts && kind == POINT_SHOWN;
        shown += lit;
        x_lo = lit && s.x < x_lo ? s.x : x_lo;
        x_hi = lit && s.x > x_hi ? s.x : x_hi;
        y_lo = lit && s.y < y_lo ? s.y : y_lo;
        y_hi = lit && s.y > y_hi ? s.y : y_hi;
        first_unshown = counts && !lit && first_unshown < 0 ? n : first_unshown;
        n += counts;
    }
    if (in_ring) add_ring(records, n, ring_scan{shown, first_unshown, x_lo, x_hi, y_lo, y_hi});
    if (slice != nullptr) projected_keep(slice, e);
    // This array's land, by the even-odd rule over its own rings.
    if (fs.any) sweep();
    clear_rings();
}

}  // namespace

void fill_add(const ll_point* points, int16_t count, int16_t level)
{
    if (!fs.open || count <= 0) return;
    add_array(points, count, level, nullptr, count);
}

void fill_add_kept(const ll_point* points, int16_t count, int16_t level, const ll_point* kept,
                   int16_t kept_count)
{
    if (!fs.open || count <= 0) return;
    add_array(points, count, level, kept, kept_count);
}

void fill_end()
{
    if (fs.runs > 0) {
        setfillstyle(0, fs.colour);
        fill_runs(fs.run_row, fs.run_lo, fs.run_hi, fs.runs);
    }
    fs.runs = 0;
    fs.open = false;
}

void fill_rings(const ll_point* points, int16_t count, int16_t level, uint8_t colour)
{
    fill_begin(colour);
    fill_add(points, count, level);
    fill_end();
}
