// The monitor: one SDL2 window that shows the graphics framebuffer, or a
// headless display for tests.  The framebuffer is expanded through the 16
// standard colours into a streaming texture of the screen's own size, which
// the renderer stretches (nearest pixel) over a window of 640x480 times a
// whole factor; 640x350 and 640x200 thus take the 4:3 shape a CRT gave them.
//
// The picture is shown only from display_pump and only when the graphics
// generation moved since the last showing (or the window system lost it), so
// a program that polls in a tight loop without drawing costs nothing.
#include "pc/display.h"

#include <SDL.h>
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/graphics.h"
#include "pc/tty_display.h"

enum : int {
    INPUT_QUEUE = 256,     // records; far more than one poll of the view loop brings
    CRT_WIDTH = 640,       // the window's shape before scaling, whatever the mode
    CRT_HEIGHT = 480,
};

struct input_queue {
    display_input ring[INPUT_QUEUE];  // head is the oldest, count records
    int16_t head, count;
};

struct display_state {
    bool headless;
    bool terminal;          // the terminal display (pc/tty_display.h) instead of a window
    bool open;
    bool close_requested;
    bool any_key;
    bool must_show;         // the window lost its contents, or was never shown
    int16_t width, height;  // the framebuffer's size
    int scale;              // the whole factor of the window over 640x480
    uint32_t shown_generation;   // graphics_generation() at the last showing
    uint32_t pumped_generation;  // graphics_generation() at the end of the last pump
    uint32_t shown_count;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    uint32_t argb[640 * 480];  // the expanded picture handed to the texture
    uint8_t composed[640 * 480];  // the terminal display's picture: framebuffer and cursor
    input_queue keys;   // key and text records
    input_queue mouse;  // pointer movement and button records
    display_input script[DISPLAY_SCRIPT_LIMIT];  // the headless display's input, see display_script
    int script_count, script_next;
    bool script_released;  // the last key poll handed a group over
    bool by_pass;          // display_script_passes: groups go by key polls
    bool scripted;
    bool cursor_exists;  // a mouse driver has put its cursor on the screen once
    bool cursor_shown;
    int16_t cursor_x, cursor_y;
    char error[256];
};

static display_state ds;

