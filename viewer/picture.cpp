// One picture: the disc, the base (-base) and the step's data (records, or
// the tiles of a tile set that meet the view), the labels, then the rim, so
// that a label never covers the rim.
#include "viewer/picture.h"

#include "globe/draw.h"
#include "globe/tiles.h"
#include "lldata/labels.h"
#include "viewer/startup.h"
#include "viewer/stroke_font.h"

void draw_picture(const ll_point* points, int16_t count, int16_t level)
{
    // The base under the step: drawn first, over the blank disc.
    const int16_t tiles = startup_tile_set_of(points);
    const bool base = startup.base_count > 0 || startup.base_tiles > 0;
    if (!base && tiles < 0) {
        draw_globe_body(points, count, level);
    } else {
        draw_globe_body(startup.base_data, startup.base_count, level);
        if (startup.base_tiles > 0) {
            tile_draw_set(static_cast<int16_t>(startup.base_tiles - 1), level);
        }
        if (tiles >= 0) {
            tile_draw_set(tiles, level);
        } else {
            draw_points(points, count, level);
        }
    }
    if (startup.label_count > 0) {
        ll_draw_labels(startup.labels, startup.label_count, level, stroke_font_glyphs,
                       stroke_font_offsets);
    }
    draw_globe_rim();
}
