// Drawing one time step.  The data pass uses only the integer projection; the
// globe's disc and rim come from the viewport geometry, and for a turned or
// tilted view from the true outline of the sphere on the screen.
#include "globe/draw.h"

#include <cmath>
#include <cstring>

#include "globe/fixed.h"
#include "globe/view.h"
#include "matrix/matrix.h"
#include "pc/graphics.h"

static const int16_t RIM_COLOUR = 5;  // magenta

// The records go in blocks.  First the records drawn at the level are kept
// (the others leave no trace at all), each marked where it is an isolated
// dot (DRAW_DOT); then they are projected all at once (fx_project_records);
// then each kept record's line is found from it and the kept record before
// it alone, and the lines are drawn as one run (line_segments).
enum : int32_t { DRAW_BLOCK = 1024 };

// Records first .. first + n - 1 of points[0..count) kept at level into out;
// returns how many.  Each record is written whether it is kept or not, and
// counted only when it is: classes and flags come in no order a branch
// could learn, so this walk and the one below have none on them.
static int32_t keep_block(const ll_point* points, int32_t count, int32_t first, int32_t n, int16_t level,
                          ll_point* out)
{
    const uint32_t lowest = (uint16_t)level;
    int32_t m = 0;
    for (int32_t i = first; i < first + n; i++) {
        ll_point p = points[i];
        // A pen-up record followed by another is an isolated dot, whatever
        // the class or the side of the one that follows; the last record of
        // the array never is.
        const uint32_t next = i + 1 < count ? points[i + 1].flags : 0;
        const uint32_t dot = (uint32_t)p.flags & next & LL_PEN_UP;
        p.flags = (uint8_t)((p.flags & ~DRAW_DOT) | (dot << 3));
        out[m] = p;
        m += (int32_t)((p.flags & LL_CLASS_MASK) >= lowest);
    }
    return m;
}

// What the walk carries from one block to the next: whether the kept record
// before was shown, and where; where the pen stands, once it stands anywhere.
struct pen_walk {
    uint32_t shown_before;
    fx_xy before, pen;
    bool placed;
};

// Kept records kept[0..n), n at most DRAW_BLOCK.
static void draw_kept_block(const ll_point* kept, int32_t n, pen_walk* w)
{
    static fx_xy screen[DRAW_BLOCK];
    static uint8_t kind[DRAW_BLOCK];
    static line_segment lines[DRAW_BLOCK];  // a line or a dot at most per record
    fx_project_records(&fx_state, kept, n, 0, screen, kind);
    // A polyline starts at a pen-up record and at the first shown record
    // after one that is not (no line crosses the horizon, and none runs
    // toward the overflow value, whose direction has nothing to do with the
    // point's own).  A record that only closes a ring moves the pen without
    // a line.  Otherwise the line runs from the record before in this one's
    // colour.
    int32_t used = 0;
    uint32_t shown_before = w->shown_before;
    fx_xy before = w->before;
    for (int32_t k = 0; k < n; k++) {
        const uint32_t flags = kept[k].flags;
        const uint32_t shown = kind[k] == FX_SHOWN;
        const uint32_t moves = ((flags >> 4) | (flags >> 6) | (shown_before ^ 1)) & 1;
        const uint32_t dot = flags >> 7;
        const fx_xy at = screen[k];
        const fx_xy from = dot ? at : before;
        lines[used] = line_segment{from.x, from.y, at.x, at.y, int16_t(kept[k].colour)};
        used += (int32_t)(shown & ((moves ^ 1) | dot));
        before = at;
        shown_before = shown;
    }
    w->shown_before = shown_before;
    w->before = before;
    line_segments(lines, used);
    // The pen stays at the last shown record.
    for (int32_t k = n - 1; k >= 0; k--) {
        if (kind[k] != FX_SHOWN) continue;
        w->pen = screen[k];
        w->placed = true;
        break;
    }
}

