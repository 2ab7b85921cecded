// The interactive view loop that start-up hands control to once the time
// steps are loaded.
#pragma once
#include <cstdint>

#include "lldata/ll_point.h"

// The field of view a run starts with, pi/5 radians: the double that set_view
// takes and its 32-bit float rounding (0.6283185482025146) that view_width and
// detail_level take.
constexpr double FOV_START = 0.6283185307179586;
constexpr float FOV_START_FLOAT = static_cast<float>(FOV_START);

// Called by start-up once, after the first picture: runs until the user
// quits.  alt, lat and lon are the starting view (hundredths of an Earth
// radius, degrees); step_data and step_count are the time-step tables, of
// which the first steps_loaded entries hold data; mouse_present is the mouse
// driver's reset word (0 without a mouse).
void view_loop(int16_t alt, int16_t lat, int16_t lon, int16_t name_count, int16_t steps_loaded,
               ll_point* const* step_data, const int16_t* step_count, int16_t mouse_present);
