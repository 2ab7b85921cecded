// The window driver: the framebuffer is expanded through the 16 standard
// colours and put on the window's pixels in a rectangle of 640x480 times a
// whole factor (the largest that fits the window), centred and letterboxed
// in black; 640x350 and 640x200 are stretched to that 4:3 shape as a CRT
// showed them.  A window smaller than 640x480 gets the 4:3 rectangle that
// fits it, scaled down smoothly (linear filtering).  Sizes are the window's
// pixels, not its points, so that a high-density display is sharp.
//
// A native frame is the drawable's own size (device pixels) and is shown
// pixel for pixel, the driver's cursor laid over it here rather than drawn
// into a copy of the frame; for the moment between a resize and the
// program's following it, the frame lies centred, cut or bordered in black.
// Only the changed span of each row is expanded (sixteen or thirty-two
// indices a step where the processor has the byte shuffles) and handed on.
//
// Two ways of presenting (pc/window_system.h), chosen when the window opens:
// on the window surface the pixels are scaled here straight into the window
// system's shared image (whole factors by copying, the CRT shape by
// repeating rows); on SDL's renderer a streaming texture of the screen's own
// size is stretched by the GPU (a native frame's texture follows its size).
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
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/display_input.h"
#include "pc/window_system.h"

enum : int {
    CRT_WIDTH = 640,  // the picture's shape before scaling, whatever the mode
    CRT_HEIGHT = 480,
    SLICE_MS = 10,           // waiting without the window system's descriptor: a look this often
    CURSOR_H = 16,           // the driver's arrow's height (pc/display.cpp)
    NATIVE_MIN_WIDTH = 320,  // points: a native screen's window is never smaller
    NATIVE_MIN_HEIGHT = 240,
};

