// The decluttered labels.  The boxes drawn so far are kept in the cells of a
// coarse grid over the viewport, each box in every cell it reaches, so a new
// box is compared only with the boxes that share a cell with it.
#include "lldata/declutter.h"

#include <cstring>

#include "globe/fixed.h"
#include "globe/view.h"
#include "pc/graphics.h"

namespace {

enum : int32_t {
    BOX_LIMIT = 4096,    // boxes drawn in one picture at most
    NODE_LIMIT = 65536,  // (box, cell) entries
    GRID_CELLS = 128,    // cells across and down at most
    CELL_MIN = 16,       // pixels: the smallest cell
};

struct declutter_state {
    ll_label_box boxes[BOX_LIMIT];
    int32_t box_count;
    int32_t head[GRID_CELLS * GRID_CELLS];  // first entry of each cell, -1: none
    int32_t next[NODE_LIMIT];               // the entry after, in its cell
    int32_t box_of[NODE_LIMIT];
    int32_t node_count;
    int32_t cell;          // pixels a cell is wide and high
    int32_t across, down;  // cells
};

declutter_state ds;

bool overlap(const ll_label_box& a, const ll_label_box& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Whether box overlaps a box kept so far.
bool blocked(const ll_label_box& box)
{
    for (int32_t cy = box.top / ds.cell; cy <= box.bottom / ds.cell; cy++)
        for (int32_t cx = box.left / ds.cell; cx <= box.right / ds.cell; cx++)
            for (int32_t e = ds.head[cy * ds.across + cx]; e >= 0; e = ds.next[e])
                if (overlap(box, ds.boxes[ds.box_of[e]])) return true;
    return false;
}

// Keeps box; false when there is no room left to keep it.
bool keep(const ll_label_box& box)
{
    const int32_t cells =
        (box.bottom / ds.cell - box.top / ds.cell + 1) * (box.right / ds.cell - box.left / ds.cell + 1);
    if (ds.box_count >= BOX_LIMIT || ds.node_count + cells > NODE_LIMIT) return false;
    const int32_t b = ds.box_count++;
    ds.boxes[b] = box;
    for (int32_t cy = box.top / ds.cell; cy <= box.bottom / ds.cell; cy++)
        for (int32_t cx = box.left / ds.cell; cx <= box.right / ds.cell; cx++) {
            const int32_t e = ds.node_count++;
            ds.box_of[e] = b;
            ds.next[e] = ds.head[cy * ds.across + cx];
            ds.head[cy * ds.across + cx] = e;
        }
    return true;
}

// How much of the label's side from its start to to faces the eye, squared:
// 1 for a side seen square on, 0 for one seen edge on.
double facing_squared(const ll_label& l, const int16_t* to)
{
    // The eye in data units (16384 a radius; fx_eye has 256).
    const double eye[3] = {fx_state.fx_eye[0] * 64.0, fx_state.fx_eye[1] * 64.0,
                           fx_state.fx_eye[2] * 64.0};
    double t[3], v[3];
    for (int i = 0; i < 3; i++) {
        t[i] = (double)to[i] - l.start[i];
        v[i] = (double)l.start[i] - eye[i];
    }
    const double tt = t[0] * t[0] + t[1] * t[1] + t[2] * t[2],
                 vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double tv = t[0] * v[0] + t[1] * v[1] + t[2] * v[2];
    if (!(tt > 0) || !(vv > 0)) return 1;
    return 1 - tv * tv / (tt * vv);
}

}  // namespace

ll_label_box ll_label_box_of(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                             int16_t n)
{
    // Along the baseline to (n + 3/4) pitches of the n the anchors span.
    const int32_t d = n > 0 ? 4 * n : 4;
    const int32_t bx = ((int32_t)x2 - x0) * (d + 3) / d, by = ((int32_t)y2 - y0) * (d + 3) / d;
    const int32_t ux = (int32_t)x1 - x0, uy = (int32_t)y1 - y0;
    const int32_t xs[4] = {x0, x0 + bx, x0 + ux, x0 + ux + bx},
                  ys[4] = {y0, y0 + by, y0 + uy, y0 + uy + by};
    ll_label_box b = {xs[0], ys[0], xs[0], ys[0]};
    for (int k = 1; k < 4; k++) {
        if (xs[k] < b.left) b.left = xs[k];
        if (xs[k] > b.right) b.right = xs[k];
        if (ys[k] < b.top) b.top = ys[k];
        if (ys[k] > b.bottom) b.bottom = ys[k];
    }
    // Two pixels more all round: a glyph's point is placed from its cell's
    // centre by two truncating shifts, each up to a pixel short.
    b.left -= 2;
    b.top -= 2;
    b.right += 2;
    b.bottom += 2;
    return b;
}

void ll_draw_labels_decluttered(const ll_label* labels, int16_t count, int16_t level,
                                const uint8_t* glyphs, const uint16_t* offsets)
{
    const int32_t w = view_geom.vx_max - view_geom.vx_min + 1,
                  h = view_geom.vy_max - view_geom.vy_min + 1;
    ds.cell = CELL_MIN;
    while ((w + ds.cell - 1) / ds.cell > GRID_CELLS || (h + ds.cell - 1) / ds.cell > GRID_CELLS)
        ds.cell *= 2;
    ds.across = (w + ds.cell - 1) / ds.cell;
    ds.down = (h + ds.cell - 1) / ds.cell;
    for (int32_t i = 0; i < ds.across * ds.down; i++) ds.head[i] = -1;
    ds.box_count = 0;
    ds.node_count = 0;

    for (int16_t i = 0; i < count; i++) {
        const ll_label& l = labels[i];
        fx_xy s0, s1, s2;
        if (!ll_place_label(l, level, &s0, &s1, &s2)) continue;
        // Squashed to less than half its height or its length: the facing
        // part of either side below 1/2.
        if (facing_squared(l, l.top) < 0.25 || facing_squared(l, l.end) < 0.25) continue;
        char text[sizeof l.text + 1];
        memcpy(text, l.text, sizeof l.text);
        text[sizeof l.text] = 0;
        const int16_t n = (int16_t)strlen(text);
        if (n == 0) continue;
        ll_label_box box = ll_label_box_of(s0.x, s0.y, s1.x, s1.y, s2.x, s2.y, n);
        // Within the viewport: a box wholly outside it is nothing to see.
        if (box.right < view_geom.vx_min || box.left > view_geom.vx_max ||
            box.bottom < view_geom.vy_min || box.top > view_geom.vy_max)
            continue;
        if (box.left < view_geom.vx_min) box.left = view_geom.vx_min;
        if (box.right > view_geom.vx_max) box.right = view_geom.vx_max;
        if (box.top < view_geom.vy_min) box.top = view_geom.vy_min;
        if (box.bottom > view_geom.vy_max) box.bottom = view_geom.vy_max;
        if (blocked(box) || !keep(box)) continue;
        setcolor(l.colour);
        ll_draw_text(s0.x, s0.y, s1.x, s1.y, s2.x, s2.y, text, glyphs, offsets);
    }
}
