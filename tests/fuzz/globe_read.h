// The viewer's globe data reader as the fuzz targets run it: through
// fuzz_until_exit, so that its exit(1) on a bad file comes back as a status.
#pragma once
#include <cstdint>
#include <cstdio>

#include "lldata/lldata.h"

const int16_t GLOBE_READ_MAX = 800;  // the viewer's room per time step

struct globe_read {
    FILE* f;
    ll_point block[GLOBE_READ_MAX];
    int16_t count;
};

// The body for fuzz_until_exit; arg is a globe_read.
inline void read_globe(void* arg)
{
    globe_read* r = static_cast<globe_read*>(arg);
    r->count = ll_read_binary_file(r->f, r->block, GLOBE_READ_MAX);
}