// Where the picture lies on the window, in window pixels.
struct picture_place {
    bool valid;            // false after a resize: measured again at the next showing
    int pixel_w, pixel_h;  // the window's drawable size in pixels
    int point_w, point_h;  // the window's size in points (what pointer events use)
    SDL_Rect dst;          // the picture
    bool smooth;           // smaller than 640x480: scaled down with linear filtering
    int frame_w, frame_h;  // the frame's size the place was measured for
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
    // What the window's image holds (the surface's exact paths), room for
    // capacity pixels, as large as the largest frame shown yet; and the
    // expanded picture, cursor included, for the paths that scale it or
    // hand it to the renderer whole, room for argb_capacity (made when
    // first needed: a native frame on the surface never needs it).
    uint8_t* last_shown;
    int32_t capacity;
    uint32_t* argb;
    int32_t argb_capacity;
    uint8_t* row_scratch;               // one row of the widest frame, FRAME_MAX_WIDTH pixels
    uint32_t* row_argb;                 // the same, expanded
    const uint8_t* shown;               // the pixels of the showing in progress
    int16_t shown_width, shown_height;  // the frame's size at the showing in progress
    int16_t last_width, last_height;    // and at the one last_shown holds
    int texture_w, texture_h;           // the renderer's texture
    bool native;                        // the frame takes the drawable's size
    int drawable_w, drawable_h;         // the window's drawable in pixels (native)
    bool drawable_dirty;                // resized since drawable_w, drawable_h were measured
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

// Room for frames of n pixels in last_shown, and the rows' scratch; false
// without memory.
static bool make_room(int32_t n)
{
    if (!ws.row_scratch) ws.row_scratch = static_cast<uint8_t*>(std::malloc(FRAME_MAX_WIDTH));
    if (!ws.row_argb)
        ws.row_argb = static_cast<uint32_t*>(std::malloc(FRAME_MAX_WIDTH * sizeof(uint32_t)));
    if (!ws.row_scratch || !ws.row_argb) return false;
    if (n <= ws.capacity) return true;
    uint8_t* l = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (!l) return false;
    std::free(ws.last_shown);
    ws.last_shown = l;
    ws.capacity = n;
    ws.last_valid = false;
    return true;
}

// Room for the expanded picture of the frame being shown; false without memory.
static bool argb_room()
{
    const int32_t n = int32_t(ws.shown_width) * ws.shown_height;
    if (n <= ws.argb_capacity) return true;
    uint32_t* a = static_cast<uint32_t*>(std::malloc(size_t(n) * sizeof(uint32_t)));
    if (!a) return false;
    std::free(ws.argb);
    ws.argb = a;
    ws.argb_capacity = n;
    return true;
}

// The drawable's size in pixels: what the renderer draws on, or the window
// surface the pixels are written into (the window's pixels, which on a
// dense display may be more than its points).
static void measure_drawable()
{
    int w = 0, h = 0;
    if (ws.win.present == WINDOW_PRESENT_RENDERER) {
        SDL_GetRendererOutputSize(ws.win.renderer, &w, &h);
    } else if (SDL_Surface* s = SDL_GetWindowSurface(ws.win.window)) {
        w = s->w;
        h = s->h;
    } else {
        SDL_GetWindowSizeInPixels(ws.win.window, &w, &h);
    }
    ws.drawable_w = w;
    ws.drawable_h = h;
    ws.drawable_dirty = false;
}

int16_t display_window_open(const display_frame* frame, int16_t first_width, int16_t first_height,
                            char* error, size_t cap)
{
    ws.frame = frame;
    ws.native = frame->native != 0;
    ws.texture_w = ws.texture_h = 0;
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
    // A native screen's window starts at the size asked for, or at the
    // size the classic screen's window has.
    const bool asked = ws.native && first_width > 0 && first_height > 0;
    if (window_system_open(&ws.win, program_invocation_short_name,
                           asked ? first_width : CRT_WIDTH * ws.scale,
                           asked ? first_height : CRT_HEIGHT * ws.scale,
                           SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, error,
                           cap) != WINDOW_SYSTEM_OK)
        return WINDOW_SYSTEM_FAILED;
    // The screen's layout wants room for its strips and its text.
    if (ws.native) SDL_SetWindowMinimumSize(ws.win.window, NATIVE_MIN_WIDTH, NATIVE_MIN_HEIGHT);
    bool drawable = window_system_present(&ws.win, true, error, cap) == WINDOW_SYSTEM_OK;
    if (drawable && ws.win.present == WINDOW_PRESENT_RENDERER) {
        // A texture of the screen's size (a native screen's: the drawable's,
        // made again whenever the frame's size changes).
        measure_drawable();
        const int tw = ws.native ? ws.drawable_w : frame->width;
        const int th = ws.native ? ws.drawable_h : frame->height;
        ws.win.texture = SDL_CreateTexture(ws.win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, tw, th);
        drawable = ws.win.texture != nullptr;
        ws.texture_w = tw;
        ws.texture_h = th;
        if (!drawable)
            std::snprintf(error, cap, "cannot draw into the graphics window: %s", SDL_GetError());
    }
    if (!drawable) {
        window_system_close(&ws.win);
        return WINDOW_SYSTEM_FAILED;
    }
    measure_drawable();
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
    if (ws.native) {
        // Pixel for pixel: the frame has the drawable's size, or for a
        // moment (a resize the program has not followed yet, a drawable
        // beyond the largest screen) lies centred on it, cut or bordered.
        const int16_t fw = ws.frame->width, fh = ws.frame->height;
        p.dst = SDL_Rect{(p.pixel_w - fw) / 2, (p.pixel_h - fh) / 2, fw, fh};
        p.smooth = false;
    } else {
        display_fit_picture(p.pixel_w, p.pixel_h, &p.dst.x, &p.dst.y, &p.dst.w, &p.dst.h, &p.smooth);
    }
    p.frame_w = ws.frame->width;
    p.frame_h = ws.frame->height;
    p.valid = true;
}

// Two neighbouring colour indices (the left one in the low four bits) as
// their two colours, the left one first in memory.
static uint64_t pair_colours[256];
// Byte b of colour c at colour_planes[b][c]: the tables the byte shuffles
// look the colours up in.
alignas(16) static uint8_t colour_planes[4][16];
static bool pair_colours_ready;
static bool have_ssse3, have_avx2;

static void make_pair_colours()
{
    if (pair_colours_ready) return;
    const uint32_t* colours = frame_palette();
    for (int i = 0; i < 256; ++i)
        pair_colours[i] = uint64_t(colours[i & 15]) | uint64_t(colours[i >> 4]) << 32;
    for (int c = 0; c < 16; ++c)
        for (int b = 0; b < 4; ++b) colour_planes[b][c] = uint8_t(colours[c] >> (8 * b));
#if defined(__x86_64__) || defined(__i386__)
    have_ssse3 = __builtin_cpu_supports("ssse3");
    have_avx2 = __builtin_cpu_supports("avx2");
#endif
    pair_colours_ready = true;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen indices at a time: each byte of the sixteen colours looked up by
// one shuffle of a table of that byte of the 16 colours, the four bytes then
// interleaved into four pixels a lane.  Returns how many it expanded.
__attribute__((target("ssse3"))) static int32_t expand_ssse3(const uint8_t* in, int32_t n, uint32_t* out)
{
    const uint32_t* colours = frame_palette();
    const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[0]));
    const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[1]));
    const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[2]));
    const __m128i p3 = _mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[3]));
    const __m128i low = _mm_set1_epi8(0x0F);
    (void)colours;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), low);
        const __m128i b0 = _mm_shuffle_epi8(p0, v), b1 = _mm_shuffle_epi8(p1, v);
        const __m128i b2 = _mm_shuffle_epi8(p2, v), b3 = _mm_shuffle_epi8(p3, v);
        const __m128i lo01 = _mm_unpacklo_epi8(b0, b1), hi01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i lo23 = _mm_unpacklo_epi8(b2, b3), hi23 = _mm_unpackhi_epi8(b2, b3);
        __m128i* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(lo01, lo23));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo01, lo23));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi01, hi23));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi01, hi23));
    }
    return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two indices at a time, as expand_ssse3 does sixteen: the shuffles
