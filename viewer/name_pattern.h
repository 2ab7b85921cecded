// File names with a number in them: a name with one %d (a field width such
// as %02d allowed, %% for a percent sign) stands for one file per number,
// as the picture series of -png and the label files of each time step name
// theirs.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int32_t { NAME_PATTERN_WIDTH_MAX = 20 };  // a %d's field width at most

// The %d conversions of name: their count, or -1 for a "%" that is neither
// "%%" nor "%d" with an optional 0 flag and a field width of at most
// NAME_PATTERN_WIDTH_MAX.
int16_t name_pattern_conversions(const char* name);

// The name with number in place of its %d and "%" for "%%", into out (size
// bytes); false when it does not fit.
bool name_pattern_format(const char* pattern, int32_t number, char* out, size_t size);
