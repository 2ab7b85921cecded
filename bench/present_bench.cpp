// Presenting a native screen in a real X server (bench/present.sh runs this
// in a private virtual X server as large as the largest screen measured):
// orbview's window at 1920x1080 and at 3840x2160 against a bare SDL window
// of the same size, the floor, measured in the same run.
//   BM_Present: a frame whose every pixel of the drawing viewport changed
//     (drawn untimed) shown through the display (the changes found, the
//     cursor laid over them, the colours expanded into the window system's
//     image, the image handed to the X server);
//   BM_RedrawPresent: the loop's redraw of the world at the starting view,
//     turned a step east or west each time, and its frame presented;
//   BM_KeyRedrawPresent: the same, but from a key posted to the console as
//     the window would, through the view loop's own pass;
//   each _floor: the bare SDL window's image filled from a picture of its
//     own size already in the window's colours (a copy, no drawing) and
//     handed to the X server.
// The X server's work (it copies the image to the screen) is in both, as
// SDL waits for it (XSync) before it returns.
// usage: present_bench [google benchmark options]   (DISPLAY names the X server)
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "globe/view.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/picture.h"
#include "viewer/startup.h"
#include "viewer/view_loop.h"

#ifndef ORB_SOURCE_DIR
#define ORB_SOURCE_DIR "."
#endif

namespace {

// orbview started on the world sample in a native window of width x height,
// once per size; graphics are closed again when another size is asked for.
void start_native(int width, int height)
{
    static int open_w = 0, open_h = 0;
    if (open_w == width && open_h == height) return;
    if (open_w) closegraph();
    open_w = width;
    open_h = height;
    display_choose(DISPLAY_WINDOW);
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> words = {"orbview", "-m", "native",
                                      "-size",   size, std::string(ORB_SOURCE_DIR) + "/samples/world"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    if (!orbview_startup(int(words.size()), argv.data()) || getmaxx() + 1 != width ||
        getmaxy() + 1 != height) {
        std::fprintf(stderr, "present_bench: no %dx%d native screen (is DISPLAY's screen that large?)\n",
                     width, height);
        std::exit(1);
    }
    display_pump(0);
}

int height_of(int width) { return width == 1920 ? 1080 : 2160; }

void BM_Present(benchmark::State& state)
{
    const int w = int(state.range(0)), h = height_of(w);
    start_native(w, h);
    viewport_settings vp;
    getviewsettings(&vp);
    int16_t colour = 1;
    for (auto _ : state) {
        // The drawing is not the showing: only the pump is timed.
        state.PauseTiming();
        colour = int16_t(colour == 1 ? 2 : 1);
        setfillstyle(0, colour);
        bar(0, 0, int16_t(vp.right - vp.left), int16_t(vp.bottom - vp.top));
        state.ResumeTiming();
        display_pump(0);
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
// goal BM_Present: <= 1.3 x floor
BENCHMARK(BM_Present)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

void BM_RedrawPresent(benchmark::State& state)
{
    const int w = int(state.range(0)), h = height_of(w);
    start_native(w, h);
    double lon = -90;
    for (auto _ : state) {
        lon = lon == -90 ? -87 : -90;  // the spin step of the starting view
        float scale;
        const int16_t level = detail_level(460, FOV_START_FLOAT, &scale);
        set_view(30, lon, 460, FOV_START, 0, 0);
        draw_picture(step_tables.step_data[0], step_tables.step_count[0], level);
        display_pump(0);
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
// goal BM_RedrawPresent: <= 1.3 x floor
BENCHMARK(BM_RedrawPresent)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

// A key through the loop as the window delivers it (a key press and its
// release in the window system's queue): the pass finds it at its key
// poll, acts on it, and the next pass redraws; the picture is shown at its
// key poll.
void BM_KeyRedrawPresent(benchmark::State& state)
{
    const int w = int(state.range(0)), h = height_of(w);
    start_native(w, h);
    const view_loop_start s = {startup.start_alt,      startup.start_lat,        startup.start_lon,
                               startup.name_count,     step_tables.steps_loaded, step_tables.step_data,
                               step_tables.step_count, startup.mouse_present};
    view_state v;
    view_loop_begin(&v, &s);
    view_pass_redraw(&v, &s);
    view_pass_input(&v, &s);
    int i = 0;
    for (auto _ : state) {
        const bool left = ++i % 2 != 0;
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = left ? SDLK_LEFT : SDLK_RIGHT;
        e.key.keysym.scancode = left ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT;
        e.key.keysym.mod = KMOD_LCTRL;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        view_pass_input(&v, &s);   // takes the key
        view_pass_redraw(&v, &s);  // draws
        display_pump(0);           // shows (the next pass's key poll would)
    }
    view_loop_end(&v);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
// goal BM_KeyRedrawPresent: <= 1.3 x floor
BENCHMARK(BM_KeyRedrawPresent)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

// The bare SDL window: an image of the window's size in its own colours,
// copied into the window's image and handed to the X server.
void floor_present(benchmark::State& state)
{
    const int w = int(state.range(0)), h = height_of(w);
    start_native(w, h);  // the window system as orbview's window starts it
    SDL_Window* win =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    SDL_Surface* s = win ? SDL_GetWindowSurface(win) : nullptr;
    if (!s) {
        state.SkipWithError("no bare SDL window");
        if (win) SDL_DestroyWindow(win);
        return;
    }
    std::vector<uint32_t> picture[2] = {std::vector<uint32_t>(size_t(s->w) * size_t(s->h), 0xFF0000AA),
                                        std::vector<uint32_t>(size_t(s->w) * size_t(s->h), 0xFF00AA00)};
    int k = 0;
    for (auto _ : state) {
        k ^= 1;
        if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch),
                        picture[k].data() + size_t(y) * size_t(s->w), size_t(s->w) * 4);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(win);
    }
    SDL_DestroyWindow(win);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

void BM_Present_floor(benchmark::State& state) { floor_present(state); }
BENCHMARK(BM_Present_floor)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
void BM_RedrawPresent_floor(benchmark::State& state) { floor_present(state); }
BENCHMARK(BM_RedrawPresent_floor)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
void BM_KeyRedrawPresent_floor(benchmark::State& state) { floor_present(state); }
BENCHMARK(BM_KeyRedrawPresent_floor)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