// work within each half of the register, so each half holds the tables
// and its own sixteen indices, and the pixels come out a half at a time.
__attribute__((target("avx2"))) static int32_t expand_avx2(const uint8_t* in, int32_t n, uint32_t* out)
{
    const __m256i p0 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[0])));
    const __m256i p1 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[1])));
    const __m256i p2 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[2])));
    const __m256i p3 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(colour_planes[3])));
    const __m256i low = _mm256_set1_epi8(0x0F);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // The low half takes indices 0..7 and 16..23, the high half 8..15
        // and 24..31, so that each half's unpacking gives runs of the
        // pixels in order.
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i v = _mm256_and_si256(_mm256_permute4x64_epi64(raw, _MM_SHUFFLE(3, 1, 2, 0)), low);
        const __m256i b0 = _mm256_shuffle_epi8(p0, v), b1 = _mm256_shuffle_epi8(p1, v);
        const __m256i b2 = _mm256_shuffle_epi8(p2, v), b3 = _mm256_shuffle_epi8(p3, v);
        const __m256i lo01 = _mm256_unpacklo_epi8(b0, b1), hi01 = _mm256_unpackhi_epi8(b0, b1);
        const __m256i lo23 = _mm256_unpacklo_epi8(b2, b3), hi23 = _mm256_unpackhi_epi8(b2, b3);
        // q0: pixels 0..3 and 8..11, q1: 4..7 and 12..15, q2: 16..19 and
        // 24..27, q3: 20..23 and 28..31 (low half, high half).
        const __m256i q0 = _mm256_unpacklo_epi16(lo01, lo23), q1 = _mm256_unpackhi_epi16(lo01, lo23);
        const __m256i q2 = _mm256_unpacklo_epi16(hi01, hi23), q3 = _mm256_unpackhi_epi16(hi01, hi23);
        __m256i* o = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    }
    return i;
}
#endif

// Colour indices in[0..n) (low four bits used) as xRGB pixels at out:
// sixteen at a time where the processor shuffles bytes, two a look-up
// otherwise.
static void expand_span(const uint8_t* in, int32_t n, uint32_t* out)
{
    int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (have_avx2)
        i = expand_avx2(in, n, out);
    else if (have_ssse3)
        i = expand_ssse3(in, n, out);
#endif
    for (; i + 2 <= n; i += 2) {
        const uint64_t two = pair_colours[(in[i] & 15) | (in[i + 1] & 15) << 4];
        std::memcpy(out + i, &two, sizeof two);
    }
    if (i < n) out[i] = frame_palette()[in[i] & 15];
}

