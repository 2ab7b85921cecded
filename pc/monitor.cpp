// The monitor window of vgasnap's PC and its keyboard.  Its pump, installed as
// the machine's pump (pc/idle.h) at power-on, is the one entry: exec_run runs
// it while it waits for the child and the speaker's delay during a capture.
// It opens the window on first use, takes the window's events, repaints when
// the card changed (at most about 60 times a second) and, when no interrupt
// is in progress, delivers the queued keyboard bytes as interrupts 9.  Then it
// sleeps on the window's X connection, the card's change event and the
// caller's descriptor together, so an idle machine costs nothing.
#include "pc/monitor.h"
#include "pc/bios_keyboard.h"
#include "pc/exec.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/scancodes.h"
#include "pc/vga_card.h"
#include "pc/window_system.h"

#include <poll.h>
#include <cstring>

static const int QUEUE_SIZE = 256;
static const int MAX_SIDE = 1024;  // largest screen side the registers may describe

struct monitor_record {
    bool headless;           // a test asked for no window
    bool powered;            // monitor_power_on was called
    bool tried_open;         // the window was tried once (it is not tried again)
    bool dispatching;        // interrupts are being delivered: queue, do not nest
    sdl_window win;          // the window and its renderer; win.fd its X connection
    int tex_w, tex_h;        // size of the texture, the screen it shows
    int win_w, win_h;        // the screen size the window's size was made for
    uint32_t shown_changes;  // card_changes() at the last repaint
    bool dirty;              // repaint even without a card change (exposed, resized)
    uint32_t last_paint_ms;
    uint8_t queue[QUEUE_SIZE];
    int q_head, q_count;
};
static monitor_record mon;

static uint32_t picture[MAX_SIDE * MAX_SIDE];

void monitor_use_headless() { mon.headless = true; }

static void monitor_pump(int fd, int wait_ms);

void monitor_power_on()
{
    card_power_on();
    exec_pass_descriptor(card_descriptor());
    bios_keyboard_power_on();
    exec_pass_descriptor(card_event_descriptor());
    mon.powered = true;
    mon.q_head = mon.q_count = 0;
    mon.win.fd = -1;
    machine_set_pump(monitor_pump);
}

void monitor_key_byte(uint8_t byte)
{
    if (mon.q_count == QUEUE_SIZE) return;
    mon.queue[(mon.q_head + mon.q_count) % QUEUE_SIZE] = byte;
    mon.q_count++;
}

int monitor_queued() { return mon.q_count; }

int monitor_scan_bytes(int sdl_scancode, bool release, uint8_t* out)
{
    const uint16_t pc = pc_scan_code(sdl_scancode);
    if (pc == 0) return 0;
    int n = 0;
    if (pc & PC_SCAN_GREY) out[n++] = 0xE0;
    out[n++] = (uint8_t)((pc & 0x7F) | (release ? 0x80 : 0));
    return n;
}

// 6-bit DAC value to 8 bits, the top bits repeated below so that 63 is 255.
static uint32_t dac8(uint8_t v)
{
    v &= 63;
    return (uint32_t)((v << 2) | (v >> 4));
}

bool monitor_picture(const vga_card_view& v, uint32_t* out, int cap, int* width, int* height)
{
    // 256-colour modes show four pixels per character clock, and their
    // maximum scan line repeats each row; the other modes (text mode 3 at
    // power-on, mode 12h) show eight pixels per clock and one row per scan
    // line, so an untouched card is a 640x400 screen.
    bool colour256 = v.gc[5] & 0x40;
    int vde = v.crtc[0x12] | (v.crtc[0x07] & 0x02) << 7 | (v.crtc[0x07] & 0x40) << 3;
    int doubled = (v.crtc[0x09] & 0x80) ? 2 : 1;
    int w = (v.crtc[0x01] + 1) * (colour256 ? 4 : 8);
    int per_row = colour256 ? ((v.crtc[0x09] & 0x1F) + 1) * doubled : doubled;
    int h = (vde + 1) / per_row;
    if (w > MAX_SIDE || h > MAX_SIDE || h < 1) {
        w = colour256 ? 320 : 640;
        h = colour256 ? 200 : 400;
    }
    *width = w;
    *height = h;
    if (w * h > cap) return false;

    if (!colour256) {
        memset(out, 0, sizeof(uint32_t) * (size_t)(w * h));
        return true;
    }
    // Row pitch in address units: the Offset register counts words (byte
    // mode doubles it), doublewords in doubleword mode.
    int pitch = v.crtc[0x13] * 2;
    if (v.crtc[0x14] & 0x40)
        pitch = v.crtc[0x13] * 8;
    else if (!(v.crtc[0x17] & 0x40))
        pitch = v.crtc[0x13] * 4;
    int start = v.crtc[0x0C] << 8 | v.crtc[0x0D];
    bool chain4 = v.seq[4] & 0x08;

    uint32_t colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = dac8(v.dac[i * 3]) << 16 | dac8(v.dac[i * 3 + 1]) << 8 | dac8(v.dac[i * 3 + 2]);

    for (int y = 0; y < h; y++) {
        uint32_t* row = out + y * w;
        if (chain4) {
            // The CPU's linear address a is plane a & 3 (card_chain4_pixel).
            uint32_t base = (uint32_t)(start * 4 + y * pitch);
            for (int x = 0; x < w; x++) row[x] = colours[card_chain4_pixel(v, (uint16_t)(base + x))];
        } else {
            // Unchained: pixel x is plane x & 3 at byte x >> 2 of the row.
            uint32_t base = (uint32_t)(start + y * pitch);
            for (int x = 0; x < w; x++) {
                uint16_t off = (uint16_t)(base + (x >> 2));
                row[x] = colours[__atomic_load_n(&v.planes[x & 3][off], __ATOMIC_RELAXED)];
            }
        }
    }
    return true;
}

