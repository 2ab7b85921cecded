// One picture, in layers: the disc (in the sea colour), the land, the
// graticule, the data (the base of -base, then the step's records or the
// tiles of its tile set that meet the view), the labels, then the rim, so
// that a label never covers the rim.
#include "viewer/picture.h"

#include "globe/draw.h"
#include "globe/tiles.h"
#include "viewer/map_options.h"
#include "viewer/steps.h"

void draw_picture(const ll_point* points, int16_t count, int16_t level)
{
    const int16_t tiles = steps_tile_set_of(points);
    const int16_t base_tiles = static_cast<int16_t>(step_tables.base_tiles - 1);
    const bool base = step_tables.base_count > 0 || base_tiles >= 0;
    if (!map_look_wanted() && !map_has_labels() && !base && tiles < 0) {
        draw_globe(points, count, level);
        return;
    }
    draw_globe_disc();
    map_draw_land(step_tables.base_data, step_tables.base_count, level);
    if (map_look.land >= 0 && base_tiles >= 0) {
        tile_fill_set(base_tiles, level, static_cast<uint8_t>(map_look.land));
    }
    if (tiles < 0) {
        map_draw_land(points, count, level);
    } else if (map_look.land >= 0) {
        tile_fill_set(tiles, level, static_cast<uint8_t>(map_look.land));
    }
    map_draw_grid(level);
    draw_points(step_tables.base_data, step_tables.base_count, level);
    if (base_tiles >= 0) {
        tile_draw_set(base_tiles, level);
    }
    if (tiles < 0) {
        draw_points(points, count, level);
    } else {
        tile_draw_set(tiles, level);
    }
    map_draw_labels(level);
    draw_globe_rim();
}
