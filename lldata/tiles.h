// Tile sets: a time step of any size as many ordinary globe data files (the
// tiles, each of fewer than 800 records) and one small text index that names
// them, NAME.tiles.  The index says, per tile, the longitude/latitude box its
// points lie in and the detail levels it is drawn at; the format is in
// orbview-tiles(5):
//
//     orbview tiles 1
//     # comments, and blank lines, anywhere
//     tile LO HI WEST SOUTH EAST NORTH KIND FILE
//     ...
//     end COUNT
//
// LO..HI (0..15) are the levels the tile is drawn at, with the viewer's own
// rule (a record whose class is at least the level); WEST SOUTH EAST NORTH
// the box in degrees; KIND "-" or letters: l records to draw as lines or
// dots, f rings of land (LL_FILL), b the box's own outline is one of those
// rings; FILE the tile, relative to the index's folder.  "end" gives the
// number of tile lines, so that an index cut short is known.
//
// The reader keeps no state; a fault is returned with its message, never
// ends the program, so that the viewer decides (at start-up: status 1).
#pragma once
#include <cstddef>
#include <cstdint>

#include "lldata/ll_point.h"

enum : uint8_t {
    LL_TILE_LINES = 0x01,  // "l"
    LL_TILE_FILL = 0x02,   // "f"
    LL_TILE_BOX = 0x04,    // "b" (with f)
};

enum : int32_t {
    LL_TILE_INDEX_BYTES = 64 << 20,  // an index holds at most this many bytes
    LL_TILE_COUNT_MAX = 1 << 20,     // and at most this many tiles
    LL_TILE_ERROR_SIZE = 512,        // room for a message
};

struct ll_tile {
    float west, south, east, north;  // degrees: -180 <= west < east <= 180, -90 <= south < north <= 90
    uint8_t lo, hi;                  // drawn at the levels lo..hi
    uint8_t kind;                    // LL_TILE_*
    uint32_t path;                   // offset of its file's path in the set's names
};

struct ll_tile_set {
    ll_tile* tiles;
    int32_t count;
    char* names;  // every tile's path (the index's folder, then FILE), each ending in a zero byte
};

// Parses a whole index of size bytes.  folder ("" or ending in "/") goes
// before every FILE.  Returns true with set filled (free it with
// ll_free_tile_set), or false with "LINE: what is wrong" in error and set
// empty.
bool ll_parse_tile_index(const char* text, size_t size, const char* folder, ll_tile_set* set,
                         char* error, size_t error_size);

// Reads the index at path (its tiles relative to its folder).  False with
// "PATH:LINE: what is wrong" (or "PATH: the system's text") in error.
bool ll_read_tile_index(const char* path, ll_tile_set* set, char* error, size_t error_size);

void ll_free_tile_set(ll_tile_set* set);

// The path of a set's tile.
inline const char* ll_tile_path(const ll_tile_set* set, int32_t tile)
{
    return set->names + set->tiles[tile].path;
}

// Reads one tile, a globe data file, into block (room for max - 1 records).
// Returns its record count, or 0 with "PATH: what is wrong" in error: the file
// cannot be opened, is not a globe data file, holds max records or more, or
// is shorter than its count says.
int16_t ll_read_tile(const char* path, ll_point* block, int16_t max, char* error, size_t error_size);