// A monitor shows every mode on the same 4:3 tube: the picture's rows are
// scaled by a whole factor and its width stretched to 4/3 of that height
// (360x480 shows as 640x480, 320x200 as 267x200, both times the factor).
static int crt_width(int h) { return (h * 4 + 2) / 3; }

static int whole_scale(int w, int h)
{
    w = crt_width(h);
    SDL_Rect r;
    int k = 2;
    if (window_system_usable_bounds(&r)) {
        k = 1;
        while ((k + 1) * w <= r.w && (k + 1) * h <= r.h && k < 4) k++;
    }
    return k;
}

static void open_window()
{
    mon.tried_open = true;
    if (mon.headless) return;
    char error[256];
    if (window_system_start(error, sizeof error) != WINDOW_SYSTEM_OK) return;
    int w = 0, h = 0;
    vga_card_view v = card_view();
    monitor_picture(v, picture, MAX_SIDE * MAX_SIDE, &w, &h);
    int k = whole_scale(w, h);
    mon.win_w = w;
    mon.win_h = h;
    if (window_system_open(&mon.win, "vgasnap", crt_width(h) * k, h * k, 0, error, sizeof error) !=
        WINDOW_SYSTEM_OK)
        return;
    // The small picture, at most 60 times a second, needs no GPU: OpenGL
    // would stay mapped for the rest of the run with threads of its own and
    // the thread-local blocks of its libraries, which the leak checker of the
    // sanitized build scans at exit and can misread.
    if (window_system_present(&mon.win, false, error, sizeof error) != WINDOW_SYSTEM_OK) {
        window_system_close(&mon.win);
        return;
    }
    SDL_StopTextInput();
    mon.dirty = true;
}

// The video subsystem stays up until the launcher exits, moments later:
// quitting it unloads the window system's libraries, which keep a few
// allocations that leak checkers then cannot even name.
static void close_window() { window_system_close(&mon.win); }

// The picture (w x h pixels) stretched over the whole window surface by the
// nearest pixel: each window pixel shows the picture's pixel under its middle.
static void paint_surface(SDL_Surface* s, int w, int h)
{
    const SDL_PixelFormat* f = s->format;
    if (f->BytesPerPixel != 4 || f->Rmask != 0xFF0000 || f->Gmask != 0xFF00 || f->Bmask != 0xFF) {
        // Another format: SDL converts while it stretches.
        SDL_Surface* pic =
            SDL_CreateRGBSurfaceWithFormatFrom(picture, w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
        if (!pic) return;
        SDL_BlitScaled(pic, nullptr, s, nullptr);
        SDL_FreeSurface(pic);
        return;
    }
    static int column[MAX_SIDE * 4];  // the picture's column under each window column
    const int cols = s->w < MAX_SIDE * 4 ? s->w : MAX_SIDE * 4;
    for (int x = 0; x < cols; x++) column[x] = int((int64_t(2 * x + 1) * w) / (2 * int64_t(s->w)));
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    int last = -1;
    for (int y = 0; y < s->h; y++) {
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        const int sy = int((int64_t(2 * y + 1) * h) / (2 * int64_t(s->h)));
        if (sy == last) {
            std::memcpy(out, static_cast<uint8_t*>(s->pixels) + (y - 1) * s->pitch, size_t(cols) * 4);
            continue;
        }
        last = sy;
        const uint32_t* in = picture + sy * w;
        for (int x = 0; x < cols; x++) out[x] = in[column[x]];
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

static void repaint()
{
    if (!mon.win.window) return;
    uint32_t now = SDL_GetTicks();
    uint32_t changes = card_changes();
    if (!mon.dirty && changes == mon.shown_changes) return;
    if (now - mon.last_paint_ms < 16) return;
    int w = 0, h = 0;
    if (!monitor_picture(card_view(), picture, MAX_SIDE * MAX_SIDE, &w, &h)) return;
    if (mon.win.present == WINDOW_PRESENT_RENDERER &&
        (!mon.win.texture || w != mon.tex_w || h != mon.tex_h)) {
        // A new mode: a texture of its size.
        if (mon.win.texture) SDL_DestroyTexture(mon.win.texture);
        mon.win.texture = SDL_CreateTexture(mon.win.renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!mon.win.texture) return;
        mon.tex_w = w;
        mon.tex_h = h;
    }
    // A window of a whole multiple of the screen it shows.  The child may set
    // its mode between the window's making and its first painting, so this is
    // measured against what the window was made for, not the last texture.
    if (w != mon.win_w || h != mon.win_h) {
        int k = whole_scale(w, h);
        SDL_SetWindowSize(mon.win.window, crt_width(h) * k, h * k);
        mon.win_w = w;
        mon.win_h = h;
    }
    if (mon.win.present == WINDOW_PRESENT_RENDERER) {
        SDL_UpdateTexture(mon.win.texture, nullptr, picture, w * (int)sizeof(uint32_t));
        SDL_RenderClear(mon.win.renderer);
        SDL_RenderCopy(mon.win.renderer, mon.win.texture, nullptr, nullptr);
        SDL_RenderPresent(mon.win.renderer);
    } else {
        // (A resize on its way still has the old surface; its window event
        // asks for the next painting, at the new size.)
        SDL_Surface* s = SDL_GetWindowSurface(mon.win.window);
        if (!s) return;
        paint_surface(s, w, h);
        SDL_UpdateWindowSurface(mon.win.window);
    }
    mon.shown_changes = changes;
    mon.dirty = false;
    mon.last_paint_ms = now;
}

static void key_event(const SDL_KeyboardEvent& k, bool release)
{
    int sc = k.keysym.scancode;
    if (sc == SDL_SCANCODE_UNKNOWN) sc = SDL_GetScancodeFromKey(k.keysym.sym);
    uint8_t bytes[2];
    int n = monitor_scan_bytes(sc, release, bytes);
    for (int i = 0; i < n; i++) monitor_key_byte(bytes[i]);
}

static void take_events()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:  // repeats too: the PC keyboard repeats its make code
            key_event(e.key, false);
            break;
        case SDL_KEYUP:
            key_event(e.key, true);
            break;
        case SDL_WINDOWEVENT:
            // Closing the window asks the child to end; SDL follows this with
            // an SDL_QUIT for the last window, which must not count as a
            // second close.
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                exec_child_terminate();
            } else {
                mon.dirty = true;
            }
            break;
        default:
            break;
        }
    }
}