void display_window_expand(const uint8_t* in, int32_t n, uint32_t* out)
{
    make_pair_colours();
    expand_span(in, n, out);
}

// The first and last columns in x0..x1 where rows a and b differ; false
// when they are the same there.  Eight bytes are compared at a time.
static bool differing_span(const uint8_t* a, const uint8_t* b, int x0, int x1, int* first, int* last)
{
    if (std::memcmp(a + x0, b + x0, size_t(x1 - x0 + 1)) == 0) return false;
    int x = x0;
    for (uint64_t u, v; x + 8 <= x1 + 1; x += 8) {
        std::memcpy(&u, a + x, 8);
        std::memcpy(&v, b + x, 8);
        if (u != v) break;
    }
    while (a[x] == b[x]) ++x;
    int e = x1;
    for (uint64_t u, v; e - 7 >= x; e -= 8) {
        std::memcpy(&u, a + e - 7, 8);
        std::memcpy(&v, b + e - 7, 8);
        if (u != v) break;
    }
    while (a[e] == b[e]) --e;
    *first = x;
    *last = e;
    return true;
}

// Row y of the native frame as the screen shows it: the framebuffer's row,
// or where the cursor crosses it, that row with the cursor laid over it in
// row_scratch.
static const uint8_t* shown_row(int y, const window_cursor& cursor)
{
    const int w = ws.shown_width;
    const uint8_t* row = ws.shown + size_t(y) * size_t(w);
    if (cursor.w <= 0 || y < cursor.y || y >= cursor.y + cursor.h) return row;
    std::memcpy(ws.row_scratch, row, size_t(w));
    const uint8_t* patch = cursor.pixels + size_t(y - cursor.y) * size_t(cursor.w);
    for (int i = 0; i < cursor.w; ++i) {
        const int x = cursor.x + i;
        if (x >= 0 && x < w && patch[i] != CURSOR_CLEAR) ws.row_scratch[x] = patch[i];
    }
    return ws.row_scratch;
}

// The native frame on the window surface, pixel for pixel at the place's
// corner, the cursor laid over it: of each row only the columns that differ
// from the last showing are expanded (all of them when whole), and the
// rectangle of those rows and columns is handed to the window system; only
// the part that lies on the surface counts.
static void show_native(SDL_Surface* s, const SDL_Rect& dst, bool whole, const window_cursor& cursor)
{
    make_pair_colours();
    const int w = ws.shown_width, h = ws.shown_height;
    // The frame's columns x0..x1 and rows y0..y1 that lie on the surface.
    const int x0 = dst.x < 0 ? -dst.x : 0, y0 = dst.y < 0 ? -dst.y : 0;
    const int x1 = std::min(w - 1, s->w - 1 - dst.x), y1 = std::min(h - 1, s->h - 1 - dst.y);
    if (x0 > x1 || y0 > y1) return;
    const bool all = whole || !ws.last_valid || ws.last_width != w || ws.last_height != h;
    int r0 = -1, r1 = -1, c0 = x1 + 1, c1 = x0 - 1;
    uint8_t* base = static_cast<uint8_t*>(s->pixels);
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* in = shown_row(y, cursor);
        uint8_t* last = ws.last_shown + size_t(y) * size_t(w);
        int a = x0, b = x1;
        if (!all && !differing_span(in, last, x0, x1, &a, &b)) continue;
        // Expanded where it stays in the cache, then copied as a block: the
        // window system's image is written once, a cache line at a time.
        uint32_t* out = reinterpret_cast<uint32_t*>(base + (dst.y + y) * s->pitch) + dst.x;
        expand_span(in + a, b - a + 1, ws.row_argb);
        std::memcpy(out + a, ws.row_argb, size_t(b - a + 1) * 4);
        std::memcpy(last + a, in + a, size_t(b - a + 1));
        if (r0 < 0) r0 = y;
        r1 = y;
        c0 = std::min(c0, a);
        c1 = std::max(c1, b);
    }
    ws.last_valid = true;
    ws.last_width = int16_t(w);
    ws.last_height = int16_t(h);
    if (whole || r0 < 0) return;  // whole: the caller hands the whole surface over
    SDL_Rect rect = {dst.x + c0, dst.y + r0, c1 - c0 + 1, r1 - r0 + 1};
    SDL_UpdateWindowSurfaceRects(ws.win.window, &rect, 1);
}

