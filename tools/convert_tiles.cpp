// The making of tile sets: the points of every line with their classes, the
// tiers, the quadtree of each tier with the cutting of lines and rings to its
// boxes, and the files.
//
// The cutting works in a line's own unwrapped longitudes, so that a line over
// the 180th meridian stays one line; the boxes of the globe are laid over it
// once for each turn of 360 degrees it reaches (a "copy"), and a box in copy
// k stands at its longitudes plus 360 k.  A crossing point is always computed
// from the two points of the tier's segment it lies on, never from a piece
// already cut, so that the two boxes on either side of an edge compute the
// same point and round it to the same grid point.
//
// A ring is cut to a box by clamping: every part of it outside the box is
// pushed onto the box's edge, where it runs along the edge.  Clamping keeps
// the winding number of every point inside the box, so the even-odd fill of
// the clamped ring is the ring's land in the box, and a ring that goes around
// the box without entering it becomes the box's own outline.  The runs along
// the edge are then put in a standard form: from where the run begins the
// shorter way round to where it ends, and every full turn it made around
// the box besides counted (an odd count is the box's outline once more).
#include "convert_tiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "convert_file.h"

namespace fs = std::filesystem;

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double DEG = 3.14159265358979323846 / 180.0;
const int END_CLASS = 15;
// Two points of a line this close in degrees are one point when they round
// to one grid point (a grid unit is 0.0035 degrees); apart further, as at a
// pole where every longitude is one point, both are kept for the cutting.
const double SAME_POINT_DEG = 0.01;
// Records a node may hold before it is split, leaving room for the corners
// of its neighbours on its edges: a fifth of the budget, at most 40.
int split_at(int budget) { return budget - std::min(40, budget / 5); }

// ---- the points of a line ----

struct grid3 {
    int16_t x, y, z;
};
bool operator==(grid3 a, grid3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

grid3 grid_of(double lon, double lat)
{
    cv_vec v = cv_from_lon_lat(lon, lat);
    return {static_cast<int16_t>(std::lround(CV_UNITS * v.x)),
            static_cast<int16_t>(std::lround(CV_UNITS * v.y)),
            static_cast<int16_t>(std::lround(CV_UNITS * v.z))};
}

// A point of a line on its way into the source.
struct raw_point {
    double lon, lat;
    uint8_t colour;
    uint8_t no_stroke;  // the segment ending here only closes a ring
};

// Longitudes made continuous along the line: no step of more than 180 degrees.
void unwrap(std::vector<raw_point>& pts)
{
    for (size_t i = 1; i < pts.size(); ++i) {
        double d = pts[i].lon - pts[i - 1].lon;
        if (d > 180 || d < -180) pts[i].lon -= 360 * std::round(d / 360);
    }
}

// Closes a ring: back to its first point, and over a pole when the way
// around has turned it by 360 degrees of longitude.
void close_ring(std::vector<raw_point>& pts)
{
    raw_point first = pts.front(), last = pts.back();
    double turn = 360 * std::round((last.lon - first.lon) / 360);
    double closing = first.lon + turn;  // the first point, seen from the last
    // the closing segment itself, unwrapped like the rest
    double d = closing - last.lon;
    if (d > 180 || d < -180) {
        turn += 360 * std::round(-d / 360);
        closing = first.lon + turn;
    }
    uint8_t closing_flag = cv_closing_edge(last.lon, last.lat, first.lon, first.lat);
    if (closing != last.lon || first.lat != last.lat)
        pts.push_back({closing, first.lat, first.colour, closing_flag});
    if (turn == 0) return;
    // Around a pole: down (or up) the last meridian to the pole nearer the
    // ring's points, along the pole, and back to the first point.
    double mean = 0;
    for (const raw_point& p : pts) mean += p.lat;
    double pole = mean >= 0 ? 90 : -90;
    pts.push_back({closing, pole, first.colour, 1});
    pts.push_back({first.lon, pole, first.colour, 1});
    pts.push_back({first.lon, first.lat, first.colour, 1});
}

// Splits segments longer than CT_DENSIFY_DEG along the straight line in
// degrees; the points put in take the segment's colour and flag.
void densify(std::vector<raw_point>& pts)
{
    std::vector<raw_point> out;
    out.reserve(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) {
            const raw_point &a = pts[i - 1], &b = pts[i];
            double c = std::cos(0.5 * (a.lat + b.lat) * DEG);
            double span = std::max(std::fabs(b.lat - a.lat), std::fabs(b.lon - a.lon) * c);
            int n = static_cast<int>(std::ceil(span / CT_DENSIFY_DEG));
            for (int k = 1; k < n; ++k) {
                double t = static_cast<double>(k) / n;
                out.push_back(
                    {a.lon + t * (b.lon - a.lon), a.lat + t * (b.lat - a.lat), b.colour, b.no_stroke});
            }
        }
        out.push_back(pts[i]);
    }
    pts.swap(out);
}

}  // namespace

namespace {

// cv_class_for_error's answers for one figure of pixels, the least error of
// each class worked out once: the same comparisons, no square roots a point.
struct class_table {
    double pixels = -1;
    double least[16];  // least[c]: the smallest error of class c (c >= 1)
    void set(double p)
    {
        if (p == pixels) return;
        pixels = p;
        for (int c = 1; c <= 15; ++c) {
            // the smallest error that cv_class_for_error puts in class c
            double lo = 0, hi = 1e9;
            for (int k = 0; k < 200; ++k) {
                double mid = 0.5 * (lo + hi);
                (cv_class_for_error(mid, p) >= c ? hi : lo) = mid;
            }
            least[c] = hi;
        }
    }
    int of(double e) const
    {
        if (!(e >= 0)) return 0;
        int c = 0;
        while (c < 15 && e >= least[c + 1]) ++c;
        return c;
    }
};

}  // namespace

