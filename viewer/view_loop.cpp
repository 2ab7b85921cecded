// The view loop: one pass after another, never waiting, until a quit.  Each
// pass recomputes the spin step, redraws if something visible changed, takes
// the last of the keys that arrived (or the mouse's movement when none did),
// tests a click against the quit box and maps the pointer to a time step.
#include "viewer/view_loop.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "globe/view.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/console.h"
#include "viewer/map_options.h"
#include "viewer/picture.h"
#include "viewer/pointer.h"
#include "viewer/screen.h"
#include "viewer/snapshot.h"
#include "viewer/window_pointer.h"

view_loop_record view_loop_result;

static const double PI = 3.141592653589793;
static const float FOV_MIN = static_cast<float>(PI / 20);    // 0.15707963705062866
static const float FOV_WIDE = static_cast<float>(0.9 * PI);  // 2.8274333477020264

static const char* const help_lines[] = {
    "HELP: Left/Right Arrows select time;",
    "      Up/Down Arrows spin globe north/south;",
    "      Control+Left/Right Arrows spin globe east/west;",
    "      PageDown and PageUp zoom in and out; ESC quits",
    "      Alt+P saves the screen as orbview-N.png",
};
static const int16_t HELP_LINE_COUNT = sizeof help_lines / sizeof help_lines[0];

// The text at the top of the view, rows 8 pixels apart from viewport (4, 4):
// the help lines, or the status line in the first row.  The globe is painted
// over what was there, so a row's cells are blackened before its text is
// drawn; and a row keeps what it needs to leave no text of an earlier pass
// behind: how many cells its text covers on the screen (0 once the loop has
// cleared the viewport), and the status line as it was drawn.
struct text_rows {
    int16_t cells[HELP_LINE_COUNT];
    char status[128];  // "" when no status line is on the screen
};
static text_rows shown;

static void clear_view()
{
    clearviewport();
    std::memset(&shown, 0, sizeof shown);
}

// The spin keys' steps stay within these, in degrees: beyond half a turn a
// step is no step (and "+" would drive the factor to infinity, the view centre
// with it); below a thousandth of a degree "-" would drive it to 0, from
// which "+" could never bring it back.
static const float SPIN_STEP_MAX = 180.0f;
static const float SPIN_STEP_MIN = 0.001f;

// The spin step before the spin factor, from alt and fov.
static float spin_base(const view_state* v)
{
    float w = static_cast<float>(view_width(v->alt, v->fov));
    // Twice the angle in degrees, seen from the Earth's centre, that the view's
    // width spans at the plane of the horizon (114.59... is 360 / pi).
    float arc = static_cast<float>(std::atan2(w / 2.0, 100.0 / v->alt) * 114.59155902616465);
    float base = static_cast<float>(arc / 10.0);
    if (base < 0.1) {
        base = static_cast<float>(0.1);
    }
    return base;
}

float spin_step_of(const view_state* v)
{
    const float step = v->spin_factor * spin_base(v);
    // A factor raised close to the Earth can make the step of a far view pass
    // half a turn; it is held there.
    return step > SPIN_STEP_MAX ? SPIN_STEP_MAX : step;
}

int16_t time_step_at(int16_t x, int16_t name_count, int16_t steps_loaded)
{
    int32_t s = int32_t(x) * name_count / getmaxx();  // 64 names * 636 needs more than 16 bits
    if (s >= steps_loaded) {
        s = steps_loaded - 1;
    }
    // With nothing loaded the cap above gives -1, which indexes no table
    // entry: the step stays 0, whose entries are empty (a globe without data).
    if (s < 0) {
        s = 0;
    }
    return static_cast<int16_t>(s);
}

static void wrap_degrees(float* angle)
{
    if (*angle > 180.0f) {
        *angle -= 360.0f;
    } else if (*angle < -180.0f) {
        *angle += 360.0f;
    }
}

