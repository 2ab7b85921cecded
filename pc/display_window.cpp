// The window driver: the framebuffer is expanded through the 16 standard
// colours and put on the window's pixels in a rectangle of 640x480 times a
// whole factor (the largest that fits the window), centred and letterboxed
// in black; 640x350 and 640x200 are stretched to that 4:3 shape as a CRT
// showed them.  A window smaller than 640x480 gets the 4:3 rectangle that
// fits it, scaled down smoothly (linear filtering).  Sizes are the window's
// pixels, not its points, so that a high-density display is sharp.
//
// Two ways of presenting (pc/window_system.h), chosen when the window opens:
// on the window surface the pixels are scaled here straight into the window
// system's shared image (whole factors by copying, the CRT shape by
// repeating rows); on SDL's renderer a streaming texture of the screen's own
// size is stretched by the GPU.
//
// A pump waits for an event only when it and the pump before it found no
// input and nothing was drawn since: the pump that takes a key, and the look
// that ends the drain of the keyboard after it, never wait, so the pass that
// answers the key redraws and shows at once.  The wait sleeps on the window
// system's descriptor together with a descriptor the caller names (the
// terminal).
#include "pc/display_window.h"

#include <errno.h>  // program_invocation_short_name
#include <poll.h>

#include <cstdio>
#include <cstring>

#include "pc/display_input.h"
#include "pc/window_system.h"

enum : int {
    CRT_WIDTH = 640,  // the picture's shape before scaling, whatever the mode
    CRT_HEIGHT = 480,
    SLICE_MS = 10,  // waiting without the window system's descriptor: a look this often
    CURSOR_H = 16,  // the driver's arrow's height (pc/display.cpp)
};

// Where the picture lies on the window, in window pixels.
struct picture_place {
    bool valid;            // false after a resize: measured again at the next showing
    int pixel_w, pixel_h;  // the window's drawable size in pixels
    int point_w, point_h;  // the window's size in points (what pointer events use)
    SDL_Rect dst;          // the picture
    bool smooth;           // smaller than 640x480: scaled down with linear filtering
};

struct window_state {
    bool open;
    const display_frame* frame;
    sdl_window win;
    bool must_show;   // the window lost its contents, or was never shown
    bool bars_dirty;  // the letterbox must be painted black again
    bool fullscreen;
    int windowed_w, windowed_h;  // the window's size before full screen, points
    int scale;                   // the whole factor of the first window over 640x480
    uint32_t pumped_generation;  // the frame's generation at the end of the last pump
    bool input_fresh;            // events were taken since the last pump ended
    bool input_last;             // the last pump took events
    int64_t wake_ms;             // an idle wait ends by then (monotonic ms); -1 none
    picture_place place;
    uint32_t argb[640 * 480];       // the expanded picture, cursor included
    uint8_t last_shown[640 * 480];  // what the window's image holds (the surface's exact path)
    const uint8_t* shown;           // the pixels of the showing in progress
    bool last_valid;
    bool cursor_exists;  // a mouse driver has put its cursor on the screen once
    bool system_cursor;  // the window system's pointer is visible over the window
    int16_t cursor_y;
};

static window_state ws;

static int64_t now_ms() { return int64_t(SDL_GetTicks64()); }

// The largest whole factor by which 640x480 fits the desktop's usable area.
static int choose_scale()
{
    SDL_Rect r;
    if (!window_system_usable_bounds(&r)) return 1;
    int f = r.w / CRT_WIDTH;
    if (r.h / CRT_HEIGHT < f) f = r.h / CRT_HEIGHT;
    return f < 1 ? 1 : f;
}