void ct_add(ct_source& source, const ct_line& line, const ct_options& options)
{
    static class_table classes;
    classes.set(options.pixels);
    size_t n = std::min(line.lon.size(), line.lat.size());
    bool coloured = line.colours.size() >= n;
    std::vector<raw_point> pts;
    pts.reserve(n + 4);
    for (size_t i = 0; i < n; ++i) {
        double lon = line.lon[i], lat = line.lat[i];
        if (!std::isfinite(lon) || !std::isfinite(lat)) continue;
        lat = std::max(-90.0, std::min(90.0, lat));
        uint8_t colour = coloured ? line.colours[i] : line.colour;
        // A source's own edge along the 180th meridian or to a pole closes a
        // ring cut there; it bounds the land but is no coast.
        uint8_t flag = 0;
        if (line.ring && !pts.empty()) flag = cv_closing_edge(pts.back().lon, pts.back().lat, lon, lat);
        pts.push_back({lon, lat, colour, flag});
    }
    source.points_in += static_cast<long>(pts.size());
    if (pts.empty()) return;
    // What the grid keeps of the points given, before any are added along
    // long segments or to close a ring.
    for (size_t i = 0; i < pts.size(); ++i)
        if (i == 0 || !(grid_of(pts[i].lon, pts[i].lat) == grid_of(pts[i - 1].lon, pts[i - 1].lat)))
            ++source.points_on_grid;
    unwrap(pts);
    bool ring = line.ring && pts.size() >= 3;
    if (ring) close_ring(pts);
    densify(pts);

    // Onto the grid: a point that rounds to the grid point before it adds
    // nothing, unless it stands apart in degrees (a pole's longitudes).
    std::vector<raw_point> kept;
    std::vector<grid3> grid;
    kept.reserve(pts.size());
    grid.reserve(pts.size());
    for (const raw_point& p : pts) {
        grid3 g = grid_of(p.lon, p.lat);
        if (!kept.empty() && g == grid.back() && std::fabs(p.lon - kept.back().lon) < SAME_POINT_DEG &&
            std::fabs(p.lat - kept.back().lat) < SAME_POINT_DEG) {
            // the later segment's flag goes with the point that stays
            kept.back().no_stroke = static_cast<uint8_t>(kept.back().no_stroke & p.no_stroke);
            continue;
        }
        kept.push_back(p);
        grid.push_back(g);
    }
    if (ring) {
        // The ring ends on its first point exactly.
        const raw_point& f = kept.front();
        if (kept.back().lon != f.lon || kept.back().lat != f.lat) {
            if (grid.back() == grid.front() && kept.size() > 1) {
                kept.back().lon = f.lon;
                kept.back().lat = f.lat;
            } else {
                kept.push_back({f.lon, f.lat, f.colour, 0});
                grid.push_back(grid.front());
            }
        }
        if (kept.size() < 4) ring = false;  // no area: a line
    }

    std::vector<cv_vec> sphere;
    sphere.reserve(kept.size());
    for (const raw_point& p : kept) sphere.push_back(cv_from_lon_lat(p.lon, p.lat));
    if (!ring && options.min_length > 0 && cv_length_miles(sphere) < options.min_length) return;
    std::vector<double> error =
        line.fixed_class >= 0 ? std::vector<double>(kept.size(), INF) : cv_importance(sphere);
    std::vector<uint8_t> cls(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        cls[i] = static_cast<uint8_t>(line.fixed_class >= 0  ? line.fixed_class
                                      : std::isinf(error[i]) ? 0
                                                             : classes.of(error[i]));
    // Both ends of an edge that is not stroked are drawn at every level, so
    // that leaving out a point never turns part of the coast into a closing
    // edge.
    for (size_t i = 1; ring && i < kept.size(); ++i)
        if (kept[i].no_stroke) cls[i] = cls[i - 1] = END_CLASS;
    // The ends are drawn wherever any of the line is: at the class of the
    // line's size (its farthest point from the start, or for a line its
    // length end to end) and never below a point between them, so that the
    // pen-up record outranks the rest of its line.  A line or an island
    // smaller than a pixel of a level is left out there, not drawn as a dot.
    if (line.fixed_class < 0) {
        double size = 0;
        for (size_t i = 1; i + 1 < kept.size(); ++i)
            if (!std::isinf(error[i])) size = std::max(size, error[i]);
        if (!ring && kept.size() > 1) {
            cv_vec a = sphere.front(), b = sphere.back();
            double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                 (a.z - b.z) * (a.z - b.z));
            size = std::max(size, d * CV_MILES_PER_RADIUS);
        }
        int end = kept.size() == 1 ? END_CLASS : classes.of(size);
        for (uint8_t c : cls) end = std::max(end, static_cast<int>(c));
        cls.front() = cls.back() = static_cast<uint8_t>(end);
    }

    ct_source::line l;
    l.first = static_cast<uint32_t>(source.lon.size());
    l.count = static_cast<uint32_t>(kept.size());
    l.ring = ring;
    l.lon_lo = INF;
    l.lon_hi = -INF;
    for (size_t i = 0; i < kept.size(); ++i) {
        const raw_point& p = kept[i];
        source.lon.push_back(p.lon);
        source.lat.push_back(p.lat);
        source.x.push_back(grid[i].x);
        source.y.push_back(grid[i].y);
        source.z.push_back(grid[i].z);
        source.colour.push_back(p.colour);
        source.no_stroke.push_back(ring ? p.no_stroke : 0);
        source.cls.push_back(cls[i]);
        l.lon_lo = std::min(l.lon_lo, p.lon);
        l.lon_hi = std::max(l.lon_hi, p.lon);
    }
    source.lines.push_back(l);
}

namespace {

struct grid_key {
    int16_t x, y, z;
    bool operator<(const grid_key& o) const { return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z; }
    bool operator==(const grid_key& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const grid_key& o) const { return !(*this == o); }
};
grid_key key_at(const ct_line& l, size_t i)
{
    grid3 g = grid_of(l.lon[i], l.lat[i]);
    return {g.x, g.y, g.z};
}

}  // namespace

bool ct_closed(const ct_line& line)
{
    size_t n = std::min(line.lon.size(), line.lat.size());
    return n > 3 && key_at(line, 0) == key_at(line, n - 1);
}

void ct_join(std::vector<ct_line>& lines)
{
    size_t n = lines.size();
    std::map<grid_key, std::vector<size_t>> starting_at;
    std::map<grid_key, int> ending_at;
    auto joinable = [&](size_t i) { return std::min(lines[i].lon.size(), lines[i].lat.size()) >= 2; };
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) continue;
        starting_at[key_at(lines[i], 0)].push_back(i);
        ending_at[key_at(lines[i], lines[i].lon.size() - 1)] += 1;
    }
    std::vector<bool> used(n, false);
    std::vector<std::pair<size_t, ct_line>> chains;
    auto grow = [&](size_t i) {
        used[i] = true;
        ct_line chain = std::move(lines[i]);
        grid_key start = key_at(chain, 0);
        for (;;) {
            grid_key end = key_at(chain, chain.lon.size() - 1);
            if (end == start && chain.lon.size() > 1) break;
            auto it = starting_at.find(end);
            size_t next = n;
            if (it != starting_at.end())
                for (size_t k : it->second)
                    if (!used[k] && lines[k].colour == chain.colour &&
                        lines[k].fixed_class == chain.fixed_class && lines[k].tag == chain.tag &&
                        lines[k].colours.empty() && chain.colours.empty()) {
                        next = k;
                        break;
                    }
            if (next == n) break;
            used[next] = true;
            chain.lon.insert(chain.lon.end(), lines[next].lon.begin() + 1, lines[next].lon.end());
            chain.lat.insert(chain.lat.end(), lines[next].lat.begin() + 1, lines[next].lat.end());
            lines[next] = ct_line();
        }
        chains.emplace_back(i, std::move(chain));
    };
    // First the chains with a true beginning (a start no piece ends at);
    // what is left are rings.
    for (size_t i = 0; i < n; ++i)
        if (joinable(i) && !used[i] && ending_at.count(key_at(lines[i], 0)) == 0) grow(i);
    for (size_t i = 0; i < n; ++i)
        if (joinable(i) && !used[i]) grow(i);
    for (size_t i = 0; i < n; ++i)
        if (!joinable(i) && !used[i]) chains.emplace_back(i, std::move(lines[i]));
    std::sort(chains.begin(), chains.end(),
              [](const std::pair<size_t, ct_line>& a, const std::pair<size_t, ct_line>& b) {
                  return a.first < b.first;
              });
    lines.clear();
    for (auto& c : chains) lines.push_back(std::move(c.second));
}

double ct_ring_area_km2(const ct_line& ring)
{
    // Twice the signed area on the unit sphere between the ring and the
    // equator, summed edge by edge: (lon2 - lon1) (sin lat1 + sin lat2).
    std::vector<raw_point> pts;
    size_t n = std::min(ring.lon.size(), ring.lat.size());
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(ring.lon[i]) && std::isfinite(ring.lat[i]))
            pts.push_back({ring.lon[i], ring.lat[i], 0, 0});
    if (pts.size() < 3) return 0;
    unwrap(pts);
    close_ring(pts);
    double twice = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        twice += (pts[i].lon - pts[i - 1].lon) * DEG *
                 (std::sin(pts[i - 1].lat * DEG) + std::sin(pts[i].lat * DEG));
    return std::fabs(twice) / 2 * CV_KM_PER_RADIUS * CV_KM_PER_RADIUS;
}

