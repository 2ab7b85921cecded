// The pointer and its arrow.
#include "viewer/pointer.h"

#include "globe/view.h"
#include "pc/graphics.h"
#include "viewer/screen.h"

pointer_state pointer;

static int16_t pointer_row()
{
    // Four rows below the quit box's top edge, or half-way down where the box
    // is shorter (the 200-line screen), so that the row always runs through
    // the box's interior within the bottom strip: rows 465, 340 and 194 for
    // the boxes 461..476, 336..346 and 192..196 of the 480-, 350- and
    // 200-line screens (the first is maxy - 14).
    int16_t h = static_cast<int16_t>(getmaxy() / 24);
    int16_t top = static_cast<int16_t>(getmaxy() - h + 1);
    int16_t down = static_cast<int16_t>((h - 4) / 2);
    if (down > 4) {
        down = 4;
    }
    return static_cast<int16_t>(top + down);
}

int16_t setup_pointer()
{
    pointer.keyboard_pointer.buttons = 0;
    pointer.keyboard_pointer.count = 0;
    pointer.keyboard_pointer.x = static_cast<int16_t>(getmaxx() / 2);
    pointer.keyboard_pointer.y = pointer_row();
    pointer.pointer_shown = 0;
    pointer.mouse_in_use = 0;

    int16_t status = mouse_reset()->status;
    if (status != 0) {
        mouse_set_y_range(pointer.keyboard_pointer.y, pointer.keyboard_pointer.y);
        mouse_get_state();
        mouse_set_position(pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
        pointer.mouse_in_use = 1;
    }
    return status;
}

pointer_record* pointer_status()
{
    if (pointer.mouse_in_use) {
        return mouse_get_state();
    }
    return &pointer.keyboard_pointer;
}

void draw_pointer()
{
    int16_t x = pointer.keyboard_pointer.x;
    int16_t y = pointer.keyboard_pointer.y;
    setcolor(15);
    setviewport(0, 0, getmaxx(), getmaxy(), 0);  // the arrow lies in the bottom strip
    setwritemode(1);
    // The shaft, then the head: the arrow points up and left, its tip at (x, y).
    moveto(x, y);
    lineto(static_cast<int16_t>(x + 9), static_cast<int16_t>(y + 9));
    moveto(x, static_cast<int16_t>(y + 7));
    lineto(x, y);
    lineto(static_cast<int16_t>(x + 5), y);
    setwritemode(0);
    set_drawing_viewport();
}

void hide_pointer()
{
    if (pointer.pointer_shown) {
        if (pointer.mouse_in_use) {
            mouse_hide();
        } else {
            draw_pointer();
        }
    }
    pointer.pointer_shown = 0;
}

void show_pointer()
{
    if (!pointer.pointer_shown) {
        if (pointer.mouse_in_use) {
            mouse_show();
        } else {
            draw_pointer();
        }
    }
    pointer.pointer_shown = 1;
}

void move_pointer(int16_t dx)
{
    int16_t was_shown = pointer.pointer_shown;
    hide_pointer();
    int32_t x = int32_t(pointer.keyboard_pointer.x) + dx;
    if (x < view_geom.vx_min) {
        x = view_geom.vx_min;
    } else if (x > view_geom.vx_max) {
        x = view_geom.vx_max;
    }
    pointer.keyboard_pointer.x = static_cast<int16_t>(x);
    if (was_shown) {
        show_pointer();
    }
    if (pointer.mouse_in_use) {
        mouse_set_position(pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
        pointer.keyboard_pointer.x = mouse_get_state()->x;
        pointer.keyboard_pointer.y = mouse_get_state()->y;
    }
}
