// ogr2glo's assembling: which features a time step holds, the tracks that
// timed points make, the densifying of long segments and the labels.  No
// GDAL here: the features arrive already on the unit sphere.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "ogr2glo.h"

namespace {

const double PI = 3.14159265358979323846;
const double DEG = PI / 180.0;

double dot(cv_vec a, cv_vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

cv_vec cross(cv_vec a, cv_vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The angle between two points on the unit sphere, and the norm of their
// cross product.
double arc(cv_vec a, cv_vec b, double* s)
{
    cv_vec c = cross(a, b);
    *s = std::sqrt(dot(c, c));
    return std::atan2(*s, dot(a, b));
}

// Whether instant t belongs to step k.  The steps are half-open intervals
// [start, end), so that a fix on a boundary lands in one step only; the last
// one also holds its end, and a step of no length (all times equal) holds
// its instant.
bool in_step(const o2g_plan& plan, int k, double t, o2g_mode mode)
{
    // Outside O2G_WINDOW the start is not looked at, so a step holds everything up to its end. A
    // time of NaN fails all the comparisons below and belongs to no step in either mode.
    size_t i = static_cast<size_t>(k);
    if (mode == O2G_WINDOW && t < plan.start[i]) return false;
    if (t < plan.end[i]) return true;
    // With steps 0-10 and 10-20, t = 10 fails t < end in the first step, which is not closed, and
    // falls to the second; t = 20 is held only because the last step is closed.
    bool closed = i + 1 == plan.end.size() || plan.start[i] == plan.end[i];
    return closed && t == plan.end[i];
}

// A feature can join a track only with a known time and exactly one part of one point;
// o2g_step_lines and o2g_label_places rely on this when they read parts[0].points[0] unchecked.
// Multipoints and untimed points stay ordinary features.
bool is_track_point(const o2g_feature& f, const o2g_assembly_options& options)
{
    return options.tracks && f.point && !std::isnan(f.time) && f.parts.size() == 1 &&
           f.parts[0].points.size() == 1;
}

}  // namespace

// Fills the plan either with steps of a fixed length in seconds (every > 0, which wins over steps)
// or with an equal division of the span. Each end is computed by the same expression as the next
// start, so the half-open steps meet without gap or overlap. On failure the plan is left empty and
// error is set.
bool o2g_plan_steps(double first, double last, int steps, double every, o2g_plan* plan,
                    std::string& error)
{
    plan->start.clear();
    plan->end.clear();
    double span = last - first;
    if (every > 0) {
        // The extra step gives a last instant that falls on a boundary a place: a span of 6 hours
        // every 3 makes floor(2) + 1 = 3 steps, the third starting at the last instant and ending
        // 3 hours after it. The count stays a double until it has passed the limit, since a tiny
        // interval could make it too large for an int.
        double n = std::floor(span / every) + 1;
        if (n > O2G_MAX_STEPS) {
            error = "steps of " + std::to_string(every / 3600.0).substr(0, 8) + " hours from " +
                    o2g_format_time(first) + " to " + o2g_format_time(last) + " make " +
                    std::to_string(static_cast<long long>(std::min(n, 1e15))) +
                    " time steps; the viewer shows at most 64 (a longer -every, or -steps)";
            return false;
        }
        for (int k = 0; k < static_cast<int>(n); ++k) {
            plan->start.push_back(first + k * every);
            plan->end.push_back(first + (k + 1) * every);
        }
        return true;
    }
    if (steps < 1 || steps > O2G_MAX_STEPS) {
        error = "the viewer shows 1..64 time steps, not " + std::to_string(steps);
        return false;
    }
    for (int k = 0; k < steps; ++k) {
        plan->start.push_back(first + span * k / steps);
        // The last end is taken as given, not computed: in_step compares the latest time with it
        // by ==, and a rounding error in the sum could leave that feature out of the last step.
        plan->end.push_back(k + 1 == steps ? last : first + span * (k + 1) / steps);
    }
    return true;
}

std::string o2g_step_text(const o2g_plan& plan, int k)
{
    // One short step makes all the captions show full times, so that the form is the same from
    // step to step. Otherwise times are rounded to the nearest minute: a day in 7 steps has its
    // first boundary at 3:25:42.9, shown as 3:26.
    const double MINUTES_FROM = 600;  // seconds: steps this long are shown to the minute
    bool minutes = true;
    for (size_t i = 0; i < plan.start.size(); ++i)
        minutes = minutes && plan.end[i] - plan.start[i] >= MINUTES_FROM;
    auto shown = [&](double t) { return o2g_format_time(minutes ? 60 * std::round(t / 60) : t); };
    size_t i = static_cast<size_t>(k);
    std::string start = shown(plan.start[i]);
    // The zone is cut from the start when the text ends in it, so that it stands once, after the
    // end of the interval.
    const std::string zone = " UTC";
    if (start.size() > zone.size() && start.compare(start.size() - zone.size(), zone.size(), zone) == 0)
        start.resize(start.size() - zone.size());
    return start + " - " + shown(plan.end[i]);
}

// Puts points along the great circle into each segment longer than km, in place. Colours and flags
// are carried along only if they have one entry per point; otherwise they are left alone. A km of
// zero or less, or fewer than two points (as in a line held only on the grid), changes nothing.
void o2g_densify(std::vector<cv_vec>& points, std::vector<uint8_t>* colours, double km,
                 std::vector<uint8_t>* flags)
{
    if (!(km > 0) || points.size() < 2) return;
    // Most lines need nothing: leave them be unless a segment is too long.
    // A chord of length c spans an arc of 2 asin(c / 2), at most c pi / 2;
    // the arc is measured only where that could exceed km.
    const double chord_near = km / CV_KM_PER_RADIUS / (PI / 2);
    bool any = false;
    for (size_t i = 1; i < points.size() && !any; ++i) {
        cv_vec a = points[i - 1], b = points[i];
        cv_vec d = {b.x - a.x, b.y - a.y, b.z - a.z};
        // Comparing squares spares the square root and the arc tangent for segments that are
        // surely short enough, the usual case.
        if (dot(d, d) < chord_near * chord_near) continue;
        double s = 0;
        any = arc(a, b, &s) * CV_KM_PER_RADIUS > km && s > 1e-9;
    }
    if (!any) return;
    std::vector<cv_vec> out;
    std::vector<uint8_t> out_colours, out_flags;
    bool coloured = colours && colours->size() == points.size();
    bool flagged = flags && flags->size() == points.size();
    out.reserve(points.size());
    out.push_back(points[0]);
    if (coloured) out_colours.push_back((*colours)[0]);
    if (flagged) out_flags.push_back((*flags)[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        cv_vec a = points[i - 1], b = points[i];
        double s = 0;
        double angle = arc(a, b, &s);
        double length = angle * CV_KM_PER_RADIUS;
        // Nearly opposite points have no one great circle: leave them be.
        if (length > km && s > 1e-9) {
            // A segment of 2500 km with km = 1000 gets n = 3 pieces, so two new points at f = 1/3
            // and 2/3, each piece about 833 km.
            long n = static_cast<long>(std::ceil(length / km));
            for (long k = 1; k < n; ++k) {
                double f = static_cast<double>(k) / static_cast<double>(n);
                // Spherical interpolation: s is the sine of the angle between a and b, so these
                // weights give points on the unit sphere evenly spaced by angle. Dividing by s is
                // why a tiny s is kept out above.
                double wa = std::sin((1 - f) * angle) / s, wb = std::sin(f * angle) / s;
                out.push_back({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
                // An entry at i describes the segment that arrives at point i, so the inserted
                // points repeat the end's colour and flag, not the start's.
                if (coloured) out_colours.push_back((*colours)[i]);
                if (flagged) out_flags.push_back((*flags)[i]);
            }
        }
        out.push_back(b);
        if (coloured) out_colours.push_back((*colours)[i]);
        if (flagged) out_flags.push_back((*flags)[i]);
    }
    points.swap(out);
    if (coloured) colours->swap(out_colours);
    if (flagged) flags->swap(out_flags);
}

// Gathers the lines of one step, or of all features if plan is null; tracks and crosses are made
// only with a plan. Features are read, not changed, so the same ones can serve step after step.
std::vector<cv_polyline> o2g_step_lines(const std::vector<o2g_feature>& features, const o2g_plan* plan,
                                        int step, const o2g_assembly_options& options)
{
    std::vector<cv_polyline> lines;
    // A track is written where its first feature stands among the others.
    struct track_work {
        size_t line;                                   // its index in lines
        std::vector<std::pair<double, size_t>> fixes;  // time, index of the feature
    };
    std::map<std::pair<int16_t, std::string>, track_work> tracks;
    for (size_t i = 0; i < features.size(); ++i) {
        const o2g_feature& f = features[i];
        if (plan && !in_step(*plan, step, f.time, options.mode)) continue;
        if (plan && is_track_point(f, options)) {
            auto key = std::make_pair(f.layer, f.track);
            auto it = tracks.find(key);
            if (it == tracks.end()) {
                // The track's line is pushed empty to hold its place and is filled after the loop,
                // when all its fixes are known. It is remembered by index because lines may
                // reallocate as it grows.
                it = tracks.emplace(key, track_work{lines.size(), {}}).first;
                lines.push_back(cv_polyline{{}, f.colour, f.fixed_class, f.source, {}});
            }
            it->second.fixes.emplace_back(f.time, i);
            continue;
        }
        for (const o2g_part& part : f.parts) {
            if (part.points.empty() && part.grid.empty()) continue;
            cv_polyline l{part.points, f.colour,  f.fixed_class, f.source,
                          {},          part.grid, part.ring,     part.no_stroke};
            o2g_densify(l.points, nullptr, options.densify_km, &l.no_stroke);
            lines.push_back(std::move(l));
        }
    }
    std::vector<size_t> heads;  // the latest fix of each track, into features
    for (auto& t : tracks) {
        std::vector<std::pair<double, size_t>>& fixes = t.second.fixes;
        // Features may come in any time order. The stable sort keeps fixes of equal time in
        // feature order, so the last feature among them is the head, the same choice that
        // o2g_label_places makes with >=.
        std::stable_sort(fixes.begin(), fixes.end(),
                         [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) {
                             return a.first < b.first;
                         });
        cv_polyline& l = lines[t.second.line];
        for (const auto& fix : fixes) {
            l.points.push_back(features[fix.second].parts[0].points[0]);
            l.colours.push_back(features[fix.second].colour);
        }
        o2g_densify(l.points, &l.colours, options.densify_km);
        heads.push_back(fixes.back().second);
    }
    // The crosses are appended after all the other lines, one at the latest fix of each track that
    // has a fix in this step.
    if (plan && options.mode == O2G_GROWING && options.cross_km > 0) {
        for (size_t h : heads) {
            const o2g_feature& f = features[h];
            o2g_cross(f.parts[0].points[0], options.cross_km, f.colour, f.fixed_class, f.source, lines);
        }
    }
    return lines;
}

// The version without time steps or tracks. It swaps the grid points and stroke flags out of the
// features to save copying them, so a second call would find them gone; the sphere points are
// copied and stay, as o2g_label_places still reads them.
std::vector<cv_polyline> o2g_take_lines(std::vector<o2g_feature>& features,
                                        const o2g_assembly_options& options)
{
    std::vector<cv_polyline> lines;
    for (o2g_feature& f : features) {
        for (o2g_part& part : f.parts) {
            if (part.points.empty() && part.grid.empty()) continue;
            cv_polyline l{part.points, f.colour, f.fixed_class, f.source, {}};
            l.grid.swap(part.grid);
            l.ring = part.ring;
            l.no_stroke.swap(part.no_stroke);
            o2g_densify(l.points, nullptr, options.densify_km, &l.no_stroke);
            lines.push_back(std::move(l));
        }
    }
    return lines;
}

// The inverse of the points' layout, where y is minus cos(lat) sin(lon); hence the sign of v.y.
// Only ratios matter, so v need not be of exactly unit length.
void o2g_lon_lat(cv_vec v, double* lon, double* lat)
{
    *lat = std::atan2(v.z, std::hypot(v.x, v.y)) / DEG;
    *lon = std::atan2(-v.y, v.x) / DEG;
}

// Marks a line as a ring if its ends meet, and flags the edges that cv_closing_edge_at picks out.
// A line of fewer than 4 points, the least a closed triangle needs, or with ends apart is returned
// unchanged.
bool o2g_close_ring(cv_polyline& line)
{
    bool on_grid = !line.grid.empty();
    size_t n = on_grid ? line.grid.size() : line.points.size();
    if (n < 4) return false;
    auto at = [&](size_t i) {
        // Ends are compared after rounding to the grid: x of 0.50000 and 0.50001 are 8192 and
        // 8192.16 units, both 8192, and so count as one.
        cv_grid_point g = on_grid ? line.grid[i] : cv_to_grid(line.points[i]);
        return cv_vec{g.x / double(CV_UNITS), g.y / double(CV_UNITS), g.z / double(CV_UNITS)};
    };
    cv_vec a = at(0), b = at(n - 1);
    if (a.x != b.x || a.y != b.y || a.z != b.z) return false;
    line.ring = true;
    line.no_stroke.assign(n, 0);
    bool any = false;
    for (size_t i = 1; i < n; ++i) {
        // Flag i is for the edge from i - 1 to i, so flag 0 stays 0. With no edge flagged the
        // vector is emptied again.
        line.no_stroke[i] = cv_closing_edge_at(at(i - 1), at(i));
        any = any || line.no_stroke[i];
    }
    if (!any) line.no_stroke.clear();
    return true;
}

void o2g_cross(cv_vec p, double km, uint8_t colour, int8_t fixed_class, int16_t source,
               std::vector<cv_polyline>& lines)
{
    double lon = 0, lat = 0;
    o2g_lon_lat(p, &lon, &lat);
    double phi = lat * DEG, lambda = lon * DEG;
    // the local east and north, as the labels take them (defined at a pole too)
    cv_vec east = {-std::sin(lambda), -std::cos(lambda), 0};
    cv_vec north = {-std::sin(phi) * std::cos(lambda), std::sin(phi) * std::sin(lambda), std::cos(phi)};
    double a = km / 2 / CV_KM_PER_RADIUS, c = std::cos(a), s = std::sin(a);
    for (cv_vec d : {east, north}) {
        // As d is a unit vector at right angles to p, c p ± s d lies on the sphere at angle a from
        // p: a cross of 200 km reaches 100 km to each side.
        cv_vec from = {c * p.x - s * d.x, c * p.y - s * d.y, c * p.z - s * d.z};
        cv_vec to = {c * p.x + s * d.x, c * p.y + s * d.y, c * p.z + s * d.z};
        lines.push_back(cv_polyline{{from, to}, colour, fixed_class, source});
    }
}

// Makes a place for each labelled point or area of the step, but one per track, at its latest
// labelled fix.
std::vector<cv_place> o2g_label_places(const std::vector<o2g_feature>& features,
                                       const o2g_assembly_options& options, int label_colour,
                                       double height_km, const o2g_plan* plan, int step)
{
    std::vector<cv_place> places;
    std::map<std::pair<int16_t, std::string>, size_t> latest;  // track -> index into places
    std::map<std::pair<int16_t, std::string>, double> latest_time;
    for (const o2g_feature& f : features) {
        bool at_point = f.point && !f.parts.empty() && !f.parts[0].points.empty();
        if (f.label.empty() || !(at_point || f.area)) continue;
        if (plan && !in_step(*plan, step, f.time, options.mode)) continue;
        double lon = 0, lat = 0;
        o2g_lon_lat(f.area ? f.inside : f.parts[0].points[0], &lon, &lat);
        cv_place p{f.label, lat, lon,       label_colour >= 0 ? label_colour : f.colour,
                   0,       15,  height_km, f.rank};
        if (f.area) {
            // half the text's width west along the parallel (none at a pole)
            double n = static_cast<double>(std::min(f.label.size(), static_cast<size_t>(CV_TEXT_MAX)));
            double half = n * height_km * CV_PITCH / 2 / CV_KM_PER_RADIUS;
            double across = std::cos(lat * DEG);
            // A degree of longitude shrinks with cos(lat), so the shift in degrees is divided by
            // it: at 60 degrees the same length takes twice the degrees. A result past -180 is
            // wrapped, -180.5 becoming 179.5.
            if (across > 1e-6) p.longitude = lon - half / across / DEG;
            if (p.longitude < -180) p.longitude += 360;
            places.push_back(p);
            continue;
        }
        if (!is_track_point(f, options)) {
            places.push_back(p);
            continue;
        }
        // Beside the cross at the head, its text beginning a quarter of a
        // character after the cross's east arm.
        double across = std::cos(lat * DEG);
        if (options.mode == O2G_GROWING && options.cross_km > 0 && across > 1e-6) {
            double gap = (options.cross_km / 2 + height_km * CV_PITCH / 4) / CV_KM_PER_RADIUS;
            p.longitude = lon + gap / across / DEG;
            if (p.longitude > 180) p.longitude -= 360;
        }
        auto key = std::make_pair(f.layer, f.track);
        auto it = latest.find(key);
        if (it == latest.end()) {
            latest[key] = places.size();
            latest_time[key] = f.time;
            places.push_back(p);
        } else if (f.time >= latest_time[key]) {
            // A later fix replaces the place where it stands, so the track keeps its position in
            // the list.
            places[it->second] = p;
            latest_time[key] = f.time;
        }
    }
    if (options.label_order != 0) cv_order_by_rank(places, options.label_order < 0);
    return places;
}
