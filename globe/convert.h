// Conversions between geographic positions and viewport positions in the view
// that the last set_view built, for callers that work in latitude and
// longitude.  Neither draws.
//
// Latitude and longitude are degrees in the world frame of globe/view.h;
// degrees become radians with pi taken as 3.1415926.  Viewport positions are
// 16-bit viewport pixels, as fx_to_screen gives them.
#pragma once
#include <cstdint>

// Where the position (lat, lon) lies in the viewport, through the integer
// projection.  Returns 1 when it is on the hemisphere that faces the eye and
// inside vx_min..vx_max, vy_min..vy_max.  Returns 0 without writing *x and *y
// when it faces away or lies on or behind the eye's plane; returns 0 with
// *x and *y written when it is visible but outside the viewport.  A position
// whose pixel offset does not fit a 16-bit coordinate is written clamped to
// -32768 or 32767 (so it never wraps into the viewport) and gives 0.
int16_t latlong_to_screen(double lat, double lon, int16_t* x, int16_t* y);

// Which geographic position lies under the viewport position (x, y): the
// nearer point where the line of sight meets the globe, so never one on the
// far side.  Returns 1 with *lat (about -90..90) and *lon (about -180..180)
// written; returns 0 without writing them when the line of sight misses the
// globe or meets it only on the eye's side of the near plane.  May make the
// matrix library compute its inverse.
int16_t screen_to_latlong(int16_t x, int16_t y, float* lat, float* lon);