int16_t draw_keep(const ll_point* points, int16_t count, int16_t level, ll_point* out)
{
    int32_t m = 0;
    for (int32_t first = 0; first < count; first += DRAW_BLOCK)
        m += keep_block(points, count, first, count - first < DRAW_BLOCK ? count - first : DRAW_BLOCK,
                        level, out + m);
    // Where rings break: a ring runs on through a record with LL_FILL and
    // no pen-up after one with LL_FILL.
    uint32_t ring = 0;
    for (int32_t i = 0, k = 0; i < count; i++) {
        const uint32_t flags = points[i].flags, before = i > 0 ? points[i - 1].flags : 0;
        if ((flags & (LL_FILL | LL_PEN_UP)) != LL_FILL || !(before & LL_FILL)) ring = DRAW_RING;
        if ((flags & LL_CLASS_MASK) < (uint16_t)level) continue;
        out[k].flags = (uint8_t)((out[k].flags & ~LL_CLASS_MASK) | ring);
        k++;
        ring = 0;
    }
    return (int16_t)m;
}

void draw_kept_points(const ll_point* kept, int16_t count)
{
    pen_walk w = {0, {0, 0}, {0, 0}, false};
    for (int32_t first = 0; first < count; first += DRAW_BLOCK)
        draw_kept_block(kept + first, count - first < DRAW_BLOCK ? count - first : DRAW_BLOCK, &w);
    if (w.placed) moveto(w.pen.x, w.pen.y);
}

projected_set projected_points;

projected_slice* projected_begin(const ll_point* points, int16_t count, int16_t level)
{
    projected_set& k = projected_points;
    // Records placed in another view are not this picture's.
    if (k.slices > 0 && memcmp(&k.view, &fx_state, sizeof k.view) != 0) k.slices = k.n = k.next = 0;
    if (k.slices == 0) {
        k.view = fx_state;
        k.n = k.next = 0;
    }
    if (k.slices >= PROJECTED_SLICES || count < 0 || k.n + count > PROJECTED_LIMIT) return nullptr;
    projected_slice& s = k.slice[k.slices++];
    s.points = points;
    s.count = count;
    s.level = level;
    s.ends[0] = s.ends[1] = ll_point{};
    if (count > 0) {
        s.ends[0] = points[0];
        s.ends[1] = points[count - 1];
    }
    s.first = k.n;
    s.n = 0;
    s.kept = nullptr;
    return &s;
}

void projected_forget(const ll_point* points)
{
    projected_set& k = projected_points;
    for (int32_t j = 0; j < k.slices; j++)
        if (k.slice[j].points == points) k.slice[j].points = nullptr;
}

void projected_keep(projected_slice* slice, int32_t n)
{
    slice->n = n;
    projected_points.n = slice->first + n;
}

// The kept slice of these records at this level in this view, taken out of
// the set (it is drawn once); nullptr where none.  The data pass meets the
// arrays in the order the fill did, so the next one is looked at first.
static const projected_slice* take_kept(const ll_point* points, int16_t count, int16_t level)
{
    projected_set& k = projected_points;
    if (k.slices == 0 || memcmp(&k.view, &fx_state, sizeof k.view) != 0) return nullptr;
    for (int32_t m = 0; m < k.slices; m++) {
        const int32_t j = k.next + m < k.slices ? k.next + m : k.next + m - k.slices;
        projected_slice& s = k.slice[j];
        if (s.points == points && s.count == count && s.level == level &&
            (count == 0 || (memcmp(&s.ends[0], &points[0], sizeof(ll_point)) == 0 &&
                            memcmp(&s.ends[1], &points[count - 1], sizeof(ll_point)) == 0))) {
            s.points = nullptr;
            k.next = j + 1 < k.slices ? j + 1 : 0;
            return &s;
        }
    }
    return nullptr;
}