int16_t display_window_open(const display_frame* frame, char* error, size_t cap)
{
    ws.frame = frame;
    ws.must_show = true;
    ws.bars_dirty = true;
    ws.fullscreen = false;
    ws.place.valid = false;
    ws.last_valid = false;
    ws.input_fresh = ws.input_last = false;
    ws.wake_ms = -1;
    ws.cursor_exists = false;
    ws.system_cursor = true;
    const int16_t started = window_system_start(error, cap);
    if (started != WINDOW_SYSTEM_OK) return started;
    ws.scale = choose_scale();
    if (window_system_open(&ws.win, program_invocation_short_name, CRT_WIDTH * ws.scale,
                           CRT_HEIGHT * ws.scale,
                           SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, error,
                           cap) != WINDOW_SYSTEM_OK)
        return WINDOW_SYSTEM_FAILED;
    bool drawable = window_system_present(&ws.win, true, error, cap) == WINDOW_SYSTEM_OK;
    if (drawable && ws.win.present == WINDOW_PRESENT_RENDERER) {
        ws.win.texture = SDL_CreateTexture(ws.win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, frame->width, frame->height);
        drawable = ws.win.texture != nullptr;
        if (!drawable)
            std::snprintf(error, cap, "cannot draw into the graphics window: %s", SDL_GetError());
    }
    if (!drawable) {
        window_system_close(&ws.win);
        return WINDOW_SYSTEM_FAILED;
    }
    SDL_StartTextInput();
    ws.open = true;
    return WINDOW_SYSTEM_OK;
}

void display_window_close()
{
    if (!ws.open) return;
    ws.open = false;
    ws.cursor_exists = false;
    SDL_ShowCursor(SDL_ENABLE);
    SDL_StopTextInput();
    window_system_close(&ws.win);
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
    picture_place& p = ws.place;
    SDL_GetWindowSize(ws.win.window, &p.point_w, &p.point_h);
    p.pixel_w = p.point_w;
    p.pixel_h = p.point_h;
    if (ws.win.present == WINDOW_PRESENT_RENDERER) {
        SDL_GetRendererOutputSize(ws.win.renderer, &p.pixel_w, &p.pixel_h);
    } else if (SDL_Surface* s = SDL_GetWindowSurface(ws.win.window)) {
        p.pixel_w = s->w;
        p.pixel_h = s->h;
    }
    display_fit_picture(p.pixel_w, p.pixel_h, &p.dst.x, &p.dst.y, &p.dst.w, &p.dst.h, &p.smooth);
    p.valid = true;
}

// The surface's exact path for whole factors: only the rectangle of pixels
// that differ from the last showing is expanded into the window's image and
// handed to the window system (all of it when whole).
static void show_exact(SDL_Surface* s, const SDL_Rect& dst, bool whole)
{
    const uint32_t* colours = frame_palette();
    const int w = ws.frame->width, h = ws.frame->height;
    int r0 = 0, r1 = h - 1, c0 = 0, c1 = w - 1;
    if (!whole && ws.last_valid) {
        r0 = -1;
        c0 = w;
        c1 = -1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* a = ws.shown + y * w;
            const uint8_t* b = ws.last_shown + y * w;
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
        const uint8_t* in = ws.shown + sy * w;
        if (k == 2) {
            for (int x = c0; x <= c1; ++x) out[2 * (x - c0)] = out[2 * (x - c0) + 1] = colours[in[x]];
        } else {
            for (int x = c0; x <= c1; ++x) {
                const uint32_t c = colours[in[x]];
                for (int j = 0; j < k; ++j) out[(x - c0) * k + j] = c;
            }
        }
        for (int r = a + 1; r < b; ++r) std::memcpy(base + r * s->pitch, out, span);
        std::memcpy(ws.last_shown + sy * w, in, size_t(w));
    }
    ws.last_valid = true;
    if (whole) return;
    SDL_Rect rect = {dst.x + c0 * k, dst.y + first, (c1 - c0 + 1) * k, last_end - first};
    SDL_UpdateWindowSurfaceRects(ws.win.window, &rect, 1);
}

// The whole picture through the palette into argb.
static void expand()
{
    const uint32_t* colours = frame_palette();
    const int32_t n = int32_t(ws.frame->width) * ws.frame->height;
    for (int32_t i = 0; i < n; ++i) ws.argb[i] = colours[ws.shown[i]];
}

