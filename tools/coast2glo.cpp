// coast2glo's pipeline: text polylines in, globe data file image out.
//
// Read -> (join the pieces of a tiled source) -> round to the record grid ->
// drop short polylines -> Douglas-Peucker errors -> drop points below the
// tolerance, then the least important ones until the budget holds -> classes
// and pen-up flags -> file image.  All distances are measured on the straight
// segments between points, because those are the lines the viewer draws.
#include "coast2glo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double DEG = 3.14159265358979323846 / 180.0;

const uint8_t DEFAULT_COLOUR = 10;  // light green, clear on the viewer's black disc

// Upper ends of the viewer's detail levels 0..14, in miles across the view;
// level 15 is everything above 25600.
const double LEVEL_TOP[15] = {200,  280,  400,  566,   800,   1131,  1600, 2263,
                              3200, 4525, 6400, 9051, 12800, 18102, 25600};

c2g_vec sub(c2g_vec a, c2g_vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(c2g_vec a, c2g_vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Distance from p to the segment a-b (to a itself when the segment is a
// point, as for a closed ring whose ends coincide), in Earth radii.
double segment_distance(c2g_vec p, c2g_vec a, c2g_vec b) {
    c2g_vec d = sub(b, a);
    c2g_vec ap = sub(p, a);
    double dd = dot(d, d);
    double t = dd > 0 ? dot(ap, d) / dd : 0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    c2g_vec q = {ap.x - t * d.x, ap.y - t * d.y, ap.z - t * d.z};
    return std::sqrt(dot(q, q));
}

// Key under which two ends count as the same point: 1e-7 radii is 0.6 m,
// far below the source's resolution, and it makes longitude 180 and -180 meet.
typedef std::tuple<long long, long long, long long> point_key;
point_key key_of(c2g_vec v) {
    return point_key(std::llround(v.x * 1e7), std::llround(v.y * 1e7), std::llround(v.z * 1e7));
}

struct grid_point {
    int16_t x, y, z;
};
bool same_grid(grid_point a, grid_point b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
grid_point to_grid(c2g_vec v) {
    // |component| <= 1, so the rounded value is within +-16384
    return {static_cast<int16_t>(std::lround(16384.0 * v.x)),
            static_cast<int16_t>(std::lround(16384.0 * v.y)),
            static_cast<int16_t>(std::lround(16384.0 * v.z))};
}

std::string quoted_excerpt(const std::string& s) {
    const size_t most = 60;
    return "\"" + (s.size() > most ? s.substr(0, most) + "..." : s) + "\"";
}

std::string format_number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Parses one number at *p, leaving *p after it; false if there is none.
bool parse_number(const char** p, double* v) {
    char* end = nullptr;
    *v = std::strtod(*p, &end);
    if (end == *p) return false;
    *p = end;
    return true;
}

}  // namespace

c2g_vec c2g_from_lon_lat(double lon, double lat) {
    double phi = lat * DEG, lambda = lon * DEG;
    return {std::cos(phi) * std::cos(lambda), -std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

bool c2g_read_polylines(std::istream& in, const std::string& name, uint8_t colour,
                        int fixed_class, std::vector<c2g_polyline>& out, std::string& error) {
    c2g_polyline cur{{}, colour, static_cast<int8_t>(fixed_class)};
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const char* p = line.c_str();
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0' || *p == '#') continue;
        if (*p == '>') {
            if (!cur.points.empty()) out.push_back(cur);
            cur.points.clear();
            continue;
        }
        std::string where = name + ":" + std::to_string(number) + ": ";
        double lon = 0, lat = 0;
        bool ok = parse_number(&p, &lon) && is_separator(*p);
        while (ok && is_separator(*p)) ++p;
        ok = ok && parse_number(&p, &lat) && (*p == '\0' || is_separator(*p));
        if (!ok) {
            error = where + "expected \"lon lat\", got " + quoted_excerpt(line);
            return false;
        }
        if (!std::isfinite(lon) || !std::isfinite(lat)) {
            error = where + "not a finite number: " + quoted_excerpt(line);
            return false;
        }
        if (lat < -90 || lat > 90) {
            error = where + "latitude " + format_number(lat) + " is outside -90..90";
            return false;
        }
        if (lon < -360 || lon > 360) {
            error = where + "longitude " + format_number(lon) + " is outside -360..360";
            return false;
        }
        // columns after the second (a GMT table may carry more) are ignored
        cur.points.push_back(c2g_from_lon_lat(lon, lat));
    }
    if (!cur.points.empty()) out.push_back(cur);
    return true;
}

void c2g_join(std::vector<c2g_polyline>& lines, size_t first) {
    if (first >= lines.size()) return;
    std::vector<c2g_polyline> pieces(lines.begin() + static_cast<long>(first), lines.end());
    lines.resize(first);
    size_t n = pieces.size();

    // pieces of fewer than two points have no direction and stay as they are
    auto joinable = [&](size_t i) { return pieces[i].points.size() >= 2; };
    std::map<point_key, std::vector<size_t>> starting_at;  // piece indices, ascending
    std::map<point_key, int> ending_at;                    // number of pieces
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) continue;
        starting_at[key_of(pieces[i].points.front())].push_back(i);
        ending_at[key_of(pieces[i].points.back())] += 1;
    }

    std::vector<bool> used(n, false);
    std::vector<std::pair<size_t, c2g_polyline>> chains;  // first piece's index, chain

    auto next_piece = [&](const c2g_polyline& chain, size_t* j) {
        auto it = starting_at.find(key_of(chain.points.back()));
        if (it == starting_at.end()) return false;
        for (size_t k : it->second) {
            if (!used[k] && pieces[k].colour == chain.colour &&
                pieces[k].fixed_class == chain.fixed_class) {
                *j = k;
                return true;
            }
        }
        return false;
    };
    auto grow = [&](size_t i) {
        used[i] = true;
        c2g_polyline chain = pieces[i];
        point_key start = key_of(chain.points.front());
        size_t j = 0;
        while (key_of(chain.points.back()) != start && next_piece(chain, &j)) {
            used[j] = true;
            chain.points.insert(chain.points.end(), pieces[j].points.begin() + 1,
                                pieces[j].points.end());
        }
        chains.emplace_back(i, chain);
    };

    // First the chains that have a true beginning: a piece whose start no
    // piece ends at.  What is left after them are rings (a piece that closes
    // on itself among them).
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) continue;
        point_key s = key_of(pieces[i].points.front());
        if (ending_at.count(s) == 0) grow(i);
    }
    for (size_t i = 0; i < n; ++i) {
        if (joinable(i) && !used[i]) grow(i);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!joinable(i)) chains.emplace_back(i, pieces[i]);
    }
    std::stable_sort(chains.begin(), chains.end(),
                     [](const std::pair<size_t, c2g_polyline>& a,
                        const std::pair<size_t, c2g_polyline>& b) { return a.first < b.first; });
    for (auto& c : chains) lines.push_back(c.second);
}

