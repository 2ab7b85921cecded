// The terminal display's cells for the world sample on the 640x480 screen:
// one whole frame (every cell encoded and written after a clearing), and one
// key's changes (a spin step east: the cells encoded again and only those
// that changed written), on terminals of 80x24 and 160x50.  The bytes are
// counters; the floor of each is one look at every pixel of the screen,
// which no showing can do without.  bench/tty_latency.sh measures the real
// program on a pseudo-terminal, from a key to the last byte of its redraw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/tty_cells.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

namespace {

struct frames {
    std::vector<uint8_t> before, after;  // the screen before and after the key
    int16_t width, height;
};

const frames& world_frames()
{
    static frames f;
    if (!f.before.empty()) return f;
    display_choose(DISPLAY_HEADLESS);
    std::string a0 = "orbview", a1 = std::string(ORB_SOURCE_DIR) + "/samples/world";
    char* argv[] = {&a0[0], &a1[0], nullptr};
    orbview_startup(2, argv);
    f.width = int16_t(getmaxx() + 1);
    f.height = int16_t(getmaxy() + 1);
    const size_t n = size_t(f.width) * size_t(f.height);
    // The loop's first pass draws the view the loop starts with; then the key.
    std::vector<display_input> s(1, script_pause());
    auto run = [&s]() {
        display_script_passes(s.data(), int(s.size()));
        view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
                  step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
                  startup.mouse_present);
    };
    run();
    f.before.assign(graphics_framebuffer(), graphics_framebuffer() + n);
    display_input r[3];
    const int k = key_script_records(KEY_CTRL_RIGHT, r);
    s.assign(r, r + k);
    s.push_back(script_pause());
    run();
    f.after.assign(graphics_framebuffer(), graphics_framebuffer() + n);
    return f;
}

struct cells_out {
    std::vector<tty_cell> a, b;
    std::vector<char> out;
    tty_fit fit;
};

cells_out prepare(int32_t cols, int32_t rows)
{
    cells_out c;
    tty_fit_picture(cols, rows, 0, 0, TTY_BRAILLE, &c.fit);
    c.a.resize(size_t(c.fit.width) * size_t(c.fit.height));
    c.b.resize(c.a.size());
    c.out.resize(TTY_MAX_BYTES);
    return c;
}

// goal BM_TtyFullFrame: <= 2 ms
void BM_TtyFullFrame(benchmark::State& state)
{
    const frames& f = world_frames();
    cells_out c = prepare(int32_t(state.range(0)), int32_t(state.range(1)));
    size_t bytes = 0;
    for (auto _ : state) {
        tty_encode_cells(f.before.data(), f.width, f.height, c.fit, TTY_BRAILLE, c.b.data());
        bytes = tty_emit_cells(c.a.data(), c.b.data(), c.fit, true, c.out.data(), c.out.size());
        benchmark::DoNotOptimize(c.out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TtyFullFrame)->Args({80, 24})->Args({160, 50})->Unit(benchmark::kMicrosecond);

// goal BM_TtyKeyFrame: <= 2 ms
void BM_TtyKeyFrame(benchmark::State& state)
{
    const frames& f = world_frames();
    cells_out c = prepare(int32_t(state.range(0)), int32_t(state.range(1)));
    tty_encode_cells(f.before.data(), f.width, f.height, c.fit, TTY_BRAILLE, c.a.data());
    size_t bytes = 0;
    for (auto _ : state) {
        tty_encode_cells(f.after.data(), f.width, f.height, c.fit, TTY_BRAILLE, c.b.data());
        bytes = tty_emit_cells(c.a.data(), c.b.data(), c.fit, false, c.out.data(), c.out.size());
        benchmark::DoNotOptimize(c.out.data());
    }
    size_t changed = 0;
    for (size_t i = 0; i < c.a.size(); ++i) changed += std::memcmp(&c.a[i], &c.b[i], sizeof c.a[i]) != 0;
    state.counters["bytes"] = double(bytes);
    state.counters["cells_changed"] = double(changed);
    state.counters["cells"] = double(c.a.size());
}
BENCHMARK(BM_TtyKeyFrame)->Args({80, 24})->Args({160, 50})->Unit(benchmark::kMicrosecond);

// One look at every pixel: what any showing of the screen costs at least.
void pixel_floor(benchmark::State& state)
{
    const frames& f = world_frames();
    for (auto _ : state) {
        uint32_t lit = 0;
        for (uint8_t p : f.after) lit += p != 0;
        benchmark::DoNotOptimize(lit);
    }
}

void BM_TtyFullFrame_floor(benchmark::State& state) { pixel_floor(state); }
BENCHMARK(BM_TtyFullFrame_floor)->Args({80, 24})->Args({160, 50})->Unit(benchmark::kMicrosecond);

void BM_TtyKeyFrame_floor(benchmark::State& state) { pixel_floor(state); }
BENCHMARK(BM_TtyKeyFrame_floor)->Args({80, 24})->Args({160, 50})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