// A row of n expanded pixels, each repeated k times, at out.
static void repeat_span(const uint32_t* in, int32_t n, int k, uint32_t* out)
{
    if (k == 1) {
        std::memcpy(out, in, size_t(n) * 4);
        return;
    }
    int32_t i = 0;
#if defined(__SSE2__)
    if (k == 2) {
        for (; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i* o = reinterpret_cast<__m128i*>(out + 2 * i);
            _mm_storeu_si128(o, _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(v, v));
        }
    }
#endif
    for (; i < n; ++i)
        for (int j = 0; j < k; ++j) out[i * k + j] = in[i];
}

// The surface's exact path for whole factors: of each row only the columns
// that differ from the last showing (all of them when whole) are expanded,
// through the palette into row_argb, then each pixel repeated across and
// the row repeated down into the window's image; the rectangle of those
// rows and columns is handed to the window system.
static void show_exact(SDL_Surface* s, const SDL_Rect& dst, bool whole, const window_cursor& cursor)
{
    make_pair_colours();
    const int w = ws.shown_width, h = ws.shown_height;
    const bool all = whole || !ws.last_valid || ws.last_width != w || ws.last_height != h;
    const int k = dst.w / w;
    uint8_t* base = static_cast<uint8_t*>(s->pixels) + dst.y * s->pitch + dst.x * 4;
    int r0 = -1, r1 = -1, c0 = w, c1 = -1;
    for (int sy = 0; sy < h; ++sy) {
        const uint8_t* in = shown_row(sy, cursor);
        uint8_t* last = ws.last_shown + size_t(sy) * size_t(w);
        int a = 0, b = w - 1;
        if (!all && !differing_span(in, last, 0, w - 1, &a, &b)) continue;
        // Screen row sy fills the window rows ceil(sy D / H) .. ceil((sy + 1) D / H) - 1.
        const int top = int((int64_t(sy) * dst.h + h - 1) / h);
        const int end = int((int64_t(sy + 1) * dst.h + h - 1) / h);
        if (top < end) {
            expand_span(in + a, b - a + 1, ws.row_argb);
            uint32_t* out = reinterpret_cast<uint32_t*>(base + top * s->pitch) + a * k;
            repeat_span(ws.row_argb, b - a + 1, k, out);
            for (int r = top + 1; r < end; ++r)
                std::memcpy(reinterpret_cast<uint32_t*>(base + r * s->pitch) + a * k, out,
                            size_t(b - a + 1) * size_t(k) * 4);
        }
        std::memcpy(last + a, in + a, size_t(b - a + 1));
        if (r0 < 0) r0 = sy;
        r1 = sy;
        c0 = std::min(c0, a);
        c1 = std::max(c1, b);
    }
    ws.last_valid = true;
    ws.last_width = int16_t(w);
    ws.last_height = int16_t(h);
    if (whole || r0 < 0) return;  // whole: the caller hands the whole surface over
    const int first = int((int64_t(r0) * dst.h + h - 1) / h);
    const int last_end = int((int64_t(r1 + 1) * dst.h + h - 1) / h);
    SDL_Rect rect = {dst.x + c0 * k, dst.y + first, (c1 - c0 + 1) * k, last_end - first};
    SDL_UpdateWindowSurfaceRects(ws.win.window, &rect, 1);
}

// The whole picture through the palette into argb, the cursor (of a native
// frame) laid over it.
static bool expand(const window_cursor& cursor)
{
    if (!argb_room()) return false;
    make_pair_colours();
    expand_span(ws.shown, int32_t(ws.shown_width) * ws.shown_height, ws.argb);
    const uint32_t* colours = frame_palette();
    for (int j = 0; j < cursor.h; ++j)
        for (int i = 0; i < cursor.w; ++i) {
            const int x = cursor.x + i, y = cursor.y + j;
            const uint8_t c = cursor.pixels[j * cursor.w + i];
            if (c != CURSOR_CLEAR && x >= 0 && y >= 0 && x < ws.shown_width && y < ws.shown_height)
                ws.argb[size_t(y) * size_t(ws.shown_width) + size_t(x)] = colours[c & 15];
        }
    return true;
}

