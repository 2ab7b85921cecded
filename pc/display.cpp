// The monitor: one SDL2 window that shows the graphics framebuffer, or a
// headless display for tests.  The framebuffer is expanded through the 16
// standard colours and put on the window's pixels in a rectangle of 640x480
// times a whole factor (the largest that fits the window), centred and
// letterboxed in black; 640x350 and 640x200 are stretched to that 4:3 shape
// as a CRT showed them.  A window smaller than 640x480 gets the 4:3 rectangle
// that fits it, scaled down smoothly (linear filtering).  Sizes are the
// window's pixels, not its points, so that a high-density display is sharp.
//
// Two ways of presenting, chosen when the window opens:
// - the window surface: the pixels are scaled here straight into the window
//   system's shared image (whole factors by copying, the CRT shape by
//   repeating rows), which is the cheapest exact way where OpenGL would
//   itself be a software rasteriser (a virtual X server, a remote session);
// - SDL's renderer, where it is real hardware: a streaming texture of the
//   screen's own size that the GPU stretches.
// SDL_RENDER_DRIVER in the environment asks for the renderer whatever it is.
//
// The picture is shown only from display_pump and only when the graphics
// generation moved since the last showing (or the window system lost it), so
// a program that polls in a tight loop without drawing costs nothing.  A pump
// waits for an event only when it and the pump before it found no input and
// nothing was drawn since: the pump that takes a key, and the look that ends
// the drain of the keyboard after it, never wait, so the pass that answers
// the key redraws and shows at once.  The wait sleeps on the window system's
// descriptor together with a descriptor the caller names (the terminal).
#include "pc/display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <errno.h>  // program_invocation_short_name
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/graphics.h"
#include "pc/tty_display.h"

enum : int {
    INPUT_QUEUE = 256,  // records; far more than one poll of the view loop brings
    CRT_WIDTH = 640,    // the picture's shape before scaling, whatever the mode
    CRT_HEIGHT = 480,
    SLICE_MS = 10,  // waiting without the window system's descriptor: a look this often
};

enum : uint8_t { PRESENT_SURFACE, PRESENT_RENDERER };

struct input_queue {
    display_input ring[INPUT_QUEUE];  // head is the oldest, count records
    int16_t head, count;
};

// Where the picture lies on the window, in window pixels.
struct picture_place {
    bool valid;            // false after a resize: measured again at the next showing
    int pixel_w, pixel_h;  // the window's drawable size in pixels
    int point_w, point_h;  // the window's size in points (what pointer events use)
    SDL_Rect dst;          // the picture
    bool smooth;           // smaller than 640x480: scaled down with linear filtering
};

struct display_state {
    bool headless;
    bool terminal;  // the terminal display (pc/tty_display.h) instead of a window
    bool open;
    bool close_requested;
    bool any_key;
    bool must_show;   // the window lost its contents, or was never shown
    bool bars_dirty;  // the letterbox must be painted black again
    bool fullscreen;
    int windowed_w, windowed_h;  // the window's size before full screen, points
    uint8_t present;             // PRESENT_SURFACE or PRESENT_RENDERER
    int16_t width, height;       // the framebuffer's size
    int scale;                   // the whole factor of the first window over 640x480
    uint32_t shown_generation;   // graphics_generation() at the last showing
    uint32_t pumped_generation;  // graphics_generation() at the end of the last pump
    uint32_t shown_count;
    bool input_fresh;  // events were taken since the last display_pump ended
    bool input_last;   // the last display_pump took events
    int x11_fd;        // the window system's connection, -1 when unknown
    int64_t wake_ms;   // an idle wait ends by then (monotonic ms); -1 none
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    picture_place place;
    uint32_t argb[640 * 480];       // the expanded picture, cursor included
    uint8_t composed[640 * 480];    // the picture shown: framebuffer and cursor, colour indices
    uint8_t last_shown[640 * 480];  // what the window's image holds (the surface's exact path)
    bool last_valid;
    input_queue keys;                            // key and text records
    input_queue mouse;                           // pointer movement and button records
    display_pointer pointer;                     // the window's own pointer, for display_take_pointer
    display_input script[DISPLAY_SCRIPT_LIMIT];  // the headless display's input, see display_script
    int script_count, script_next;
    bool script_released;  // the last key poll handed a group over
    bool by_pass;          // display_script_passes: groups go by key polls
    bool scripted;
    bool cursor_exists;  // a mouse driver has put its cursor on the screen once
    bool cursor_shown;
    bool system_cursor;  // the window system's pointer is visible over the window
    int16_t cursor_x, cursor_y;
    char error[256];
};

