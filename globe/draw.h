// Painting one time step onto the view that set_view has just built: the black
// disc of the globe, the step's points and polylines on the visible hemisphere
// in their own colours, and the magenta rim.  The viewport is not cleared here:
// the new picture is painted over the old one.
#pragma once
#include <cstdint>

#include "globe/fixed.h"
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
// moves there without drawing.  Where the records were kept in
// projected_points for this level and view, it draws from there (and
// forgets them), with the same result.
void draw_points(const ll_point* points, int16_t count, int16_t level);

// For a caller that draws the same records at the same level again and
// again (the tile cache): the records of points[0..count) that draw_points
// draws at level, in order, into out (room for count), each marked with
// DRAW_DOT (bit 7 of the flags, which the records leave unused) where it is
// an isolated dot; returns how many.  draw_kept_points draws them: the
// pixels, the colour and the pen draw_points(points, count, level) leaves,
// without sorting the records out again.  Every kept record is at the
// level, so its class bits carry no class: bit 0 (DRAW_RING) marks one where
// a ring of land may break, where some record from the one after the kept
// record before it up to this one (those below the level too) is the
// array's first, a pen-up record, one without LL_FILL or one after a record
// without it; the other class bits are clear.
const uint8_t DRAW_DOT = 0x80;
const uint8_t DRAW_RING = 0x01;
int16_t draw_keep(const ll_point* points, int16_t count, int16_t level, ll_point* out);
void draw_kept_points(const ll_point* kept, int16_t count);

// How a record's point shows in a view.
enum : uint8_t {
    POINT_SHOWN,   // faces the eye and projects
    POINT_HIDDEN,  // behind the horizon
    POINT_BEYOND,  // faces the eye, but the projection overflowed (behind the eye's plane)
};

enum : int32_t {
    PROJECTED_LIMIT = 1 << 18,  // records kept at most, of all the arrays of a picture
    PROJECTED_SLICES = 8192,    // arrays kept at most
};

// The records of the arrays the land fill went through in this picture (the
// step's, or a tile set's tiles), each array's records at its level classed
// and placed in the view of one set_view, one instance
// (projected_points): the data pass of the same picture draws the same
// records at the same level, and takes them from here instead of projecting
// each again, so that each record is projected once a view.  draw_globe_disc
// forgets them all (a new picture); an array that does not fit is not kept.
struct projected_slice {
    const ll_point* points;  // the array (nullptr: drawn, given up or forgotten)
    int16_t count, level;    // as the fill was given it
    ll_point ends[2];  // its first and last record then (other records at the same place are not it)
    int32_t first, n;  // its records at the level: entries first .. first + n - 1
    // The records the entries' places are in: nullptr for points itself, or
    // the records draw_keep kept of points at the level.
    const ll_point* kept;
};
struct projected_set {
    fx_view view;    // the integer projection they were placed with
    int32_t slices;  // arrays kept
    int32_t next;    // the one the data pass looks at first
    int32_t n;       // entries used
    projected_slice slice[PROJECTED_SLICES];
    int16_t index[PROJECTED_LIMIT];  // each entry's record, its place in its array,
    uint8_t kind[PROJECTED_LIMIT];   // POINT_*,
    fx_xy screen[PROJECTED_LIMIT];   // and where it shows (POINT_SHOWN only)
};
extern projected_set projected_points;

// Called by the land fill for each array it goes through: the slice that
// keeps that array's records (entries from projected_points.n on, which
// the fill writes and then counts in with projected_keep), or nullptr where
// there is no room for count more.
projected_slice* projected_begin(const ll_point* points, int16_t count, int16_t level);
void projected_keep(projected_slice* slice, int32_t n);
// Called by whoever frees records the fill may have gone through (the tile
// cache, before it lets a tile go): forgets them.
void projected_forget(const ll_point* points);
// Called by the data pass before it projects points[0..count) itself (the
// tile cache, draw_points): where the fill kept those records for this
// level and view, draws them from there as draw_points would (and forgets
// them) and returns true; otherwise draws nothing and returns false.
bool draw_projected(const ll_point* points, int16_t count, int16_t level);