// The data pass over the records of points[0..count) kept in the slice s of
// projected_points: the lines draw_kept_block finds, from the fill's classes
// and places, in blocks of as many.
static void draw_projected_slice(const ll_point* points, int16_t count, const projected_slice& s)
{
    static line_segment lines[DRAW_BLOCK];
    const projected_set& k = projected_points;
    uint32_t shown_before = 0;
    fx_xy before = {0, 0};
    const int32_t last = s.first + s.n;
    // Kept records carry their dots; the array's own have them found.
    const ll_point* records = s.kept != nullptr ? s.kept : points;
    const bool marked = s.kept != nullptr;
    for (int32_t first = s.first; first < last; first += DRAW_BLOCK) {
        const int32_t end = last - first < DRAW_BLOCK ? last : first + DRAW_BLOCK;
        int32_t used = 0;
        for (int32_t e = first; e < end; e++) {
            const int32_t i = k.index[e];
            const uint32_t flags = records[i].flags;
            const uint32_t next = !marked && i + 1 < count ? points[i + 1].flags : 0;
            const uint32_t shown = k.kind[e] == POINT_SHOWN;
            const uint32_t moves = ((flags >> 4) | (flags >> 6) | (shown_before ^ 1)) & 1;
            const uint32_t dot = marked ? flags >> 7 : (flags & next & LL_PEN_UP) >> 4;
            const fx_xy at = k.screen[e];
            const fx_xy from = dot ? at : before;
            lines[used] = line_segment{from.x, from.y, at.x, at.y, int16_t(records[i].colour)};
            used += (int32_t)(shown & ((moves ^ 1) | dot));
            before = at;
            shown_before = shown;
        }
        line_segments(lines, used);
    }
    // The pen stays at the last shown record.
    for (int32_t e = last - 1; e >= s.first; e--) {
        if (k.kind[e] != POINT_SHOWN) continue;
        moveto(k.screen[e].x, k.screen[e].y);
        break;
    }
}

bool draw_projected(const ll_point* points, int16_t count, int16_t level)
{
    if (points == nullptr) return false;
    const projected_slice* kept = take_kept(points, count, level);
    if (kept == nullptr) return false;
    draw_projected_slice(points, count, *kept);
    return true;
}

void draw_points(const ll_point* points, int16_t count, int16_t level)
{
    if (draw_projected(points, count, level)) return;
    static ll_point kept[DRAW_BLOCK];
    pen_walk w = {0, {0, 0}, {0, 0}, false};
    for (int32_t first = 0; first < count; first += DRAW_BLOCK) {
        const int32_t n = count - first < DRAW_BLOCK ? count - first : DRAW_BLOCK;
        draw_kept_block(kept, keep_block(points, count, first, n, level, kept), &w);
    }
    if (w.placed) moveto(w.pen.x, w.pen.y);
}

// ---------------------------------------------------------------------------
// The outline of a turned or tilted globe.
//
// A viewport offset (u, v) from the projection centre is a line of sight from
// the eye E through the near-plane point B(u, v).  Taken homogeneously, the
// direction Vh = b - b.w E is linear in u and v: Vh = u A[0] + v A[1] + A[2].
// The line of sight meets the unit sphere in front of the eye when
//     (E.Vh)^2 - (|E|^2 - 1) |Vh|^2 >= 0   and   sign(b.w) E.Vh < 0,
// a quadratic and a linear condition.  Along one row (or column) the first is a
// quadratic in u (or v), so each row of the disc is at most two spans, and the
// rim is the spans' ends that lie on the outline.  This covers every shape the
// outline takes: an ellipse, or, with the eye close and the view tilted far,
// a curve that runs off the viewport.

struct outline_frame {
    double E[3];     // the eye in the world frame, Earth radii
    double A[3][3];  // Vh per unit of u, per unit of v, and its constant part
    double s;        // |E|^2 - 1, positive: the eye is outside the sphere
    double sigma;    // sign of the near-plane points' w
};

static double dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The frame of the current transform, from its inverse; false for a transform
// that does not describe an eye outside the globe.
static bool outline_of_view(outline_frame* f)
{
    Mvector rows[5];
    for (int k = 1; k <= 4; k++) {
        Mvector unit = {0, 0, 0, 0, 0};
        unit[k] = 1;
        Minvxformp(unit, rows[k]);
    }
    // The screen point (0, 0, 1, 0) is the eye.
    const double ew = rows[3][4];
    if (!(ew != 0) || !std::isfinite(ew)) return false;
    for (int i = 0; i < 3; i++) f->E[i] = rows[3][i + 1] / ew;
    static const int from_row[3] = {1, 2, 4};
    for (int a = 0; a < 3; a++)
        for (int i = 0; i < 3; i++)
            f->A[a][i] = rows[from_row[a]][i + 1] - rows[from_row[a]][4] * f->E[i];
    f->s = dot3(f->E, f->E) - 1;
    f->sigma = rows[4][4] > 0 ? 1 : -1;
    return f->s > 0 && rows[4][4] != 0 && std::isfinite(f->s);
}