void act_on_key(view_state* v, int16_t key)
{
    v->redraw = 0;
    switch (key) {
    case KEY_ENTER:
    case KEY_CTRL_ENTER:
        v->clicked = 1;  // a click at the pointer
        v->redraw = 1;
        break;
    case KEY_ESCAPE:
    case 'Q':
    case 'q':
    case 'U':
    case 'u':
        v->quit = 1;
        break;
    case '+': {
        // Only while the step this view would take stays within half a turn.
        const float f = v->spin_factor / 0.75f;
        if (f * spin_base(v) <= SPIN_STEP_MAX) {
            v->spin_factor = f;
        }
        break;
    }
    case '-': {
        const float f = v->spin_factor * 0.75f;
        if (f * spin_base(v) >= SPIN_STEP_MIN) {
            v->spin_factor = f;
        }
        break;
    }
    case '/':
        v->tilt = v->tilt - 3.0f;
        if (v->tilt < 0.0f) {
            v->tilt = 0.0f;
        }
        break;
    case '\\':
        v->tilt = v->tilt + 3.0f;
        if (v->tilt > 90.0f) {
            v->tilt = 90.0f;
        }
        break;
    case '<':
        v->heading = v->heading - 3.0f;
        if (v->heading < 0.0f) {
            v->heading += 360.0f;
        }
        break;
    case '>':
        v->heading = v->heading + 3.0f;
        if (v->heading > 360.0f) {
            v->heading -= 360.0f;
        }
        break;
    case '?':
    case 'H':
    case 'h':
    case KEY_F1:
        v->help_shown = !v->help_shown;
        if (!v->help_shown) {
            clear_view();
        }
        v->redraw = 1;
        break;
    case KEY_ALT_T:
        v->status_shown = !v->status_shown;
        if (!v->status_shown) {
            clear_view();
        }
        v->redraw = 1;
        break;
    case KEY_ALT_I: {
        double f = v->fov / 1.2;
        v->fov = f > PI / 20 ? static_cast<float>(f) : FOV_MIN;
        v->redraw = 1;
        break;
    }
    case KEY_ALT_O: {
        double f = v->fov * 1.2;
        v->fov = f < PI ? static_cast<float>(f) : FOV_WIDE;
        v->redraw = 1;
        break;
    }
    case KEY_HOME:
        v->latitude = 30.0f;
        v->longitude = -90.0f;
        v->fov = FOV_START_FLOAT;
        v->alt = v->start_alt;
        v->redraw = 1;
        break;
    case KEY_UP:
        v->latitude = v->latitude + v->spin_step;
        v->redraw = 1;
        break;
    case KEY_DOWN:
        v->latitude = v->latitude - v->spin_step;
        v->redraw = 1;
        break;
    case KEY_CTRL_LEFT:
        v->longitude = v->longitude - v->spin_step;
        v->redraw = 1;
        break;
    case KEY_CTRL_RIGHT:
        v->longitude = v->longitude + v->spin_step;
        v->redraw = 1;
        break;
    case KEY_PAGE_UP: {
        int32_t a = static_cast<int32_t>((v->alt - 100) * 1.414) + 101;
        clear_view();
        v->alt = static_cast<int16_t>(a > 10000 ? 10000 : a);
        v->redraw = 1;
        break;
    }
    case KEY_PAGE_DOWN: {
        int32_t a = static_cast<int32_t>((v->alt - 101) / 1.414) + 100;
        v->alt = static_cast<int16_t>(a < 101 ? 101 : a);
        v->redraw = 1;
        break;
    }
    case KEY_ALT_P:
        save_snapshot();  // the screen as it is; nothing to redraw
        break;
    case KEY_LEFT:
        move_pointer(-5);
        break;
    case KEY_RIGHT:
        move_pointer(5);
        break;
    default:
        break;
    }
    // Whatever the key was, one wrap brings the centre back toward -180..180.
    wrap_degrees(&v->latitude);
    wrap_degrees(&v->longitude);
}