static display_state ds;

// The 16 standard colours as 0xAARRGGBB.
static const uint32_t standard_colours[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

void display_use_headless() { ds.headless = true; }

bool display_is_headless() { return ds.headless; }

void display_use_terminal() { ds.terminal = true; }

static bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

static int64_t now_ms() { return int64_t(SDL_GetTicks64()); }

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

// Whether SDL's renderer draws with the GPU: an OpenGL renderer whose
// driver is a software rasteriser (Mesa's llvmpipe, softpipe, swrast: what a
// virtual X server offers) is not, nor is SDL's own software renderer.
static bool renderer_is_hardware(SDL_Renderer* r)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return true;  // Direct3D, Metal, Vulkan ...
    typedef const unsigned char* (*get_string_fn)(unsigned int);
    const get_string_fn get_string =
        reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    const unsigned char* name = get_string(0x1F01);  // GL_RENDERER
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return !std::strstr(n, "llvmpipe") && !std::strstr(n, "softpipe") && !std::strstr(n, "swrast") &&
           !std::strstr(n, "Software");
}

// The window system's connection, so that an idle wait can sleep on it
// together with another descriptor; -1 where it is not known.
static int window_system_fd()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(ds.window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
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
    std::memset(&ds.pointer, 0, sizeof ds.pointer);
    ds.shown_count = 0;
    ds.must_show = true;
    ds.bars_dirty = true;
    ds.fullscreen = false;
    ds.place.valid = false;
    ds.last_valid = false;
    ds.input_fresh = ds.input_last = false;
    ds.wake_ms = -1;
    ds.x11_fd = -1;
    ds.cursor_exists = ds.cursor_shown = false;
    ds.system_cursor = true;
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
                                 SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!ds.window) return fail(GR_WINDOW_FAILED, "cannot open the graphics window");
    // The renderer is kept where it is real hardware, or where the user asked
    // for one by name; otherwise the window surface does the job for less.
    const bool asked = env_set("SDL_RENDER_DRIVER");
    ds.renderer = SDL_CreateRenderer(ds.window, -1, 0);
    if (ds.renderer && (asked || renderer_is_hardware(ds.renderer))) {
        ds.present = PRESENT_RENDERER;
        ds.texture = SDL_CreateTexture(ds.renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!ds.texture) {
            fail(GR_WINDOW_FAILED, "cannot draw into the graphics window");
            destroy_window();
            return GR_WINDOW_FAILED;
        }
    } else {
        if (ds.renderer) SDL_DestroyRenderer(ds.renderer);
        ds.renderer = nullptr;
        ds.present = PRESENT_SURFACE;
        // SDL would otherwise back the surface with a texture of its own
        // renderer, the very one just put aside.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(ds.window)) {
            fail(GR_WINDOW_FAILED, "cannot draw into the graphics window");
            destroy_window();
            return GR_WINDOW_FAILED;
        }
    }
    ds.x11_fd = window_system_fd();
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
    ds.x11_fd = -1;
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
    "o.........", "oo........", "o#o.......", "o##o......", "o###o.....", "o####o....",
    "o#####o...", "o######o..", "o#######o.", "o####ooooo", "o##o##o...", "o#o.o##o..",
    "oo..o##o..", "o....o##o.", ".....o##o.", "......oo..",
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

