// The converters' build of a globe data file against the plain way of it:
// every point of every line ranked by the full Douglas-Peucker recursion
// (cv_importance), the least important dropped until the budget holds.
// cv_build ranks only what the budget can keep; on lines made to catch it
// out (exact ties on the grid, rings, dots, fixed classes, repeats that the
// grid merges) its records, its figures and its messages must be the plain
// way's, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert_glo.h"

namespace {

// Marks points that must stay: line ends and points of fixed class. The budget step below
// recognises them by std::isinf.
const double INF = std::numeric_limits<double>::infinity();

// A position as the file stores it. Neighbours that agree in all three numbers are one record in
// the output.
struct grid3 {
    int16_t x, y, z;
};

grid3 to_grid3(cv_vec v)
{
    // The largest value is 16384, well within 16 bits. std::lround takes halves away from zero;
    // another way of rounding would give other records than cv_build.
    return {static_cast<int16_t>(std::lround(16384.0 * v.x)),
            static_cast<int16_t>(std::lround(16384.0 * v.y)),
            static_cast<int16_t>(std::lround(16384.0 * v.z))};
}

// Distance to the segment, not to the endless line through it. With a at 0, b at (2, 0, 0) and p
// at (3, 1, 0), t is 1.5 and is held at 1, so the distance runs to b and is sqrt 2. When a and b
// coincide, as for a ring, t stays 0 and the distance runs to a.
double segment(cv_vec p, cv_vec a, cv_vec b)
{
    cv_vec d = {b.x - a.x, b.y - a.y, b.z - a.z}, ap = {p.x - a.x, p.y - a.y, p.z - a.z};
    double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    double t = dd > 0 ? (ap.x * d.x + ap.y * d.y + ap.z * d.z) / dd : 0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    cv_vec q = {ap.x - t * d.x, ap.y - t * d.y, ap.z - t * d.z};
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
}

// The plain way: what cv_build made before it learnt to rank only what the
// budget keeps.
bool plain_build(const std::vector<cv_polyline>& lines, const cv_options& options,
                 std::vector<ll_point>& out, std::string& error, std::vector<cv_dropped>* dropped)
{
    // The vectors run in parallel: index i means the same point in each. The colours are either
    // empty or as long as the points.
    struct work_line {
        std::vector<cv_vec> points;
        std::vector<grid3> grid;
        std::vector<double> value;
        std::vector<int> order;
        std::vector<bool> keep;
        std::vector<uint8_t> colours;
        uint8_t colour;
        int fixed_class;
        int16_t source;
        long merged = 0;
    };
    // Grows the figures to reach the source and puts a negative source under 0. It dereferences
    // dropped, so callers test that for null first. A later call may move the elements, so the
    // reference is for immediate use.
    auto record = [&](int16_t source) -> cv_dropped& {
        size_t s = static_cast<size_t>(std::max<int16_t>(source, 0));
        if (dropped->size() <= s) dropped->resize(s + 1);
        return (*dropped)[s];
    };
    std::vector<work_line> work;
    for (const cv_polyline& in : lines) {
        work_line w;
        w.colour = in.colour;
        w.fixed_class = in.fixed_class;
        w.source = in.source;
        // Colours by point count when there is one for each input point; otherwise the line's own
        // colour holds.
        bool coloured = in.colours.size() == in.points.size();
        for (size_t k = 0; k < in.points.size(); ++k) {
            grid3 g = to_grid3(in.points[k]);
            // Compares with the last point taken, so a line that comes back later to the same
            // place keeps both visits.
            if (!w.grid.empty() && w.grid.back().x == g.x && w.grid.back().y == g.y &&
                w.grid.back().z == g.z) {
                ++w.merged;
                continue;
            }
            w.grid.push_back(g);
            // On the grid the errors come from the rounded positions, which makes exact ties
            // likely and tests how they are broken.
            w.points.push_back(options.on_grid ? cv_vec{g.x / 16384.0, g.y / 16384.0, g.z / 16384.0}
                                               : in.points[k]);
            if (coloured) w.colours.push_back(in.colours[k]);
        }
        if (w.points.empty()) continue;
        // Fixed classes are exempt. A line dropped here never reaches the work list, so its points
        // and merges are missing from the figures as well.
        if (w.fixed_class < 0 && options.min_length > 0 &&
            cv_length_miles(w.points) < options.min_length)
            continue;
        if (w.fixed_class < 0) {
            w.value = cv_importance(w.points, &w.order);
        } else {
            // Infinite errors put a fixed-class line out of reach of both the tolerance and the
            // budget.
            w.value.assign(w.points.size(), INF);
            w.order.assign(w.points.size(), -1);
        }
        w.keep.assign(w.points.size(), true);
        for (size_t i = 0; i < w.points.size(); ++i)
            if (w.value[i] < options.tolerance) w.keep[i] = false;
        work.push_back(std::move(w));
    }
    if (work.empty()) {
        error = "no points to write";
        return false;
    }
    // Judged on the lines that survived, after merging: a line whose points all fell on one grid
    // point counts as lone too. Its twin is counted in advance, as a record that cannot be
    // dropped.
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
    // Checked before any dropping: with more undroppable records than the budget, no choice of
    // points would fit.
    if (fixed > options.budget) {
        error =
            std::to_string(fixed) +
            " records cannot be dropped (polyline ends and fixed-class points), over the budget of " +
            std::to_string(options.budget) + " records; " + options.over_budget_hint;
        return false;
    }
    if (total > options.budget) {
        // Smallest error first. Among equal errors the later split goes first, since it was
        // reached through the earlier ones; then the later line and the later point. No two
        // candidates compare equal, so the unstable sort has one possible result.
        std::sort(droppable.begin(), droppable.end(), [](const candidate& a, const candidate& b) {
            if (a.value != b.value) return a.value < b.value;
            if (a.order != b.order) return a.order > b.order;
            if (a.line != b.line) return a.line > b.line;
            return a.point > b.point;
        });
        // Cannot run past the candidates: total is fixed plus their number, and fixed is within
        // the budget. With 10 records, 4 of them fixed, and a budget of 7, the first 3 of 6
        // candidates go.
        for (size_t k = 0; k < static_cast<size_t>(total - options.budget); ++k) {
            work[droppable[k].line].keep[droppable[k].point] = false;
            // Counts what the budget removed; points under the tolerance were unmarked earlier and
            // are not in this figure.
            if (dropped) record(work[droppable[k].line].source).points += 1;
        }
    }
    if (dropped) {
        for (const work_line& w : work) {
            cv_dropped& d = record(w.source);
            d.in += static_cast<long>(w.points.size());
            d.merged += w.merged;
            double worst = 0;
            // The first point has an infinite error and is kept, so 0 is a valid start for the
            // first segment.
            size_t last = 0;
            for (size_t i = 1; i < w.points.size(); ++i) {
                if (!w.keep[i]) continue;
                // Each dropped point is measured against the kept segment that now spans it, which
                // is the actual deviation of the output rather than the error used for ranking.
                for (size_t k = last + 1; k < i; ++k)
                    worst = std::max(worst, segment(w.points[k], w.points[last], w.points[i]));
                last = i;
            }
            // The distances are on a unit sphere, so the radius in miles scales them. Lines of one
            // source share the largest.
            d.worst = std::max(d.worst, worst * CV_MILES_PER_RADIUS);
        }
    }
    out.clear();
    for (const work_line& w : work) {
        bool first = true;
        for (size_t i = 0; i < w.points.size(); ++i) {
            if (!w.keep[i]) continue;
            // A fixed class wins even over the ends. The isinf test then gives ends their class
            // without asking cv_class_for_error.
            int cls = w.fixed_class >= 0       ? w.fixed_class
                      : std::isinf(w.value[i]) ? CV_END_CLASS
                                               : cv_class_for_error(w.value[i], options.pixels);
            ll_point r{w.grid[i].x, w.grid[i].y, w.grid[i].z,
                       w.colours.empty() ? w.colour : w.colours[i],
                       static_cast<uint8_t>(cls | (first ? LL_PEN_UP : 0))};
            out.push_back(r);
            first = false;
        }
    }
    // The twin is added last because it copies the finished record with its colour and class; the
    // option decides whether it keeps the pen-up flag.
    if (lone_last) {
        ll_point r = out.back();
        if (!options.lone_twin_pen_up) r.flags = static_cast<uint8_t>(r.flags & ~LL_PEN_UP);
        out.push_back(r);
    }
    return true;
}

// Lines of every shape the selection could get wrong, from one seed.
std::vector<cv_polyline> fixture(unsigned seed)
{
    // The generator gives the same numbers everywhere, while the distribution may differ between
    // libraries. That does no harm, as both builds get the same lines within one run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<cv_polyline> lines;
    int count = 1 + static_cast<int>(rng() % 12);
    for (int l = 0; l < count; ++l) {
        if (l > 0 && rng() % 6 == 0) {  // the line before again: ties between lines
            lines.push_back(lines.back());
            continue;
        }
        std::vector<cv_vec> p;
        double lon = u(rng) * 300 - 150, lat = u(rng) * 120 - 60;
        // May be 0, which gives an empty line in most of the shapes; such lines must vanish
        // without a trace.
        int n = static_cast<int>(rng() % 400);
        switch (rng() % 7) {
        case 0:  // a random walk, now and then far
            for (int i = 0; i < n; ++i) {
                p.push_back(cv_from_lon_lat(lon, lat));
                double step = u(rng) < 0.05 ? 3 : 0.05;
                lon += (u(rng) - 0.5) * step;
                lat = std::max(-89.0, std::min(89.0, lat + (u(rng) - 0.5) * step));
            }
            break;
        case 1:  // a stair of equal steps: exact ties on the grid
            // Integer division makes the steps: the offsets run (0, 0), (0.1, 0), (0.1, 0.1),
            // (0.2, 0.1).
            for (int i = 0; i < n; ++i)
                p.push_back(cv_from_lon_lat(lon + 0.1 * ((i + 1) / 2), lat + 0.1 * (i / 2)));
            break;
        case 2:  // a zigzag of equal teeth
            for (int i = 0; i < n; ++i)
                p.push_back(cv_from_lon_lat(lon + 0.02 * i, lat + 0.02 * (i % 2)));
            break;
        case 3:  // a closed ring
            // Runs to n inclusive, so the last point falls on the first again. The max keeps n = 0
            // from dividing by zero and leaves one point.
            for (int i = 0; i <= n; ++i)
                p.push_back(cv_from_lon_lat(lon + 2 * std::cos(i * 6.283185307179586 / std::max(n, 1)),
                                            lat + std::sin(i * 6.283185307179586 / std::max(n, 1))));
            break;
        case 4:  // points closer than the grid: most of them merge
            // 0.0004 degree is at most 0.11 grid units, so many steps round to the grid point
            // before.
            for (int i = 0; i < n; ++i)
                p.push_back(cv_from_lon_lat(lon + 0.0004 * i, lat + 0.001 * std::sin(i)));
            break;
        case 5:  // a dot or a single segment
            p.push_back(cv_from_lon_lat(lon, lat));
            if (rng() % 2) p.push_back(cv_from_lon_lat(lon + 1, lat));
            break;
        default:  // a straight line: every inner point of error 0
            for (int i = 0; i < n; ++i) p.push_back(cv_from_lon_lat(lon, lat + 0.01 * i));
            break;
        }
        // Sources 0 to 2, so that several lines add to the same figures.
        cv_polyline line{p, static_cast<uint8_t>(rng() % 16), -1, static_cast<int16_t>(rng() % 3)};
        if (rng() % 8 == 0) line.fixed_class = static_cast<int8_t>(rng() % 16);
        if (rng() % 5 == 0)
            for (size_t i = 0; i < p.size(); ++i)
                line.colours.push_back(static_cast<uint8_t>(rng() % 16));
        lines.push_back(line);
    }
    return lines;
}

// Written as text so that a mismatch shows which record differs and in which number.
std::string text(const std::vector<ll_point>& records)
{
    std::string s;
    for (const ll_point& r : records)
        s += std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.z) + " " +
             std::to_string(r.colour) + " " + std::to_string(r.flags) + "\n";
    return s;
}

