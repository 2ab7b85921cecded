// The pointer that runs along one row of the bottom strip: its horizontal
// position selects the time step and a click on the quit box ends the loop.
// With a mouse driver it is the driver's own cursor; without one it is an
// arrow drawn here by exclusive-or, moved by the Left and Right arrow keys.
#pragma once
#include <cstdint>

#include "viewer/mouse.h"

struct pointer_state {
    // The pointer position: its x and y are the pointer's screen coordinates
    // (kept also while a mouse is in use, for the status line); buttons and
    // count stay 0.
    pointer_record keyboard_pointer;
    int16_t pointer_shown;  // the pointer is visible now
    int16_t mouse_in_use;   // the mouse driver's reset reported a driver
};
extern pointer_state pointer;

// Start-up, right after graphics open: the pointer at (maxx / 2, pointer
// row), the row running through the quit box's interior in the bottom strip
// on every screen (maxy - 14 on the 640x480 one); the mouse driver reset and,
// when one answers, held to the pointer row and put at the pointer.  Returns
// the reset's status word (0: no mouse).  The arrow drawn without a mouse
// is k times the 640x480 screen's on a screen whose text is k times its size.
int16_t setup_pointer();

// The current buttons and position: the mouse driver's state when a mouse is
// in use, otherwise keyboard_pointer.
pointer_record* pointer_status();
// The arrow at the pointer, drawn by exclusive-or over the whole screen; a
// second call removes it.  Leaves the drawing viewport set and colour 15.
void draw_pointer();
// Make the pointer invisible or visible; a repeated call does nothing.
void hide_pointer();
void show_pointer();
// Moves the pointer dx pixels along its row, held within the viewport's
// width (view_geom's vx_min..vx_max); with a mouse, the mouse is put there and
// the pointer takes whatever position the driver then reports.
void move_pointer(int16_t dx);

// Called by the view loop after the screen took a new size, once the
// geometry is derived again: the pointer on the new row, at the same share
// of the screen's width as before (old_maxx the old screen's getmaxx),
// held within the new range, and the mouse's ranges and position with it.
// The pointer is then hidden (the keyboard's arrow went with the old
// picture): show_pointer shows it.
void pointer_follow_screen(int16_t old_maxx);
