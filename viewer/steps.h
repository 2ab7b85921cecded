// The data the pictures are drawn from: the time-step tables, the base under
// every step and the labels over it.  Start-up reads the files and fills
// these; the picture, the map look and the view loop only read them.  The
// record lies below all of them, so that none of them reaches up into
// start-up.  Everything here lives until the program exits.
#pragma once
#include <cstdint>

#include "lldata/labels.h"
#include "lldata/ll_point.h"

enum : int16_t {
    NAME_LIMIT = 64,          // time steps (data file names) at most
    STEP_RECORD_LIMIT = 800,  // a data file holds fewer records than this
    LABEL_LIMIT = 1928,       // a label file holds fewer labels than this: 1927 fill 65518 bytes
};

struct step_tables_state {
    // Per time step (index into start-up's name table): its block of
    // records, shrunk to fit, and the number of records in it; null and 0
    // where nothing was read.
    ll_point* step_data[NAME_LIMIT];
    int16_t step_count[NAME_LIMIT];
    int16_t steps_loaded;  // blocks allocated and read, 0..the names given
    // Per time step: 1 + the number (globe/tiles.h) of the tile set its name
    // gave (a name ending in ".tiles"), or 0 for a globe data file.  A tile
    // set's step has a block of one record that draws nothing, which the
    // picture knows it by (steps_tile_set_of).
    int16_t step_tiles[NAME_LIMIT];
    // The -base file, drawn under every time step: its records (a globe data
    // file) or 1 + its tile set's number; null, 0 and 0 without the option.
    ll_point* base_data;
    int16_t base_count;
    int16_t base_tiles;
    // The labels of the -lbl file, read once, drawn on every picture; null
    // and 0 without the option (and when -lbl names one file a step, which
    // the map look keeps).
    ll_label* labels;
    int16_t label_count;
};
extern step_tables_state step_tables;

// The tile set (its number for tile_draw_set) whose time step has this
// block, or -1 when the block is an ordinary step's records.
int16_t steps_tile_set_of(const ll_point* block);

// Called by start-up when it starts afresh: every block freed, the tables
// empty.
void steps_reset();
