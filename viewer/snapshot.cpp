// The screen as a picture, and the snapshot key's file beside the others
// of the current directory.
#include "viewer/snapshot.h"

#include <cerrno>
#include <cstdio>

#include "pc/display.h"
#include "pc/graphics.h"

namespace {

enum : int16_t { SNAPSHOT_TRIES = 10000 };

struct snapshot_state {
    int32_t next;  // the number the next snapshot tries first
    bool quiet;    // no line on standard output
};

snapshot_state snapshot = {1, false};

}  // namespace

void snapshot_quiet(bool quiet) { snapshot.quiet = quiet; }

void screen_picture(picture_image* img, int16_t scale)
{
    img->pixels = graphics_framebuffer();
    img->width = getmaxx() + 1;
    img->height = getmaxy() + 1;
    img->scale_x = scale;
    img->scale_y = scale;
    img->aspect_x = img->aspect_y = 0;
    img->palette = display_palette();
    // A native screen's pixels are square.
    if (graphics_native()) return;
    // The window shows every other screen 4:3, 480 rows high for each 640 columns.
    const int32_t rows = 480 * scale * img->width / 640;
    if (rows % img->height == 0) {
        img->scale_y = rows / img->height;
    } else {
        // Pixel width : height as shown, for viewers that honour it.
        img->aspect_x = uint32_t(4 * img->height);
        img->aspect_y = uint32_t(3 * img->width);
    }
}

void save_snapshot()
{
    picture_image img;
    screen_picture(&img, 1);
    picture_file f;
    char name[32];
    snprintf(name, sizeof name, "orbview-%d.png", static_cast<int>(snapshot.next));
    if (!picture_begin(&f, name, PICTURE_PNG, 0, true) || !picture_png(&f, &img) || !picture_close(&f)) {
        perror(name);
        return;
    }
    for (int16_t tries = 0; tries < SNAPSHOT_TRIES; ++tries) {
        snprintf(name, sizeof name, "orbview-%d.png", static_cast<int>(snapshot.next));
        if (picture_commit(&f, name, false)) {
            ++snapshot.next;
            if (!snapshot.quiet) {
                printf("Saved %s\n", name);
                fflush(stdout);
            }
            return;
        }
        if (errno != EEXIST) break;
        ++snapshot.next;
    }
    perror(name);
    picture_abandon(&f);
}