namespace {

// ---- the working geometry of one tier ----

// The tier's points: the source's points whose class reaches its lowest
// level, line by line.
struct tier_data {
    int lo, hi;
    double lattice;               // degrees between the points of a closing edge
    std::vector<uint32_t> tv;     // source index of each tier vertex
    std::vector<uint8_t> is_end;  // 1: the first or last vertex of its line
    struct tline {
        uint32_t first, count;  // into tv
        bool ring;
        double lon_lo, lon_hi, lat_lo, lat_hi;
    };
    std::vector<tline> lines;
};

// A point of a cut line or ring.  Its incoming edge (from the point before
// it) is either part of a tier segment (seg, the tier vertex it starts at)
// or runs along a box's edge (seg -1).
struct wv {
    double lon, lat;  // unwrapped, in the line's own longitudes
    int32_t seg;  // tier vertex at which the segment holding the incoming edge starts; -1: along the box
    int32_t idx;  // the tier vertex this point is, or -1 for a point made by the cutting
    uint8_t no_stroke;
    uint8_t colour;
};

struct wring {
    int32_t k;          // the copy: boxes stand at their longitudes + 360 k
    std::vector<wv> v;  // cyclic: v[0]'s incoming edge comes from v.back()
};
struct wpiece {
    int32_t k;
    std::vector<wv> v;
};
struct wdot {
    int32_t k, idx;
};

struct content {
    std::vector<wring> rings;
    std::vector<wpiece> pieces;
    std::vector<wdot> dots;
    bool parity = false;  // the box's own outline is one of the rings
};

struct cbox {
    double w, s, e, n;
};
cbox shifted(const cbox& b, int32_t k) { return {b.w + 360.0 * k, b.s, b.e + 360.0 * k, b.n}; }

// The part of the plane about a box a point lies in, 0..2 across and up;
// (1, 1) is the box, whose west and south edges belong to it and whose east
// and north edges do not (the north edge at the pole does).
int col_of(const cbox& b, double lon) { return lon < b.w ? 0 : lon < b.e ? 1 : 2; }
int row_of(const cbox& b, double lat)
{
    return lat < b.s ? 0 : (lat < b.n || (b.n >= 90 && lat <= 90)) ? 1 : 2;
}

// Position on the box's outline, counterclockwise from its south-west
// corner: the south edge 0..1, east 1..2, north 2..3, west 3..4.
double perimeter_at(const cbox& b, double lon, double lat)
{
    if (lat <= b.s && lon < b.e) return (lon - b.w) / (b.e - b.w);
    if (lon >= b.e && lat < b.n) return 1 + (lat - b.s) / (b.n - b.s);
    if (lat >= b.n && lon > b.w) return 2 + (b.e - lon) / (b.e - b.w);
    if (lon <= b.w) return 3 + (b.n - lat) / (b.n - b.s);
    // not on the outline: the nearest edge
    double ds = lat - b.s, de = b.e - lon, dn = b.n - lat, dw = lon - b.w;
    double m = std::min(std::min(ds, de), std::min(dn, dw));
    if (m == ds) return (lon - b.w) / (b.e - b.w);
    if (m == de) return 1 + (lat - b.s) / (b.n - b.s);
    if (m == dn) return 2 + (b.e - lon) / (b.e - b.w);
    return 3 + (b.n - lat) / (b.n - b.s);
}

void corner_at(const cbox& b, int c, double* lon, double* lat)
{
    switch (c & 3) {
    case 0:
        *lon = b.w, *lat = b.s;
        break;
    case 1:
        *lon = b.e, *lat = b.s;
        break;
    case 2:
        *lon = b.e, *lat = b.n;
        break;
    default:
        *lon = b.w, *lat = b.n;
        break;
    }
}

struct cutter {
    const ct_source& src;
    const tier_data& tier;

    double lon_of(int32_t t) const { return src.lon[tier.tv[static_cast<size_t>(t)]]; }
    double lat_of(int32_t t) const { return src.lat[tier.tv[static_cast<size_t>(t)]]; }

