// The cost of a redraw of the default view (set_view and draw_globe of a full
// 799-record time step into the headless 640x480 framebuffer), and of the
// per-point projection alone (fx_visible, and fx_to_screen for visible points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "globe/draw.h"
#include "globe/fixed.h"
#include "globe/view.h"
#include "pc/display.h"
#include "pc/graphics.h"

namespace {

const double PI = 3.14159265358979323846;
const float FOV = (float)(PI / 5);

// A coastline-like step: 17 polylines of 47 points each, wandering over the
// sphere in small, turning steps, so that about half of them face the eye in
// any view.  Classes 10..15 so that the default view (level 12) keeps most.
std::vector<ll_point> coastline()
{
    std::vector<ll_point> step;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (double)((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int line = 0; line < 17; line++) {
        double lat = -60 + 120 * next(), lon = -180 + 360 * next();
        double course = 2 * PI * next();
        for (int k = 0; k < 47; k++) {
            const double a = lat * PI / 180, b = lon * PI / 180;
            ll_point p;
            p.x = (int16_t)lround(16384 * cos(a) * cos(b));
            p.y = (int16_t)lround(-16384 * cos(a) * sin(b));
            p.z = (int16_t)lround(16384 * sin(a));
            p.colour = (uint8_t)(1 + line % 14);
            p.flags = (uint8_t)((10 + (k * 7) % 6) | (k == 0 ? LL_PEN_UP : 0));
            step.push_back(p);
            course += (next() - 0.5) * 0.8;
            lat += 1.5 * cos(course);
            lon += 1.5 * sin(course);
            if (lat > 85 || lat < -85)
                course += PI;
        }
    }
    step.resize(799);
    return step;
}

void start_screen()
{
    display_use_headless();
    int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
    initgraph(&driver, &mode, "");
    setviewport(1, 19, 638, 459, 1);
    init_view_geometry();
}

void BM_Redraw(benchmark::State& state)
{
    start_screen();
    const std::vector<ll_point> step = coastline();
    float scale;
    const int16_t level = detail_level(460, FOV, &scale);
    double longitude = -90;
    for (auto _ : state) {
        // Spinning east, as a held key does: alt unchanged, so no clearing.
        longitude += 0.5;
        set_view(30, longitude, 460, FOV, 0, 0);
        draw_globe(step.data(), (int16_t)step.size(), level);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Redraw);

void BM_RedrawTurned(benchmark::State& state)
{
    start_screen();
    const std::vector<ll_point> step = coastline();
    float scale;
    const int16_t level = detail_level(460, FOV, &scale);
    double longitude = -90;
    set_view(30, longitude, 460, FOV, 15, 30);
    for (auto _ : state) {
        longitude += 0.5;
        set_view(30, longitude, 460, FOV, 15, 30);
        draw_globe(step.data(), (int16_t)step.size(), level);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RedrawTurned);

void BM_ProjectPoints(benchmark::State& state)
{
    start_screen();
    const std::vector<ll_point> step = coastline();
    set_view(30, -90, (int16_t)state.range(0), FOV, 0, 0);
    for (auto _ : state) {
        int32_t sum = 0;
        for (const ll_point& p : step)
            if (fx_visible(p.x, p.y, p.z)) {
                const fx_xy s = fx_to_screen(p.x, p.y, p.z);
                sum += s.x + s.y;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)step.size());
}
// 460: the default view; 300: a closer one that divides by the finer w row.
BENCHMARK(BM_ProjectPoints)->Arg(460)->Arg(300);

}  // namespace

BENCHMARK_MAIN();
