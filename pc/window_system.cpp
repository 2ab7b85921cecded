// The SDL set-up and teardown that orbview's window and vgasnap's monitor
// share.
#include "pc/window_system.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

static int16_t fail(int16_t code, const char* what, char* error, size_t cap)
{
    std::snprintf(error, cap, "%s: %s", what, SDL_GetError());
    return code;
}

int16_t window_system_start(char* error, size_t cap)
{
    // SDL would quietly fall back to an offscreen driver; a window nobody can
    // see is a failure, so the driver is named from what the session offers.
    const char* driver = nullptr;
    if (env_set("DISPLAY"))
        driver = "x11";
    else if (env_set("WAYLAND_DISPLAY"))
        driver = "wayland";
    if (!driver) {
        std::snprintf(error, cap, "no graphics display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return WINDOW_SYSTEM_NONE;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    // SIGINT and SIGTERM stay the program's (the console restores the
    // terminal on them); SDL would turn them into a quiet window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_WasInit(SDL_INIT_VIDEO)) return WINDOW_SYSTEM_OK;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fail(WINDOW_SYSTEM_FAILED, "cannot start the window system", error, cap);
        // When no other service of the machine uses SDL, SDL is shut down
        // entirely, which also drops the session bus connection it opened on
        // the way.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        return WINDOW_SYSTEM_FAILED;
    }
    return WINDOW_SYSTEM_OK;
}

// The window system's connection, so that an idle wait can sleep on it
// together with other descriptors; -1 where it is not known.
static int connection_fd(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

int16_t window_system_open(sdl_window* w, const char* title, int width, int height, uint32_t flags,
                           char* error, size_t cap)
{
    std::memset(w, 0, sizeof *w);
    w->fd = -1;
    w->window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window) return fail(WINDOW_SYSTEM_FAILED, "cannot open the graphics window", error, cap);
    w->fd = connection_fd(w->window);
    return WINDOW_SYSTEM_OK;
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

// Whether the X server of the window offers an extension, asked through the
// X library SDL has already loaded (nothing more is loaded or linked for it).
static bool x_extension(SDL_Window* window, const char* name)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return false;
    typedef int (*query_fn)(Display*, const char*, int*, int*, int*);
    const query_fn query = reinterpret_cast<query_fn>(SDL_LoadFunction(lib, "XQueryExtension"));
    int opcode = 0, event = 0, err = 0;
    const bool has = query && query(info.info.x11.display, name, &opcode, &event, &err);
    SDL_UnloadObject(lib);
    return has;
}

// A GPU's render node this process may open (what Mesa's hardware drivers draw through).
static bool render_node()
{
    char path[32];
    for (int i = 128; i < 136; ++i) {
        std::snprintf(path, sizeof path, "/dev/dri/renderD%d", i);
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

// Whether OpenGL on this window can be hardware at all, asked of the window
// system before OpenGL is loaded: an X server draws hardware OpenGL for its
// clients through DRI3 or DRI2 and a GPU's render node, or through NVIDIA's
// own extension.  A virtual X server (Xvfb, a remote session) has none of
// these, and its OpenGL would be a software rasteriser with threads and a
// compiler of its own.  Elsewhere (Wayland, whose window surface is made by
// a renderer anyway) the renderer is tried and looked at.
static bool gpu_possible(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    if (x_extension(window, "NV-GLX")) return true;
    return (x_extension(window, "DRI3") || x_extension(window, "DRI2")) && render_node();
}

int16_t window_system_present(sdl_window* w, bool gpu, char* error, size_t cap)
{
    // The renderer is kept where it is real hardware, or where the user asked
    // for one by name; otherwise the window surface does the job for less.
    const bool asked = env_set("SDL_RENDER_DRIVER");
    if (asked || (gpu && gpu_possible(w->window))) {
        w->renderer = SDL_CreateRenderer(w->window, -1, 0);
        if (w->renderer && (asked || renderer_is_hardware(w->renderer))) {
            w->present = WINDOW_PRESENT_RENDERER;
            return WINDOW_SYSTEM_OK;
        }
        if (w->renderer) SDL_DestroyRenderer(w->renderer);
        w->renderer = nullptr;
    }
    w->present = WINDOW_PRESENT_SURFACE;
    // SDL would otherwise back the surface with a texture of a renderer of
    // its own, or load OpenGL to find out whether to.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(w->window))
        return fail(WINDOW_SYSTEM_FAILED, "cannot draw into the graphics window", error, cap);
    return WINDOW_SYSTEM_OK;
}

void window_system_close(sdl_window* w)
{
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    if (w->window) SDL_DestroyWindow(w->window);
    std::memset(w, 0, sizeof *w);
    w->fd = -1;
}

bool window_system_usable_bounds(SDL_Rect* r)
{
    return SDL_GetDisplayUsableBounds(0, r) == 0 || SDL_GetDisplayBounds(0, r) == 0;
}