// Interrupt 9 for every queued byte, each with the child stopped: on the PC
// the interrupt preempted the program, and the capture it may start reads the
// screen and the buffer the child would otherwise be changing.
static void deliver_keys()
{
    mon.dispatching = true;
    while (mon.q_count > 0) {
        uint8_t byte = mon.queue[mon.q_head];
        mon.q_head = (mon.q_head + 1) % QUEUE_SIZE;
        mon.q_count--;
        kbc_latch(byte);
        exec_child_pause();
        int_raise(9);
        exec_child_resume();
    }
    mon.dispatching = false;
}

// How long the pump may sleep before its window needs it again: 0 with events
// waiting, the rest of the repaint interval when a repaint is pending (the
// card changed since the last one), else as long as the caller allows.
static int window_wait_ms(int wait_ms, bool repaint_pending)
{
    if (!mon.win.window) return wait_ms;
    SDL_PumpEvents();  // what arrived while repainting, out of the X queue
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return 0;
    int limit = wait_ms;
    if (repaint_pending) {
        uint32_t since = SDL_GetTicks() - mon.last_paint_ms;
        int left = since >= 16 ? 1 : (int)(16 - since);
        limit = (limit < 0 || left < limit) ? left : limit;
    }
    if (mon.win.fd < 0) {
        // A window whose connection we cannot watch: look again soon.
        limit = (limit < 0 || limit > 10) ? 10 : limit;
    }
    return limit;
}

static void monitor_pump(int fd, int wait_ms)
{
    if (mon.powered && !mon.tried_open) open_window();
    if (mon.win.window) {
        take_events();
        repaint();
    }
    if (!mon.dispatching) deliver_keys();
    if (wait_ms == 0) return;

    // With the picture up to date, the card's change event is armed before
    // the count is read again: a change after arming rings it, one before
    // shows in the count.  With a repaint pending (the card drew within the
    // last 16 ms) the pump sleeps only until the repaint is due, and leaves
    // the event alone, which a drawing child would ring at once.
    int card_fd = -1;
    bool pending = mon.win.window && (mon.dirty || card_changes() != mon.shown_changes);
    if (mon.win.window && !pending) {
        card_fd = card_watch();
        pending = card_changes() != mon.shown_changes;
        if (card_fd < 0 && !pending)
            pending = true;  // no event to wake us: look at the card now and then
        if (pending) card_fd = -1;
    }
    int limit = window_wait_ms(wait_ms, pending);
    if (limit == 0) return;
    struct pollfd p[3];
    int n = 0;
    const int fds[3] = {fd, mon.win.fd, card_fd};
    for (int d : fds)
        if (d >= 0) p[n++] = {d, POLLIN, 0};
    poll(p, (nfds_t)n, limit);
}

void monitor_power_off()
{
    machine_set_pump(nullptr);
    close_window();
    mon.powered = false;
    mon.tried_open = false;
    mon.tex_w = mon.tex_h = 0;
    mon.win_w = mon.win_h = 0;
}
