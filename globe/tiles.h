// Drawing tile sets (lldata/tiles.h) on the view that set_view has just
// built: the tiles whose levels hold the view's detail level and whose box
// can show in the view (on the hemisphere that faces the eye and inside the
// view's cone, tilted and turned views included) are drawn with draw_points,
// each read when it is first needed and kept in one bounded cache shared by
// every set.  A view reads nothing that it does not show.
//
// A tile that cannot be read is left out, with one line on the error stream
// naming it, and counted; it is not tried again.
#pragma once
#include <cstdint>

#include "lldata/tiles.h"

enum : int16_t {
    TILE_SET_LIMIT = 65,  // 64 time steps and the base
};

// Records the cache holds at most (8 bytes each), a tile of lines counting
// twice (its records and those its level keeps): tiles not drawn lately go
// first when a new one needs room.
const int32_t TILE_CACHE_RECORDS = 2 << 20;

// What the last tile_draw_set did, for tests and measurements.
struct tile_draw_count {
    int32_t tested;   // tiles of the view's level whose box was tested
    int32_t drawn;    // tiles drawn
    int32_t read;     // of those, read from their files now
    int32_t records;  // records handed to draw_points
};

// One set's tiles as the drawing sees them.
struct tile_set_view {
    ll_tile_set index;
    char* name;         // the index's path, for messages
    float* caps;        // per tile: centre x, y, z of the cap its box lies in, cos and sin of its radius
    float* group_caps;  // the same per group of TILE_GROUP tiles in index order
    uint8_t* group_lo;  // the levels a group's tiles serve, lowest and highest
    uint8_t* group_hi;
    uint8_t* group_ready;  // 1: the caps of the group (and of its tiles) are worked out
    // Per tile: its records while cached, else null; for a tile of lines
    // the block holds as many again after them, the records the last level
    // it was drawn or filled at keeps (draw_keep), kept_counts[t] of them,
    // kept_level[t] that level (0xFF: none yet).
    ll_point** records;
    int16_t* counts;
    int16_t* kept_counts;
    uint8_t* kept_level;
    uint32_t* used;   // the redraw that last drew it
    uint8_t* failed;  // 1: could not be read; left out
};

struct tile_state_record {
    tile_set_view sets[TILE_SET_LIMIT];
    int16_t set_count;
    int32_t cache_limit;     // records; TILE_CACHE_RECORDS unless a test sets it
    int32_t cached_records;  // records in the cache now
    uint32_t frame;          // redraws so far
    int32_t failures;        // tiles that could not be read, since the first redraw
    bool strict;             // a failure ends the program (its message says nothing of leaving out)
    tile_draw_count last;
};
extern tile_state_record tile_state;

enum : int32_t { TILE_GROUP = 32 };

// Takes a set's index (which it owns from then on, until tile_reset) and
// returns the set's number for tile_draw_set, or -1 when there are already
// TILE_SET_LIMIT sets or no memory.  name is the index's path, for messages.
int16_t tile_add_set(ll_tile_set* index, const char* name);

// Draws set's tiles that meet the view at level, after set_view.
void tile_draw_set(int16_t set, int16_t level);

// Fills the rings of land of set's tiles that meet the view at level in
// colour (globe/fill.h), each tile's rings on their own, painted together:
// a tile's rings are closed along its edges through the same points as its
// neighbours', so a ring that spans tiles fills as one, without a seam.
void tile_fill_set(int16_t set, int16_t level, uint8_t colour);

// The cap of a longitude/latitude box (degrees): out receives the centre's
// x, y, z and the cosine and sine of a radius that takes in the whole box.
void tile_box_cap(double west, double south, double east, double north, float out[5]);

// Empties the cache: every tile is read again when next drawn.
void tile_drop_cache();

// Forgets every set and empties the cache (start-up's reset, tests).
void tile_reset();
