// The window system under the machine's two SDL windows, orbview's picture
// (pc/display_window.h) and vgasnap's monitor (pc/monitor.h): starting SDL's
// video for the session's own window system and never for an offscreen one,
// opening a window with the way its pixels reach the screen, the window
// system's descriptor an idle wait sleeps on, and the teardown.  Only the
// two windows include this header.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

enum : int16_t {
    WINDOW_SYSTEM_OK = 0,
    WINDOW_SYSTEM_NONE = 1,    // neither DISPLAY nor WAYLAND_DISPLAY names a window system
    WINDOW_SYSTEM_FAILED = 2,  // the window system refused (its words in the error text)
};

// How a window's pixels reach the screen:
// - the window surface: the window system's own shared image, written here
//   pixel by pixel; the cheapest exact way where OpenGL would itself be a
//   software rasteriser (a virtual X server, a remote session);
// - SDL's renderer, where it is real hardware (or asked for by name with
//   SDL_RENDER_DRIVER): a streaming texture that the GPU stretches.
enum : uint8_t { WINDOW_PRESENT_SURFACE, WINDOW_PRESENT_RENDERER };

struct sdl_window {
    SDL_Window* window;      // nullptr while none is open
    SDL_Renderer* renderer;  // the renderer's path only
    SDL_Texture* texture;    // the renderer's path: made by the window's owner
    uint8_t present;         // WINDOW_PRESENT_SURFACE or WINDOW_PRESENT_RENDERER
    int fd;                  // the window system's connection, -1 when unknown
};

// Called by both windows before their first window: SDL's video for the
// window system the session names (x11 for DISPLAY, wayland for
// WAYLAND_DISPLAY), SIGINT and SIGTERM left to the program.  Video, once
// started, stays up until the program ends: stopping it would unload the
// window system's libraries, whose blocks would be left behind unreachable.
// WINDOW_SYSTEM_OK, or a failure with its reason in error (cap bytes).
int16_t window_system_start(char* error, size_t cap);

// Called by both windows after window_system_start: opens a window of width
// x height points, centred, with SDL's window flags.  WINDOW_SYSTEM_OK with
// w->window and w->fd filled in, or WINDOW_SYSTEM_FAILED with the reason in
// error and nothing left open.
int16_t window_system_open(sdl_window* w, const char* title, int width, int height, uint32_t flags,
                           char* error, size_t cap);

// Called by a window right after window_system_open: decides how its pixels
// reach the screen (w->present; w->renderer on the renderer's path) and makes
// the window's surface where that is the way.  The renderer is taken where
// the user asked for one by name (SDL_RENDER_DRIVER), or, when gpu, where
// the window system shows it is hardware; otherwise OpenGL is never loaded.
// WINDOW_SYSTEM_OK, or WINDOW_SYSTEM_FAILED with the reason in error (the
// window stays open).
int16_t window_system_present(sdl_window* w, bool gpu, char* error, size_t cap);

// Called by both windows when they close: the texture, the renderer and the
// window, whichever exist; *w is left empty.
void window_system_close(sdl_window* w);

// Called by both windows: the largest rectangle of the screen a window can
// use; false when the window system does not tell.
bool window_system_usable_bounds(SDL_Rect* r);
