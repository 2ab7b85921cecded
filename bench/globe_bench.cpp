// The cost of a redraw (set_view and draw_globe of a sample time step into the
// headless framebuffer) at the views a user meets, and of the per-point
// integer projection, each next to a floor measured in the same run:
//  - a redraw's floor writes the bytes of the disc that lie in the viewport
//    once and projects the step's records with the plain double loop below,
//    the work no redraw of the view can avoid;
//  - the projection's floor is the same per-point work in double precision:
//    the eye test, three dot products and two divisions.
// Times are per redraw and per point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "globe/draw.h"
#include "globe/fill.h"
#include "globe/fixed.h"
#include "globe/view.h"
#include "lldata/lldata.h"
#include "matrix/matrix.h"
#include "pc/display.h"
#include "pc/graphics.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

namespace {

const double PI = 3.14159265358979323846;
const float FOV = (float)(PI / 5);  // the loop keeps fov as a 32-bit float

std::vector<ll_point> read_step(const char* name)
{
    std::vector<ll_point> block(800);
    const std::string path = std::string(ORB_SOURCE_DIR) + "/samples/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "globe_bench: cannot open %s\n", path.c_str());
        exit(1);
    }
    block.resize((size_t)ll_read_binary_file(f, block.data(), 800));
    fclose(f);
    return block;
}

void start_screen(int16_t driver = GR_DRIVER_VGA, int16_t mode = GR_MODE_VGA_HI)
{
    display_choose(DISPLAY_HEADLESS);
    initgraph(&driver, &mode, "");
    const int16_t maxx = getmaxx(), maxy = getmaxy();
    setviewport(1, maxy / 24, maxx - 1, (int16_t)(maxy - 1 - maxy / 24), 1);
    view_geom = view_geometry{};
    init_view_geometry();
}

struct bench_view {
    const char* data;
    double lat, lon;
    int16_t alt;
    double tilt, heading;
    int16_t driver, mode;
};

const bench_view DEFAULT_VIEW = {"world.glo", 30, -90, 460, 0, 0, GR_DRIVER_VGA, GR_MODE_VGA_HI};
const bench_view BRITAIN_105 = {"britain.glo", 55, -4, 105, 0, 0, GR_DRIVER_VGA, GR_MODE_VGA_HI};
const bench_view BRITAIN_105_CGA = {"britain.glo", 55, -4, 105, 0, 0, GR_DRIVER_CGA, GR_MODE_CGA_HI};
const bench_view FAR_VIEW = {"world.glo", 0, 0, 2000, 0, 0, GR_DRIVER_VGA, GR_MODE_VGA_HI};
const bench_view TURNED_VIEW = {"world.glo", 30, -90, 460, 15, 30, GR_DRIVER_VGA, GR_MODE_VGA_HI};
const bench_view LIMB_VIEW = {"world.glo", 45, 10, 150, 60, 0, GR_DRIVER_VGA, GR_MODE_VGA_HI};

// The view's transform in double precision, for the floors.
struct double_view {
    double eye[3];      // Earth radii
    double rows[3][4];  // x, y and w rows: weights of x, y, z and 1
    double cx, cy;
};

double_view double_of_view()
{
    double_view d;
    for (int i = 0; i < 3; i++) d.eye[i] = fx_state.fx_eye[i] / 256.0;
    static const int column[3] = {1, 2, 4};
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 4; i++) d.rows[r][i] = Mstate.Mmatrix[i + 1][column[r]];
    d.cx = fx_state.fx_centre[0];
    d.cy = fx_state.fx_centre[1];
    return d;
}

// The plain double loop for one point: the eye test, and for a point that
// faces the eye its viewport position.  Returns x + y, or 0.
inline int32_t project_double(const double_view& d, const ll_point& p)
{
    const double x = p.x / 16384.0, y = p.y / 16384.0, z = p.z / 16384.0;
    if (d.eye[0] * x + d.eye[1] * y + d.eye[2] * z < 1) return 0;
    const double X = d.rows[0][0] * x + d.rows[0][1] * y + d.rows[0][2] * z + d.rows[0][3];
    const double Y = d.rows[1][0] * x + d.rows[1][1] * y + d.rows[1][2] * z + d.rows[1][3];
    const double W = d.rows[2][0] * x + d.rows[2][1] * y + d.rows[2][2] * z + d.rows[2][3];
    return (int32_t)(X / W + d.cx) + (int32_t)(Y / W + d.cy);
}