double c2g_length_miles(const std::vector<c2g_vec>& points) {
    double sum = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        c2g_vec d = sub(points[i], points[i - 1]);
        sum += std::sqrt(dot(d, d));
    }
    return sum * C2G_MILES_PER_RADIUS;
}

std::vector<double> c2g_importance(const std::vector<c2g_vec>& points, std::vector<int>* order) {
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
        double v = std::min(far * C2G_MILES_PER_RADIUS, s.cap);
        value[best] = v;
        if (order) (*order)[best] = rank;
        ++rank;
        stack.push_back({best, s.b, v});
        stack.push_back({s.a, best, v});
    }
    return value;
}

int c2g_class_for_error(double e, double pixels) {
    if (!(e >= 0)) return 0;  // also a NaN
    // Level L spans d in (LEVEL_TOP[L-1], LEVEL_TOP[L]]; its typical d is the
    // geometric middle of that span (the thresholds grow by about sqrt 2).
    for (int level = 15; level >= 1; --level) {
        double typical = level < 15 ? std::sqrt(LEVEL_TOP[level - 1] * LEVEL_TOP[level])
                                    : LEVEL_TOP[14] * std::sqrt(2.0);
        if (pixels * typical / C2G_VIEW_PIXELS <= e) return level;
    }
    return 0;
}

