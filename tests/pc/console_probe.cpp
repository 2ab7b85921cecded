// A small program for the terminal tests: it enters the view loop's console
// state, reports on a file that it has, then writes each key it reads, an
// extended one as "0,code", one a line, until Escape, and leaves the console
// state again.
//
// usage: console_probe REPORT [--headless|--window] [--break-on] [--exit-raw]
//   --headless  open the headless display (the default: no display at all)
//   --window    open a real window (needs a display)
//   --break-on  turn break checking on before, and report it after ("break 1")
//   --exit-raw  end with exit(3) while the console is raw, without leaving it
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/console.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: console_probe REPORT [--headless|--window] [--break-on] [--exit-raw]\n");
        return 2;
    }
    bool headless = false, window = false, break_on = false, exit_raw = false;
    for (int i = 2; i < argc; ++i) {
        headless |= std::strcmp(argv[i], "--headless") == 0;
        window |= std::strcmp(argv[i], "--window") == 0;
        break_on |= std::strcmp(argv[i], "--break-on") == 0;
        exit_raw |= std::strcmp(argv[i], "--exit-raw") == 0;
    }
    FILE* report = std::fopen(argv[1], "w");
    if (!report) {
        std::perror(argv[1]);
        return 2;
    }
    std::setvbuf(report, nullptr, _IOLBF, 0);
    if (headless) display_choose(DISPLAY_HEADLESS);
    if (headless || window) {
        int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
        initgraph(&driver, &mode, "");
        if (graphresult() != GR_OK) {
            std::fprintf(stderr, "console_probe: %s\n", grapherrormsg(graphresult()));
            return 2;
        }
    }
    if (break_on) set_break_flag(1);
    std::fprintf(report, "pid %d\n", int(getpid()));
    console_mode(1);
    std::fprintf(report, "raw %d break %d\n", is_raw_mode(int16_t(fileno(stdin))), get_break_flag());
    if (exit_raw) std::exit(3);
    for (;;) {
        if (!key_ready()) continue;
        const int16_t key = key_read();
        if (key == 0) {
            std::fprintf(report, "0,%d\n", key_read());
            continue;
        }
        std::fprintf(report, "%d\n", key);
        if (key == 27) break;
    }
    console_mode(0);
    std::fprintf(report, "break %d\n", get_break_flag());
    std::fprintf(report, "done\n");
    std::fclose(report);
    return 0;
}