struct outline_span {
    int32_t lo, hi;       // inclusive, along the running coordinate
    bool lo_rim, hi_rim;  // the end lies on the outline, not cut by the viewport
};

// The spans of t in [lo_limit, hi_limit] whose line of sight, Vh = t var + c,
// meets the globe.  Returns how many (0..2).
static int spans_along(const outline_frame& f, const double var[3], const double c[3], int32_t lo_limit,
                       int32_t hi_limit, outline_span out[2])
{
    const double p = dot3(f.E, var), q = dot3(f.E, c);
    const double a = p * p - f.s * dot3(var, var);
    const double b = 2 * (p * q - f.s * dot3(var, c));
    const double cc = q * q - f.s * dot3(c, c);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(cc)) return 0;

    struct range {
        double lo, hi;
        bool lo_rim, hi_rim;
    } r[2];
    int n = 0;
    const double inf = HUGE_VAL;
    if (a == 0) {
        if (b > 0)
            r[n++] = {-cc / b, inf, true, false};
        else if (b < 0)
            r[n++] = {-inf, -cc / b, false, true};
        else if (cc >= 0)
            r[n++] = {-inf, inf, false, false};
    } else {
        const double disc = b * b - 4 * a * cc;
        if (disc < 0) {
            if (a > 0) r[n++] = {-inf, inf, false, false};
        } else {
            // The roots without cancellation.
            const double sq = sqrt(disc);
            const double qq = -0.5 * (b + (b >= 0 ? sq : -sq));
            double t1 = 0, t2 = 0;
            if (qq != 0) {
                t1 = qq / a;
                t2 = cc / qq;
            }
            if (t1 > t2) {
                const double t = t1;
                t1 = t2;
                t2 = t;
            }
            if (a < 0) {
                r[n++] = {t1, t2, true, true};
            } else {
                r[n++] = {-inf, t1, false, true};
                r[n++] = {t2, inf, true, false};
            }
        }
    }

    // In front of the eye: sigma (p t + q) < 0.
    const double k1 = f.sigma * p, k0 = f.sigma * q;
    int count = 0;
    for (int i = 0; i < n; i++) {
        range x = r[i];
        if (k1 > 0) {
            const double t = -k0 / k1;
            if (t < x.hi) {
                x.hi = t;
                x.hi_rim = false;
            }
        } else if (k1 < 0) {
            const double t = -k0 / k1;
            if (t > x.lo) {
                x.lo = t;
                x.lo_rim = false;
            }
        } else if (k0 >= 0) {
            continue;
        }
        if (x.lo < lo_limit) {
            x.lo = lo_limit;
            x.lo_rim = false;
        }
        if (x.hi > hi_limit) {
            x.hi = hi_limit;
            x.hi_rim = false;
        }
        const double lo = ceil(x.lo), hi = floor(x.hi);
        if (!(lo <= hi)) continue;
        out[count++] = {(int32_t)lo, (int32_t)hi, x.lo_rim, x.hi_rim};
    }
    return count;
}

static void plot(int32_t x, int32_t y)
{
    moveto((int16_t)x, (int16_t)y);
    lineto((int16_t)x, (int16_t)y);
}

// Rows of the disc in the disc's colour, or with rim set, the ends of the
// rows and of the columns that lie on the outline, in the rim colour.  The
// offsets are taken from the integer projection's centre, as fx_to_screen
// places points.
// The rows of the disc paint_outline painted last, viewport rows vy_min on,
// for globe_disc_rows (valid: they are the disc's of this picture).
enum { DISC_ROWS = 4352 };
struct painted_rows {
    bool valid;
    int16_t first, count;
    int16_t spans[DISC_ROWS];
    int16_t lo[DISC_ROWS][2], hi[DISC_ROWS][2];
};
static painted_rows disc_rows;

