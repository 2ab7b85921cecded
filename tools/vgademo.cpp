// vgademo: the demonstration child for vgasnap.  It sets the 360x480
// 256-colour unchained mode, loads a palette of its own, draws a test picture
// in which pixel (x, y) has colour index (x + y) & 255, and then reads keys
// from the BIOS buffer, printing each key word as four hex digits on a line
// of its own, until Escape.  With "--exit N" it reads one key and ends with
// status N.  Run it as "vgasnap vgademo" and press Ctrl+PrtSc to capture.
#include "pc/bios_keyboard.h"
#include "pc/vga_card.h"
#include "snap/vga.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const uint16_t KEY_ESCAPE = 0x011B;

// Entry i: red rises with i, green falls, blue runs through 0..63 seven
// times faster, so that every entry differs from its neighbours in each part.
static void load_palette()
{
    outp(0x3C8, 0);
    for (int i = 0; i < 256; i++) {
        outp(0x3C9, (uint8_t)(i >> 2));
        outp(0x3C9, (uint8_t)(63 - (i >> 2)));
        outp(0x3C9, (uint8_t)((7 * i) & 63));
    }
}

// Plane by plane: plane p holds the columns x with x & 3 = p.
static void draw_picture()
{
    for (int p = 0; p < 4; p++) {
        vga_set_write_planes((uint8_t)(1 << p));
        for (int y = 0; y < 480; y++)
            for (int x = p; x < 360; x += 4)
                vmem_write((uint16_t)(y * 90 + (x >> 2)), (uint8_t)((x + y) & 255));
    }
    vga_set_write_planes(0x0F);
}

int main(int argc, char** argv)
{
    bool exit_after_one = false;
    int exit_status = 0;
    if (argc == 3 && strcmp(argv[1], "--exit") == 0) {
        char* end = nullptr;
        long n = strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || n < 0 || n > 255) {
            fprintf(stderr, "vgademo: --exit wants a status 0..255\n");
            return 2;
        }
        exit_after_one = true;
        exit_status = (int)n;
    } else if (argc != 1) {
        fprintf(stderr, "usage: vgademo [--exit N]\n");
        return 2;
    }
    if (!bios_keyboard_present()) {
        fprintf(stderr, "vgademo: no screen or keyboard here; run it under vgasnap: vgasnap vgademo\n");
        return 1;
    }

    vga_set_mode();
    load_palette();
    draw_picture();

    for (;;) {
        uint16_t key = bios_read_key();
        printf("%04X\n", key);
        fflush(stdout);
        if (exit_after_one) return exit_status;
        if (key == KEY_ESCAPE) return 0;
    }
}
