// The converters' common making of globe data files: Douglas-Peucker errors,
// the detail classes they give, fitting a file into the viewer's budget of
// records, and the file image both ways.  All distances are measured on the
// straight segments between points, because those are the lines the viewer
// draws.
#include "convert_glo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double DEG = 3.14159265358979323846 / 180.0;

// Upper ends of the viewer's detail levels 0..14, in miles across the view;
// level 15 is everything above 25600.
const double LEVEL_TOP[15] = {200,  280,  400,  566,  800,   1131,  1600, 2263,
                              3200, 4525, 6400, 9051, 12800, 18102, 25600};

cv_vec sub(cv_vec a, cv_vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(cv_vec a, cv_vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Distance from p to the segment a-b (to a itself when the segment is a
// point, as for a closed ring whose ends coincide), in Earth radii.
double segment_distance(cv_vec p, cv_vec a, cv_vec b)
{
    cv_vec d = sub(b, a);
    cv_vec ap = sub(p, a);
    double dd = dot(d, d);
    double t = dd > 0 ? dot(ap, d) / dd : 0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    cv_vec q = {ap.x - t * d.x, ap.y - t * d.y, ap.z - t * d.z};
    return std::sqrt(dot(q, q));
}

typedef cv_grid_point grid_point;
bool same_grid(grid_point a, grid_point b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
cv_dropped& source_record(std::vector<cv_dropped>& dropped, int16_t source)
{
    size_t s = static_cast<size_t>(std::max<int16_t>(source, 0));
    if (dropped.size() <= s) dropped.resize(s + 1);
    return dropped[s];
}

cv_vec from_grid(grid_point g)
{
    return {g.x / double(CV_UNITS), g.y / double(CV_UNITS), g.z / double(CV_UNITS)};
}

// Whether the four-at-a-time paths may be taken (tests turn them off).
struct wide_state {
    bool allowed = true;
};
wide_state wide;

}  // namespace

bool cv_wide()
{
#if defined(__x86_64__)
    return wide.allowed && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void cv_allow_wide(bool allow) { wide.allowed = allow; }

cv_vec cv_from_lon_lat(double lon, double lat)
{
    double phi = lat * DEG, lambda = lon * DEG;
    return {std::cos(phi) * std::cos(lambda), -std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

bool cv_closing_edge(double lon0, double lat0, double lon1, double lat1)
{
    // A hair inside, for the last bits of a reprojection or of a point taken
    // back from the sphere.
    // The meridian 180 degrees from Greenwich, however a line unwrapped its
    // longitudes (540, -180), but not 200 in a source that runs 0..360.
    const double near = 1e-7, pole = 90 - near;
    auto on_meridian = [&](double lon) {
        return std::fabs(std::fmod(std::fabs(lon), 360.0) - 180) <= near;
    };
    return (on_meridian(lon0) && on_meridian(lon1)) || std::fabs(lat0) >= pole ||
           std::fabs(lat1) >= pole;
}

bool cv_closing_edge_at(cv_vec a, cv_vec b)
{
    auto lon = [](cv_vec v) { return std::atan2(-v.y, v.x) / DEG; };
    auto lat = [](cv_vec v) { return std::atan2(v.z, std::hypot(v.x, v.y)) / DEG; };
    return cv_closing_edge(lon(a), lat(a), lon(b), lat(b));
}

double cv_length_miles(const std::vector<cv_vec>& points)
{
    double sum = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        cv_vec d = sub(points[i], points[i - 1]);
        sum += std::sqrt(dot(d, d));
    }
    return sum * CV_MILES_PER_RADIUS;
}

std::vector<double> cv_importance(const std::vector<cv_vec>& points, std::vector<int>* order)
{
    size_t n = points.size();
    std::vector<double> value(n, INF);
    if (order) order->assign(n, -1);
    if (n < 3) return value;

    // A point inside the segment a..b is kept at tolerance t when it lies
    // farther than t from the chord a-b and the segment itself exists at t,
    // that is t is below the error of the split that made it (cap).  An
    // explicit stack: a long coast would recurse thousands deep.
    struct span {
        size_t a, b;
        double cap;
    };
    std::vector<span> stack{{0, n - 1, INF}};
    int rank = 0;
    while (!stack.empty()) {
        span s = stack.back();
        stack.pop_back();
        if (s.b - s.a < 2) continue;
        size_t best = s.a + 1;
        double far = -1;
        for (size_t k = s.a + 1; k < s.b; ++k) {
            double d = segment_distance(points[k], points[s.a], points[s.b]);
            if (d > far) {
                far = d;
                best = k;
            }
        }
        double v = std::min(far * CV_MILES_PER_RADIUS, s.cap);
        value[best] = v;
        if (order) (*order)[best] = rank;
        ++rank;
        stack.push_back({best, s.b, v});
        stack.push_back({s.a, best, v});
    }
    return value;
}

int cv_class_for_error(double e, double pixels)
{
    if (!(e >= 0)) return 0;  // also a NaN
    // Level L spans d in (LEVEL_TOP[L-1], LEVEL_TOP[L]]; its typical d is the
    // geometric middle of that span (the thresholds grow by about sqrt 2).
    for (int level = 15; level >= 1; --level) {
        double typical = level < 15 ? std::sqrt(LEVEL_TOP[level - 1] * LEVEL_TOP[level])
                                    : LEVEL_TOP[14] * std::sqrt(2.0);
        if (pixels * typical / CV_VIEW_PIXELS <= e) return level;
    }
    return 0;
}

namespace {

// A point kept inside its line, with the error that gives its class.
struct kept_point {
    uint32_t point;
    double value;  // miles
};

// One line as the build works on it.
struct work_line {
    // Its points on the record grid, repeats merged, a column each of x, y
    // and z, so that the distances can be reckoned four points at a time.
    std::vector<int16_t> gx, gy, gz;
    std::vector<cv_vec> points;    // the same points as given, where the errors are measured on them
    std::vector<uint8_t> colours;  // per point, or empty: colour
    uint8_t colour;
    int fixed_class;
    int16_t source;
    bool ring = false;               // a closed ring of land: LL_FILL
    std::vector<uint8_t> no_stroke;  // a ring's: per point, the segment ending there only closes it
    std::vector<uint32_t> anchors;   // inner points kept at every level: where no_stroke changes
    bool on_grid;                    // its errors measured on the grid points, not on `points`
    long merged = 0;                 // points that fell on the grid point before them
    long candidates = 0;             // inner points whose error reaches the tolerance
    std::vector<kept_point> kept;    // the inner points kept, in the order they were chosen
};

size_t points_of(const work_line& w) { return w.gx.size(); }
grid_point grid_at(const work_line& w, size_t i) { return {w.gx[i], w.gy[i], w.gz[i]}; }

// A stretch a..b of a line between two points kept, and the point that the
// simplification chooses in it: the farthest from the chord a-b.
struct span {
    double value;  // miles: the chosen point's error, no more than that of the split that made the span
    double far;    // miles: the chosen point's distance from the chord a-b, the error of drawing a-b
    int rank;      // when the whole recursion, left half first, would have chosen the point
    uint32_t line, point, a, b;
    bool drawn;  // the chord a-b is drawn if the point is not kept (its parent was)
};

// The order in which points are kept: the largest error first; on equal
// errors the point the recursion chose earlier, then the earlier line and
// point.  It is the exact reverse of the order in which the least important
// are dropped, so that keeping the first K is dropping all the others.  A
// point comes after the one whose split made its span (an error no larger,
// a later rank), so the first K can be found by always splitting the span
// whose point comes first.
bool keeps_before(const span& x, const span& y)
{
    if (x.value != y.value) return x.value > y.value;
    if (x.rank != y.rank) return x.rank < y.rank;
    if (x.line != y.line) return x.line < y.line;
    return x.point < y.point;
}

bool heap_below(const span& x, const span& y) { return keeps_before(y, x); }

// Finds the farthest inner point of a..b from the chord a-b, as the
// recursion does: the first of the farthest, distances measured exactly as
// segment_distance measures them.  The square root is taken only where a
// point may be the farthest so far; a point whose square root ties the
// farthest does not replace it.  Grid points are measured in grid units,
// which scales every step of the arithmetic by the same power of two: the
// distances come out exactly as in radii, times 16384.
template <typename Point, typename Coords>
void farthest(const Point* p, uint32_t a, uint32_t b, Coords coords, uint32_t* best, double* far)
{
    double ax, ay, az, bx, by, bz;
    coords(p[a], &ax, &ay, &az);
    coords(p[b], &bx, &by, &bz);
    const double dx = bx - ax, dy = by - ay, dz = bz - az;
    const double dd = dx * dx + dy * dy + dz * dz;
    double far_sq = -1, far_d = -1;
    uint32_t at = a + 1;
    for (uint32_t k = a + 1; k < b; ++k) {
        double px, py, pz;
        coords(p[k], &px, &py, &pz);
        const double apx = px - ax, apy = py - ay, apz = pz - az;
        double t = dd > 0 ? (apx * dx + apy * dy + apz * dz) / dd : 0;
        if (t < 0) t = 0;
        if (t > 1) t = 1;
        const double qx = apx - t * dx, qy = apy - t * dy, qz = apz - t * dz;
        const double q = qx * qx + qy * qy + qz * qz;
        if (q > far_sq) {
            const double d = std::sqrt(q);
            if (d > far_d) {
                far_d = d;
                far_sq = q;
                at = k;
            }
        }
    }
    *best = at;
    *far = far_d;
}

// Four doubles and four shorts worked on at once (the compiler's vector
// extension); every operation is the same IEEE operation on each lane, so
// each lane gives what the scalar code gives.
typedef double quad_d __attribute__((vector_size(32)));
typedef int16_t quad_s __attribute__((vector_size(8)));

// The squares of the distances of the points a+1 .. b-1 from the chord a-b
// into q, each reckoned as farthest reckons it, in grid units.
void distances_plain(const work_line& w, uint32_t a, uint32_t b, double* q)
{
    const double ax = w.gx[a], ay = w.gy[a], az = w.gz[a];
    const double dx = w.gx[b] - ax, dy = w.gy[b] - ay, dz = w.gz[b] - az;
    const double dd = dx * dx + dy * dy + dz * dz;
    for (uint32_t k = a + 1; k < b; ++k) {
        const double apx = w.gx[k] - ax, apy = w.gy[k] - ay, apz = w.gz[k] - az;
        double t = dd > 0 ? (apx * dx + apy * dy + apz * dz) / dd : 0;
        if (t < 0) t = 0;
        if (t > 1) t = 1;
        const double qx = apx - t * dx, qy = apy - t * dy, qz = apz - t * dz;
        *q++ = qx * qx + qy * qy + qz * qz;
    }
}

#if defined(__x86_64__)
// The same four points at a time with AVX2, where the processor has it.
__attribute__((target("avx2"))) void distances_wide(const work_line& w, uint32_t a, uint32_t b,
                                                    double* q)
{
    const double ax = w.gx[a], ay = w.gy[a], az = w.gz[a];
    const double dx = w.gx[b] - ax, dy = w.gy[b] - ay, dz = w.gz[b] - az;
    const double dd = dx * dx + dy * dy + dz * dz;
    if (!(dd > 0)) {
        distances_plain(w, a, b, q);
        return;
    }
    const quad_d zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    uint32_t k = a + 1;
    for (; k + 4 <= b; k += 4, q += 4) {
        quad_s sx, sy, sz;
        std::memcpy(&sx, &w.gx[k], sizeof sx);
        std::memcpy(&sy, &w.gy[k], sizeof sy);
        std::memcpy(&sz, &w.gz[k], sizeof sz);
        quad_d apx = __builtin_convertvector(sx, quad_d) - ax;
        quad_d apy = __builtin_convertvector(sy, quad_d) - ay;
        quad_d apz = __builtin_convertvector(sz, quad_d) - az;
        quad_d t = (apx * dx + apy * dy + apz * dz) / dd;
        t = t < zero ? zero : t;
        t = t > one ? one : t;
        quad_d qx = apx - t * dx, qy = apy - t * dy, qz = apz - t * dz;
        quad_d qq = qx * qx + qy * qy + qz * qz;
        std::memcpy(q, &qq, sizeof qq);
    }
    for (; k < b; ++k) {
        const double apx = w.gx[k] - ax, apy = w.gy[k] - ay, apz = w.gz[k] - az;
        double t = (apx * dx + apy * dy + apz * dz) / dd;
        if (t < 0) t = 0;
        if (t > 1) t = 1;
        const double qx = apx - t * dx, qy = apy - t * dy, qz = apz - t * dz;
        *q++ = qx * qx + qy * qy + qz * qz;
    }
}
#endif

// farthest for a line on the grid: the squared distances first, then the
// same choice among them.
void farthest_on_grid(const work_line& w, uint32_t a, uint32_t b, std::vector<double>& room,
                      uint32_t* best, double* far)
{
    const size_t n = b - a - 1;
    room.resize(n);
    double* q = room.data();
#if defined(__x86_64__)
    if (cv_wide())
        distances_wide(w, a, b, q);
    else
#endif
        distances_plain(w, a, b, q);
    double far_sq = -1, far_d = -1;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        if (q[i] > far_sq) {
            const double d = std::sqrt(q[i]);
            if (d > far_d) {
                far_d = d;
                far_sq = q[i];
                at = i;
            }
        }
    }
    *best = a + 1 + static_cast<uint32_t>(at);
    *far = far_d;
}

// The span a..b of line l, made by a split of error cap, whose point the
// recursion would choose at rank; false when it has no inner point.
bool make_span(const std::vector<work_line>& work, uint32_t l, uint32_t a, uint32_t b, double cap,
               int rank, bool drawn, std::vector<double>& room, span* s)
{
    if (b - a < 2) return false;
    const work_line& w = work[l];
    uint32_t best = a + 1;
    double far = 0;
    if (w.on_grid) {
        farthest_on_grid(w, a, b, room, &best, &far);
        far /= CV_UNITS;  // exact: a power of two
    } else {
        farthest(
            w.points.data(), a, b,
            [](cv_vec v, double* x, double* y, double* z) {
                *x = v.x;
                *y = v.y;
                *z = v.z;
            },
            &best, &far);
    }
    s->far = far * CV_MILES_PER_RADIUS;
    s->value = std::min(s->far, cap);
    s->rank = rank;
    s->line = l;
    s->point = best;
    s->a = a;
    s->b = b;
    s->drawn = drawn;
    return true;
}

// A ring with an area on the grid keeps its flags and gets its anchors;
// anything else is a plain line.
void mark_ring(work_line& w, bool ring)
{
    const size_t m = points_of(w);
    w.ring = ring && m >= 4 && same_grid(grid_at(w, 0), grid_at(w, m - 1));
    if (!w.ring || w.no_stroke.size() != m) {
        w.no_stroke.clear();
        return;
    }
    for (size_t i = 1; i + 1 < m; ++i)
        if (w.no_stroke[i] != w.no_stroke[i + 1]) w.anchors.push_back(static_cast<uint32_t>(i));
}

// The length of a line in miles, on the points where its errors are measured.
double line_miles(const work_line& w)
{
    if (!w.on_grid) return cv_length_miles(w.points);
    std::vector<cv_vec> p;
    p.reserve(points_of(w));
    for (size_t i = 0; i < points_of(w); ++i) p.push_back(from_grid(grid_at(w, i)));
    return cv_length_miles(p);
}

}  // namespace

bool cv_build(const std::vector<cv_polyline>& lines, const cv_options& options,
              std::vector<ll_point>& out, std::string& error, std::vector<cv_dropped>* dropped)
{
    std::vector<work_line> work;
    for (const cv_polyline& in : lines) {
        work_line w;
        w.colour = in.colour;
        w.fixed_class = in.fixed_class;
        w.source = in.source;
        const bool given_on_grid = !in.grid.empty();
        w.on_grid = options.on_grid || given_on_grid;
        const size_t n = given_on_grid ? in.grid.size() : in.points.size();
        bool coloured = in.colours.size() == n;
        bool flagged = in.ring && in.no_stroke.size() == n;
        // Two records on one grid point draw nothing more than one.
        w.gx.resize(n);
        w.gy.resize(n);
        w.gz.resize(n);
        size_t m = 0;  // points kept
        grid_point last = {0, 0, 0};
        for (size_t k = 0; k < n; ++k) {
            grid_point g = given_on_grid ? in.grid[k] : cv_to_grid(in.points[k]);
            // the record that stays keeps the flag of the segment ending at it
            if (k > 0 && same_grid(last, g)) continue;
            last = g;
            w.gx[m] = g.x;
            w.gy[m] = g.y;
            w.gz[m] = g.z;
            ++m;
            if (!w.on_grid) w.points.push_back(in.points[k]);
            if (coloured) w.colours.push_back(in.colours[k]);
            if (flagged) w.no_stroke.push_back(in.no_stroke[k]);
        }
        w.merged = static_cast<long>(n - m);
        w.gx.resize(m);
        w.gy.resize(m);
        w.gz.resize(m);
        if (m == 0) continue;
        mark_ring(w, in.ring);
        if (w.fixed_class < 0 && options.min_length > 0 && line_miles(w) < options.min_length) continue;
        work.push_back(std::move(w));
    }
    if (work.empty()) {
        error = "no points to write";
        return false;
    }

    // The viewer never draws a lone point that ends the file (it plots an
    // isolated point only when another polyline follows), so such a point
    // gets a second record: a zero-length line, or a pen-up record that
    // makes the first a dot.
    bool lone_last = points_of(work.back()) == 1;

    // The ends of every line and every point of a fixed class stay; the
    // other points compete for what is left of the budget.
    long fixed = lone_last ? 1 : 0;
    for (const work_line& w : work)
        fixed += w.fixed_class >= 0 ? static_cast<long>(points_of(w))
                                    : std::min<long>(2, static_cast<long>(points_of(w))) +
                                          static_cast<long>(w.anchors.size());
    if (fixed > options.budget) {
        error = std::to_string(fixed) +
                " records cannot be dropped (polyline ends and fixed-class points), over the "
                "budget of " +
                std::to_string(options.budget) + " records; " + options.over_budget_hint;
        return false;
    }

    // Keep the inner points in the order keeps_before gives, each time
    // splitting the span of the point kept, until the budget is full or the
    // errors fall below the tolerance.  Once the budget is full, only a
    // tolerance needs the splitting to go on: to count the points that reach
    // it, dropped to fit the budget.
    long slots = options.budget - fixed;
    std::vector<double> room;  // the squared distances of one span at a time
    std::vector<span> heap;
    for (uint32_t l = 0; l < work.size(); ++l) {
        if (work[l].fixed_class >= 0) continue;
        // A line from end to end; a ring with anchors from each to the next.
        uint32_t a = 0;
        const std::vector<uint32_t>& anchors = work[l].anchors;
        for (size_t k = 0; k <= anchors.size(); ++k) {
            uint32_t b = k < anchors.size() ? anchors[k] : static_cast<uint32_t>(points_of(work[l]) - 1);
            span s;
            if (make_span(work, l, a, b, INF, static_cast<int>(a), true, room, &s)) heap.push_back(s);
            a = b;
        }
    }
    std::make_heap(heap.begin(), heap.end(), heap_below);
    std::vector<double> drawn_error(work.size(), 0);  // miles: the farthest point from a chord drawn
    long kept = 0;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), heap_below);
        span s = heap.back();
        heap.pop_back();
        if (s.value < options.tolerance) {
            heap.push_back(s);  // it and all after it are dropped by the tolerance
            break;
        }
        bool keep = kept < slots;
        if (!keep && !(options.tolerance > 0)) {
            heap.push_back(s);  // the budget is full: it and all after it are dropped
            break;
        }
        work_line& w = work[s.line];
        ++w.candidates;
        if (keep) {
            ++kept;
            w.kept.push_back({s.point, s.value});
        } else if (s.drawn) {
            drawn_error[s.line] = std::max(drawn_error[s.line], s.far);
        }
        span half;
        int left_rank = s.rank + 1, right_rank = s.rank + static_cast<int>(s.point - s.a);
        if (make_span(work, s.line, s.a, s.point, s.value, left_rank, keep, room, &half)) {
            heap.push_back(half);
            std::push_heap(heap.begin(), heap.end(), heap_below);
        }
        if (make_span(work, s.line, s.point, s.b, s.value, right_rank, keep, room, &half)) {
            heap.push_back(half);
            std::push_heap(heap.begin(), heap.end(), heap_below);
        }
    }
    // What is left unsplit: spans whose chords are drawn where their parent
    // was kept; without a tolerance every inner point in them reached it.
    for (const span& s : heap) {
        if (s.drawn) drawn_error[s.line] = std::max(drawn_error[s.line], s.far);
        if (!(options.tolerance > 0) && s.value >= options.tolerance)
            work[s.line].candidates += s.b - s.a - 1;
    }

    if (dropped) {
        for (size_t l = 0; l < work.size(); ++l) {
            const work_line& w = work[l];
            cv_dropped& d = source_record(*dropped, w.source);
            d.points += w.candidates - static_cast<long>(w.kept.size());
            d.in += static_cast<long>(points_of(w));
            d.merged += w.merged;
            d.worst = std::max(d.worst, drawn_error[l]);
        }
    }

    out.clear();
    for (work_line& w : work) {
        std::sort(w.kept.begin(), w.kept.end(),
                  [](const kept_point& x, const kept_point& y) { return x.point < y.point; });
        size_t next = 0, anchor = 0;  // into kept and anchors
        size_t n = points_of(w);
        const uint8_t ring = w.ring ? LL_FILL : 0;
        for (size_t i = 0; i < n; ++i) {
            int cls = 0;
            if (w.fixed_class >= 0) {
                cls = w.fixed_class;
            } else if (i == 0 || i + 1 == n) {
                cls = CV_END_CLASS;
            } else if (anchor < w.anchors.size() && w.anchors[anchor] == i) {
                ++anchor;
                cls = CV_END_CLASS;
            } else if (next < w.kept.size() && w.kept[next].point == i) {
                cls = cv_class_for_error(w.kept[next++].value, options.pixels);
            } else {
                continue;
            }
            ll_point r;
            r.x = w.gx[i];
            r.y = w.gy[i];
            r.z = w.gz[i];
            r.colour = w.colours.empty() ? w.colour : w.colours[i];
            bool closing = i > 0 && !w.no_stroke.empty() && w.no_stroke[i];
            r.flags = static_cast<uint8_t>(cls | (i == 0 ? LL_PEN_UP : 0) | ring |
                                           (closing ? LL_NO_STROKE : 0));
            out.push_back(r);
        }
    }
    if (lone_last) {
        ll_point r = out.back();
        if (!options.lone_twin_pen_up) r.flags = static_cast<uint8_t>(r.flags & ~LL_PEN_UP);
        out.push_back(r);
    }
    return true;
}

std::vector<uint8_t> cv_encode_glo(const std::vector<ll_point>& records)
{
    std::vector<uint8_t> image = {0x67, 0x6C, 0x0A, 0x1A};
    auto put16 = [&](int16_t v) {
        uint16_t u = static_cast<uint16_t>(v);
        image.push_back(static_cast<uint8_t>(u & 0xFF));
        image.push_back(static_cast<uint8_t>(u >> 8));
    };
    put16(static_cast<int16_t>(records.size()));
    for (const ll_point& r : records) {
        put16(r.x);
        put16(r.y);
        put16(r.z);
        image.push_back(r.colour);
        image.push_back(r.flags);
    }
    return image;
}

bool cv_decode_glo(const std::vector<uint8_t>& image, std::vector<ll_point>& records, std::string& error)
{
    records.clear();
    if (image.size() < 6 || std::memcmp(image.data(), "gl\n\x1a", 4) != 0) {
        error = "not a globe data file (no \"gl\" header)";
        return false;
    }
    auto get16 = [&](size_t at) { return static_cast<int16_t>(image[at] | (image[at + 1] << 8)); };
    int16_t count = get16(4);
    if (count <= 0) {
        error = "not a globe data file (record count " + std::to_string(count) + ")";
        return false;
    }
    if (image.size() < 6 + 8 * static_cast<size_t>(count)) {
        error = "shorter than its " + std::to_string(count) + " records";
        return false;
    }
    for (int16_t i = 0; i < count; ++i) {
        size_t at = 6 + 8 * static_cast<size_t>(i);
        ll_point r;
        r.x = get16(at);
        r.y = get16(at + 2);
        r.z = get16(at + 4);
        r.colour = image[at + 6];
        r.flags = image[at + 7];
        records.push_back(r);
    }
    return true;
}
