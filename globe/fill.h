// Land filled in: the closed rings of land among a time step's records (every
// record of a ring carries LL_FILL, its first one the pen-up flag) painted in
// one colour on the globe's disc, by the even-odd rule over all the rings of
// one call, so that a hole or a lake (a ring inside a ring) keeps the sea.
//
// The fill follows the surface: a ring is the region it encloses on the
// sphere, the smaller of the two it divides the sphere into (for a ring of
// land: the land; for a ring about a pole: the polar cap).  A ring cut by the
// horizon is filled up to the rim; one wholly out of sight that encloses the
// visible part of the globe fills the whole disc.
//
// Pixels follow one rule: a pixel is inside when its centre is, and a pixel
// whose centre lies on an edge belongs to the side to the edge's right (in a
// row) and below (in a column), so two calls whose rings share an edge fill
// each pixel along it once.
#pragma once
#include <cstdint>

#include "lldata/ll_point.h"

// Called by the picture between the disc and the data, after draw_globe_disc
// in the view of the last set_view: fills the LL_FILL rings of the count
// records in colour, within the disc.  A record below level leaves the ring
// as the outline leaves it (its point is passed over).  Leaves the fill at
// the empty pattern in colour.
void fill_rings(const ll_point* points, int16_t count, int16_t level, uint8_t colour);

// The same for the rings of many arrays (the tiles of a tile set that meet
// the view): fill_begin, fill_add for each array, then fill_end.  Each
// array's rings fill by the even-odd rule on their own, as fill_rings would
// fill them, and the land is painted once, at fill_end: the union of the
// arrays' fills.
void fill_begin(uint8_t colour);
void fill_add(const ll_point* points, int16_t count, int16_t level);
// fill_add for an array whose records at level draw_keep (globe/draw.h) has
// kept, kept_count of them: the same fill from those alone.
void fill_add_kept(const ll_point* points, int16_t count, int16_t level, const ll_point* kept,
                   int16_t kept_count);
void fill_end();
