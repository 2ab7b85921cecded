// The interactive view loop that start-up hands control to once the time
// steps are loaded: it owns the view state, polls the keyboard and the mouse
// without waiting, changes the view by the keys, picks the time step from the
// pointer, and redraws only when something visible changed.
//
// The loop lies below whoever runs it: view_loop runs it for the window;
// pictures out (viewer/batch.h) runs the same passes and acts between a
// pass's redraw and its input, and nothing here calls back up.
#pragma once
#include <cstdint>

#include "lldata/ll_point.h"
#include "viewer/view_state.h"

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

// view_loop's arguments as one record, for callers that run the passes
// themselves.
struct view_loop_start {
    int16_t alt, lat, lon;
    int16_t name_count, steps_loaded;
    ll_point* const* step_data;
    const int16_t* step_count;
    int16_t mouse_present;
};

// The loop in its parts, as view_loop runs them:
//   view_loop_begin(&v, s);
//   while (!v.quit) { view_pass_redraw(&v, s); view_pass_input(&v, s); }
//   view_loop_end(&v);
// view_loop_begin sets v to the start values and the console to raw mode;
// view_pass_redraw is a pass's spin step and redraw (returns 1 when it
// redrew); view_pass_input its keys, mouse, quit box and time step;
// view_loop_end restores the console and records v in view_loop_result.
void view_loop_begin(view_state* v, const view_loop_start* s);
int16_t view_pass_redraw(view_state* v, const view_loop_start* s);
void view_pass_input(view_state* v, const view_loop_start* s);
void view_loop_end(const view_state* v);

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