class ConvertGlo : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { cv_allow_wide(GetParam()); }
    // The setting outlives the test, so it is put back for whatever runs next in the process.
    void TearDown() override { cv_allow_wide(true); }
};

TEST_P(ConvertGlo, BuildKeepsWhatTheFullRankingKeeps)
{
    int compared = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::vector<cv_polyline> lines = fixture(seed);
        // A generator of its own for the options, so that a change to them leaves the fixtures as
        // they are.
        std::mt19937 rng(seed * 7919);
        cv_options o;
        long points = 0;
        for (const cv_polyline& l : lines) points += static_cast<long>(l.points.size());
        // From 1 to at most 5 more than the input points, with 799 as the ceiling, so that some
        // builds fail, some thin and some have room to spare.
        o.budget = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min<long>(799, points + 5)));
        o.on_grid = rng() % 2 == 0;
        o.tolerance = rng() % 4 == 0 ? 0.01 * static_cast<double>(rng() % 200) : 0;
        o.min_length = rng() % 4 == 0 ? static_cast<double>(rng() % 100) : 0;
        o.pixels = rng() % 2 ? 1 : 8;
        o.lone_twin_pen_up = rng() % 2 == 0;
        std::vector<ll_point> want, got;
        std::string want_error, got_error;
        std::vector<cv_dropped> want_dropped, got_dropped;
        bool want_ok = plain_build(lines, o, want, want_error, &want_dropped);
        bool got_ok = cv_build(lines, o, got, got_error, &got_dropped);
        std::string why = "seed " + std::to_string(seed) + ", budget " + std::to_string(o.budget);
        ASSERT_EQ(got_ok, want_ok) << why;
        EXPECT_EQ(got_error, want_error) << why;
        // When both refuse, the equal messages are all there is to compare.
        if (!want_ok) continue;
        ++compared;
        ASSERT_EQ(text(got), text(want)) << why;
        ASSERT_EQ(got_dropped.size(), want_dropped.size()) << why;
        for (size_t s = 0; s < want_dropped.size(); ++s) {
            EXPECT_EQ(got_dropped[s].points, want_dropped[s].points) << why << ", source " << s;
            EXPECT_EQ(got_dropped[s].in, want_dropped[s].in) << why << ", source " << s;
            EXPECT_EQ(got_dropped[s].merged, want_dropped[s].merged) << why << ", source " << s;
            // Compared without a tolerance: cv_build must reach the same floating-point value, not
            // just a near one.
            EXPECT_EQ(got_dropped[s].worst, want_dropped[s].worst) << why << ", source " << s;
        }
    }
    EXPECT_GT(compared, 200) << "the fixtures should mostly build";
}

