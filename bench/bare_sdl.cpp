// The floor of the key-to-picture measurement: the least an SDL program can
// do for a key, in a window of 640x480 times the factor given (2 by default),
// or of WIDTH x HEIGHT.  Each key press fills the window's surface with the
// next of two colours and puts it on the screen, with no drawing of its
// own; it sleeps in SDL_WaitEvent between keys.  Escape or closing the
// window ends it.
// usage: bare_sdl [FACTOR | WIDTH HEIGHT]
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const int k = argc > 1 ? std::atoi(argv[1]) : 2;
    const int width = argc > 2 ? std::atoi(argv[1]) : 640 * k;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480 * k;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The window system's own shared image, not a texture of a renderer: the
    // cheapest way to put pixels on the screen where OpenGL is software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_SHOWN);
    if (!w || !SDL_GetWindowSurface(w)) return 1;
    uint32_t n = 0;
    SDL_Event e;
    bool quit = false;
    while (!quit && SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) quit = true;
        if (e.type == SDL_KEYDOWN) {
            if (e.key.keysym.sym == SDLK_ESCAPE) quit = true;
            SDL_Surface* s = SDL_GetWindowSurface(w);
            if (!s) continue;
            ++n;
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, n & 1 ? 170 : 0, 0, n & 1 ? 170 : 0));
            SDL_UpdateWindowSurface(w);
        }
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
            SDL_UpdateWindowSurface(w);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