    // Where the tier's segment from vertex seg to seg + 1 crosses the meridian
    // lon (a great circle) or the parallel lat: on the great circle between
    // the two points, the line the viewer's chord between them stands for,
    // so that a line drawn to the crossing and on from it shows no kink.
    // false when the segment has no such point.
    bool meridian_crossing(int32_t seg, double lon, double* lat) const
    {
        cv_vec a = cv_from_lon_lat(lon_of(seg), lat_of(seg)),
               b = cv_from_lon_lat(lon_of(seg + 1), lat_of(seg + 1));
        const double n[3] = {std::sin(lon * DEG), std::cos(lon * DEG), 0};
        double da = n[0] * a.x + n[1] * a.y, db = n[0] * b.x + n[1] * b.y;
        if (!(da != db)) return false;
        double t = da / (da - db);
        cv_vec p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        *lat = std::atan2(p.z, std::hypot(p.x, p.y)) / DEG;
        return std::isfinite(*lat);
    }
    bool parallel_crossing(int32_t seg, double lat, double* lon) const
    {
        double alon = lon_of(seg), blon = lon_of(seg + 1);
        cv_vec a = cv_from_lon_lat(alon, lat_of(seg)), b = cv_from_lon_lat(blon, lat_of(seg + 1));
        cv_vec d = {b.x - a.x, b.y - a.y, b.z - a.z};
        const double s = std::sin(lat * DEG), s2 = s * s;
        // (a.z + t d.z)^2 = s^2 |a + t d|^2, on the side of the pole s points to
        double qa = d.z * d.z - s2 * (d.x * d.x + d.y * d.y + d.z * d.z);
        double qb = 2 * (a.z * d.z - s2 * (a.x * d.x + a.y * d.y + a.z * d.z));
        double qc = a.z * a.z - s2 * (a.x * a.x + a.y * a.y + a.z * a.z);
        double t = -1;
        if (std::fabs(qa) < 1e-300) {
            if (qb != 0) t = -qc / qb;
        } else {
            double disc = qb * qb - 4 * qa * qc;
            if (disc < 0) disc = 0;
            double r = std::sqrt(disc);
            for (double root : {(-qb - r) / (2 * qa), (-qb + r) / (2 * qa)}) {
                double z = a.z + root * d.z;
                if (root >= -1e-9 && root <= 1 + 1e-9 && (z >= 0) == (s >= 0)) t = root;
            }
        }
        if (!(t >= -1e-9 && t <= 1 + 1e-9)) return false;
        cv_vec p = {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
        double l = -std::atan2(p.y, p.x) / DEG;
        // in the line's own longitudes, beside its ends
        l += 360 * std::round((alon + t * (blon - alon) - l) / 360);
        *lon = l;
        return std::isfinite(l);
    }

    // A point made on the incoming edge of v at longitude c (vertical) or
    // latitude c: on the great circle of the tier segment when the edge is
    // part of one, else (an edge along a box's side) on the edge itself.
    struct cut {
        double t;
        wv p;
    };
    int cuts_of(const wv& u, const wv& v, const cbox& b, cut out[4]) const
    {
        int m = 0;
        auto across = [&](double a, double bb, double c) {
            return (a < c && bb > c) || (a > c && bb < c);
        };
        const double lines[2] = {b.w, b.e};
        for (double c : lines) {
            if (!across(u.lon, v.lon, c)) continue;
            wv p = v;
            p.idx = -1;
            p.lon = c;
            if (v.seg < 0 || !meridian_crossing(v.seg, c, &p.lat))
                p.lat = u.lat + (c - u.lon) * (v.lat - u.lat) / (v.lon - u.lon);
            p.lat = std::max(std::min(u.lat, v.lat), std::min(std::max(u.lat, v.lat), p.lat));
            out[m++] = {(c - u.lon) / (v.lon - u.lon), p};
        }
        const double rows[2] = {b.s, b.n};
        for (double c : rows) {
            if (!across(u.lat, v.lat, c)) continue;
            wv p = v;
            p.idx = -1;
            p.lat = c;
            if (v.seg < 0 || !parallel_crossing(v.seg, c, &p.lon))
                p.lon = u.lon + (c - u.lat) * (v.lon - u.lon) / (v.lat - u.lat);
            p.lon = std::max(std::min(u.lon, v.lon), std::min(std::max(u.lon, v.lon), p.lon));
            out[m++] = {(c - u.lat) / (v.lat - u.lat), p};
        }
        for (int i = 1; i < m; ++i)
            for (int j = i; j > 0 && out[j].t < out[j - 1].t; --j) std::swap(out[j], out[j - 1]);
        return m;
    }
};

wv clamp_to(const cbox& b, wv p)
{
    p.lon = std::max(b.w, std::min(b.e, p.lon));
    p.lat = std::max(b.s, std::min(b.n, p.lat));
    return p;
}

// How far, along the outline counterclockwise in edges, the clamped image
// of a sub-edge a..b outside the box (or on its outline) moves.
double outline_move(const cbox& b, int col, int row, const wv& a, const wv& bb)
{
    if (col == 0 && row == 1) return (a.lat - bb.lat) / (b.n - b.s);
    if (col == 2 && row == 1) return (bb.lat - a.lat) / (b.n - b.s);
    if (col == 1 && row == 0) return (bb.lon - a.lon) / (b.e - b.w);
    if (col == 1 && row == 2) return (a.lon - bb.lon) / (b.e - b.w);
    if (col != 1 || row != 1) return 0;  // a corner
    // an edge already along the outline, inside the box's closed area
    if (a.lat == bb.lat && a.lat == b.s) return (bb.lon - a.lon) / (b.e - b.w);
    if (a.lat == bb.lat && a.lat == b.n) return (a.lon - bb.lon) / (b.e - b.w);
    if (a.lon == bb.lon && a.lon == b.e) return (bb.lat - a.lat) / (b.n - b.s);
    if (a.lon == bb.lon && a.lon == b.w) return (a.lat - bb.lat) / (b.n - b.s);
    return 0;
}

// Clamps one ring to box b (in the ring's copy).  Returns false when no part
// of the ring is inside; turns gets the full turns it made around the box.
bool clamp_ring(const cutter& ct, const wring& in, const cbox& box, wring& out, long* turns)
{
    const cbox b = shifted(box, in.k);
    struct entry {
        wv p;
        bool clip;
        double move;
    };
    static std::vector<entry> es;  // kept from one ring to the next
    es.clear();
    es.reserve(in.v.size() + 8);
    size_t n = in.v.size();
    bool any_inside = false;
    cutter::cut cuts[4];
    for (size_t i = 0; i < n; ++i) {
        const wv& u = in.v[i == 0 ? n - 1 : i - 1];
        const wv& v = in.v[i];
        int m = ct.cuts_of(u, v, b, cuts);
        wv a = u;
        for (int j = 0; j <= m; ++j) {
            const wv& e = j < m ? cuts[j].p : v;
            double mlon = 0.5 * (a.lon + e.lon), mlat = 0.5 * (a.lat + e.lat);
            int c = col_of(b, mlon), r = row_of(b, mlat);
            bool clip = v.seg < 0 || c != 1 || r != 1;
            if (!clip) {
                entry x{clamp_to(b, e), false, 0};
                es.push_back(x);
                any_inside = true;
            } else {
                wv ca = clamp_to(b, a), ce = clamp_to(b, e);
                double mv = outline_move(b, c, r, ca, ce);
                if (!es.empty() && es.back().clip) {
                    es.back().p = ce;
                    es.back().move += mv;
                } else {
                    es.push_back({ce, true, mv});
                }
                es.back().p.seg = -1;
                es.back().p.idx = -1;
                es.back().p.no_stroke = 0;
            }
            a = e;
        }
    }
    if (!any_inside) {
        double total = 0;
        for (const entry& x : es) total += x.move;
        *turns += std::lround(total / 4);
        return false;
    }
    // Start at an entry inside, so that every run along the outline lies
    // between two of them.
    size_t start = 0;
    while (es[start].clip) ++start;
    out.k = in.k;
    out.v.clear();
    out.v.reserve(es.size() + 8);
    size_t ne = es.size();
    for (size_t j = 0; j < ne; ++j) {
        entry& x = es[(start + j) % ne];
        if (!x.clip) {
            out.v.push_back(x.p);
            continue;
        }
        // merge a run that the wrap cut in two
        double move = x.move;
        wv end = x.p;
        while (j + 1 < ne && es[(start + j + 1) % ne].clip) {
            ++j;
            move += es[(start + j) % ne].move;
            end = es[(start + j) % ne].p;
        }
        const wv& from = out.v.back();
        double s0 = perimeter_at(b, from.lon, from.lat);
        double s1 = perimeter_at(b, end.lon, end.lat);
        // The run's way along the outline, full turns apart: the shorter
        // way round, which is also the way the run went, less its turns.
        double along = std::fmod(s1 - s0 + 8, 4.0);
        if (along > 2 || (along == 2 && move < 0)) along -= 4;
        *turns += std::lround((move - along) / 4);
        // the corners passed, then the run's end
        const double eps = 1e-12;
        if (along > 0) {
            for (double next = std::floor(s0 + eps) + 1; next < s0 + along - eps; next += 1) {
                wv corner = end;
                corner_at(b, static_cast<int>(next), &corner.lon, &corner.lat);
                out.v.push_back(corner);
            }
        } else {
            for (double next = std::ceil(s0 - eps) - 1; next > s0 + along + eps; next -= 1) {
                wv corner = end;
                corner_at(b, static_cast<int>(next + 8), &corner.lon, &corner.lat);
                out.v.push_back(corner);
            }
        }
        out.v.push_back(end);
    }
    return true;
}

// The pieces of a line inside box b (in its copy): edges whose middle lies
// in the box, cut where they cross its edges.
void cut_piece(const cutter& ct, const wpiece& in, const cbox& box, std::vector<wpiece>& out)
{
    const cbox b = shifted(box, in.k);
    wpiece cur;
    cur.k = in.k;
    auto finish = [&]() {
        if (cur.v.size() >= 2) out.push_back(std::move(cur));
        cur = wpiece();
        cur.k = in.k;
    };
    cutter::cut cuts[4];
    for (size_t i = 1; i < in.v.size(); ++i) {
        const wv& u = in.v[i - 1];
        const wv& v = in.v[i];
        int m = ct.cuts_of(u, v, b, cuts);
        wv a = u;
        for (int j = 0; j <= m; ++j) {
            const wv& e = j < m ? cuts[j].p : v;
            double mlon = 0.5 * (a.lon + e.lon), mlat = 0.5 * (a.lat + e.lat);
            bool inside = col_of(b, mlon) == 1 && row_of(b, mlat) == 1;
            if (inside) {
                if (cur.v.empty()) cur.v.push_back(a);
                cur.v.push_back(e);
            } else {
                finish();
            }
            a = e;
        }
    }
    finish();
}

bool dot_inside(const ct_source& src, const tier_data& tier, const wdot& d, const cbox& box)
{
    const cbox b = shifted(box, d.k);
    uint32_t s = tier.tv[static_cast<size_t>(d.idx)];
    return col_of(b, src.lon[s]) == 1 && row_of(b, src.lat[s]) == 1;
}

// The box about a line's points, in its copy's longitudes.
struct extent {
    double w, s, e, n;
};
extent extent_of(const std::vector<wv>& v)
{
    extent x{INF, INF, -INF, -INF};
    for (const wv& p : v) {
        x.w = std::min(x.w, p.lon);
        x.e = std::max(x.e, p.lon);
        x.s = std::min(x.s, p.lat);
        x.n = std::max(x.n, p.lat);
    }
    return x;
}
// Wholly inside the box (as the box owns its points): cutting changes nothing.
bool within(const extent& x, const cbox& b)
{
    return x.w >= b.w && x.e < b.e && x.s >= b.s && (x.n < b.n || (b.n >= 90 && x.n <= 90));
}
// Apart from the box: nothing of it is inside, and it cannot go around it.
bool apart(const extent& x, const cbox& b) { return x.e < b.w || x.w > b.e || x.n < b.s || x.s > b.n; }

content clamp_content(const cutter& ct, const content& in, const cbox& box)
{
    content out;
    out.parity = in.parity;
    long turns = 0;
    wring r;
    for (const wring& ring : in.rings) {
        const cbox b = shifted(box, ring.k);
        const extent x = extent_of(ring.v);
        if (apart(x, b)) continue;
        if (within(x, b)) {
            out.rings.push_back(ring);
            continue;
        }
        if (clamp_ring(ct, ring, box, r, &turns)) out.rings.push_back(std::move(r));
        r = wring();
    }
    if (turns & 1) out.parity = !out.parity;
    for (const wpiece& p : in.pieces) {
        const cbox b = shifted(box, p.k);
        const extent x = extent_of(p.v);
        if (apart(x, b)) continue;
        if (within(x, b)) {
            out.pieces.push_back(p);
            continue;
        }
        cut_piece(ct, p, box, out.pieces);
    }
    for (const wdot& d : in.dots)
        if (dot_inside(ct.src, ct.tier, d, box)) out.dots.push_back(d);
    return out;
}

// ---- the quadtree of a tier ----

struct leaf {
    cbox box;  // in the globe's longitudes, -180..180
    int depth;
    std::string key;
    content c;
    std::vector<ll_point> records;
    bool lines = false, fill = false;
};

// The two halves of a box, across its longer side on the ground (the
// longitudes' side shrinks toward the poles), so that the boxes stay near
// square; each half is a power-of-two part of the roots' 90 degrees.
cbox child_box(const cbox& b, int q)
{
    double wide = (b.e - b.w) * std::cos(0.5 * (b.s + b.n) * DEG);
    cbox c = b;
    if (wide > b.n - b.s) {
        double m = 0.5 * (b.w + b.e);
        (q ? c.w : c.e) = m;
    } else {
        double m = 0.5 * (b.s + b.n);
        (q ? c.s : c.n) = m;
    }
    return c;
}

// The lattice along a parallel: the tier's lattice on the ground, so that
// toward the poles the points stand further apart in longitude (a
// power-of-two part of 90 degrees; none at all where a tenth of the
// lattice spans 90 degrees or more).
double parallel_step(double lattice, double lat)
{
    double c = std::cos(lat * DEG);
    double step = 90;
    if (!(c * 90 > lattice)) return INF;
    while (step * c > lattice) step /= 2;
    return step;
}

// Points a closing edge from a to b along the box's edge gets, at the tier's
// lattice (without the corners of other boxes).
long lattice_points(double a, double b, double step)
{
    return std::isinf(step) ? 0 : static_cast<long>(std::fabs(b - a) / step);
}

long estimate(const content& c, const cbox& b, double step)
{
    long n = static_cast<long>(c.dots.size()) + 1;
    for (const wpiece& p : c.pieces) n += static_cast<long>(p.v.size());
    for (const wring& r : c.rings) {
        n += static_cast<long>(r.v.size()) + 1;
        for (size_t i = 0; i < r.v.size(); ++i) {
            const wv& v = r.v[i];
            if (v.seg >= 0) continue;
            const wv& u = r.v[i == 0 ? r.v.size() - 1 : i - 1];
            n += lattice_points(u.lon, v.lon, parallel_step(step, v.lat)) +
                 lattice_points(u.lat, v.lat, step);
        }
    }
    if (c.parity)
        n += 5 + lattice_points(b.w, b.e, parallel_step(step, b.s)) +
             lattice_points(b.w, b.e, parallel_step(step, b.n)) + 2 * lattice_points(b.s, b.n, step);
    return n;
}

struct tree_builder {
    const cutter& ct;
    const tier_data& tier;
    int split_at;
    std::vector<leaf>& leaves;