// Four points at a time where the processor can, and one at a time.
INSTANTIATE_TEST_SUITE_P(Ways, ConvertGlo, testing::Bool(), [](const testing::TestParamInfo<bool>& p) {
    return p.param ? "wide" : "plain";
});

// ---- rings of land ----

TEST(ConvertGloRings, ClosingEdgesRunAlongTheMeridianOrToAPole)
{
    const struct {
        double lon0, lat0, lon1, lat1;
        bool closing;
        const char* why;
    } cases[] = {
        {180, -20, 180, -10, true, "along the 180th meridian"},
        {-180, 10, 180, 10, true, "from one side of the meridian to the other: one point"},
        {-180 + 5e-8, 0, 180 - 5e-8, 5, true, "the last bits of a reprojection"},
        {179.99, -20, 180, -10, false, "onto the meridian from a coast"},
        {170, 80, 170, 90, true, "to the north pole"},
        {-30, -90, -20, -85, true, "from the south pole"},
        {10, 89.999, 20, 89.999, false, "near a pole is not at it"},
        {200, 10, 210, 10, false, "a source in 0..360: 200 is no meridian of a cut"},
        {540, 10, 180, 20, true, "a line's longitudes unwrapped: 540 is the meridian at 180"},
        {0, 0, 10, 10, false, "an ordinary edge"},
    };
    // Each edge is asked twice, by its degrees and by its points on the sphere. The rows bracket
    // the tolerance: 5e-8 degree off the meridian still counts, 0.01 degree does not, and 0.001
    // degree from a pole is not the pole.
    for (const auto& c : cases) {
        EXPECT_EQ(cv_closing_edge(c.lon0, c.lat0, c.lon1, c.lat1), c.closing) << c.why;
        EXPECT_EQ(cv_closing_edge_at(cv_from_lon_lat(c.lon0, c.lat0), cv_from_lon_lat(c.lon1, c.lat1)),
                  c.closing)
            << c.why << ", on the sphere";
    }
}