// The picture's place for a drawable of pixel_w x pixel_h: 640x480 times the
// largest whole factor that fits, centred; below one, the largest 4:3
// rectangle that fits, smoothed.
void display_fit_picture(int pixel_w, int pixel_h, int* x, int* y, int* w, int* h, bool* smooth)
{
    int k = pixel_w / CRT_WIDTH;
    if (pixel_h / CRT_HEIGHT < k) k = pixel_h / CRT_HEIGHT;
    if (k >= 1) {
        *w = CRT_WIDTH * k;
        *h = CRT_HEIGHT * k;
        *smooth = false;
    } else {
        // 4:3 by the narrower side, never below one pixel.
        *w = pixel_w;
        *h = pixel_w * 3 / 4;
        if (*h > pixel_h) {
            *h = pixel_h;
            *w = pixel_h * 4 / 3;
        }
        if (*w < 1) *w = 1;
        if (*h < 1) *h = 1;
        *smooth = true;
    }
    *x = (pixel_w - *w) / 2;
    *y = (pixel_h - *h) / 2;
}

static void measure_place()
{
    picture_place& p = ds.place;
    SDL_GetWindowSize(ds.window, &p.point_w, &p.point_h);
    p.pixel_w = p.point_w;
    p.pixel_h = p.point_h;
    if (ds.present == PRESENT_RENDERER) {
        SDL_GetRendererOutputSize(ds.renderer, &p.pixel_w, &p.pixel_h);
    } else if (SDL_Surface* s = SDL_GetWindowSurface(ds.window)) {
        p.pixel_w = s->w;
        p.pixel_h = s->h;
    }
    display_fit_picture(p.pixel_w, p.pixel_h, &p.dst.x, &p.dst.y, &p.dst.w, &p.dst.h, &p.smooth);
    p.valid = true;
}

// The framebuffer's colour indices with the driver's cursor drawn in, into
// ds.composed.
static void compose()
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
}

// The surface's exact path for whole factors: only the rectangle of pixels
// that differ from the last showing is expanded into the window's image and
// handed to the window system (all of it when whole).
static void show_exact(SDL_Surface* s, const SDL_Rect& dst, bool whole)
{
    const int w = ds.width, h = ds.height;
    int r0 = 0, r1 = h - 1, c0 = 0, c1 = w - 1;
    if (!whole && ds.last_valid) {
        r0 = -1;
        c0 = w;
        c1 = -1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* a = ds.composed + y * w;
            const uint8_t* b = ds.last_shown + y * w;
            if (std::memcmp(a, b, size_t(w)) == 0) continue;
            if (r0 < 0) r0 = y;
            r1 = y;
            int x = 0;
            while (a[x] == b[x]) ++x;
            if (x < c0) c0 = x;
            int e = w - 1;
            while (a[e] == b[e]) --e;
            if (e > c1) c1 = e;
        }
        if (r0 < 0) return;  // the same pixels: nothing to hand over
    }
    const int k = dst.w / w;
    const size_t span = size_t(c1 - c0 + 1) * size_t(k) * 4;
    uint8_t* base = static_cast<uint8_t*>(s->pixels) + dst.y * s->pitch + (dst.x + c0 * k) * 4;
    // Screen row sy fills the window rows ceil(sy D / H) .. ceil((sy + 1) D / H) - 1.
    const int first = int((int64_t(r0) * dst.h + h - 1) / h);
    int last_end = first;
    for (int sy = r0; sy <= r1; ++sy) {
        const int a = int((int64_t(sy) * dst.h + h - 1) / h);
        const int b = int((int64_t(sy + 1) * dst.h + h - 1) / h);
        last_end = b;
        if (a >= b) continue;
        uint32_t* out = reinterpret_cast<uint32_t*>(base + a * s->pitch);
        const uint8_t* in = ds.composed + sy * w;
        if (k == 2) {
            for (int x = c0; x <= c1; ++x)
                out[2 * (x - c0)] = out[2 * (x - c0) + 1] = standard_colours[in[x]];
        } else {
            for (int x = c0; x <= c1; ++x) {
                const uint32_t c = standard_colours[in[x]];
                for (int j = 0; j < k; ++j) out[(x - c0) * k + j] = c;
            }
        }
        for (int r = a + 1; r < b; ++r) std::memcpy(base + r * s->pitch, out, span);
        std::memcpy(ds.last_shown + sy * w, in, size_t(w));
    }
    ds.last_valid = true;
    if (whole) return;
    SDL_Rect rect = {dst.x + c0 * k, dst.y + first, (c1 - c0 + 1) * k, last_end - first};
    SDL_UpdateWindowSurfaceRects(ds.window, &rect, 1);
}