bool c2g_build(const std::vector<c2g_polyline>& lines, const c2g_options& options,
               std::vector<ll_point>& out, std::string& error) {
    struct work_line {
        std::vector<c2g_vec> points;
        std::vector<grid_point> grid;
        std::vector<double> value;  // miles; infinity: never dropped
        std::vector<int> order;
        std::vector<bool> keep;
        uint8_t colour;
        int fixed_class;
    };
    std::vector<work_line> work;
    for (const c2g_polyline& in : lines) {
        work_line w;
        w.colour = in.colour;
        w.fixed_class = in.fixed_class;
        // Two records on one grid point draw nothing more than one.
        for (c2g_vec v : in.points) {
            grid_point g = to_grid(v);
            if (!w.grid.empty() && same_grid(w.grid.back(), g)) continue;
            w.grid.push_back(g);
            w.points.push_back(v);
        }
        if (w.points.empty()) continue;
        if (w.fixed_class < 0 && options.min_length > 0 &&
            c2g_length_miles(w.points) < options.min_length)
            continue;
        if (w.fixed_class < 0) {
            w.value = c2g_importance(w.points, &w.order);
        } else {
            w.value.assign(w.points.size(), INF);
            w.order.assign(w.points.size(), -1);
        }
        w.keep.assign(w.points.size(), true);
        for (size_t i = 0; i < w.points.size(); ++i) {
            if (w.value[i] < options.tolerance) w.keep[i] = false;
        }
        work.push_back(w);
    }
    if (work.empty()) {
        error = "no points to write";
        return false;
    }

    // The viewer never draws a lone point that ends the file (it plots an
    // isolated point only when another polyline follows), so such a point
    // gets a second record, a zero-length line, which it does draw.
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
                std::to_string(options.budget) +
                " records; drop small polylines with -m or use fewer polylines";
        return false;
    }
    if (total > options.budget) {
        // Least error first; on equal errors the point chosen later by the
        // recursion (a finer one, found inside another's half) goes first.
        std::sort(droppable.begin(), droppable.end(), [](const candidate& a, const candidate& b) {
            if (a.value != b.value) return a.value < b.value;
            if (a.order != b.order) return a.order > b.order;
            if (a.line != b.line) return a.line > b.line;
            return a.point > b.point;
        });
        for (long k = 0; k < total - options.budget; ++k)
            work[droppable[static_cast<size_t>(k)].line].keep[droppable[static_cast<size_t>(k)].point] =
                false;
    }

    out.clear();
    for (const work_line& w : work) {
        bool first = true;
        for (size_t i = 0; i < w.points.size(); ++i) {
            if (!w.keep[i]) continue;
            int cls = w.fixed_class >= 0 ? w.fixed_class
                      : std::isinf(w.value[i]) ? C2G_END_CLASS
                                               : c2g_class_for_error(w.value[i], options.pixels);
            ll_point r;
            r.x = w.grid[i].x;
            r.y = w.grid[i].y;
            r.z = w.grid[i].z;
            r.colour = w.colour;
            r.flags = static_cast<uint8_t>(cls | (first ? LL_PEN_UP : 0));
            out.push_back(r);
            first = false;
        }
    }
    if (lone_last) {
        ll_point r = out.back();
        r.flags = static_cast<uint8_t>(r.flags & ~LL_PEN_UP);
        out.push_back(r);
    }
    return true;
}

std::vector<uint8_t> c2g_encode(const std::vector<ll_point>& records) {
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

// ---- the command line ----

namespace {

const char USAGE[] =
    "usage: coast2glo [-b records] [-m miles] [-t miles] [-p pixels] [-j] [-v] -o out.glo\n"
    "                 [-c colour] [-d class|auto] input ...\n"
    "  input      text polylines, one \"lon lat\" a line, \">\" between polylines; - is stdin\n"
    "  -o file    the globe data file to write\n"
    "  -c colour  colour 0..15 of the inputs that follow (default 10)\n"
    "  -d class   detail class 0..15 of every point of the inputs that follow, kept\n"
    "             whole (a track); auto (the default) simplifies them\n"
    "  -b records most records in the file, 1..799 (default 799)\n"
    "  -m miles   drop simplified polylines shorter than this\n"
    "  -t miles   drop simplified points whose error is below this\n"
    "  -p pixels  pixels a point's error must span at a level for the point to be\n"
    "             drawn there (default 1; larger for a coarse file)\n"
    "  -j         join the polylines of an input whose ends meet\n"
    "  -v         print the record count and the classes\n"
    "  -h, --help print this text\n";

struct input_spec {
    std::string name;
    uint8_t colour;
    int fixed_class;
};

bool parse_long(const char* s, long lo, long hi, long* v) {
    char* end = nullptr;
    errno = 0;
    long r = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || r < lo || r > hi) return false;
    *v = r;
    return true;
}

bool parse_miles(const char* s, double* v) {
    char* end = nullptr;
    double r = std::strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(r) || r < 0) return false;
    *v = r;
    return true;
}

