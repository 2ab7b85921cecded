// Opens a real window in the X server named by DISPLAY, draws a known picture
// on the 640x350 screen, and checks what the display does with it: the window
// size, a showing per change and none while idle, keys arriving from the
// window, and a second initgraph after closegraph.  window_check.sh runs it in
// a private X server, photographs the window after "ready" and types a key.
//
// Usage: pc_window_check <expected window width> <expected window height>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/display.h"
#include "pc/display_window.h"
#include "pc/graphics.h"

static int failures = 0;

static void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "pc_window_check: %s\n", what);
        ++failures;
    }
}

// A library of OpenGL (or its drivers and their compiler) mapped into this
// process; nullptr when none is.
static const char* opengl_mapped()
{
    static char line[512];
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return nullptr;
    static const char* const libraries[] = {"/libGL", "/libEGL", "/libLLVM", "_dri.so", "/libgallium"};
    const char* found = nullptr;
    while (!found && std::fgets(line, sizeof line, maps)) {
        for (const char* lib : libraries)
            if (std::strstr(line, lib)) found = line;
    }
    std::fclose(maps);
    return found;
}

static bool open_mode(int16_t driver, int16_t mode, int want_w, int want_h)
{
    initgraph(&driver, &mode, "");
    if (graphresult() != GR_OK) {
        std::fprintf(stderr, "pc_window_check: %s\n", grapherrormsg(graphresult()));
        return false;
    }
    int w = 0, h = 0;
    check(display_window_size(&w, &h), "no window size");
    if (w != want_w || h != want_h) {
        std::fprintf(stderr, "pc_window_check: window %dx%d, want %dx%d\n", w, h, want_w, want_h);
        ++failures;
    }
    return true;
}

// The picture window_check.sh looks for: a light red band over rows 100..199
// of the left half, a light green column at x 400..409, black elsewhere.
static void draw_picture()
{
    setcolor(GR_LIGHTRED);
    for (int16_t y = 100; y <= 199; ++y) {
        moveto(0, y);
        lineto(319, y);
    }
    setcolor(GR_LIGHTGREEN);
    for (int16_t x = 400; x <= 409; ++x) {
        moveto(x, 0);
        lineto(x, getmaxy());
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pc_window_check width height\n");
        return 2;
    }
    const int want_w = std::atoi(argv[1]), want_h = std::atoi(argv[2]);

    if (!open_mode(GR_DRIVER_EGA, GR_MODE_EGA_HI, want_w, want_h)) return 1;
    if (const char* lib = opengl_mapped())
        std::fprintf(stderr, "pc_window_check: OpenGL loaded for a virtual X server's window: %s", lib),
            ++failures;
    draw_picture();
    // Let the window be mapped and exposed; every exposure may show it again.
    for (int i = 0; i < 20; ++i) display_pump(20);
    const uint32_t settled = display_shown_count();
    check(settled >= 1, "the picture was never shown");
    for (int i = 0; i < 5; ++i) display_pump(20);
    check(display_shown_count() == settled, "an idle pump showed the picture again");
    moveto(600, 300);
    lineto(600, 300);
    display_pump(20);
    check(display_shown_count() == settled + 1, "a change was not shown at the next pump");

    std::printf("ready\n");
    std::fflush(stdout);
    bool key = false;
    for (int i = 0; i < 600 && !key && !display_close_requested(); ++i) {
        display_pump(50);
        key = display_take_any_key();
    }
    check(key, "no key arrived from the window");
    bool queued = false;
    display_input in;
    while (display_next_input(&in)) queued |= in.kind == DISPLAY_KEY_DOWN;
    check(queued, "the key press was not queued");
    closegraph();

    if (!open_mode(GR_DRIVER_VGA, GR_MODE_VGA_HI, want_w, want_h)) return 1;
    draw_picture();
    display_pump(0);
    check(display_shown_count() >= 1, "the second window was not shown");
    closegraph();
    return failures ? 1 : 0;
}