    void build(const cbox& b, int depth, const std::string& key, content c)
    {
        if (depth < CT_MAX_DEPTH && estimate(c, b, tier.lattice) > split_at) {
            for (int q = 0; q < 2; ++q) {
                cbox cb = child_box(b, q);
                build(cb, depth + 1, key + static_cast<char>('0' + q), clamp_content(ct, c, cb));
            }
            return;
        }
        if (c.rings.empty() && c.pieces.empty() && c.dots.empty() && !c.parity) return;
        leaf l;
        l.box = b;
        l.depth = depth;
        l.key = key;
        l.c = std::move(c);
        leaves.push_back(std::move(l));
    }
};

// The points every closing edge on one line of the globe passes through:
// the corners of every box of the tier that has an edge on that line.
struct corner_map {
    std::map<double, std::vector<double>> meridians;  // longitude (180 for +-180) -> latitudes
    std::map<double, std::vector<double>> parallels;  // latitude -> longitudes

    static double meridian_key(double lon) { return lon <= -180 ? 180 : lon; }
    void build(const std::vector<leaf>& leaves)
    {
        meridians.clear();
        parallels.clear();
        for (const leaf& l : leaves) {
            const cbox& b = l.box;
            for (double lon : {b.w, b.e}) {
                auto& v = meridians[meridian_key(lon)];
                v.push_back(b.s);
                v.push_back(b.n);
            }
            for (double lat : {b.s, b.n}) {
                auto& v = parallels[lat];
                v.push_back(b.w);
                v.push_back(b.e);
            }
        }
        for (auto* m : {&meridians, &parallels})
            for (auto& kv : *m) {
                std::sort(kv.second.begin(), kv.second.end());
                kv.second.erase(std::unique(kv.second.begin(), kv.second.end()), kv.second.end());
            }
    }
};

// Coordinates strictly between a and b on one line: the lattice, the corners
// on it and the points where the leaf's rings meet it, in order from a to b.
void edge_points(const std::vector<double>* corners, const std::vector<double>* met, double a, double b,
                 double step, std::vector<double>& out)
{
    out.clear();
    double lo = std::min(a, b), hi = std::max(a, b);
    if (!std::isinf(step))
        for (double j = std::floor(lo / step) + 1; j * step < hi; j += 1) out.push_back(j * step);
    for (const std::vector<double>* list : {corners, met}) {
        if (!list) continue;
        auto it = std::upper_bound(list->begin(), list->end(), lo);
        for (; it != list->end() && *it < hi; ++it) out.push_back(*it);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (a > b) std::reverse(out.begin(), out.end());
}

// The records of one leaf.
struct emitter {
    const ct_source& src;
    const tier_data& tier;
    const corner_map& corners;
    std::vector<double> scratch;

    ll_point record(int32_t k, const wv& p) const
    {
        ll_point r;
        if (p.idx >= 0) {
            uint32_t s = tier.tv[static_cast<size_t>(p.idx)];
            r.x = src.x[s];
            r.y = src.y[s];
            r.z = src.z[s];
            r.flags = src.cls[s];
        } else {
            grid3 g = grid_of(p.lon - 360.0 * k, p.lat);
            r.x = g.x;
            r.y = g.y;
            r.z = g.z;
            r.flags = END_CLASS;
        }
        r.colour = p.colour;
        return r;
    }

    // Appends r unless it repeats the last record of the same polyline.
    static void put(std::vector<ll_point>& out, size_t first, ll_point r)
    {
        if (out.size() > first) {
            const ll_point& q = out.back();
            if (q.x == r.x && q.y == r.y && q.z == r.z) return;
        }
        out.push_back(r);
    }

    // Where the leaf's rings meet each of its edges (in the globe's
    // longitudes): every closing edge along an edge of the leaf passes
    // through them all, so that the box's own outline and a ring's closing
    // edge on it are the same chords, to the grid point, and the even-odd
    // fill leaves no sliver between them.
    std::map<double, std::vector<double>> met_meridians, met_parallels;

    void gather_met(const leaf& l)
    {
        met_meridians.clear();
        met_parallels.clear();
        const cbox& b = l.box;
        for (const wring& r : l.c.rings) {
            for (const wv& v : r.v) {
                double lon = v.lon - 360.0 * r.k;
                if (lon == b.w || lon == b.e)
                    met_meridians[corner_map::meridian_key(lon)].push_back(v.lat);
                if (v.lat == b.s || v.lat == b.n) met_parallels[v.lat].push_back(lon);
            }
        }
        for (auto* m : {&met_meridians, &met_parallels})
            for (auto& kv : *m) {
                std::sort(kv.second.begin(), kv.second.end());
                kv.second.erase(std::unique(kv.second.begin(), kv.second.end()), kv.second.end());
            }
    }

    static const std::vector<double>* find(const std::map<double, std::vector<double>>& m, double key)
    {
        auto it = m.find(key);
        return it == m.end() ? nullptr : &it->second;
    }

    // The points of a closing edge from u to v (both on one edge of the box,
    // in the globe's longitudes), without u and v.
    void closing_points(double ulon, double ulat, double vlon, double vlat,
                        std::vector<std::pair<double, double>>& pts)
    {
        pts.clear();
        if (ulon == vlon) {
            double key = corner_map::meridian_key(ulon);
            edge_points(find(corners.meridians, key), find(met_meridians, key), ulat, vlat, tier.lattice,
                        scratch);
            for (double lat : scratch) pts.push_back({ulon, lat});
        } else if (ulat == vlat && std::fabs(ulat) < 90) {
            edge_points(find(corners.parallels, ulat), find(met_parallels, ulat), ulon, vlon,
                        parallel_step(tier.lattice, ulat), scratch);
            for (double lon : scratch) pts.push_back({lon, ulat});
        }
    }

    void ring_records(const wring& r, std::vector<ll_point>& out, bool* lines)
    {
        size_t n = r.v.size();
        // Start at the point drawn at the most levels (a point the cutting
        // made, or an island's own first point), so that the pen-up record
        // is never left out while the rest of the ring is drawn.
        size_t start = 0;
        int best = -1;
        for (size_t i = 0; i < n && best < END_CLASS; ++i) {
            int c = r.v[i].idx < 0 ? END_CLASS : src.cls[tier.tv[static_cast<size_t>(r.v[i].idx)]];
            if (c > best) {
                best = c;
                start = i;
            }
        }
        size_t first = out.size();
        std::vector<std::pair<double, double>> pts;
        for (size_t j = 0; j <= n; ++j) {
            const wv& v = r.v[(start + j) % n];
            const wv& u = r.v[(start + j + n - 1) % n];
            bool clip = v.seg < 0;
            // The ends of a closing edge are drawn at every level.
            bool next_clip = r.v[(start + j + 1) % n].seg < 0;
            if (j > 0 && clip) {
                closing_points(u.lon - 360.0 * r.k, u.lat, v.lon - 360.0 * r.k, v.lat, pts);
                for (const auto& p : pts) {
                    grid3 g = grid_of(p.first, p.second);
                    put(out, first,
                        ll_point{g.x, g.y, g.z, v.colour,
                                 static_cast<uint8_t>(END_CLASS | LL_FILL | LL_NO_STROKE)});
                }
            }
            ll_point rec = record(r.k, v);
            uint8_t cls = static_cast<uint8_t>(rec.flags & LL_CLASS_MASK);
            if (j == 0 || j == n)
                cls = static_cast<uint8_t>(best);
            else if (clip || next_clip)
                cls = END_CLASS;
            uint8_t flags = static_cast<uint8_t>(cls | LL_FILL);
            if (j == 0)
                flags |= LL_PEN_UP;
            else if (clip || v.no_stroke)
                flags |= LL_NO_STROKE;
            else
                *lines = true;
            rec.flags = flags;
            if (j == n && out.size() > first) {
                // the closing record: the first point again
                ll_point& q = out.back();
                if (q.x == rec.x && q.y == rec.y && q.z == rec.z) {
                    q.flags = static_cast<uint8_t>((q.flags & ~LL_CLASS_MASK) | END_CLASS);
                    continue;
                }
            }
            put(out, first, rec);
        }
        // A ring of no area after the grid: its coast, if any, as a line;
        // nothing if it had none.
        if (out.size() - first < 4) {
            bool stroked = false;
            for (size_t i = first; i < out.size(); ++i) {
                out[i].flags = static_cast<uint8_t>(out[i].flags & ~LL_FILL);
                stroked = stroked || (i > first && !(out[i].flags & LL_NO_STROKE));
            }
            if (out.size() - first < 2 || !stroked) out.resize(first);
        }
    }

    void box_records(const cbox& b, std::vector<ll_point>& out)
    {
        size_t first = out.size();
        std::vector<std::pair<double, double>> pts;
        double lon[5], lat[5];
        for (int c = 0; c <= 4; ++c) corner_at(b, c, &lon[c], &lat[c]);
        for (int c = 0; c <= 4; ++c) {
            if (c > 0) {
                closing_points(lon[c - 1], lat[c - 1], lon[c], lat[c], pts);
                for (const auto& p : pts) {
                    grid3 g = grid_of(p.first, p.second);
                    put(out, first,
                        ll_point{g.x, g.y, g.z, 0,
                                 static_cast<uint8_t>(END_CLASS | LL_FILL | LL_NO_STROKE)});
                }
            }
            grid3 g = grid_of(lon[c], lat[c]);
            uint8_t flags =
                static_cast<uint8_t>(END_CLASS | LL_FILL | (c == 0 ? LL_PEN_UP : LL_NO_STROKE));
            ll_point r{g.x, g.y, g.z, 0, flags};
            if (c == 4 && out.size() > first) {
                const ll_point& q = out.back();
                if (q.x == r.x && q.y == r.y && q.z == r.z) continue;
            }
            put(out, first, r);
        }
    }

    void emit(leaf& l)
    {
        gather_met(l);
        std::vector<ll_point>& out = l.records;
        out.clear();
        l.lines = false;
        l.fill = false;
        for (const wdot& d : l.c.dots) {
            ll_point r =
                record(d.k, wv{0, 0, -1, d.idx, 0, src.colour[tier.tv[static_cast<size_t>(d.idx)]]});
            r.flags = static_cast<uint8_t>(END_CLASS | LL_PEN_UP);
            out.push_back(r);
            l.lines = true;
        }
        for (const wpiece& p : l.c.pieces) {
            size_t first = out.size();
            for (size_t i = 0; i < p.v.size(); ++i) {
                ll_point r = record(p.k, p.v[i]);
                // A piece's ends where the box's edge cut it are drawn at
                // every level; a line's own ends keep the class of its size.
                bool end = i == 0 || i + 1 == p.v.size();
                if (end && (p.v[i].idx < 0 || !tier.is_end[static_cast<size_t>(p.v[i].idx)]))
                    r.flags = static_cast<uint8_t>((r.flags & ~LL_CLASS_MASK) | END_CLASS);
                if (i == 0) r.flags |= LL_PEN_UP;
                put(out, first, r);
            }
            if (out.size() - first < 2)
                out.resize(first);
            else
                l.lines = true;
        }
        for (const wring& r : l.c.rings) {
            size_t first = out.size();
            ring_records(r, out, &l.lines);
            for (size_t i = first; i < out.size(); ++i)
                if (out[i].flags & LL_FILL) l.fill = true;
        }
        if (l.c.parity) {
            box_records(l.box, out);
            l.fill = true;
        }
        // The viewer draws a dot only when a pen-up record follows it.
        if (!out.empty() && !l.c.dots.empty() && out.size() == l.c.dots.size())
            out.push_back(out.back());
        // Something to stroke: a dot, or a segment not marked as closing.
        l.lines = !l.c.dots.empty();
        for (const ll_point& r : out)
            if (!(r.flags & (LL_PEN_UP | LL_NO_STROKE))) l.lines = true;
    }
};

// The lattice of a tier: closing edges pass through points this far apart
// (a power-of-two part of 90 degrees), close enough that the straight
// chord between two of them stays within half a pixel of the box's edge at
// the closest view of the tier's lowest level.
double lattice_for(int lo)
{
    static const double TOP[15] = {200,  280,  400,  566,  800,   1131,  1600, 2263,
                                   3200, 4525, 6400, 9051, 12800, 18102, 25600};
    const double half_fov = std::tan(3.14159265358979323846 / 10);
    double D = 1.05;  // the eye at its closest
    if (lo > 0) {
        double x = TOP[lo - 1] / CV_MILES_PER_RADIUS / (2 * half_fov);  // D - 1/D
        D = std::max(D, 0.5 * (x + std::sqrt(x * x + 4)));
    }
    double pixel = 2 * (D - 1) * half_fov / CV_VIEW_PIXELS;  // radians on the ground below the eye
    double step = std::sqrt(8 * 0.5 * pixel) / DEG;
    double lattice = 90;
    while (lattice > step) lattice /= 2;
    return lattice;
}

void build_tier(const ct_source& src, const ct_options& options, tier_data& tier,
                std::vector<ct_tile>& tiles)
{
    // the tier's points
    for (const ct_source::line& l : src.lines) {
        tier_data::tline t;
        t.first = static_cast<uint32_t>(tier.tv.size());
        t.lat_lo = INF;
        t.lat_hi = -INF;
        // The ends carry the largest class of the line: a line whose ends
        // do not reach the tier is not drawn at its levels at all.
        for (uint32_t i = 0; i < l.count && src.cls[l.first] >= tier.lo; ++i) {
            uint32_t s = l.first + i;
            if (src.cls[s] < tier.lo) continue;
            tier.tv.push_back(s);
            t.lat_lo = std::min(t.lat_lo, src.lat[s]);
            t.lat_hi = std::max(t.lat_hi, src.lat[s]);
        }
        t.count = static_cast<uint32_t>(tier.tv.size()) - t.first;
        tier.is_end.resize(tier.tv.size(), 0);
        if (t.count > 0) tier.is_end[t.first] = tier.is_end[t.first + t.count - 1] = 1;
        t.ring = l.ring && t.count >= 4;
        t.lon_lo = l.lon_lo;
        t.lon_hi = l.lon_hi;
        tier.lines.push_back(t);
    }

    cutter ct{src, tier};
    std::vector<leaf> leaves;
    tree_builder tb{ct, tier, split_at(options.budget), leaves};
    for (int root = 0; root < 8; ++root) {
        cbox b{-180.0 + 90 * (root % 4), root < 4 ? -90.0 : 0.0, -90.0 + 90 * (root % 4),
               root < 4 ? 0.0 : 90.0};
        content c;
        long turns = 0;
        for (const tier_data::tline& t : tier.lines) {
            if (t.lat_hi < b.s || t.lat_lo > b.n) continue;
            int32_t k_lo = static_cast<int32_t>(std::ceil((t.lon_lo - 180) / 360));
            int32_t k_hi = static_cast<int32_t>(std::floor((t.lon_hi + 180) / 360));
            for (int32_t k = k_lo; k <= k_hi; ++k) {
                if (t.lon_lo - 360.0 * k > b.e || t.lon_hi - 360.0 * k < b.w) continue;
                if (t.count == 1) {
                    wdot d{k, static_cast<int32_t>(t.first)};
                    if (dot_inside(src, tier, d, b)) c.dots.push_back(d);
                    continue;
                }
                std::vector<wv> v;
                v.reserve(t.count);
                for (uint32_t i = 0; i < t.count; ++i) {
                    int32_t ti = static_cast<int32_t>(t.first + i);
                    uint32_t s = tier.tv[static_cast<size_t>(ti)];
                    v.push_back(wv{src.lon[s], src.lat[s], ti - 1, ti, src.no_stroke[s], src.colour[s]});
                }
                if (t.ring) {
                    // cyclic: the repeated last point goes; the first's
                    // incoming edge is the ring's last segment
                    v.pop_back();
                    v[0].seg = static_cast<int32_t>(t.first + t.count - 2);
                    v[0].no_stroke = src.no_stroke[tier.tv[t.first + t.count - 1]];
                    wring in{k, std::move(v)}, out;
                    if (clamp_ring(ct, in, b, out, &turns)) c.rings.push_back(std::move(out));
                } else {
                    v[0].seg = -1;
                    cut_piece(ct, wpiece{k, std::move(v)}, b, c.pieces);
                }
            }
        }
        if (turns & 1) c.parity = !c.parity;
        tb.build(b, 0, std::string(1, static_cast<char>('0' + root)), std::move(c));
    }

    // Every leaf's records, with the corners of all boxes on its edges; a
    // leaf over the budget is split and all of them made again, since the
    // split adds corners to its neighbours' edges.
    corner_map corners;
    for (;;) {
        corners.build(leaves);
        emitter em{src, tier, corners, {}, {}, {}};
        std::vector<size_t> over;
        for (size_t i = 0; i < leaves.size(); ++i) {
            em.emit(leaves[i]);
            if (static_cast<int>(leaves[i].records.size()) > options.budget &&
                leaves[i].depth < CT_MAX_DEPTH)
                over.push_back(i);
        }
        if (over.empty()) break;
        std::vector<leaf> next;
        std::vector<bool> split(leaves.size(), false);
        for (size_t i : over) split[i] = true;
        for (size_t i = 0; i < leaves.size(); ++i) {
            if (!split[i]) {
                next.push_back(std::move(leaves[i]));
                continue;
            }
            std::vector<leaf> kids;
            const leaf& l = leaves[i];
            for (int q = 0; q < 2; ++q) {
                cbox cb = child_box(l.box, q);
                tree_builder{ct, tier, split_at(options.budget), kids}.build(
                    cb, l.depth + 1, l.key + static_cast<char>('0' + q), clamp_content(ct, l.c, cb));
            }
            for (leaf& k : kids) next.push_back(std::move(k));
        }
        leaves.swap(next);
    }

    for (leaf& l : leaves) {
        if (l.records.empty()) continue;
        // A leaf that the deepest split leaves over the budget goes into
        // several files of the same box; a ring cut between them is only
        // drawn, not filled.
        size_t per = static_cast<size_t>(options.budget);
        size_t parts = (l.records.size() + per - 2) / (per - 1);
        if (parts <= 1) {
            tiles.push_back({tier.lo, tier.hi, l.box.w, l.box.s, l.box.e, l.box.n, l.key, l.lines,
                             l.fill, l.c.parity, std::move(l.records)});
            continue;
        }
        size_t at = 0;
        for (size_t p = 0; at < l.records.size(); ++p) {
            std::vector<ll_point> part;
            if (at > 0 && !(l.records[at].flags & LL_PEN_UP)) {
                ll_point join = l.records[at - 1];
                join.flags = static_cast<uint8_t>((join.flags & ~LL_NO_STROKE) | LL_PEN_UP | END_CLASS);
                part.push_back(join);
            }
            while (part.size() < per && at < l.records.size()) part.push_back(l.records[at++]);
            bool lines = false, fill = false;
            for (ll_point& r : part) {
                r.flags = static_cast<uint8_t>(r.flags & ~(LL_FILL | LL_NO_STROKE));
                lines = true;
            }
            tiles.push_back({tier.lo, tier.hi, l.box.w, l.box.s, l.box.e, l.box.n,
                             l.key + "_" + std::to_string(p + 1), lines, fill, false, std::move(part)});
        }
    }
}

}  // namespace

std::vector<ct_tier> ct_tiers_for(const ct_source& source, double ratio)
{
    // points whose class reaches each level (a line's points count at the
    // levels its ends reach)
    long reach[17] = {0};
    for (const ct_source::line& l : source.lines) {
        int end = source.cls[l.first];
        for (uint32_t i = 0; i < l.count; ++i) reach[std::min<int>(source.cls[l.first + i], end)] += 1;
    }
    for (int c = 14; c >= 0; --c) reach[c] += reach[c + 1];
    std::vector<ct_tier> tiers;
    for (int lo = 0; lo <= 15;) {
        int next = lo + 1;
        while (next <= 15 && static_cast<double>(reach[next]) * ratio > static_cast<double>(reach[lo]))
            ++next;
        tiers.push_back({lo, next - 1});
        lo = next;
    }
    return tiers;
}

std::vector<ct_tile> ct_build(const ct_source& source, const ct_options& options)
{
    std::vector<ct_tile> tiles;
    std::vector<ct_tier> tiers =
        options.tiers.empty() ? ct_tiers_for(source, options.tier_ratio) : options.tiers;
    std::sort(tiers.begin(), tiers.end(),
              [](const ct_tier& a, const ct_tier& b) { return a.lo > b.lo; });
    for (const ct_tier& t : tiers) {
        tier_data tier;
        tier.lo = t.lo;
        tier.hi = t.hi;
        tier.lattice = lattice_for(t.lo);
        build_tier(source, options, tier, tiles);
    }
    return tiles;
}

std::string ct_tile_path(const ct_tile& tile)
{
    return std::to_string(tile.lo) + "-" + std::to_string(tile.hi) + "/" + tile.key + ".glo";
}

std::string ct_index_text(const std::vector<ct_tile>& tiles, const std::string& folder,
                          const std::string& comment)
{
    std::string text = "orbview tiles 1\n";
    if (!comment.empty()) text += "# " + comment + "\n";
    text += "# tile LO HI WEST SOUTH EAST NORTH KIND FILE\n";
    char buf[160];
    for (const ct_tile& t : tiles) {
        std::string kind;
        if (t.lines) kind += 'l';
        if (t.fill) kind += 'f';
        if (t.box) kind += 'b';
        if (kind.empty()) kind = "-";
        std::snprintf(buf, sizeof buf, "tile %d %d %.17g %.17g %.17g %.17g %s ", t.lo, t.hi, t.west,
                      t.south, t.east, t.north, kind.c_str());
        text += buf;
        text += folder + "/" + ct_tile_path(t) + "\n";
    }
    text += "end " + std::to_string(tiles.size()) + "\n";
    return text;
}

namespace {

// The files an earlier index names within its folder, or false when the
// path is no index of a tile set.
bool earlier_files(const std::string& index, std::vector<std::string>& files)
{
    FILE* f = std::fopen(index.c_str(), "r");
    if (!f) return false;
    char line[1024];
    bool ok = std::fgets(line, sizeof line, f) && std::strncmp(line, "orbview tiles ", 14) == 0;
    while (ok && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "tile ", 5) != 0) continue;
        char* name = std::strrchr(line, ' ');
        if (!name) continue;
        std::string n = name + 1;
        while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
        files.push_back(n);
    }
    std::fclose(f);
    return ok;
}

}  // namespace

