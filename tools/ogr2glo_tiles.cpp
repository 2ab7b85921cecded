// ogr2glo's tile sets: the features' lines and rings go to the tile writer
// (convert_tiles.h) as they are read; -j joins the lines at the end, and
// -min-area leaves out small rings.  No GDAL here.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "ogr2glo.h"

// The first ring is the outer one: if it is too small nothing of the polygon is written, while a
// small hole is left out by itself. Either way small goes up by one. Any fill but O2G_FILL_NO
// makes the rings fillable, without a test that they are closed.
void o2g_tile_polygon(o2g_tile_input& in, std::vector<ct_line>& rings, o2g_fill fill)
{
    for (size_t i = 0; i < rings.size(); ++i) {
        ct_line& r = rings[i];
        if (in.min_area_km2 > 0 && ct_ring_area_km2(r) < in.min_area_km2) {
            ++in.small;
            if (i == 0) return;  // the polygon goes, holes and all
            continue;
        }
        r.ring = fill != O2G_FILL_NO;
        ct_add(in.source, r, in.options);
    }
}

// While joining, a line of two or more points is moved into pieces, so the caller's copy is spent,
// and waits for o2g_tile_finish. Otherwise it goes to the tiles at once, as a ring only with
// O2G_FILL_YES and closed ends; the area limit applies to such rings alone.
void o2g_tile_line(o2g_tile_input& in, ct_line& line, o2g_fill fill)
{
    if (in.join && line.lon.size() >= 2) {
        in.pieces.push_back(std::move(line));
        in.piece_fill.push_back(static_cast<uint8_t>(fill));
        return;
    }
    line.ring = fill == O2G_FILL_YES && ct_closed(line);
    if (line.ring && in.min_area_km2 > 0 && ct_ring_area_km2(line) < in.min_area_km2) {
        ++in.small;
        return;
    }
    ct_add(in.source, line, in.options);
}

// To be called after the last line when joining, or the held pieces never reach the tiles.
void o2g_tile_finish(o2g_tile_input& in)
{
    if (in.pieces.empty()) return;
    // Pieces join only with pieces whose sources want the same fill.
    for (size_t i = 0; i < in.pieces.size(); ++i) in.pieces[i].tag = in.piece_fill[i];
    ct_join(in.pieces);
    // Must be off before the loop: otherwise o2g_tile_line would push each line back onto
    // in.pieces while it is being walked. The closed and area tests thus see whole joined lines,
    // and the fill comes from the tag because indices into piece_fill need not match after
    // joining.
    in.join = false;
    for (ct_line& l : in.pieces) o2g_tile_line(in, l, static_cast<o2g_fill>(l.tag));
    in.pieces.clear();
    in.piece_fill.clear();
}

// Chains lines where one's last grid point is another's first, forwards only: no line is reversed.
// Lines with colours per point, rings and lines of fewer than two points pass through unjoined.
void o2g_join_lines(std::vector<cv_polyline>& lines)
{
    auto grid_of = [](const cv_polyline& l, size_t i) {
        return l.grid.empty() ? cv_to_grid(l.points[i]) : l.grid[i];
    };
    auto size_of = [](const cv_polyline& l) { return l.grid.empty() ? l.points.size() : l.grid.size(); };
    auto key = [](cv_grid_point g) { return std::make_tuple(g.x, g.y, g.z); };
    std::map<std::tuple<int16_t, int16_t, int16_t>, std::vector<size_t>> starting_at;
    std::map<std::tuple<int16_t, int16_t, int16_t>, int> ending_at;
    size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        if (size_of(lines[i]) < 2 || !lines[i].colours.empty() || lines[i].ring) continue;
        starting_at[key(grid_of(lines[i], 0))].push_back(i);
        ending_at[key(grid_of(lines[i], size_of(lines[i]) - 1))] += 1;
    }
    std::vector<bool> used(n, false);
    std::vector<std::pair<size_t, cv_polyline>> chains;
    auto grow = [&](size_t i) {
        used[i] = true;
        cv_polyline chain = std::move(lines[i]);
        auto start = key(grid_of(chain, 0));
        for (;;) {
            auto end = key(grid_of(chain, size_of(chain) - 1));
            // A chain that has come back to its start is closed and takes no more pieces.
            if (end == start && size_of(chain) > 1) break;
            auto it = starting_at.find(end);
            size_t next = n;
            if (it != starting_at.end())
                for (size_t k : it->second)
                    if (!used[k] && lines[k].colour == chain.colour &&
                        lines[k].fixed_class == chain.fixed_class &&
                        lines[k].grid.empty() == chain.grid.empty()) {
                        next = k;
                        break;
                    }
            if (next == n) break;
            used[next] = true;
            // The next line's first point is the chain's last on the grid, so it is skipped. The
            // search admitted only lines of the same kind, which is why one test of the chain
            // settles both.
            if (chain.grid.empty())
                chain.points.insert(chain.points.end(), lines[next].points.begin() + 1,
                                    lines[next].points.end());
            else
                chain.grid.insert(chain.grid.end(), lines[next].grid.begin() + 1,
                                  lines[next].grid.end());
            lines[next] = cv_polyline();
        }
        chains.emplace_back(i, std::move(chain));
    };
    auto joinable = [&](size_t i) {
        return size_of(lines[i]) >= 2 && lines[i].colours.empty() && !lines[i].ring;
    };
    // Chains begin first where no line ends. Given B-C and then A-B, beginning at B-C would leave
    // two chains, as growth only adds at the end; beginning at A-B gives A-B-C. What is left over,
    // such as closed loops, may begin anywhere and is taken in the second pass.
    for (size_t i = 0; i < n; ++i)
        if (joinable(i) && !used[i] && ending_at.count(key(grid_of(lines[i], 0))) == 0) grow(i);
    for (size_t i = 0; i < n; ++i)
        if (joinable(i) && !used[i]) grow(i);
    for (size_t i = 0; i < n; ++i)
        if (!used[i] && !joinable(i)) chains.emplace_back(i, std::move(lines[i]));
    // Each chain takes the place of the line it began with, which keeps the order of the input.
    std::sort(chains.begin(), chains.end(),
              [](const std::pair<size_t, cv_polyline>& a, const std::pair<size_t, cv_polyline>& b) {
                  return a.first < b.first;
              });
    lines.clear();
    for (auto& c : chains) lines.push_back(std::move(c.second));
}

std::string o2g_tile_summary(const ct_source& source, const std::vector<ct_tile>& tiles)
{
    // The set keeps each range of levels once and in order: tiles of levels 0-2 and 3-3 give "0-2,
    // 3".
    std::set<std::pair<int, int>> tiers;
    long records = 0;
    for (const ct_tile& t : tiles) {
        tiers.insert({t.lo, t.hi});
        records += static_cast<long>(t.records.size());
    }
    std::string levels;
    for (const auto& t : tiers)
        levels += (levels.empty() ? "" : ", ") + std::to_string(t.first) +
                  (t.second > t.first ? "-" + std::to_string(t.second) : "");
    return std::to_string(source.points_in) + " points in (" + std::to_string(source.points_on_grid) +
           " on the grid), " + std::to_string(tiles.size()) + " tiles of " + std::to_string(records) +
           " records at levels " + levels;
}
