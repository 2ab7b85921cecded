// The viewer's globe data reader as the fuzz targets run it: quiet, with its
// fault returned (fuzz_reader_begin), the stream opened and closed here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "lldata/lldata.h"

const int16_t GLOBE_READ_MAX = 800;  // the viewer's room per time step

struct globe_read {
    ll_point block[GLOBE_READ_MAX];
    int16_t count;  // what the reader returned: the records, or -1 after a fault
    long end;       // where the stream stood afterwards
};

// Reads the file at path into r.  Returns true when it read without a fault;
// a fault is reported once and gives -1.
inline bool read_globe(const std::string& path, globe_read* r)
{
    FILE* f = fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    fuzz_reader_begin();
    r->count = ll_read_binary_file(f, r->block, GLOBE_READ_MAX);
    const int32_t faults = fuzz_reader_end();
    r->end = ftell(f);
    fclose(f);
    FUZZ_CHECK(faults == (r->count == -1 ? 1 : 0));
    return faults == 0;
}