bool ct_write(const std::vector<ct_tile>& tiles, const std::string& prefix_in,
              const std::string& comment, std::string& error)
{
    std::string prefix = prefix_in;
    if (prefix.size() > 6 && prefix.compare(prefix.size() - 6, 6, ".tiles") == 0)
        prefix.resize(prefix.size() - 6);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    fs::path folder(prefix), index(prefix + ".tiles"), part(prefix + ".part"), old(prefix + ".old");
    std::string name = folder.filename().string();
    std::error_code ec;

    std::vector<std::string> earlier;
    bool have_earlier = fs::exists(folder, ec) && earlier_files(index.string(), earlier);
    if (fs::exists(folder, ec) && !have_earlier) {
        error = prefix + " is there and is not the folder of the tile set " + index.string() +
                "; remove it or write the set elsewhere";
        return false;
    }
    for (const fs::path& p : {part, old}) {
        if (fs::exists(p, ec)) {
            error = p.string() + " is there (left by a run that failed?); remove it first";
            return false;
        }
    }
    auto fail = [&](const std::string& why) {
        error = why;
        fs::remove_all(part, ec);
        return false;
    };
    if (!fs::create_directories(part, ec) && ec)
        return fail("cannot make the folder " + part.string() + ": " + ec.message());
    std::set<std::string> made;
    for (const ct_tile& t : tiles) {
        std::string rel = ct_tile_path(t);
        std::string tier = rel.substr(0, rel.find('/'));
        if (made.insert(tier).second && !fs::create_directory(part / tier, ec) && ec)
            return fail("cannot make the folder " + (part / tier).string() + ": " + ec.message());
        std::vector<uint8_t> bytes = cv_encode_glo(t.records);
        std::string path = (part / rel).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        int saved = errno;
        if (f && std::fclose(f) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) return fail("cannot write " + path + ": " + std::strerror(saved));
    }
    if (have_earlier) {
        fs::rename(folder, old, ec);
        if (ec)
            return fail("cannot move the earlier set " + folder.string() + " aside: " + ec.message());
    }
    fs::rename(part, folder, ec);
    if (ec) {
        if (have_earlier) fs::rename(old, folder, ec);
        return fail("cannot rename " + part.string() + " to " + folder.string() + ": " + ec.message());
    }
    std::string text = ct_index_text(tiles, name, comment);
    if (!cv_write_file(index.string(), std::vector<uint8_t>(text.begin(), text.end()), error)) {
        fs::remove_all(folder, ec);
        if (have_earlier) fs::rename(old, folder, ec);
        return false;
    }
    if (have_earlier) {
        // The earlier set's files, as its index named them, and then its
        // folders, which are empty unless something else was put there.
        // Only what lies within the folder: a name that climbs out of it
        // (an index written by hand) is left where it is.
        for (const std::string& f : earlier) {
            fs::path p = fs::path(f);
            if (p.is_absolute() || f.rfind(name + "/", 0) != 0) continue;
            fs::path rel = p.lexically_normal().lexically_relative(name);
            if (rel.empty() || *rel.begin() == "..") continue;
            fs::remove(old / rel, ec);
        }
        std::vector<fs::path> dirs;
        for (auto it = fs::recursive_directory_iterator(old, ec);
             !ec && it != fs::recursive_directory_iterator(); ++it)
            if (it->is_directory(ec)) dirs.push_back(it->path());
        std::sort(dirs.rbegin(), dirs.rend());
        for (const fs::path& d : dirs) fs::remove(d, ec);
        fs::remove(old, ec);
    }
    return true;
}
