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

struct grid_point {
    int16_t x, y, z;
};
bool same_grid(grid_point a, grid_point b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
grid_point to_grid(cv_vec v)
{
    // |component| <= 1, so the rounded value is within +-16384
    return {static_cast<int16_t>(std::lround(16384.0 * v.x)),
            static_cast<int16_t>(std::lround(16384.0 * v.y)),
            static_cast<int16_t>(std::lround(16384.0 * v.z))};
}

// The farthest any point left out lies from the segment between the points
// kept before and after it, in miles.
double largest_error(const std::vector<cv_vec>& points, const std::vector<bool>& keep)
{
    double worst = 0;
    size_t last = 0;  // the last point kept (the first point always is)
    for (size_t i = 1; i < points.size(); ++i) {
        if (!keep[i]) continue;
        for (size_t k = last + 1; k < i; ++k)
            worst = std::max(worst, segment_distance(points[k], points[last], points[i]));
        last = i;
    }
    return worst * CV_MILES_PER_RADIUS;
}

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

}  // namespace

cv_vec cv_from_lon_lat(double lon, double lat)
{
    double phi = lat * DEG, lambda = lon * DEG;
    return {std::cos(phi) * std::cos(lambda), -std::cos(phi) * std::sin(lambda), std::sin(phi)};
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

bool cv_build(const std::vector<cv_polyline>& lines, const cv_options& options,
              std::vector<ll_point>& out, std::string& error, std::vector<cv_dropped>* dropped)
{
    struct work_line {
        std::vector<cv_vec> points;
        std::vector<grid_point> grid;
        std::vector<double> value;  // miles; infinity: never dropped
        std::vector<int> order;
        std::vector<bool> keep;
        std::vector<uint8_t> colours;  // per point, or empty: colour
        uint8_t colour;
        int fixed_class;
        int16_t source;
        long merged = 0;  // points that fell on the grid point before them
    };
    std::vector<work_line> work;
    for (const cv_polyline& in : lines) {
        work_line w;
        w.colour = in.colour;
        w.fixed_class = in.fixed_class;
        w.source = in.source;
        bool coloured = in.colours.size() == in.points.size();
        // Two records on one grid point draw nothing more than one.
        for (size_t k = 0; k < in.points.size(); ++k) {
            grid_point g = to_grid(in.points[k]);
            if (!w.grid.empty() && same_grid(w.grid.back(), g)) {
                ++w.merged;
                continue;
            }
            w.grid.push_back(g);
            w.points.push_back(options.on_grid ? from_grid(g) : in.points[k]);
            if (coloured) w.colours.push_back(in.colours[k]);
        }
        if (w.points.empty()) continue;
        if (w.fixed_class < 0 && options.min_length > 0 &&
            cv_length_miles(w.points) < options.min_length)
            continue;
        if (w.fixed_class < 0) {
            w.value = cv_importance(w.points, &w.order);
        } else {
            w.value.assign(w.points.size(), INF);
            w.order.assign(w.points.size(), -1);
        }
        w.keep.assign(w.points.size(), true);
        for (size_t i = 0; i < w.points.size(); ++i) {
            if (w.value[i] < options.tolerance) w.keep[i] = false;
        }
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
    bool lone_last = work.back().points.size() == 1;

    long total = lone_last ? 1 : 0, fixed = lone_last ? 1 : 0;
    struct candidate {
        double value;
        int order;
        size_t line, point;
    };
    std::vector<candidate> droppable;
    for (size_t l = 0; l < work.size(); ++l) {
        for (size_t i = 0; i < work[l].points.size(); ++i) {
            if (!work[l].keep[i]) continue;
            ++total;
            if (std::isinf(work[l].value[i]))
                ++fixed;
            else
                droppable.push_back({work[l].value[i], work[l].order[i], l, i});
        }
    }
    if (fixed > options.budget) {
        error = std::to_string(fixed) +
                " records cannot be dropped (polyline ends and fixed-class points), over the "
                "budget of " +
                std::to_string(options.budget) + " records; " + options.over_budget_hint;
        return false;
    }
    if (total > options.budget) {
        // Least error first; on equal errors the point chosen later by the
        // recursion (a finer one, found inside another's half) goes first.
        // The order is total, so the set that goes is the same whichever
        // way it is found; only the first `excess` need to be in place.
        auto before = [](const candidate& a, const candidate& b) {
            if (a.value != b.value) return a.value < b.value;
            if (a.order != b.order) return a.order > b.order;
            if (a.line != b.line) return a.line > b.line;
            return a.point > b.point;
        };
        size_t excess = static_cast<size_t>(total - options.budget);
        std::nth_element(droppable.begin(), droppable.begin() + static_cast<long>(excess) - 1,
                         droppable.end(), before);
        for (size_t k = 0; k < excess; ++k) {
            const candidate& c = droppable[k];
            work[c.line].keep[c.point] = false;
            if (dropped) source_record(*dropped, work[c.line].source).points += 1;
        }
    }
    if (dropped) {
        for (const work_line& w : work) {
            cv_dropped& d = source_record(*dropped, w.source);
            d.in += static_cast<long>(w.points.size());
            d.merged += w.merged;
            d.worst = std::max(d.worst, largest_error(w.points, w.keep));
        }
    }

    out.clear();
    for (const work_line& w : work) {
        bool first = true;
        for (size_t i = 0; i < w.points.size(); ++i) {
            if (!w.keep[i]) continue;
            int cls = w.fixed_class >= 0       ? w.fixed_class
                      : std::isinf(w.value[i]) ? CV_END_CLASS
                                               : cv_class_for_error(w.value[i], options.pixels);
            ll_point r;
            r.x = w.grid[i].x;
            r.y = w.grid[i].y;
            r.z = w.grid[i].z;
            r.colour = w.colours.empty() ? w.colour : w.colours[i];
            r.flags = static_cast<uint8_t>(cls | (first ? LL_PEN_UP : 0));
            out.push_back(r);
            first = false;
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
