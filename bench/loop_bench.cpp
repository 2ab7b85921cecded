// The view loop on the headless display: the time from a key reaching the
// console to its redraw being finished in the framebuffer (the loop's pass,
// the drain, the key's action, set_view and the whole globe), and a pass that
// finds nothing to do.  Each iteration runs one loop over a script of keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "pc/mouse_driver.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

static void start_on_world()
{
    static bool started = false;
    if (started) return;
    started = true;
    display_choose(DISPLAY_HEADLESS);
    std::string a0 = "orbview", a1 = std::string(ORB_SOURCE_DIR) + "/samples/world";
    char* argv[] = {&a0[0], &a1[0], nullptr};
    orbview_startup(2, argv);
}

static void run_script(const std::vector<display_input>& s)
{
    display_script_passes(s.data(), int(s.size()));
    view_loop(startup.start_alt, startup.start_lat, startup.start_lon, startup.name_count,
              step_tables.steps_loaded, step_tables.step_data, step_tables.step_count,
              startup.mouse_present);
}

// One key per poll, alternating east and west so the view stays put.
static void BM_KeyToFinishedRedraw(benchmark::State& state)
{
    start_on_world();
    const int keys = 100;
    std::vector<display_input> s;
    for (int i = 0; i < keys; ++i) {
        display_input r[3];
        int n = key_script_records(i % 2 ? KEY_CTRL_LEFT : KEY_CTRL_RIGHT, r);
        s.insert(s.end(), r, r + n);
        s.push_back(script_pause());
    }
    uint32_t redraws = 0;
    for (auto _ : state) {
        run_script(s);
        redraws += view_loop_result.redraws;
    }
    state.SetItemsProcessed(int64_t(redraws));
    state.counters["per_key"] =
        benchmark::Counter(double(redraws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyToFinishedRedraw)->Unit(benchmark::kMicrosecond);

// A continuous drag on the globe: one pointer movement a pass with the left
// button held, each answered by turning the view (turn_view_to) and one
// redraw.  per_motion is the time a movement costs; its inverse is the
// redraws a second a drag reaches before presenting.
static void BM_DragRedraw(benchmark::State& state)
{
    start_on_world();
    std::vector<display_input> s;
    s.push_back(mouse_script_move(250, 200));
    s.push_back(mouse_script_button(true, 1, 250, 200));
    s.push_back(script_pause());
    const int moves = 200;
    for (int i = 0; i < moves; ++i) {
        // Back and forth over 100 pixels, so the view stays near where it began.
        const int t = i % 100;
        const int16_t x = int16_t(250 + (t < 50 ? 2 * t : 200 - 2 * t));
        s.push_back(mouse_script_move(x, int16_t(200 + (x - 250) / 4)));
        s.push_back(script_pause());
    }
    s.push_back(mouse_script_button(false, 1, 250, 200));
    s.push_back(script_pause());
    uint32_t redraws = 0;
    for (auto _ : state) {
        run_script(s);
        redraws += view_loop_result.redraws;
    }
    state.counters["per_motion"] =
        benchmark::Counter(double(redraws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["redraws_per_s"] = benchmark::Counter(double(redraws), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DragRedraw)->Unit(benchmark::kMicrosecond);

// Passes that find no key and no movement: what the loop costs between keys
// apart from the display's wait (none on the headless display).
static void BM_IdlePass(benchmark::State& state)
{
    start_on_world();
    std::vector<display_input> s(1000, script_pause());
    uint32_t passes = 0;
    for (auto _ : state) {
        run_script(s);
        passes += view_loop_result.passes;
    }
    state.counters["per_pass"] =
        benchmark::Counter(double(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
