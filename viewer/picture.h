// One picture of the globe: the base that start-up read (-base), the step's
// data and, when start-up read a label file, the labels at the current level
// between the data and the rim.
#pragma once
#include <cstdint>

#include "lldata/ll_point.h"

// Called by start-up for the first picture and by the view loop for every
// redraw, right after set_view.  A tile set's step is known by its block
// (steps_tile_set_of).
void draw_picture(const ll_point* points, int16_t count, int16_t level);