static void paint_outline(const outline_frame& f, bool rim, uint8_t disc)
{
    const int32_t cx = fx_state.fx_centre[0], cy = fx_state.fx_centre[1];
    setcolor(rim ? RIM_COLOUR : disc);
    outline_span spans[2];
    const bool keep = !rim && view_geom.vy_max - view_geom.vy_min < DISC_ROWS;
    if (keep) {
        disc_rows.first = view_geom.vy_min;
        disc_rows.count = (int16_t)(view_geom.vy_max - view_geom.vy_min + 1);
    }
    for (int32_t sy = view_geom.vy_min; sy <= view_geom.vy_max; sy++) {
        double c[3];
        for (int i = 0; i < 3; i++) c[i] = (sy - cy) * f.A[1][i] + f.A[2][i];
        const int n = spans_along(f, f.A[0], c, view_geom.vx_min - cx, view_geom.vx_max - cx, spans);
        if (keep) {
            const int32_t r = sy - view_geom.vy_min;
            disc_rows.spans[r] = (int16_t)n;
            for (int k = 0; k < n; k++) {
                disc_rows.lo[r][k] = (int16_t)(cx + spans[k].lo);
                disc_rows.hi[r][k] = (int16_t)(cx + spans[k].hi);
            }
        }
        for (int k = 0; k < n; k++) {
            if (!rim) {
                moveto((int16_t)(cx + spans[k].lo), (int16_t)sy);
                lineto((int16_t)(cx + spans[k].hi), (int16_t)sy);
                continue;
            }
            if (spans[k].lo_rim) plot(cx + spans[k].lo, sy);
            if (spans[k].hi_rim) plot(cx + spans[k].hi, sy);
        }
    }
    if (!rim) return;
    // The columns fill in the rim where the outline runs steeper than 45 degrees.
    for (int32_t sx = view_geom.vx_min; sx <= view_geom.vx_max; sx++) {
        double c[3];
        for (int i = 0; i < 3; i++) c[i] = (sx - cx) * f.A[0][i] + f.A[2][i];
        const int n = spans_along(f, f.A[1], c, view_geom.vy_min - cy, view_geom.vy_max - cy, spans);
        for (int k = 0; k < n; k++) {
            if (spans[k].lo_rim) plot(sx, cy + spans[k].lo);
            if (spans[k].hi_rim) plot(sx, cy + spans[k].hi);
        }
    }
}

// What draw_globe_disc leaves for draw_globe_rim and the disc's rows: the
// outline it painted.
struct globe_outline {
    bool turned;          // the true outline of a tilted or turned view
    outline_frame frame;  // its frame, when turned
    int16_t cx, cy;       // facing the globe straight: the disc's centre,
    int16_t rx, ry;       // and its radii as filled (ry as the rim is round)
};
static globe_outline last_outline;

static uint8_t sea_colour;  // 0: the disc is black

void draw_set_sea_colour(uint8_t colour) { sea_colour = (uint8_t)(colour & 0x0F); }

void draw_globe_disc()
{
    const int16_t cx = (int16_t)((view_geom.vx_min + view_geom.vx_max) / 2);
    const int16_t cy = (int16_t)((view_geom.vy_min + view_geom.vy_max) / 2);
    const int16_t r = view_geom.horizon_r;

    // A new picture: records kept for the last one are not this one's.
    projected_points.slices = projected_points.n = projected_points.next = 0;
    setfillstyle(0, 0);  // the empty pattern in colour 0
    setcolor(0);
    const bool turned = view_geom.last_tilt != 0 || view_geom.last_heading != 0;
    last_outline.turned = turned && outline_of_view(&last_outline.frame);
    last_outline.cx = cx;
    last_outline.cy = cy;
    last_outline.rx = (int16_t)(r - 1);
    last_outline.ry = (int16_t)(r - 1);
    disc_rows.valid = false;
    if (last_outline.turned) {
        paint_outline(last_outline.frame, false, sea_colour);
        disc_rows.valid = disc_rows.count > 0 && disc_rows.first == view_geom.vy_min;
        return;
    }
    // Facing the globe straight, its outline is the circle of the horizon
    // radius about the viewport centre.
    // The rim of the 350- and 200-line screens is lower than it is wide (it
    // is round as the monitor shows it); the black disc blanks the old
    // picture as always, and the sea fills the rim's own shape.  On the
    // 480-line screen the two are one shape, and the sea alone paints it.
    const int16_t sea_ry = (int16_t)(circle_ry(r) - 1);
    if (sea_colour == 0 || sea_ry != r - 1) fillellipse(cx, cy, (int16_t)(r - 1), (int16_t)(r - 1));
    if (sea_colour == 0) return;
    last_outline.ry = sea_ry;
    setfillstyle(0, sea_colour);
    setcolor(sea_colour);
    fillellipse(cx, cy, last_outline.rx, last_outline.ry);
    setfillstyle(0, 0);
    setcolor(0);
}

