// The interactive view loop that start-up hands control to once the time
// steps are loaded: it owns the view state, polls the keyboard and the mouse
// without waiting, changes the view by the keys, picks the time step from the
// pointer, and redraws only when something visible changed.
#pragma once
#include <cstdint>

#include "lldata/ll_point.h"

// The field of view a run starts with, pi/5 radians: the double that set_view
// takes and its 32-bit float rounding (0.6283185482025146) that view_width and
// detail_level take.
constexpr double FOV_START = 0.6283185307179586;
constexpr float FOV_START_FLOAT = static_cast<float>(FOV_START);

// Key codes: an ordinary key is its character 1..255, an extended key 256 plus
// its scan code (the console gives it as 0 and then the scan code).
enum : int16_t {
    KEY_CTRL_ENTER = 10,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_F1 = 256 + 59,
    KEY_ALT_T = 256 + 20,
    KEY_ALT_I = 256 + 23,
    KEY_ALT_O = 256 + 24,
    KEY_ALT_P = 256 + 25,  // the snapshot key: the screen into orbview-N.png
    KEY_HOME = 256 + 71,
    KEY_UP = 256 + 72,
    KEY_PAGE_UP = 256 + 73,
    KEY_LEFT = 256 + 75,
    KEY_RIGHT = 256 + 77,
    KEY_DOWN = 256 + 80,
    KEY_PAGE_DOWN = 256 + 81,
    KEY_CTRL_LEFT = 256 + 115,
    KEY_CTRL_RIGHT = 256 + 116,
};

// The view state: angles in degrees except fov (radians), alt in hundredths
// of an Earth radius from the centre.  Flags are 0 or 1.
struct view_state {
    float latitude, longitude;  // the view centre; wrapped toward -180..180 after every key
    int16_t alt;                // 101..10000 by the keys
    float fov;                  // pi/20 .. below pi
    float tilt;                 // 0..90, steps of 3
    float heading;              // 0..360, steps of 3
    float spin_factor;          // multiplier of the spin step; "+" and "-" keep the step in 0.001..180
    float spin_step;            // degrees per Up, Down, Ctrl+Left or Ctrl+Right
    int16_t time_step;          // index into the time-step tables
    int16_t help_shown, status_shown;
    int16_t redraw, clicked, quit;
    int16_t last_mouse_x;  // the mouse's x as last seen
    int16_t start_alt;     // what Home goes back to
    int16_t level;         // detail level of the last redraw
    float scale;           // miles across the view at the last redraw
};

// What a finished loop leaves behind, for tests and measurements: the view
// state at its end and how many passes and redraws it ran.
struct view_loop_record {
    view_state last;
    uint32_t passes;
    uint32_t redraws;
};
extern view_loop_record view_loop_result;

// Called by start-up once, after the first picture: runs until the user
// quits.  alt, lat and lon are the starting view (hundredths of an Earth
// radius, degrees); name_count is the number of names given, of which the
// first steps_loaded have their block in step_data and their record count in
// step_count; mouse_present is the mouse driver's reset word (0 without a
// mouse).
void view_loop(int16_t alt, int16_t lat, int16_t lon, int16_t name_count, int16_t steps_loaded,
               ll_point* const* step_data, const int16_t* step_count, int16_t mouse_present);

// The key table: changes v by key; Left and Right move the pointer.  Leaves
// v->redraw as the key asks (on or off).
void act_on_key(view_state* v, int16_t key);

// The spin step of v's alt, fov and spin_factor, held at 180 degrees.
float spin_step_of(const view_state* v);

// The time step the pointer at x selects: x * name_count / maxx, capped at
// the last loaded step, and 0 when none is loaded.
int16_t time_step_at(int16_t x, int16_t name_count, int16_t steps_loaded);

// The status line of v with the pointer at (px, py), into buf (128 bytes).
void format_status_line(char* buf, const view_state* v, int16_t px, int16_t py);