// A ring as a source cut along the 180th meridian gives it, the way many
// give Antarctica: a wavy coast from -180 to 180 around the pole, down the
// meridian at 180 to the pole (a point a degree), along the pole, and up
// the meridian at -180 again; it begins and ends at longitude 0, so that
// the closing stretch lies inside it.
cv_polyline polar_ring()
{
    std::vector<double> lon, lat;
    for (int i = 0; i <= 360; i += 3) {
        lon.push_back(-180 + i);
        lat.push_back(-70 + 4 * std::sin(i * 0.37) + 2 * std::sin(i * 1.3));
    }
    // Stops short of -90; the pole is added by hand at both longitudes, two entries that are one
    // point on the sphere.
    for (double y = lat.back() - 1; y > -90; y -= 1) {
        lon.push_back(180);
        lat.push_back(y);
    }
    lon.push_back(180);
    lat.push_back(-90);
    lon.push_back(-180);
    lat.push_back(-90);
    for (double y = -89; y < lat.front(); y += 1) {
        lon.push_back(-180);
        lat.push_back(y);
    }
    // The coast has a point every 3 degrees from -180, so entry 60 is at longitude 0. Both vectors
    // must turn by the same amount to stay paired.
    std::rotate(lon.begin(), lon.begin() + 60, lon.end());
    std::rotate(lat.begin(), lat.begin() + 60, lat.end());
    lon.push_back(lon.front());
    lat.push_back(lat.front());
    cv_polyline ring{{}, 10, -1};
    ring.ring = true;
    // Entry i speaks of the edge that leads to point i. No edge leads to the first point, so it
    // gets a 0 to keep the entries in step with the points.
    ring.no_stroke.push_back(0);
    for (size_t i = 0; i < lon.size(); ++i) {
        ring.points.push_back(cv_from_lon_lat(lon[i], lat[i]));
        if (i > 0) ring.no_stroke.push_back(cv_closing_edge(lon[i - 1], lat[i - 1], lon[i], lat[i]));
    }
    return ring;
}