void globe_disc_rows(int16_t first, int16_t count, int16_t* spans, int16_t (*lo)[2], int16_t (*hi)[2])
{
    if (!last_outline.turned) {
        // Without a sea of its own, the disc inside the rim: the black disc
        // of the 350- and 200-line screens reaches beyond it.
        int16_t ry = last_outline.ry;
        if (sea_colour == 0) ry = (int16_t)(circle_ry((int16_t)(last_outline.rx + 1)) - 1);
        enum { CHUNK = 256 };
        int16_t left[CHUNK], right[CHUNK];
        for (int16_t at = 0; at < count; at = (int16_t)(at + CHUNK)) {
            const int16_t n = (int16_t)(count - at < CHUNK ? count - at : CHUNK);
            fillellipse_rows(last_outline.cx, last_outline.cy, last_outline.rx, ry,
                             (int16_t)(first + at), n, left, right);
            for (int16_t i = 0; i < n; i++) {
                lo[at + i][0] = left[i];
                hi[at + i][0] = right[i];
                spans[at + i] = left[i] <= right[i] ? 1 : 0;
            }
        }
        return;
    }
    const outline_frame& f = last_outline.frame;
    const int32_t cx = fx_state.fx_centre[0], cy = fx_state.fx_centre[1];
    for (int16_t i = 0; i < count; i++) {
        const int32_t y = first + i;
        // The rows as the disc was painted, where they were kept.
        const int32_t r = y - disc_rows.first;
        if (disc_rows.valid && r >= 0 && r < disc_rows.count) {
            spans[i] = disc_rows.spans[r];
            for (int k = 0; k < spans[i]; k++) {
                lo[i][k] = disc_rows.lo[r][k];
                hi[i][k] = disc_rows.hi[r][k];
            }
            continue;
        }
        double c[3];
        for (int k = 0; k < 3; k++) c[k] = (y - cy) * f.A[1][k] + f.A[2][k];
        outline_span runs[2];
        const int n = spans_along(f, f.A[0], c, view_geom.vx_min - cx, view_geom.vx_max - cx, runs);
        for (int k = 0; k < n; k++) {
            lo[i][k] = (int16_t)(cx + runs[k].lo);
            hi[i][k] = (int16_t)(cx + runs[k].hi);
        }
        spans[i] = (int16_t)n;
    }
}

void draw_globe_body(const ll_point* points, int16_t count, int16_t level)
{
    draw_globe_disc();
    draw_points(points, count, level);
}

void draw_globe_rim()
{
    if (last_outline.turned) {
        paint_outline(last_outline.frame, true, 0);
        setcolor(RIM_COLOUR);
        return;
    }
    const int16_t cx = (int16_t)((view_geom.vx_min + view_geom.vx_max) / 2);
    const int16_t cy = (int16_t)((view_geom.vy_min + view_geom.vy_max) / 2);
    const int16_t r = view_geom.horizon_r;
    // Two black rings just outside the rim clear a rim left by a slightly
    // larger globe; then the rim.  The three are drawn in one pass over the
    // rows, as the three circles one after another would leave them.
    const int16_t radii[3] = {(int16_t)(r + 1), (int16_t)(r + 2), r};
    const uint8_t colours[3] = {0, 0, (uint8_t)RIM_COLOUR};
    circles(cx, cy, radii, colours, 3);
}

void draw_globe(const ll_point* points, int16_t count, int16_t level)
{
    draw_globe_body(points, count, level);
    draw_globe_rim();
}