void redraw(benchmark::State& state, const bench_view& v)
{
    start_screen(v.driver, v.mode);
    const std::vector<ll_point> step = read_step(v.data);
    float scale;
    const int16_t level = detail_level(v.alt, FOV, &scale);
    set_view(v.lat, v.lon, v.alt, FOV, v.tilt, v.heading);
    for (auto _ : state) {
        // The same view again, as after a key that changes nothing visible
        // of the globe's size: no clearing.
        set_view(v.lat, v.lon, v.alt, FOV, v.tilt, v.heading);
        draw_globe(step.data(), (int16_t)step.size(), level);
        benchmark::ClobberMemory();
    }
}

void redraw_floor(benchmark::State& state, const bench_view& v)
{
    start_screen(v.driver, v.mode);
    const std::vector<ll_point> step = read_step(v.data);
    set_view(v.lat, v.lon, v.alt, FOV, v.tilt, v.heading);
    const double_view d = double_of_view();
    // The disc's rows inside the viewport, computed once: what the floor
    // writes per redraw.
    struct row_span {
        int32_t y, x0, n;
    };
    std::vector<row_span> rows;
    const int32_t cx = (view_geom.vx_min + view_geom.vx_max) / 2;
    const int32_t cy = (view_geom.vy_min + view_geom.vy_max) / 2;
    const double r = view_geom.horizon_r;
    for (int32_t y = view_geom.vy_min; y <= view_geom.vy_max; y++) {
        const double dy = y - cy;
        if (dy * dy > r * r) continue;
        const int32_t hw = (int32_t)sqrt(r * r - dy * dy);
        const int32_t x0 = std::max<int32_t>(cx - hw, view_geom.vx_min);
        const int32_t x1 = std::min<int32_t>(cx + hw, view_geom.vx_max);
        if (x0 <= x1) rows.push_back({y, x0, x1 - x0 + 1});
    }
    static uint8_t screen[640 * 480];
    for (auto _ : state) {
        for (const row_span& s : rows) memset(&screen[s.y * 640 + s.x0], 0, (size_t)s.n);
        int32_t sum = 0;
        for (const ll_point& p : step) sum += project_double(d, p);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
}

// goal BM_RedrawDefault: <= 25 us
void BM_RedrawDefault(benchmark::State& state) { redraw(state, DEFAULT_VIEW); }
void BM_RedrawDefault_floor(benchmark::State& state) { redraw_floor(state, DEFAULT_VIEW); }
BENCHMARK(BM_RedrawDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawDefault_floor)->Unit(benchmark::kMicrosecond);

// goal BM_RedrawBritain105: <= 60 us
void BM_RedrawBritain105(benchmark::State& state) { redraw(state, BRITAIN_105); }
void BM_RedrawBritain105_floor(benchmark::State& state) { redraw_floor(state, BRITAIN_105); }
BENCHMARK(BM_RedrawBritain105)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawBritain105_floor)->Unit(benchmark::kMicrosecond);

// goal BM_RedrawBritain105Cga: <= 60 us
void BM_RedrawBritain105Cga(benchmark::State& state) { redraw(state, BRITAIN_105_CGA); }
void BM_RedrawBritain105Cga_floor(benchmark::State& state) { redraw_floor(state, BRITAIN_105_CGA); }
BENCHMARK(BM_RedrawBritain105Cga)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawBritain105Cga_floor)->Unit(benchmark::kMicrosecond);

// goal BM_RedrawFar: <= 25 us
void BM_RedrawFar(benchmark::State& state) { redraw(state, FAR_VIEW); }
void BM_RedrawFar_floor(benchmark::State& state) { redraw_floor(state, FAR_VIEW); }
BENCHMARK(BM_RedrawFar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawFar_floor)->Unit(benchmark::kMicrosecond);

// The true outline of a turned view is found row by row in floating point.
void BM_RedrawTurned(benchmark::State& state) { redraw(state, TURNED_VIEW); }
void BM_RedrawTurned_floor(benchmark::State& state) { redraw_floor(state, TURNED_VIEW); }
BENCHMARK(BM_RedrawTurned)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawTurned_floor)->Unit(benchmark::kMicrosecond);