void format_status_line(char* buf, const view_state* v, int16_t px, int16_t py)
{
    float km = static_cast<float>((v->alt - 100) * 6378.0 / 100.0);
    long scale_miles = static_cast<int32_t>(v->scale);
    long alt_miles = static_cast<int32_t>(km / 1.6);
    snprintf(buf, 128,
             "Scale: %ld mi.  Alt: %ld mi. %7.3f\370NS %7.3f\370EW %2d\370 %3d\370 %2d  %d %d ",
             scale_miles, alt_miles, static_cast<double>(v->latitude), static_cast<double>(v->longitude),
             static_cast<int>(v->tilt), static_cast<int>(v->heading), v->level, px, py);
}

// Text in row r on black, over the cells of a longer text drawn there before
// as well.  (A clearing inside set_view is not seen here: a longer line's
// cells are then blackened once more over the new picture.)  The rows are
// cells of the screen's text (8 pixels on the classic screens), from half a
// cell in from the viewport's corner, (4, 4) there.
static void draw_text_row(int16_t r, const char* text)
{
    const int32_t cw = text_cell_width(), ch = text_cell_height();
    const int16_t x = static_cast<int16_t>(cw / 2);
    const int16_t y = static_cast<int16_t>(ch / 2 + ch * r);
    const int16_t n = static_cast<int16_t>(std::strlen(text));  // at most 127
    const int16_t cells = n > shown.cells[r] ? n : shown.cells[r];
    setfillstyle(0, 0);  // the empty pattern in colour 0, as draw_globe sets it
    if (cells > 0) bar(x, y, static_cast<int16_t>(x + cw * cells - 1), static_cast<int16_t>(y + ch - 1));
    setcolor(7);
    moveto(x, y);
    outtext(text);
    shown.cells[r] = n;
}