bool read_input(const input_spec& spec, std::vector<c2g_polyline>& lines, std::string& error) {
    std::string text;
    FILE* f = spec.name == "-" ? stdin : std::fopen(spec.name.c_str(), "rb");
    if (!f) {
        error = "cannot read " + spec.name + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    bool failed = std::ferror(f) != 0;
    int saved = errno;
    if (f != stdin) std::fclose(f);
    if (failed) {
        error = "cannot read " + spec.name + ": " + std::strerror(saved);
        return false;
    }
    std::istringstream in(text);
    return c2g_read_polylines(in, spec.name == "-" ? "stdin" : spec.name, spec.colour,
                              spec.fixed_class, lines, error);
}

}  // namespace

int c2g_run(int argc, char** argv, FILE* out, FILE* err) {
    c2g_options options;
    std::string output;
    bool join = false, verbose = false;
    uint8_t colour = DEFAULT_COLOUR;
    int fixed_class = -1;
    std::vector<input_spec> inputs;

    auto usage_error = [&](const std::string& why) {
        std::fprintf(err, "coast2glo: %s\n%s", why.c_str(), USAGE);
        return 2;
    };
    if (argc < 2) {
        std::fputs(USAGE, err);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, out);
            return 0;
        }
        if (a == "-j") {
            join = true;
            continue;
        }
        if (a == "-v") {
            verbose = true;
            continue;
        }
        if (a == "-o" || a == "-b" || a == "-m" || a == "-t" || a == "-p" || a == "-c" || a == "-d") {
            if (i + 1 >= argc) return usage_error(a + " wants a value");
            const char* v = argv[++i];
            long n = 0;
            if (a == "-o") {
                output = v;
            } else if (a == "-b") {
                if (!parse_long(v, 1, C2G_MAX_RECORDS, &n))
                    return usage_error("-b wants a record count 1..799, not \"" + std::string(v) + "\"");
                options.budget = static_cast<int>(n);
            } else if (a == "-m") {
                if (!parse_miles(v, &options.min_length))
                    return usage_error("-m wants a length in miles, not \"" + std::string(v) + "\"");
            } else if (a == "-t") {
                if (!parse_miles(v, &options.tolerance))
                    return usage_error("-t wants an error in miles, not \"" + std::string(v) + "\"");
            } else if (a == "-p") {
                if (!parse_miles(v, &options.pixels) || options.pixels <= 0)
                    return usage_error("-p wants a number of pixels above 0, not \"" + std::string(v) + "\"");
            } else if (a == "-c") {
                if (!parse_long(v, 0, 15, &n))
                    return usage_error("-c wants a colour 0..15, not \"" + std::string(v) + "\"");
                colour = static_cast<uint8_t>(n);
            } else {
                if (std::string(v) == "auto")
                    fixed_class = -1;
                else if (parse_long(v, 0, 15, &n))
                    fixed_class = static_cast<int>(n);
                else
                    return usage_error("-d wants a class 0..15 or auto, not \"" + std::string(v) + "\"");
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
        inputs.push_back({a, colour, fixed_class});
    }
    if (output.empty()) return usage_error("no output file (-o)");
    if (inputs.empty()) return usage_error("no input");

    std::vector<c2g_polyline> lines;
    std::string error;
    for (const input_spec& spec : inputs) {
        size_t first = lines.size();
        if (!read_input(spec, lines, error)) {
            std::fprintf(err, "coast2glo: %s\n", error.c_str());
            return 1;
        }
        if (join) c2g_join(lines, first);
    }
    std::vector<ll_point> records;
    if (!c2g_build(lines, options, records, error)) {
        std::fprintf(err, "coast2glo: %s\n", error.c_str());
        return 1;
    }

    std::vector<uint8_t> image = c2g_encode(records);
    FILE* f = std::fopen(output.c_str(), "wb");
    if (!f) {
        std::fprintf(err, "coast2glo: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    int saved = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(output.c_str());  // a cut-off file would read as premature EOF later
        std::fprintf(err, "coast2glo: cannot write %s: %s\n", output.c_str(), std::strerror(saved));
        return 1;
    }

    if (verbose) {
        int classes[16] = {0};
        int polylines = 0;
        for (const ll_point& r : records) {
            classes[r.flags & LL_CLASS_MASK] += 1;
            if (r.flags & LL_PEN_UP) ++polylines;
        }
        std::fprintf(out, "%s: %zu records, %d polylines; classes 0..15:", output.c_str(),
                     records.size(), polylines);
        for (int c = 0; c < 16; ++c) std::fprintf(out, " %d", classes[c]);
        std::fprintf(out, "\n");
    }
    return 0;
}
