// One picture, in layers: the disc (in the sea colour), the land, the
// graticule, the step's data, the labels, then the rim, so that a label
// never covers the rim.
#include "viewer/picture.h"

#include "globe/draw.h"
#include "viewer/map_options.h"

void draw_picture(const ll_point* points, int16_t count, int16_t level)
{
    if (!map_look_wanted() && !map_has_labels()) {
        draw_globe(points, count, level);
        return;
    }
    draw_globe_disc();
    map_draw_land(points, count, level);
    map_draw_grid(level);
    draw_points(points, count, level);
    map_draw_labels(level);
    draw_globe_rim();
}