static void show_on_surface()
{
    SDL_Surface* s = SDL_GetWindowSurface(ws.win.window);
    if (!s) return;
    if (!ws.place.valid || ws.place.pixel_w != s->w || ws.place.pixel_h != s->h) {
        measure_place();
        ws.bars_dirty = true;
    }
    const SDL_Rect dst = ws.place.dst;
    const bool whole = ws.bars_dirty;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (ws.bars_dirty) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    const SDL_PixelFormat* f = s->format;
    const bool xrgb =
        f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
    if (xrgb && !ws.place.smooth) {
        show_exact(s, dst, whole);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (whole) SDL_UpdateWindowSurface(ws.win.window);
        ws.bars_dirty = false;
        return;
    }
    ws.last_valid = false;
    {
        expand();
        // The picture as a surface of the window's own format where that is
        // xRGB (the linear stretch needs the same format on both sides);
        // otherwise SDL converts while it stretches, by the nearest pixel.
        SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormatFrom(
            ws.argb, ws.frame->width, ws.frame->height, 32, ws.frame->width * 4,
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
        SDL_UpdateWindowSurface(ws.win.window);
    else
        SDL_UpdateWindowSurfaceRects(ws.win.window, &dst, 1);
    ws.bars_dirty = false;
}

static void show_on_renderer()
{
    if (!ws.place.valid) measure_place();
    expand();
    SDL_UpdateTexture(ws.win.texture, nullptr, ws.argb, ws.frame->width * int(sizeof ws.argb[0]));
    SDL_SetTextureScaleMode(ws.win.texture,
                            ws.place.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(ws.win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(ws.win.renderer);
    SDL_RenderCopy(ws.win.renderer, ws.win.texture, nullptr, &ws.place.dst);
    SDL_RenderPresent(ws.win.renderer);
}

bool display_window_due() { return ws.open && ws.must_show; }

void display_window_show(const uint8_t* pixels)
{
    ws.must_show = false;
    ws.shown = pixels;
    if (ws.win.present == WINDOW_PRESENT_SURFACE)
        show_on_surface();
    else
        show_on_renderer();
}

// Window points to framebuffer pixels through the picture's place, clamped
// to the screen; inside tells whether the point lies on the picture.
static void to_screen(int32_t wx, int32_t wy, display_input* in)
{
    if (!ws.place.valid) measure_place();
    const picture_place& p = ws.place;
    const int16_t width = ws.frame->width, height = ws.frame->height;
    const int64_t px = p.point_w > 0 ? int64_t(wx) * p.pixel_w / p.point_w : wx;
    const int64_t py = p.point_h > 0 ? int64_t(wy) * p.pixel_h / p.point_h : wy;
    const int64_t rx = px - p.dst.x, ry = py - p.dst.y;
    in->inside = rx >= 0 && ry >= 0 && rx < p.dst.w && ry < p.dst.h;
    int64_t x = p.dst.w > 0 ? rx * width / p.dst.w : 0;
    int64_t y = p.dst.h > 0 ? ry * height / p.dst.h : 0;
    if (rx < 0) x = 0;
    if (ry < 0) y = 0;
    if (x >= width) x = width - 1;
    if (y >= height) y = height - 1;
    in->x = int16_t(x);
    in->y = int16_t(y);
}

// The window system's pointer is shown over the picture except where the
// driver's arrow is meant to be seen: from a little above the arrow's row
// downward, so that one arrow shows in the strip and a pointer to grab the
// globe with shows above it.
static void update_system_cursor()
{
    if (!ws.cursor_exists) return;
    const display_pointer& p = display_input_pointer();
    const bool want = !p.inside || p.y < ws.cursor_y - CURSOR_H / 2;
    if (want == ws.system_cursor) return;
    ws.system_cursor = want;
    SDL_ShowCursor(want ? SDL_ENABLE : SDL_DISABLE);
}

void display_window_cursor(bool first, int16_t y)
{
    ws.cursor_exists = true;
    ws.cursor_y = y;
    if (first && ws.open) {
        ws.system_cursor = true;  // as SDL starts; hidden once the pointer nears the arrow
        update_system_cursor();
    }
}

static void toggle_fullscreen()
{
    ws.fullscreen = !ws.fullscreen;
    if (ws.fullscreen) SDL_GetWindowSize(ws.win.window, &ws.windowed_w, &ws.windowed_h);
    SDL_SetWindowFullscreen(ws.win.window, ws.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back in a window, at the size it had (a session without a window
    // manager would otherwise keep the full screen's size).
    if (!ws.fullscreen && ws.windowed_w > 0)
        SDL_SetWindowSize(ws.win.window, ws.windowed_w, ws.windowed_h);
    ws.place.valid = false;
    ws.must_show = true;
    ws.bars_dirty = true;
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
    ws.input_fresh = true;
    switch (e.type) {
    case SDL_QUIT:
        display_input_close();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            display_input_close();
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   e.window.event == SDL_WINDOWEVENT_RESIZED) {
            ws.place.valid = false;
            ws.must_show = true;
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_RESTORED) {
            ws.must_show = true;
            ws.bars_dirty = true;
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
        display_input_post(in);
        break;
    case SDL_TEXTINPUT:
        in.kind = DISPLAY_TEXT;
        std::snprintf(in.text, sizeof in.text, "%s", e.text.text);
        display_input_post(in);
        break;
    case SDL_MOUSEMOTION:
        in.kind = DISPLAY_MOUSE_MOVE;
        to_screen(e.motion.x, e.motion.y, &in);
        display_input_post(in);
        update_system_cursor();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? DISPLAY_BUTTON_DOWN : DISPLAY_BUTTON_UP;
        in.button = e.button.button;
        in.clicks = e.button.clicks;
        to_screen(e.button.x, e.button.y, &in);
        display_input_post(in);
        break;
    case SDL_MOUSEWHEEL: {
        int notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) break;
        const display_pointer& p = display_input_pointer();
        in.kind = DISPLAY_WHEEL;
        in.wheel = int16_t(notches);
        in.x = p.x;
        in.y = p.y;
        in.inside = p.inside;
        display_input_post(in);
        break;
    }
    default:
        break;
    }
}

void display_window_wake_within(int ms)
{
    const int64_t t = now_ms() + (ms < 0 ? 0 : ms);
    if (ws.wake_ms < 0 || t < ws.wake_ms) ws.wake_ms = t;
}

void display_window_note_input() { ws.input_fresh = true; }

// Waits up to wait_ms for a window event or for also_fd to be readable.
static void wait_idle(int wait_ms, int also_fd)
{
    if (ws.wake_ms >= 0) {
        const int64_t left = ws.wake_ms - now_ms();
        ws.wake_ms = -1;
        if (left < wait_ms) wait_ms = left < 0 ? 0 : int(left);
    }
    if (wait_ms <= 0) return;
    SDL_Event e;
    if (ws.win.fd >= 0) {
        // The event queues are empty (the pump just drained them), so the
        // connection's descriptor tells of the next event.
        struct pollfd p[2];
        p[0].fd = ws.win.fd;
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

void display_window_pump(int wait_ms, int also_fd, uint32_t generation)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    // Idle: this pump and the one before it took nothing (the mouse driver's
    // looks in between count too), and nothing was drawn since the last
    // pump.  The pump after one that took a key is the look that ends the
    // drain of the keyboard: the pass that acts on the key must not wait.
    const bool took = ws.input_fresh;
    const bool idle = !took && !ws.input_last && generation == ws.pumped_generation;
    ws.input_fresh = false;
    if (idle && wait_ms > 0) wait_idle(wait_ms, also_fd);
    ws.input_last = took || ws.input_fresh;
    ws.input_fresh = false;
    ws.pumped_generation = generation;
}

void display_window_pump_input()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
}

bool display_window_size(int* width, int* height)
{
    if (!ws.open) return false;
    SDL_GetWindowSize(ws.win.window, width, height);
    return true;
}

bool display_is_fullscreen() { return ws.open && ws.fullscreen; }
