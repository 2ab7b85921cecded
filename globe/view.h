// The view set-up: the viewport geometry that every projection and drawing step
// uses, the map scale and detail level of a view, and set_view, which turns the
// view state of the interactive loop into the current transform of the matrix
// library and its fixed-point form (globe/fixed.h).
//
// World frame: the Earth is the unit sphere, one unit one Earth radius of
// 6378 km, z toward the north pole; latitude phi and longitude lambda lie at
// (cos phi cos lambda, -cos phi sin lambda, sin phi).  Eye frame, after the view
// transform and before the perspective: the eye at the origin looking along +z,
// +x to the right on the screen, +y up.
#pragma once
#include <cstdint>

#include "globe/fixed.h"
#include "matrix/matrix.h"

// The viewport geometry and the values kept between views, one instance
// (view_geom).  Coordinates are viewport pixels, relative to the viewport's
// top-left corner.
struct view_geometry {
    int16_t vx_min, vx_max;  // 0 and right - left - 1 of the viewport
    int16_t vy_min, vy_max;  // 0 and bottom - top - 1
    // 0.775 times the viewport's height over its width, each as a part of the
    // screen's: y is divided by it, so the globe keeps its shape.
    double pixel_aspect;
    // Pixels across that the field of view spans: the viewport's width, or
    // on a native screen the width of the 640x480 screen's picture scaled
    // to fit the viewport.  The detail level widens the view's miles to it.
    double view_span;
    int16_t horizon_r;  // apparent radius of the globe in pixels, from the last set_view
    int16_t last_alt;   // alt of the previous set_view; 0 before the first
    // tilt and heading of the previous set_view, degrees; 0 before the first.
    // A turned or tilted globe is outlined from its true projected shape
    // (draw_globe), and a change of either clears the viewport because the
    // outline moves.
    double last_tilt, last_heading;
    double last_fov;  // fov of the previous set_view, radians; 0 before the first
};
extern view_geometry view_geom;

// Called once by start-up right after the viewport is set and before the first
// set_view, and again after the screen took a new size: derives the geometry
// and the viewport mapping of the matrix library.  On a native screen
// (graphics_native) the picture is the 640x480 screen's, pixel shapes and
// all, scaled by the largest factor that fits the viewport (its width at
// 636, its height at 439 pixels) about the viewport's centre; the integer
// projection then reaches four times as far (fx_set_reach).
void init_view_geometry();

// Width of the field of view in Earth radii, measured in the plane of the
// horizon circle: 2 tan(fov / 2) (alt / 100 - 100 / alt).  alt in hundredths of
// an Earth radius (not 0), fov in radians.
long double view_width(int16_t alt, float fov);

// The detail level 0..15 of a view; writes the map scale in miles (the view's
// width, 1.6 km to the mile) to *scale.
int16_t detail_level(int16_t alt, float fov, float* scale);
// The level of a view whose width across the viewport is d miles: the number of
// thresholds (200, 280, 400 ... 25600 miles) that d exceeds; 0 for NaN.
int16_t detail_of_miles(float d);

// Builds the view centred on latitude, longitude (degrees), the eye alt
// hundredths of an Earth radius from the centre (at least 1.05 radii), with a
// full field of view fov (radians), tilt and heading (degrees).  Clears the
// viewport on the first call, when alt or fov grew (the globe got smaller),
// and when tilt or heading changed.
void set_view(double latitude, double longitude, int16_t alt, double fov, double tilt, double heading);

// x offset from the viewport centre, in pixels, of the point (h, 0, -m, 1) taken
// through the current transform: set_view's step that measures the globe.
int16_t horizon_radius(double m, double h);

// A view as set_view takes it (degrees, hundredths of an Earth radius,
// radians), for callers that try views without showing them.
struct view_record {
    double latitude, longitude;
    int16_t alt;
    double fov, tilt, heading;
};

// Everything set_view builds for a view, held apart from the screen's: the
// transform with the viewport mapping (and its inverse once asked for,
// Mselect), its integer form, and the globe's radius.
struct view_built {
    matrix_state matrix;
    fx_view fixed;
    int16_t horizon_r;
};

// Builds for the view v exactly what set_view builds for it, into out.  The
// current transform, the integer projection, the geometry and the viewport
// stay as they are; nothing is cleared.
void view_build(const view_record* v, view_built* out);
