// One picture: the disc and the step's data, the labels, then the rim, so
// that a label never covers the rim.
#include "viewer/picture.h"

#include "globe/draw.h"
#include "lldata/labels.h"
#include "viewer/startup.h"
#include "viewer/stroke_font.h"

void draw_picture(const ll_point* points, int16_t count, int16_t level)
{
    if (startup.label_count <= 0) {
        draw_globe(points, count, level);
        return;
    }
    draw_globe_body(points, count, level);
    ll_draw_labels(startup.labels, startup.label_count, level, stroke_font_glyphs, stroke_font_offsets);
    draw_globe_rim();
}
