// The graticule: parallels and meridians every so many degrees, drawn on the
// globe like the data (the same lines, broken at the horizon), in a colour of
// their own.  Each line is made afresh for each view, only where it faces the
// eye, from points close enough together that the chords between them stay
// within half a pixel of the true line at the view's detail level.
//
// Parallels lie at the multiples of the spacing between the poles (the
// equator among them); meridians at the multiples from -180.  A meridian
// stops at the last parallel before a pole, except the meridians at the
// multiples of 90 degrees, which run to the poles.
#pragma once
#include <cstdint>

// Called by start-up: lines every degrees (1..180; 0: no graticule) in
// colour (0..15).
void grid_set(int16_t degrees, uint8_t colour);

// Called by the picture between the land and the data: the graticule in the
// view of the last set_view, spaced for the detail level.  Nothing without
// grid_set.  Leaves the colour at the graticule's.
void grid_draw(int16_t level);