static void show_on_surface()
{
    SDL_Surface* s = SDL_GetWindowSurface(ds.window);
    if (!s) return;
    if (!ds.place.valid || ds.place.pixel_w != s->w || ds.place.pixel_h != s->h) {
        measure_place();
        ds.bars_dirty = true;
    }
    const SDL_Rect dst = ds.place.dst;
    const bool whole = ds.bars_dirty;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (ds.bars_dirty) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    const SDL_PixelFormat* f = s->format;
    const bool xrgb =
        f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
    if (xrgb && !ds.place.smooth) {
        show_exact(s, dst, whole);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (whole) SDL_UpdateWindowSurface(ds.window);
        ds.bars_dirty = false;
        return;
    }
    ds.last_valid = false;
    {
        const int32_t n = int32_t(ds.width) * ds.height;
        for (int32_t i = 0; i < n; ++i) ds.argb[i] = standard_colours[ds.composed[i]];
        // The picture as a surface of the window's own format where that is
        // xRGB (the linear stretch needs the same format on both sides);
        // otherwise SDL converts while it stretches, by the nearest pixel.
        SDL_Surface* pic =
            SDL_CreateRGBSurfaceWithFormatFrom(ds.argb, ds.width, ds.height, 32, ds.width * 4,
                                               xrgb ? f->format : Uint32(SDL_PIXELFORMAT_ARGB8888));
        if (pic) {
            SDL_Rect d = dst;
            if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
            if (xrgb)
                SDL_SoftStretchLinear(pic, nullptr, s, &d);
            else
                SDL_BlitScaled(pic, nullptr, s, &d);
            if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
            SDL_FreeSurface(pic);
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole)
        SDL_UpdateWindowSurface(ds.window);
    else
        SDL_UpdateWindowSurfaceRects(ds.window, &dst, 1);
    ds.bars_dirty = false;
}

static void show_on_renderer()
{
    if (!ds.place.valid) measure_place();
    SDL_UpdateTexture(ds.texture, nullptr, ds.argb, ds.width * int(sizeof ds.argb[0]));
    SDL_SetTextureScaleMode(ds.texture, ds.place.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(ds.renderer, 0, 0, 0, 255);
    SDL_RenderClear(ds.renderer);
    SDL_RenderCopy(ds.renderer, ds.texture, nullptr, &ds.place.dst);
    SDL_RenderPresent(ds.renderer);
}

// Puts the composed picture on the window, through the palette.
static void show()
{
    compose();
    if (ds.present == PRESENT_SURFACE) {
        show_on_surface();
    } else {
        const int32_t n = int32_t(ds.width) * ds.height;
        for (int32_t i = 0; i < n; ++i) ds.argb[i] = standard_colours[ds.composed[i]];
        show_on_renderer();
    }
    ++ds.shown_count;
}

// The terminal display's showing: the framebuffer with the driver's cursor
// drawn in, as cells.
static void show_terminal()
{
    compose();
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

// The window's own pointer follows every pointer record, whoever takes the
// record afterwards.
static void note_pointer(const display_input& in)
{
    display_pointer& p = ds.pointer;
    if (in.kind == DISPLAY_WHEEL) {
        p.wheel = int16_t(p.wheel + in.wheel);
        return;
    }
    p.x = in.x;
    p.y = in.y;
    p.inside = in.inside;
    if (in.kind != DISPLAY_BUTTON_DOWN && in.kind != DISPLAY_BUTTON_UP) return;
    const uint8_t bit = in.button == 1 ? 1 : in.button == 3 ? 2 : in.button == 2 ? 4 : 0;
    if (in.kind == DISPLAY_BUTTON_DOWN) {
        p.buttons = uint8_t(p.buttons | bit);
        if (bit == 1) {
            ++p.presses;
            p.press_x = in.x;
            p.press_y = in.y;
            p.press_inside = in.inside;
            if (in.clicks >= 2) ++p.double_clicks;
        }
    } else {
        p.buttons = uint8_t(p.buttons & ~bit);
        if (bit == 1) ++p.releases;
    }
}

static void queue_input(const display_input& in)
{
    if (in.kind == DISPLAY_KEY_DOWN) ds.any_key = true;
    if (in.kind == DISPLAY_KEY_DOWN || in.kind == DISPLAY_KEY_UP || in.kind == DISPLAY_TEXT) {
        queue_put(&ds.keys, in);
    } else if (in.kind != DISPLAY_PAUSE) {
        note_pointer(in);
        if (in.kind != DISPLAY_WHEEL) queue_put(&ds.mouse, in);  // the driver has no wheel
    }
}

// Window points to framebuffer pixels through the picture's place, clamped
// to the screen; inside tells whether the point lies on the picture.
static void to_screen(int32_t wx, int32_t wy, display_input* in)
{
    if (!ds.place.valid) measure_place();
    const picture_place& p = ds.place;
    const int64_t px = p.point_w > 0 ? int64_t(wx) * p.pixel_w / p.point_w : wx;
    const int64_t py = p.point_h > 0 ? int64_t(wy) * p.pixel_h / p.point_h : wy;
    const int64_t rx = px - p.dst.x, ry = py - p.dst.y;
    in->inside = rx >= 0 && ry >= 0 && rx < p.dst.w && ry < p.dst.h;
    int64_t x = p.dst.w > 0 ? rx * ds.width / p.dst.w : 0;
    int64_t y = p.dst.h > 0 ? ry * ds.height / p.dst.h : 0;
    if (rx < 0) x = 0;
    if (ry < 0) y = 0;
    if (x >= ds.width) x = ds.width - 1;
    if (y >= ds.height) y = ds.height - 1;
    in->x = int16_t(x);
    in->y = int16_t(y);
}

// The window system's pointer is shown over the picture except where the
// driver's arrow is meant to be seen: from a little above the arrow's row
// downward, so that one arrow shows in the strip and a pointer to grab the
// globe with shows above it.
static void update_system_cursor()
{
    if (!ds.cursor_exists || ds.headless) return;
    const display_pointer& p = ds.pointer;
    const bool want = !p.inside || p.y < ds.cursor_y - CURSOR_H / 2;
    if (want == ds.system_cursor) return;
    ds.system_cursor = want;
    SDL_ShowCursor(want ? SDL_ENABLE : SDL_DISABLE);
}

static void toggle_fullscreen()
{
    ds.fullscreen = !ds.fullscreen;
    if (ds.fullscreen) SDL_GetWindowSize(ds.window, &ds.windowed_w, &ds.windowed_h);
    SDL_SetWindowFullscreen(ds.window, ds.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back in a window, at the size it had (a session without a window
    // manager would otherwise keep the full screen's size).
    if (!ds.fullscreen && ds.windowed_w > 0) SDL_SetWindowSize(ds.window, ds.windowed_w, ds.windowed_h);
    ds.place.valid = false;
    ds.must_show = true;
    ds.bars_dirty = true;
}

// F11 and Alt+Enter (left Alt) belong to the window, not to the program.
static bool is_window_key(const SDL_KeyboardEvent& k)
{
    const uint16_t mods = uint16_t(k.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI));
    if (k.keysym.sym == SDLK_F11 && mods == 0) return true;
    return (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER) && mods == KMOD_LALT;
}

static void handle_event(const SDL_Event& e)
{
    display_input in;
    std::memset(&in, 0, sizeof in);
    ds.input_fresh = true;
    switch (e.type) {
    case SDL_QUIT:
        ds.close_requested = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            ds.close_requested = true;
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   e.window.event == SDL_WINDOWEVENT_RESIZED) {
            ds.place.valid = false;
            ds.must_show = true;
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_RESTORED) {
            ds.must_show = true;
            ds.bars_dirty = true;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (is_window_key(e.key)) {
            if (e.type == SDL_KEYDOWN && !e.key.repeat) toggle_fullscreen();
            break;
        }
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
        update_system_cursor();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? DISPLAY_BUTTON_DOWN : DISPLAY_BUTTON_UP;
        in.button = e.button.button;
        in.clicks = e.button.clicks;
        to_screen(e.button.x, e.button.y, &in);
        queue_input(in);
        break;
    case SDL_MOUSEWHEEL: {
        int notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) break;
        in.kind = DISPLAY_WHEEL;
        in.wheel = int16_t(notches);
        in.x = ds.pointer.x;
        in.y = ds.pointer.y;
        in.inside = ds.pointer.inside;
        queue_input(in);
        break;
    }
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
    std::memset(&ds.pointer, 0, sizeof ds.pointer);
}

void display_script(const display_input* records, int count) { set_script(records, count, false); }

void display_script_passes(const display_input* records, int count) { set_script(records, count, true); }

void display_set_cursor(bool shown, int16_t x, int16_t y)
{
    if (shown == ds.cursor_shown && x == ds.cursor_x && y == ds.cursor_y && ds.cursor_exists) return;
    const bool first = !ds.cursor_exists;
    ds.cursor_exists = true;
    // A cursor that stays hidden while it moves changes nothing on the screen.
    if (shown || ds.cursor_shown) ds.must_show = true;
    ds.cursor_shown = shown;
    ds.cursor_x = x;
    ds.cursor_y = y;
    if (first && ds.open && !ds.headless) {
        ds.system_cursor = true;  // as SDL starts; hidden once the pointer nears the arrow
        update_system_cursor();
    }
}

int display_terminal_mouse(const uint8_t* in, int n)
{
    tty_mouse_report r;
    const int used = tty_decode_mouse(in, n, &r);
    display_input rec;
    if (used > 0 && ds.open && ds.terminal && tty_display_pointer(r, &rec)) queue_input(rec);
    return used;
}

bool display_terminal_suspend() { return ds.open && ds.terminal && tty_display_suspend(); }

void display_terminal_release()
{
    if (ds.terminal) tty_display_release();
}

void display_warp_pointer(int16_t x, int16_t y)
{
    if (!ds.open || ds.headless || !ds.window) return;
    if (!(SDL_GetWindowFlags(ds.window) & SDL_WINDOW_INPUT_FOCUS)) return;
    if (!ds.place.valid) measure_place();
    const picture_place& p = ds.place;
    // The centre of the framebuffer pixel, in window pixels, then in points.
    const int64_t px = p.dst.x + (int64_t(x) * 2 + 1) * p.dst.w / (2 * int64_t(ds.width));
    const int64_t py = p.dst.y + (int64_t(y) * 2 + 1) * p.dst.h / (2 * int64_t(ds.height));
    const int wx = p.pixel_w > 0 ? int(px * p.point_w / p.pixel_w) : int(px);
    const int wy = p.pixel_h > 0 ? int(py * p.point_h / p.pixel_h) : int(py);
    SDL_WarpMouseInWindow(ds.window, wx, wy);
}

void display_wake_within(int ms)
{
    const int64_t t = now_ms() + (ms < 0 ? 0 : ms);
    if (ds.wake_ms < 0 || t < ds.wake_ms) ds.wake_ms = t;
}

void display_note_input() { ds.input_fresh = true; }

void display_pump_keys(int wait_ms, int also_fd)
{
    if (ds.open && ds.headless) {
        pump_script(true);
        return;
    }
    display_pump(wait_ms, also_fd);
}

// Waits up to wait_ms for a window event or for also_fd to be readable.
static void wait_idle(int wait_ms, int also_fd)
{
    if (ds.wake_ms >= 0) {
        const int64_t left = ds.wake_ms - now_ms();
        ds.wake_ms = -1;
        if (left < wait_ms) wait_ms = left < 0 ? 0 : int(left);
    }
    if (wait_ms <= 0) return;
    SDL_Event e;
    if (ds.x11_fd >= 0) {
        // The event queues are empty (the pump just drained them), so the
        // connection's descriptor tells of the next event.
        struct pollfd p[2];
        p[0].fd = ds.x11_fd;
        p[0].events = POLLIN;
        p[0].revents = 0;
        p[1].fd = also_fd;
        p[1].events = POLLIN;
        p[1].revents = 0;
        poll(p, also_fd >= 0 ? 2 : 1, wait_ms);
    } else if (also_fd < 0) {
        if (SDL_WaitEventTimeout(&e, wait_ms)) handle_event(e);
    } else {
        // No descriptor for the window system: look at both now and then.
        for (int waited = 0; waited < wait_ms; waited += SLICE_MS) {
            if (SDL_WaitEventTimeout(&e, SLICE_MS)) {
                handle_event(e);
                break;
            }
            struct pollfd p;
            p.fd = also_fd;
            p.events = POLLIN;
            p.revents = 0;
            if (poll(&p, 1, 0) > 0) break;
        }
    }
    while (SDL_PollEvent(&e)) handle_event(e);
}

void display_pump(int wait_ms, int also_fd)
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
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    // Idle: this pump and the one before it took nothing (the mouse driver's
    // looks in between count too), and nothing was drawn since the last
    // pump.  The pump after one that took a key is the look that ends the
    // drain of the keyboard: the pass that acts on the key must not wait.
    const bool took = ds.input_fresh;
    const bool idle = !took && !ds.input_last && gen == ds.pumped_generation;
    ds.input_fresh = false;
    if (idle && wait_ms > 0) wait_idle(wait_ms, also_fd);
    // An exposure met while waiting is repaired at once rather than a poll later.
    if (ds.must_show) {
        show();
        ds.must_show = false;
    }
    ds.input_last = took || ds.input_fresh;
    ds.input_fresh = false;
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

bool display_close_requested() { return ds.close_requested; }

bool display_take_any_key()
{
    const bool k = ds.any_key;
    ds.any_key = false;
    return k;
}

uint32_t display_shown_count() { return ds.shown_count; }

bool display_window_size(int* width, int* height)
{
    if (!ds.open || !ds.window) return false;
    SDL_GetWindowSize(ds.window, width, height);
    return true;
}

bool display_is_fullscreen() { return ds.open && ds.fullscreen; }

void display_take_pointer(display_pointer* out)
{
    *out = ds.pointer;
    ds.pointer.presses = 0;
    ds.pointer.releases = 0;
    ds.pointer.double_clicks = 0;
    ds.pointer.wheel = 0;
}

bool display_next_key(display_input* in) { return queue_take(&ds.keys, in); }

bool display_next_mouse(display_input* in) { return queue_take(&ds.mouse, in); }

bool display_next_input(display_input* in)
{
    return queue_take(&ds.keys, in) || queue_take(&ds.mouse, in);
}

const uint32_t* display_palette() { return standard_colours; }
