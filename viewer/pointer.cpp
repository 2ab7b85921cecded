// The pointer and its arrow.
#include "viewer/pointer.h"

#include "globe/view.h"
#include "pc/graphics.h"
#include "viewer/screen.h"

pointer_state pointer;

static int16_t pointer_row()
{
    // Four rows below the quit box's top edge (4k on a screen whose text is
    // k times its size), or half-way down where the box is shorter (the
    // 200-line screen), so that the row always runs through the box's
    // interior within the bottom strip: rows 465, 340 and 194 for the boxes
    // 461..476, 336..346 and 192..196 of the 480-, 350- and 200-line screens
    // (the first is maxy - 14).
    int16_t h = strip_height();
    int16_t top = static_cast<int16_t>(getmaxy() - h + 1);
    int16_t down = static_cast<int16_t>((h - 4) / 2);
    if (down > 4 * text_factor()) {
        down = static_cast<int16_t>(4 * text_factor());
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
    const int16_t k = text_factor();  // the arrow grows with the text
    setcolor(15);
    setviewport(0, 0, getmaxx(), getmaxy(), 0);  // the arrow lies in the bottom strip
    setwritemode(1);
    // The shaft, then the head: the arrow points up and left, its tip at (x, y).
    moveto(x, y);
    lineto(static_cast<int16_t>(x + 9 * k), static_cast<int16_t>(y + 9 * k));
    moveto(x, static_cast<int16_t>(y + 7 * k));
    lineto(x, y);
    lineto(static_cast<int16_t>(x + 5 * k), y);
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

void pointer_follow_screen(int16_t old_maxx)
{
    // The keyboard's arrow went with the old picture; the mouse's cursor is
    // the display's and stays as it is.
    if (!pointer.mouse_in_use) {
        pointer.pointer_shown = 0;
    }
    const int16_t maxx = getmaxx();
    int32_t x = old_maxx > 0 ? int32_t(pointer.keyboard_pointer.x) * maxx / old_maxx : maxx / 2;
    if (x < view_geom.vx_min) {
        x = view_geom.vx_min;
    } else if (x > view_geom.vx_max) {
        x = view_geom.vx_max;
    }
    pointer.keyboard_pointer.x = static_cast<int16_t>(x);
    pointer.keyboard_pointer.y = pointer_row();
    if (pointer.mouse_in_use) {
        mouse_set_x_range(0, maxx);
        mouse_set_y_range(pointer.keyboard_pointer.y, pointer.keyboard_pointer.y);
        mouse_set_position(pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
    }
}
