// Painting one time step onto the view that set_view has just built: the black
// disc of the globe, the step's points and polylines on the visible hemisphere
// in their own colours, and the magenta rim.  The viewport is not cleared here:
// the new picture is painted over the old one.
#pragma once
#include <cstdint>

#include "lldata/ll_point.h"

// points: the step's records in file order, count of them; level: the detail
// level from detail_level.  A record is drawn when its class is at least the
// level.  Leaves the colour at 5, the fill at the empty pattern in colour 0.
void draw_globe(const ll_point* points, int16_t count, int16_t level);

// The two halves of draw_globe, for a caller that draws more on the globe
// (labels) between the data and the rim: the disc and the data, then the rim
// of the outline the first half painted.
void draw_globe_body(const ll_point* points, int16_t count, int16_t level);
void draw_globe_rim();

// The disc alone, the first layer of draw_globe_body, for a caller that
// draws layers of its own (land, a graticule) under the data.  Painted in
// the sea colour (black unless set); the fill is left at the empty pattern
// in colour 0, the colour at 0.
void draw_globe_disc();
// Called by start-up: the colour of the disc from now on (0..15; 0 as at
// the start, the black disc).
void draw_set_sea_colour(uint8_t colour);
// The spans of the viewport rows first .. first + count - 1 inside the rim
// of the disc the last draw_globe_disc painted, clipped to the viewport: for
// row first + i, spans[i] of them (0, 1, or 2 where a tilted outline runs
// off the viewport and back), lo[i][k]..hi[i][k].  What a layer drawn under
// the rim must stay within.
void globe_disc_rows(int16_t first, int16_t count, int16_t* spans, int16_t (*lo)[2], int16_t (*hi)[2]);

// The data pass of draw_globe.  A pen-up record starts a polyline; one directly
// followed by another pen-up record is an isolated dot.  A record below the
// level is passed over (the line runs on to the next drawn record); a point on
// the far side, or one whose projection overflowed, breaks the polyline.  The
// segment that ends at a record with LL_NO_STROKE only closes a ring: the pen
// moves there without drawing.
void draw_points(const ll_point* points, int16_t count, int16_t level);

// For a caller that draws the same records at the same level again and
// again (the tile cache): the records of points[0..count) that draw_points
// draws at level, in order, into out (room for count), each marked with
// DRAW_DOT (bit 7 of the flags, which the records leave unused) where it is an isolated dot; returns how
// many.  draw_kept_points draws them: the pixels, the colour and the pen
// draw_points(points, count, level) leaves, without sorting the records
// out again.
const uint8_t DRAW_DOT = 0x80;
int16_t draw_keep(const ll_point* points, int16_t count, int16_t level, ll_point* out);
void draw_kept_points(const ll_point* kept, int16_t count);