// The status line of v as it stands, with the pointer where it is now.
static void draw_status_line(const view_state* v)
{
    format_status_line(shown.status, v, pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
    draw_text_row(0, shown.status);
}

// The redraw chain: level and scale, the pointer out of the way, the view
// rebuilt and painted, the pointer back, then the help or the status text.
static void redraw_view(view_state* v, ll_point* const* step_data, const int16_t* step_count)
{
    v->level = detail_level(v->alt, v->fov, &v->scale);
    hide_pointer();
    set_view(v->latitude, v->longitude, v->alt, v->fov, v->tilt, v->heading);
    map_show_step(v->time_step);
    draw_picture(step_data[v->time_step], step_count[v->time_step], v->level);
    show_pointer();
    if (v->help_shown) {
        for (int16_t i = 0; i < HELP_LINE_COUNT; ++i) draw_text_row(i, help_lines[i]);
        shown.status[0] = '\0';
    } else if (v->status_shown) {
        draw_status_line(v);
    }
    ++view_loop_result.redraws;
}

// The keyboard drained: only the last key read is acted upon.
static int16_t last_key()
{
    int16_t key = 0;
    while (key_ready()) {
        key = key_read();
        if (key == 0) {
            key = static_cast<int16_t>(256 + key_read());
        }
    }
    return key;
}

void view_loop_begin(view_state* v, const view_loop_start* s)
{
    *v = view_state{};
    v->latitude = s->lat;
    v->longitude = s->lon;
    v->alt = s->alt;
    v->start_alt = s->alt;
    v->fov = FOV_START_FLOAT;
    v->spin_factor = 1.0f;
    v->redraw = 1;
    v->last_mouse_x = pointer_status()->x;
    view_loop_result.passes = 0;
    view_loop_result.redraws = 0;
    std::memset(&shown, 0, sizeof shown);
    window_pointer_reset();
    console_mode(1);
}

// A native screen that took a new size since the last pass (a window
// resized or put in full screen, a terminal resized) is laid out again and
// drawn whole: the furniture, the pointer at its share of the strip, the
// geometry of the new viewport, and the picture at the next redraw.
static void follow_screen(view_state* v, const view_loop_start* s)
{
    const int16_t old_maxx = getmaxx();
    if (!graphics_follow_display()) return;
    draw_screen_furniture();
    init_view_geometry();
    view_geom.last_alt = 0;  // the first view on the new screen clears it
    pointer_follow_screen(old_maxx);
    show_pointer();
    std::memset(&shown, 0, sizeof shown);
    v->time_step = time_step_at(pointer_status()->x, s->name_count, s->steps_loaded);
    v->last_mouse_x = pointer_status()->x;
    v->redraw = 1;
}

int16_t view_pass_redraw(view_state* v, const view_loop_start* s)
{
    ++view_loop_result.passes;
    follow_screen(v, s);
    v->spin_step = spin_step_of(v);
    const int16_t drew = v->redraw;
    if (drew) {
        redraw_view(v, s->step_data, s->step_count);
    }
    v->redraw = 0;
    return drew;
}

void view_pass_input(view_state* v, const view_loop_start* s)
{
    const int16_t mouse_present = s->mouse_present;
    if (key_ready()) {
        int16_t key = last_key();
        act_on_key(v, key);  // leaves redraw on or off as the key asks
        // The arrow keys put the mouse where they moved the pointer; that
        // is not the user moving the mouse, so it is not counted again.
        if (mouse_present && (key == KEY_LEFT || key == KEY_RIGHT)) {
            v->last_mouse_x = pointer.keyboard_pointer.x;
        }
    } else if (mouse_present && !window_pointer.owned) {
        // (While the window's pointer turns the globe, the strip's
        // pointer stays; it catches up with the mouse afterwards.)
        int16_t x = pointer_status()->x;
        if (x != v->last_mouse_x) {
            move_pointer(static_cast<int16_t>(x - v->last_mouse_x));
        }
        v->last_mouse_x = pointer_status()->x;
    }

    pointer_record* p = pointer_status();
    // A press on the globe is the window's (a drag, a double click), not a click.
    const int16_t owned = window_pointer_pass(v, mouse_present ? p->buttons : 0);
    // The wheel: each notch away from the user is a Page Up, toward a Page
    // Down, through the key table (its limits, its clearing, its redraw).
    for (int16_t n = window_pointer.wheel; n > 0; --n) act_on_key(v, KEY_PAGE_UP);
    for (int16_t n = window_pointer.wheel; n < 0; ++n) act_on_key(v, KEY_PAGE_DOWN);
    if (mouse_present && (p->buttons & 7) != 0 && !owned) {
        v->clicked = 1;
    }
    if (p->x > quit_box.quit_left && p->x < quit_box.quit_right && p->y > quit_box.quit_top &&
        p->y < quit_box.quit_bottom && v->clicked) {
        v->redraw = 1;
        v->quit = 1;
    }
    v->clicked = 0;

    int16_t step = owned ? v->time_step : time_step_at(p->x, s->name_count, s->steps_loaded);
    if (step != v->time_step) {
        v->redraw = 1;
        v->time_step = step;
    }
    // Closing the window is a quit as well.
    if (display_close_requested()) {
        v->quit = 1;
    }
    // The status line shows this pass's state also where no redraw follows
    // (the pointer moved, the tilt or the heading changed): the line alone.
    if (v->status_shown && !v->help_shown && !v->redraw) {
        char line[128];
        format_status_line(line, v, pointer.keyboard_pointer.x, pointer.keyboard_pointer.y);
        if (std::strcmp(line, shown.status) != 0) draw_status_line(v);
    }
}

void view_loop_end(const view_state* v)
{
    console_mode(0);
    view_loop_result.last = *v;
}

void view_loop(int16_t alt, int16_t lat, int16_t lon, int16_t name_count, int16_t steps_loaded,
               ll_point* const* step_data, const int16_t* step_count, int16_t mouse_present)
{
    const view_loop_start s = {alt,          lat,       lon,        name_count,
                               steps_loaded, step_data, step_count, mouse_present};
    view_state v;
    view_loop_begin(&v, &s);
    while (!v.quit) {
        view_pass_redraw(&v, &s);
        view_pass_input(&v, &s);
    }
    view_loop_end(&v);
}
