// The window's own pointer in the view loop: a press on the globe grabs the
// point under it and the globe turns so that the point stays under the
// pointer as it moves (a drag); a double click centres the view on the point
// clicked; the wheel's notches are counted for the loop, which moves the eye
// as Page Up and Page Down do.  Presses outside the drawing viewport (the
// strips, the quit box, the frame) are left to the mouse driver and mean what
// they always meant.  This lies below the loop: it changes the view record
// it is given and calls nothing of the loop's.
#pragma once
#include <cstdint>

#include "viewer/view_state.h"

// What the loop keeps between passes about the window's pointer.
struct window_pointer_state {
    int16_t owned;             // a press inside the drawing viewport is held: not a click
    int16_t dragging;          // a grab on the globe is held
    float grab_lat, grab_lon;  // the grabbed point, degrees
    int16_t last_x, last_y;    // screen position the view was last fitted to
    int16_t wheel;             // notches of the last pass, positive away from the user
};
extern window_pointer_state window_pointer;

// Called by the loop on entry: nothing held.
void window_pointer_reset();

// Called by the loop once a pass, after its keys: takes the window's pointer,
// changes v (leaving v->redraw on when the view changed) and counts the
// wheel's notches into window_pointer.wheel.  driver_buttons are the buttons
// the mouse driver reports now (0 without one).  Returns 1 while the window
// owns the buttons (from a press in the drawing viewport until neither the
// window nor the driver has a button down): the loop then counts no click
// and leaves the pointer and the time step alone.
int16_t window_pointer_pass(view_state* v, int16_t driver_buttons);

// Turns the view v so that the geographic point (lat, lon) lies at the
// viewport position (vx, vy), within a pixel, with alt, fov, tilt and heading
// unchanged; where no view without a turn about the centre puts it there
// (near a pole), as near as it goes.  Returns 1 and changes v's latitude and
// longitude; returns 0 and leaves v alone when the position is off the
// globe's disc.  Only v changes: the views it tries are records
// (globe/convert.h), and the screen's view is rebuilt by the next redraw.
int16_t turn_view_to(view_state* v, double lat, double lon, int16_t vx, int16_t vy);