// Land: the redraw of a step whose closed rings are marked as land, with
// the sea and the land filled (the disc in the sea colour, the fill, the
// outline, the rim), against the outline-only redraw of the same step (the
// black disc, the outline, the rim), each after a set_view that moves the
// view a little, as a key does, so that nothing of one view's work is kept
// for the next.  The fill costs no more than the outline-only redraw when the
// redraw with land takes at most twice the floor.
void land(benchmark::State& state, const bench_view& v, bool fill)
{
    start_screen(v.driver, v.mode);
    std::vector<ll_point> step = read_step(v.data);
    // The closed polylines become rings of land.
    for (size_t i = 0; i < step.size();) {
        size_t end = i + 1;
        while (end < step.size() && !(step[end].flags & LL_PEN_UP)) end++;
        const ll_point &a = step[i], &b = step[end - 1];
        if (end - i > 2 && a.x == b.x && a.y == b.y && a.z == b.z)
            for (size_t k = i; k < end; k++) step[k].flags |= LL_FILL;
        i = end;
    }
    float scale;
    const int16_t level = detail_level(v.alt, FOV, &scale);
    draw_set_sea_colour(fill ? 1 : 0);
    set_view(v.lat, v.lon, v.alt, FOV, v.tilt, v.heading);
    int64_t n = 0;
    for (auto _ : state) {
        const double lon = v.lon + ((n++ & 1) ? 0.1 : 0);
        set_view(v.lat, lon, v.alt, FOV, v.tilt, v.heading);
        draw_globe_disc();
        if (fill) fill_rings(step.data(), (int16_t)step.size(), level, 2);
        draw_points(step.data(), (int16_t)step.size(), level);
        draw_globe_rim();
        benchmark::ClobberMemory();
    }
    draw_set_sea_colour(0);
}

// goal BM_LandDefault: <= 2x the floor
void BM_LandDefault(benchmark::State& state) { land(state, DEFAULT_VIEW, true); }
void BM_LandDefault_floor(benchmark::State& state) { land(state, DEFAULT_VIEW, false); }
BENCHMARK(BM_LandDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandDefault_floor)->Unit(benchmark::kMicrosecond);

// goal BM_LandBritain105: <= 2x the floor
void BM_LandBritain105(benchmark::State& state) { land(state, BRITAIN_105, true); }
void BM_LandBritain105_floor(benchmark::State& state) { land(state, BRITAIN_105, false); }
BENCHMARK(BM_LandBritain105)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandBritain105_floor)->Unit(benchmark::kMicrosecond);

// goal BM_LandFar: <= 2x the floor
void BM_LandFar(benchmark::State& state) { land(state, FAR_VIEW, true); }
void BM_LandFar_floor(benchmark::State& state) { land(state, FAR_VIEW, false); }
BENCHMARK(BM_LandFar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandFar_floor)->Unit(benchmark::kMicrosecond);

// goal BM_LandTurned: <= 2x the floor
void BM_LandTurned(benchmark::State& state) { land(state, TURNED_VIEW, true); }
void BM_LandTurned_floor(benchmark::State& state) { land(state, TURNED_VIEW, false); }
BENCHMARK(BM_LandTurned)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandTurned_floor)->Unit(benchmark::kMicrosecond);

// Close and tilted toward the horizon: rings cut by the horizon and by the
// eye's plane.
// goal BM_LandLimb: <= 2x the floor
void BM_LandLimb(benchmark::State& state) { land(state, LIMB_VIEW, true); }
void BM_LandLimb_floor(benchmark::State& state) { land(state, LIMB_VIEW, false); }
BENCHMARK(BM_LandLimb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LandLimb_floor)->Unit(benchmark::kMicrosecond);

// One point per iteration, cycling through the world sample's records: the
// eye test, and fx_to_screen of the record for a point that faces the eye,
// as the drawing of a time step takes them.
void project(benchmark::State& state, int16_t alt, float fov)
{
    start_screen();
    const std::vector<ll_point> step = read_step("world.glo");
    set_view(30, -90, alt, fov, 0, 0);
    size_t i = 0;
    int32_t sum = 0;
    for (auto _ : state) {
        const ll_point& p = step[i];
        if (++i == step.size()) i = 0;
        if (fx_visible(p.x, p.y, p.z)) {
            const fx_xy s = fx_to_screen(p);
            sum += s.x + s.y;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void project_floor(benchmark::State& state, int16_t alt, float fov)
{
    start_screen();
    const std::vector<ll_point> step = read_step("world.glo");
    set_view(30, -90, alt, fov, 0, 0);
    const double_view d = double_of_view();
    size_t i = 0;
    int32_t sum = 0;
    for (auto _ : state) {
        const ll_point& p = step[i];
        if (++i == step.size()) i = 0;
        sum += project_double(d, p);
        benchmark::DoNotOptimize(sum);
    }
}

// goal BM_Project: <= 1.1 x the floor
void BM_Project(benchmark::State& state) { project(state, 460, FOV); }
void BM_Project_floor(benchmark::State& state) { project_floor(state, 460, FOV); }
BENCHMARK(BM_Project);
BENCHMARK(BM_Project_floor);

// A narrow field close up divides by the finer w row.
// goal BM_ProjectFine: <= 1.1 x the floor
void BM_ProjectFine(benchmark::State& state) { project(state, 300, (float)(PI / 20)); }
void BM_ProjectFine_floor(benchmark::State& state) { project_floor(state, 300, (float)(PI / 20)); }
BENCHMARK(BM_ProjectFine);
BENCHMARK(BM_ProjectFine_floor);

}  // namespace

BENCHMARK_MAIN();