// Whether the place was measured for this drawable and this frame.
static bool place_current(int pixel_w, int pixel_h)
{
    return ws.place.valid && ws.place.pixel_w == pixel_w && ws.place.pixel_h == pixel_h &&
           ws.place.frame_w == ws.shown_width && ws.place.frame_h == ws.shown_height;
}

static void show_on_surface(const window_cursor& cursor)
{
    SDL_Surface* s = SDL_GetWindowSurface(ws.win.window);
    if (!s) return;
    if (!place_current(s->w, s->h)) {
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
    if (xrgb && ws.native) {
        show_native(s, dst, whole, cursor);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (whole) SDL_UpdateWindowSurface(ws.win.window);
        ws.bars_dirty = false;
        return;
    }
    if (xrgb && !ws.place.smooth) {
        show_exact(s, dst, whole, cursor);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (whole) SDL_UpdateWindowSurface(ws.win.window);
        ws.bars_dirty = false;
        return;
    }
    ws.last_valid = false;
    if (expand(cursor)) {
        // The picture as a surface of the window's own format where that is
        // xRGB (the linear stretch needs the same format on both sides);
        // otherwise SDL converts while it stretches, by the nearest pixel.
        SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormatFrom(
            ws.argb, ws.shown_width, ws.shown_height, 32, ws.shown_width * 4,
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

static void show_on_renderer(const window_cursor& cursor)
{
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(ws.win.renderer, &pw, &ph);
    if (!place_current(pw, ph)) measure_place();
    // A texture of the frame's own size.
    if (!ws.win.texture || ws.texture_w != ws.shown_width || ws.texture_h != ws.shown_height) {
        if (ws.win.texture) SDL_DestroyTexture(ws.win.texture);
        ws.win.texture = SDL_CreateTexture(ws.win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, ws.shown_width, ws.shown_height);
        ws.texture_w = ws.win.texture ? ws.shown_width : 0;
        ws.texture_h = ws.win.texture ? ws.shown_height : 0;
        if (!ws.win.texture) return;
    }
    if (!expand(cursor)) return;
    SDL_UpdateTexture(ws.win.texture, nullptr, ws.argb, ws.shown_width * int(sizeof ws.argb[0]));
    SDL_SetTextureScaleMode(ws.win.texture,
                            ws.place.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(ws.win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(ws.win.renderer);
    SDL_RenderCopy(ws.win.renderer, ws.win.texture, nullptr, &ws.place.dst);
    SDL_RenderPresent(ws.win.renderer);
}

bool display_window_due() { return ws.open && ws.must_show; }

void display_window_show(const uint8_t* pixels, const window_cursor& cursor)
{
    ws.shown_width = ws.frame->width;
    ws.shown_height = ws.frame->height;
    if (!make_room(int32_t(ws.shown_width) * ws.shown_height)) return;
    ws.must_show = false;
    ws.shown = pixels;
    if (ws.win.present == WINDOW_PRESENT_SURFACE)
        show_on_surface(cursor);
    else
        show_on_renderer(cursor);
}

// Window points to framebuffer pixels through the picture's place, clamped
// to the screen; inside tells whether the point lies on the picture.
static void to_screen(int32_t wx, int32_t wy, display_input* in)
{
    if (!ws.place.valid || ws.place.frame_w != ws.frame->width || ws.place.frame_h != ws.frame->height)
        measure_place();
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
            ws.drawable_dirty = true;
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

void display_window_drawable(int16_t* width, int16_t* height)
{
    if (!ws.open) {
        *width = *height = 0;
        return;
    }
    if (ws.drawable_dirty) measure_drawable();
    *width = int16_t(std::min(ws.drawable_w, int(INT16_MAX)));
    *height = int16_t(std::min(ws.drawable_h, int(INT16_MAX)));
}

bool display_window_size(int* width, int* height)
{
    if (!ws.open) return false;
    SDL_GetWindowSize(ws.win.window, width, height);
    return true;
}

bool display_is_fullscreen() { return ws.open && ws.fullscreen; }
