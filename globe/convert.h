// Conversions between geographic positions and viewport positions in the view
// that the last set_view built, for callers that work in latitude and
// longitude.  Neither draws.
//
// Latitude and longitude are degrees in the world frame of globe/view.h;
// degrees become radians with pi taken as 3.1415926.  Viewport positions are
// 16-bit viewport pixels, as fx_to_screen gives them.
#pragma once
#include <cstdint>

#include "globe/fixed.h"
#include "globe/view.h"

// Where the position (lat, lon) lies in the viewport, through the integer
// projection.  Returns 1 when it is on the hemisphere that faces the eye and
// inside vx_min..vx_max, vy_min..vy_max.  Returns 0 without writing *x and *y
// when it faces away or lies on or behind the eye's plane; returns 0 with
// *x and *y written when it is visible but outside the viewport.  A position
// whose pixel offset does not fit a 16-bit coordinate is written clamped to
// -32768 or 32767 (so it never wraps into the viewport) and gives 0.
int16_t latlong_to_screen(double lat, double lon, int16_t* x, int16_t* y);
// The same in the integer projection f (a view built aside, view_build).
int16_t latlong_to_screen_of(const fx_view* f, double lat, double lon, int16_t* x, int16_t* y);

// Which geographic position lies under the viewport position (x, y): the
// nearer point where the line of sight meets the globe, so never one on the
// far side.  Returns 1 with *lat (about -90..90) and *lon (about -180..180)
// written; returns 0 without writing them when the line of sight misses the
// globe or meets it only on the eye's side of the near plane.  May make the
// matrix library compute its inverse.
int16_t screen_to_latlong(int16_t x, int16_t y, float* lat, float* lon);

// Conversions for a view that is only a record (globe/view.h), in closed
// form and double precision: the view set_view builds for the record, to a
// small part of a pixel (they take its roundings: the turns and the eye's
// distance as 32-bit floats, pi as 3.1415926), leaving the current
// transform, the integer projection and the viewport alone.

// The world point under viewport position (x, y) in the view v: the nearer
// point where the line of sight meets the globe, as a unit vector in the
// world frame.  Returns 1 with p written; 0 without writing it when the line
// of sight misses the globe.
int16_t view_point_under(const view_record* v, double x, double y, double p[3]);

// Where the world point p (Earth radii) lies in the viewport of the view v.
// Returns 1 with *x and *y written when p faces the eye (its own tangent
// plane does, as fx_visible says) and lies in front of it; 0 without writing
// them otherwise.  No test against the viewport's bounds.
int16_t view_to_viewport(const view_record* v, const double p[3], double* x, double* y);