TEST(ConvertGloRings, NoBudgetOpensARingOrStrokesAClosingEdge)
{
    // A coast line after the ring: its records stay plain.
    cv_polyline coast{{cv_from_lon_lat(0, 10), cv_from_lon_lat(5, 12), cv_from_lon_lat(10, 10)}, 12, -1};
    std::vector<cv_polyline> lines = {polar_ring(), coast};
    // The ring's two ends, the two points where its closing stretch begins
    // and ends, and the line's two ends.
    const int least = 2 + 2 + 2;
    std::vector<ll_point> out;
    std::string error;
    cv_options o;
    o.budget = least - 1;
    EXPECT_FALSE(cv_build(lines, o, out, error));
    // The message begins with the number of records that cannot be dropped, here 6.
    EXPECT_EQ(error.substr(0, error.find(' ')), std::to_string(least));
    for (int budget : {least, least + 1, least + 5, 60, 799}) {
        o.budget = budget;
        ASSERT_TRUE(cv_build(lines, o, out, error)) << error;
        std::string why = "budget " + std::to_string(budget);
        // Finds the next pen-up, which is the first record of the coast, so the ring is everything
        // before it.
        size_t ring_end = 1;
        while (ring_end < out.size() && !(out[ring_end].flags & LL_PEN_UP)) ++ring_end;
        ASSERT_LT(ring_end, out.size()) << why;
        const ll_point &first = out[0], &last = out[ring_end - 1];
        EXPECT_TRUE(first.x == last.x && first.y == last.y && first.z == last.z)
            << why << ": the ring's last record is its first";
        int strokes = 0, closing = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            bool in_ring = i < ring_end;
            EXPECT_EQ((out[i].flags & LL_FILL) != 0, in_ring) << why << ", record " << i;
            // The first record of either line has no edge leading to it.
            if (i == 0 || i == ring_end) continue;
            cv_vec a = {out[i - 1].x / 16384.0, out[i - 1].y / 16384.0, out[i - 1].z / 16384.0};
            cv_vec b = {out[i].x / 16384.0, out[i].y / 16384.0, out[i].z / 16384.0};
            bool flag = (out[i].flags & LL_NO_STROKE) != 0;
            // Recomputed from the output's own points: after thinning, an edge may be marked
            // exactly when the one really left in the file is a closing one.
            EXPECT_EQ(flag, in_ring && cv_closing_edge_at(a, b)) << why << ", record " << i;
            // where a closing stretch begins or ends, the point is drawn at every level
            if (i + 1 < ring_end && flag != ((out[i + 1].flags & LL_NO_STROKE) != 0)) {
                EXPECT_EQ(out[i].flags & LL_CLASS_MASK, CV_END_CLASS) << why << ", record " << i;
            }
            (flag ? closing : strokes) += 1;
        }
        EXPECT_GE(closing, 1) << why;
        // At the least budget the ring has four records and so three edges, one closing and two
        // drawn; the coast adds the third stroke.
        EXPECT_GE(strokes, 3) << why;
    }
}

TEST(ConvertGloRings, ARingWithoutAnAreaOnTheGridIsAPlainLine)
{
    // Three points within a grid unit of each other, and a line there and back.
    const std::vector<std::vector<cv_vec>> shapes = {
        {cv_from_lon_lat(0, 0), cv_from_lon_lat(0.0001, 0), cv_from_lon_lat(0.0001, 0.0001),
         cv_from_lon_lat(0, 0)},
        {cv_from_lon_lat(0, 0), cv_from_lon_lat(1, 0), cv_from_lon_lat(0, 0)},
    };
    for (const std::vector<cv_vec>& p : shapes) {
        cv_polyline ring{p, 10, -1};
        // Asks for a ring, so the absence of the flags below comes from the shape and not from the
        // input.
        ring.ring = true;
        std::vector<ll_point> out;
        std::string error;
        ASSERT_TRUE(cv_build({ring}, cv_options{}, out, error)) << error;
        for (const ll_point& r : out) EXPECT_EQ(r.flags & (LL_FILL | LL_NO_STROKE), 0);
    }
}

}  // namespace