// The 16 standard colours as 0xAARRGGBB.
static const uint32_t standard_colours[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

void display_use_headless()
{
    ds.headless = true;
}

bool display_is_headless()
{
    return ds.headless;
}

void display_use_terminal()
{
    ds.terminal = true;
}

static bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

static int16_t fail(int16_t code, const char* what)
{
    std::snprintf(ds.error, sizeof ds.error, "%s: %s", what, SDL_GetError());
    return code;
}

// Tears down whatever part of the window exists; safe at any stage.
static void destroy_window()
{
    if (ds.texture) SDL_DestroyTexture(ds.texture);
    if (ds.renderer) SDL_DestroyRenderer(ds.renderer);
    if (ds.window) SDL_DestroyWindow(ds.window);
    ds.texture = nullptr;
    ds.renderer = nullptr;
    ds.window = nullptr;
}

// Undoes a failed start of SDL's video.  When no other service of the
// machine uses SDL, SDL is shut down entirely, which also drops the session
// bus connection it opened on the way.
static void quit_video()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The largest whole factor by which 640x480 fits the desktop's usable area.
static int choose_scale()
{
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return 1;
    int f = r.w / CRT_WIDTH;
    if (r.h / CRT_HEIGHT < f) f = r.h / CRT_HEIGHT;
    return f < 1 ? 1 : f;
}

int16_t display_open(int16_t width, int16_t height)
{
    ds.error[0] = 0;
    ds.width = width;
    ds.height = height;
    ds.close_requested = false;
    ds.any_key = false;
    ds.keys.head = ds.keys.count = 0;
    ds.mouse.head = ds.mouse.count = 0;
    ds.shown_count = 0;
    ds.must_show = true;
    ds.cursor_exists = ds.cursor_shown = false;
    if (ds.headless) {
        ds.open = true;
        return GR_OK;
    }
    if (ds.terminal) {
        const int16_t r = tty_display_open(width, height, ds.error, sizeof ds.error);
        ds.open = r == GR_OK;
        return r;
    }
    // SDL would quietly fall back to an offscreen driver; a viewer nobody can
    // see is a failure, so the driver is named from what the session offers.
    const char* driver = nullptr;
    if (env_set("DISPLAY"))
        driver = "x11";
    else if (env_set("WAYLAND_DISPLAY"))
        driver = "wayland";
    if (!driver) {
        std::snprintf(ds.error, sizeof ds.error,
                      "no graphics display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return GR_NO_DISPLAY;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    // SIGINT and SIGTERM stay the program's (the console restores the
    // terminal on them); SDL would turn them into a quiet window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest pixel: sharp, whole-factor pixels
    // Video, once started, stays up until the program ends: closegraph only
    // closes the window.  Stopping it would unload the GL driver that SDL
    // loaded for the window, and the driver's blocks would be left behind
    // unreachable; a later initgraph would start it all over again.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fail(GR_WINDOW_FAILED, "cannot start the window system");
        quit_video();
        return GR_WINDOW_FAILED;
    }
    ds.scale = choose_scale();
    ds.window = SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, CRT_WIDTH * ds.scale, CRT_HEIGHT * ds.scale,
                                 SDL_WINDOW_SHOWN);
    if (!ds.window) return fail(GR_WINDOW_FAILED, "cannot open the graphics window");
    ds.renderer = SDL_CreateRenderer(ds.window, -1, 0);
    if (ds.renderer)
        ds.texture = SDL_CreateTexture(ds.renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!ds.texture) {
        fail(GR_WINDOW_FAILED, "cannot draw into the graphics window");
        destroy_window();
        return GR_WINDOW_FAILED;
    }
    SDL_StartTextInput();
    ds.open = true;
    return GR_OK;
}

void display_close()
{
    if (!ds.open) return;
    ds.open = false;
    ds.cursor_exists = ds.cursor_shown = false;
    if (ds.headless) return;
    if (ds.terminal) {
        tty_display_close();
        return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_StopTextInput();
    destroy_window();
}

const char* display_error_text(int16_t code)
{
    if (ds.error[0]) return ds.error;
    return code == GR_NO_DISPLAY ? "no graphics display" : "the graphics window could not be opened";
}

// The mouse driver's arrow, tip at the top left: '#' body (colour 15), 'o'
// outline (colour 0), '.' the picture shows through.
enum : int { CURSOR_W = 10, CURSOR_H = 16 };
static const char* const cursor_shape[CURSOR_H] = {
    "o.........",
    "oo........",
    "o#o.......",
    "o##o......",
    "o###o.....",
    "o####o....",
    "o#####o...",
    "o######o..",
    "o#######o.",
    "o####ooooo",
    "o##o##o...",
    "o#o.o##o..",
    "oo..o##o..",
    "o....o##o.",
    ".....o##o.",
    "......oo..",
};

// The cursor's colour at screen pixel (x, y), or -1 where the picture shows.
static int cursor_colour(int32_t x, int32_t y)
{
    if (!ds.cursor_shown) return -1;
    const int32_t cx = x - ds.cursor_x, cy = y - ds.cursor_y;
    if (cx < 0 || cy < 0 || cx >= CURSOR_W || cy >= CURSOR_H) return -1;
    const char c = cursor_shape[cy][cx];
    return c == '#' ? 15 : c == 'o' ? 0 : -1;
}

uint8_t display_shown_pixel(int16_t x, int16_t y)
{
    const int c = cursor_colour(x, y);
    return c >= 0 ? uint8_t(c) : uint8_t(getpixel_screen(x, y) & 0x0F);
}

// Expands the framebuffer through the palette and puts it on the window, with
// the driver's cursor drawn over it.
static void show()
{
    const uint8_t* fb = graphics_framebuffer();
    const int32_t n = int32_t(ds.width) * ds.height;
    for (int32_t i = 0; i < n; ++i) ds.argb[i] = standard_colours[fb[i] & 0x0F];
    if (ds.cursor_shown) {
        for (int32_t cy = 0; cy < CURSOR_H; ++cy) {
            for (int32_t cx = 0; cx < CURSOR_W; ++cx) {
                const int32_t x = ds.cursor_x + cx, y = ds.cursor_y + cy;
                if (x < 0 || y < 0 || x >= ds.width || y >= ds.height) continue;
                const int c = cursor_colour(x, y);
                if (c >= 0) ds.argb[y * ds.width + x] = standard_colours[c];
            }
        }
    }
    SDL_UpdateTexture(ds.texture, nullptr, ds.argb, ds.width * int(sizeof ds.argb[0]));
    SDL_RenderClear(ds.renderer);
    SDL_RenderCopy(ds.renderer, ds.texture, nullptr, nullptr);
    SDL_RenderPresent(ds.renderer);
    ++ds.shown_count;
}

// The terminal display's showing: the framebuffer with the driver's cursor
// drawn in, as cells.
static void show_terminal()
{
    const uint8_t* fb = graphics_framebuffer();
    const int32_t n = int32_t(ds.width) * ds.height;
    for (int32_t i = 0; i < n; ++i) ds.composed[i] = fb[i] & 0x0F;
    if (ds.cursor_shown) {
        for (int32_t cy = 0; cy < CURSOR_H; ++cy) {
            for (int32_t cx = 0; cx < CURSOR_W; ++cx) {
                const int32_t x = ds.cursor_x + cx, y = ds.cursor_y + cy;
                if (x < 0 || y < 0 || x >= ds.width || y >= ds.height) continue;
                const int c = cursor_colour(x, y);
                if (c >= 0) ds.composed[y * ds.width + x] = uint8_t(c);
            }
        }
    }
    if (tty_display_show(ds.composed, ds.width, ds.height)) ++ds.shown_count;
}

static void queue_put(input_queue* q, const display_input& in)
{
    if (q->count == INPUT_QUEUE) return;
    q->ring[(q->head + q->count) % INPUT_QUEUE] = in;
    ++q->count;
}

static bool queue_take(input_queue* q, display_input* in)
{
    if (q->count == 0) return false;
    *in = q->ring[q->head];
    q->head = int16_t((q->head + 1) % INPUT_QUEUE);
    --q->count;
    return true;
}

static void queue_input(const display_input& in)
{
    if (in.kind == DISPLAY_KEY_DOWN) ds.any_key = true;
    if (in.kind == DISPLAY_KEY_DOWN || in.kind == DISPLAY_KEY_UP || in.kind == DISPLAY_TEXT)
        queue_put(&ds.keys, in);
    else if (in.kind != DISPLAY_PAUSE)
        queue_put(&ds.mouse, in);
}

// Window pixels to framebuffer pixels, clamped to the screen.
static void to_screen(int32_t wx, int32_t wy, display_input* in)
{
    int ww = CRT_WIDTH * ds.scale, wh = CRT_HEIGHT * ds.scale;
    SDL_GetWindowSize(ds.window, &ww, &wh);
    int32_t x = ww > 0 ? int32_t(int64_t(wx) * ds.width / ww) : 0;
    int32_t y = wh > 0 ? int32_t(int64_t(wy) * ds.height / wh) : 0;
    if (x < 0) x = 0;
    if (x >= ds.width) x = ds.width - 1;
    if (y < 0) y = 0;
    if (y >= ds.height) y = ds.height - 1;
    in->x = int16_t(x);
    in->y = int16_t(y);
}

static void handle_event(const SDL_Event& e)
{
    display_input in;
    std::memset(&in, 0, sizeof in);
    switch (e.type) {
    case SDL_QUIT:
        ds.close_requested = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            ds.close_requested = true;
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_RESTORED)
            ds.must_show = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        in.kind = e.type == SDL_KEYDOWN ? DISPLAY_KEY_DOWN : DISPLAY_KEY_UP;
        in.repeat = e.key.repeat ? 1 : 0;
        in.key = e.key.keysym.sym;
        in.scancode = e.key.keysym.scancode;
        in.mod = e.key.keysym.mod;
        queue_input(in);
        break;
    case SDL_TEXTINPUT:
        in.kind = DISPLAY_TEXT;
        std::snprintf(in.text, sizeof in.text, "%s", e.text.text);
        queue_input(in);
        break;
    case SDL_MOUSEMOTION:
        in.kind = DISPLAY_MOUSE_MOVE;
        to_screen(e.motion.x, e.motion.y, &in);
        queue_input(in);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? DISPLAY_BUTTON_DOWN : DISPLAY_BUTTON_UP;
        in.button = e.button.button;
        to_screen(e.button.x, e.button.y, &in);
        queue_input(in);
        break;
    default:
        break;
    }
}

// The headless display's pump: the next group of the script, once the
// program has taken everything handed over before.
static void pump_script(bool key_poll)
{
    if (ds.by_pass) {
        // One group per pass of a polling loop: only a key poll hands one
        // over, none while keys handed over are still queued, and none at
        // the key poll right after the one that handed a group over (the
        // look that ends the drain of the keyboard).
        if (!key_poll || ds.keys.count > 0) return;
        if (ds.script_released) {
            ds.script_released = false;
            return;
        }
        ds.mouse.head = ds.mouse.count = 0;  // left untaken: no driver took them
    } else if (ds.keys.count > 0 || ds.mouse.count > 0) {
        return;  // one group per pump, once the last one was taken
    }
    if (!ds.scripted || ds.script_next >= ds.script_count) {
        ds.close_requested = true;
        return;
    }
    while (ds.script_next < ds.script_count) {
        const display_input& in = ds.script[ds.script_next++];
        if (in.kind == DISPLAY_PAUSE) break;
        queue_input(in);
    }
    ds.script_released = true;
}

static void set_script(const display_input* records, int count, bool by_pass)
{
    if (count < 0) count = 0;
    if (count > DISPLAY_SCRIPT_LIMIT) count = DISPLAY_SCRIPT_LIMIT;
    for (int i = 0; i < count; ++i) ds.script[i] = records[i];
    ds.script_count = count;
    ds.script_next = 0;
    ds.script_released = false;
    ds.scripted = count > 0;
    ds.by_pass = by_pass;
    ds.close_requested = false;
    ds.keys.head = ds.keys.count = 0;
    ds.mouse.head = ds.mouse.count = 0;
}

void display_script(const display_input* records, int count)
{
    set_script(records, count, false);
}

void display_script_passes(const display_input* records, int count)
{
    set_script(records, count, true);
}

void display_set_cursor(bool shown, int16_t x, int16_t y)
{
    if (shown == ds.cursor_shown && x == ds.cursor_x && y == ds.cursor_y && ds.cursor_exists) return;
    if (!ds.cursor_exists && ds.open && !ds.headless) SDL_ShowCursor(SDL_DISABLE);
    ds.cursor_exists = true;
    // A cursor that stays hidden while it moves changes nothing on the screen.
    if (shown || ds.cursor_shown) ds.must_show = true;
    ds.cursor_shown = shown;
    ds.cursor_x = x;
    ds.cursor_y = y;
}

int display_terminal_mouse(const uint8_t* in, int n)
{
    tty_mouse_report r;
    const int used = tty_decode_mouse(in, n, &r);
    display_input rec;
    if (used > 0 && ds.open && ds.terminal && tty_display_pointer(r, &rec)) queue_input(rec);
    return used;
}

void display_terminal_release()
{
    if (ds.terminal) tty_display_release();
}

void display_warp_pointer(int16_t x, int16_t y)
{
    if (!ds.open || ds.headless || !ds.window) return;
    if (!(SDL_GetWindowFlags(ds.window) & SDL_WINDOW_INPUT_FOCUS)) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(ds.window, &ww, &wh);
    // The centre of the framebuffer pixel, in window pixels.
    const int wx = int((int64_t(x) * 2 + 1) * ww / (2 * int64_t(ds.width)));
    const int wy = int((int64_t(y) * 2 + 1) * wh / (2 * int64_t(ds.height)));
    SDL_WarpMouseInWindow(ds.window, wx, wy);
}

void display_pump_keys(int wait_ms)
{
    if (ds.open && ds.headless) {
        pump_script(true);
        return;
    }
    display_pump(wait_ms);
}

void display_pump(int wait_ms)
{
    if (!ds.open) return;
    if (ds.headless) {
        pump_script(false);
        return;
    }
    const uint32_t gen = graphics_generation();
    if (ds.terminal) {
        // No events to wait for here: the console's wait on the terminal's
        // input is the idle wait.
        if (gen != ds.shown_generation || ds.must_show || tty_display_due()) {
            show_terminal();
            ds.shown_generation = gen;
            ds.must_show = false;
        }
        return;
    }
    if (gen != ds.shown_generation || ds.must_show) {
        show();
        ds.shown_generation = gen;
        ds.must_show = false;
    }
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        handle_event(e);
        any = true;
    }
    // Idle: nothing came in and nothing was drawn since the last pump.
    if (!any && gen == ds.pumped_generation && wait_ms > 0 && SDL_WaitEventTimeout(&e, wait_ms)) {
        handle_event(e);
        while (SDL_PollEvent(&e)) handle_event(e);
    }
    // An exposure met while waiting is repaired at once rather than a poll later.
    if (ds.must_show) {
        show();
        ds.must_show = false;
    }
    ds.pumped_generation = gen;
}

void display_pump_input()
{
    if (!ds.open) return;
    if (ds.headless) {
        pump_script(false);
        return;
    }
    if (ds.terminal) return;  // the console reads the terminal's mouse reports
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
}

bool display_close_requested()
{
    return ds.close_requested;
}

bool display_take_any_key()
{
    const bool k = ds.any_key;
    ds.any_key = false;
    return k;
}

uint32_t display_shown_count()
{
    return ds.shown_count;
}

bool display_window_size(int* width, int* height)
{
    if (!ds.open || !ds.window) return false;
    SDL_GetWindowSize(ds.window, width, height);
    return true;
}

bool display_next_key(display_input* in)
{
    return queue_take(&ds.keys, in);
}

bool display_next_mouse(display_input* in)
{
    return queue_take(&ds.mouse, in);
}

bool display_next_input(display_input* in)
{
    return queue_take(&ds.keys, in) || queue_take(&ds.mouse, in);
}

const uint32_t* display_palette()
{
    return standard_colours;
}
