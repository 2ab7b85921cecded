// The redraw of a tile set of the whole of GSHHG's full-resolution
// shorelines (land and lakes, about 10 million points) at the views a user
// meets: the whole globe, 300 over Europe, 101 over a Norwegian fjord, and
// tilted to 60 degrees at the limb over the fjords.  Each is timed with its
// tiles in the cache, beside its floor from the same run: the same redraw of
// samples/world.glo, today's 799 records, at the same view.  The first
// redraw of each view, which reads its tiles, is reported on its own, and the
// redraw with the land filled (-land) beside the outline's.  The same
// picture with its lines already found (the disc, those lines, the rim) is
// the floor under each redraw: the cost of its pixels alone.
//
// The set is made once into BUILD/bench/gshhg-full/ (gmt coast writes the
// shorelines, the converters' tile writer builds the set); without gmt and
// gmt-gshhg-full the benchmark says so and skips.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "coast2glo.h"
#include "convert_tiles.h"
#include "globe/draw.h"
#include "globe/fill.h"
#include "globe/fixed.h"
#include "globe/tiles.h"
#include "globe/view.h"
#include "lldata/lldata.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/graphics.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif
#ifndef ORB_BINARY_DIR
#define ORB_BINARY_DIR "."
#endif

namespace {

const double PI = 3.14159265358979323846;
const float FOV = (float)(PI / 5);
const std::string SET = std::string(ORB_BINARY_DIR) + "/gshhg-full/coast";

// TILES_BENCH_SET=PREFIX measures another set (PREFIX.tiles) instead.
std::string set_prefix()
{
    const char* other = std::getenv("TILES_BENCH_SET");
    return other && *other ? other : SET;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The set, made from gmt's text when it is not there yet; "" or why not.
std::string make_set()
{
    if (exists(set_prefix() + ".tiles")) return "";
    if (!exists("/usr/share/gmt-gshhg/binned_GSHHS_f.nc") &&
        !exists("/usr/share/gmt/coast/binned_GSHHS_f.nc"))
        return "gmt-gshhg-full is not installed (apt-get install gmt gmt-gshhg-full)";
    std::string text = std::string(ORB_BINARY_DIR) + "/gshhg-full.txt";
    std::string cmd =
        "cd /tmp && gmt coast -Rd -Df -A0/1/2 -W -M --GMT_HISTORY=false --FORMAT_FLOAT_OUT=%.10g > " +
        text + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "gmt coast failed (is gmt installed?)";
    std::ifstream in(text);
    std::vector<cv_polyline> lines;
    std::string error;
    if (!c2g_read_polylines(in, text, 10, -1, lines, error)) return error;
    c2g_join(lines, 0);
    ct_options options;
    ct_source source;
    for (const cv_polyline& l : lines) {
        ct_line c;
        c.colour = l.colour;
        for (const cv_vec& v : l.points) {
            c.lon.push_back(-std::atan2(v.y, v.x) * 180 / PI);
            c.lat.push_back(std::atan2(v.z, std::hypot(v.x, v.y)) * 180 / PI);
        }
        const cv_vec &a = l.points.front(), &b = l.points.back();
        c.ring = l.points.size() > 3 && a.x == b.x && a.y == b.y && a.z == b.z;
        ct_add(source, c, options);
    }
    lines.clear();
    std::remove(text.c_str());
    mkdir((std::string(ORB_BINARY_DIR) + "/gshhg-full").c_str(), 0755);
    if (!ct_write(ct_build(source, options), SET, "GSHHG full, levels 1 and 2, for tiles_bench", error))
        return error;
    return "";
}

struct bench_view {
    double lat, lon;
    int16_t alt;
    double tilt;
};
const bench_view WHOLE = {30, -90, 460, 0};
const bench_view EUROPE = {50, 10, 300, 0};
const bench_view FJORD = {61, 5.5, 101, 0};
const bench_view LIMB = {61.5, 6, 105, 60};

struct screen_state {
    bool ready = false;
    std::string skip;
    int16_t set = -1;
    std::vector<ll_point> world;
};
screen_state screen;

void start_screen()
{
    if (screen.ready) return;
    screen.ready = true;
    screen.skip = make_set();
    display_choose(DISPLAY_HEADLESS);
    int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
    initgraph(&driver, &mode, "");
    setviewport(1, 19, 638, 459, 1);
    init_view_geometry();
    screen.world.resize(800);
    FILE* f = std::fopen((std::string(ORB_SOURCE_DIR) + "/samples/world.glo").c_str(), "rb");
    if (f) {
        screen.world.resize((size_t)ll_read_binary_file(f, screen.world.data(), 800));
        std::fclose(f);
    }
    if (!screen.skip.empty()) return;
    ll_tile_set index;
    char error[LL_TILE_ERROR_SIZE];
    if (!ll_read_tile_index((set_prefix() + ".tiles").c_str(), &index, error, sizeof error)) {
        screen.skip = error;
        return;
    }
    screen.set = tile_add_set(&index, "coast.tiles");
}

int16_t look(const bench_view& v)
{
    float scale;
    const int16_t level = detail_level(v.alt, FOV, &scale);
    set_view(v.lat, v.lon, v.alt, PI / 5, v.tilt, 0);
    return level;
}

// One redraw as the loop does it: the disc, the tiles, the rim.
void redraw_tiles(const bench_view& v)
{
    const int16_t level = look(v);
    draw_globe_body(nullptr, 0, level);
    tile_draw_set(screen.set, level);
    draw_globe_rim();
}

// The same with the land filled (-land): each tile's rings, then the lines.
void redraw_tiles_filled(const bench_view& v)
{
    const int16_t level = look(v);
    draw_globe_disc();
    tile_fill_set(screen.set, level, 2);
    tile_draw_set(screen.set, level);
    draw_globe_rim();
}

void redraw_world(const bench_view& v)
{
    const int16_t level = look(v);
    draw_globe(screen.world.data(), (int16_t)screen.world.size(), level);
}

void BM_tiles_redraw(benchmark::State& state, bench_view v)
{
    start_screen();
    if (!screen.skip.empty()) {
        state.SkipWithError(screen.skip.c_str());
        return;
    }
    redraw_tiles(v);  // its tiles into the cache
    for (auto _ : state) redraw_tiles(v);
    state.counters["tiles"] = tile_state.last.drawn;
    state.counters["records"] = tile_state.last.records;
}

// The filled redraw, beside the outline's (the floor, from the same run).
void BM_tiles_filled(benchmark::State& state, bench_view v)
{
    start_screen();
    if (!screen.skip.empty()) {
        state.SkipWithError(screen.skip.c_str());
        return;
    }
    redraw_tiles_filled(v);
    for (auto _ : state) redraw_tiles_filled(v);
}

void BM_tiles_filled_floor(benchmark::State& state, bench_view v)
{
    start_screen();
    if (!screen.skip.empty()) {
        state.SkipWithError(screen.skip.c_str());
        return;
    }
    redraw_tiles(v);
    for (auto _ : state) redraw_tiles(v);
}

// The lines the last redraw of the set drew, found again from the records
// each drawn tile keeps for its level, tile after tile as the redraw takes
// them: the line from the record before to a shown one that continues it,
// and a shown isolated dot as a line to itself.
std::vector<line_segment> lines_of_last_redraw()
{
    std::vector<line_segment> lines;
    const tile_set_view& s = tile_state.sets[screen.set];
    std::vector<fx_xy> at;
    std::vector<uint8_t> kind;
    for (int32_t t = 0; t < s.index.count; ++t) {
        if (s.used[t] != tile_state.frame || s.records[t] == nullptr) continue;
        const ll_point* kept = s.records[t] + s.counts[t];
        const int32_t n = s.kept_counts[t];
        at.resize((size_t)n);
        kind.resize((size_t)n);
        fx_project_records(&fx_state, kept, n, 0, at.data(), kind.data());
        bool shown_before = false;
        for (int32_t k = 0; k < n; ++k) {
            const bool shown = kind[k] == FX_SHOWN;
            const bool dot = (kept[k].flags & DRAW_DOT) != 0;
            const bool moves = (kept[k].flags & (LL_PEN_UP | LL_NO_STROKE)) || !shown_before;
            if (shown && (dot || !moves)) {
                const fx_xy from = dot ? at[k] : at[k - 1];
                lines.push_back(line_segment{from.x, from.y, at[k].x, at[k].y, kept[k].colour});
            }
            shown_before = shown;
        }
    }
    return lines;
}

// The floor under a redraw of the set at a view: the same disc, lines and
// rim with the lines already found, the cost of the picture's pixels alone.
void BM_tiles_lines(benchmark::State& state, bench_view v)
{
    start_screen();
    if (!screen.skip.empty()) {
        state.SkipWithError(screen.skip.c_str());
        return;
    }
    redraw_tiles(v);
    const std::vector<line_segment> lines = lines_of_last_redraw();
    const int16_t level = look(v);
    for (auto _ : state) {
        draw_globe_body(nullptr, 0, level);
        line_segments(lines.data(), (int32_t)lines.size());
        draw_globe_rim();
    }
    state.counters["lines"] = (double)lines.size();
}

void BM_tiles_redraw_floor(benchmark::State& state, bench_view v)
{
    start_screen();
    for (auto _ : state) redraw_world(v);
}

// The first redraw of a view: its tiles read from their files (in the
// system's cache) as the view needs them.
void BM_tiles_first_redraw(benchmark::State& state, bench_view v)
{
    start_screen();
    if (!screen.skip.empty()) {
        state.SkipWithError(screen.skip.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        tile_drop_cache();
        state.ResumeTiming();
        redraw_tiles(v);
    }
    state.counters["read"] = tile_state.last.read;
}

// goal BM_tiles_redraw: <= 2 ms
BENCHMARK_CAPTURE(BM_tiles_redraw, whole_globe, WHOLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw_floor, whole_globe, WHOLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw, europe_300, EUROPE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw_floor, europe_300, EUROPE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw, fjord_101, FJORD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw_floor, fjord_101, FJORD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw, limb_tilt_60, LIMB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_redraw_floor, limb_tilt_60, LIMB)->Unit(benchmark::kMicrosecond);
// The redraw's pixels alone at each view, the floor under BM_tiles_redraw.
BENCHMARK_CAPTURE(BM_tiles_lines, whole_globe, WHOLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_lines, europe_300, EUROPE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_lines, fjord_101, FJORD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_lines, limb_tilt_60, LIMB)->Unit(benchmark::kMicrosecond);
// The fill costs no more than the outline: the filled redraw within twice
// the outline's.
// goal BM_tiles_filled: <= 2 x floor
BENCHMARK_CAPTURE(BM_tiles_filled, whole_globe, WHOLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled_floor, whole_globe, WHOLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled, europe_300, EUROPE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled_floor, europe_300, EUROPE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled, fjord_101, FJORD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled_floor, fjord_101, FJORD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled, limb_tilt_60, LIMB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_filled_floor, limb_tilt_60, LIMB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_first_redraw, europe_300, EUROPE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_tiles_first_redraw, fjord_101, FJORD)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
