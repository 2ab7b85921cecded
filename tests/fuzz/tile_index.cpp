// The tile set index reader on any text.  What it accepts holds within the
// format's limits (levels 0..15 in order, a box inside the globe, a kind of
// the known letters, paths from the index's folder), and written out again
// as an index it parses to the same tiles.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "lldata/tiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ll_tile_set set;
    char error[LL_TILE_ERROR_SIZE];
    const char* text = reinterpret_cast<const char*>(data);
    if (!ll_parse_tile_index(text, size, "f/", &set, error, sizeof error)) {
        FUZZ_CHECK(set.count == 0 && set.tiles == nullptr && set.names == nullptr);
        FUZZ_CHECK(strlen(error) > 0);
        return 0;
    }
    std::string again = "orbview tiles 1\n";
    char line[1200];
    for (int32_t i = 0; i < set.count; ++i) {
        const ll_tile& t = set.tiles[i];
        FUZZ_CHECK(t.lo <= t.hi && t.hi <= 15);
        FUZZ_CHECK(t.west >= -180 && t.west < t.east && t.east <= 180);
        FUZZ_CHECK(t.south >= -90 && t.south < t.north && t.north <= 90);
        FUZZ_CHECK((t.kind & ~(LL_TILE_LINES | LL_TILE_FILL | LL_TILE_BOX)) == 0);
        FUZZ_CHECK(!(t.kind & LL_TILE_BOX) || (t.kind & LL_TILE_FILL));
        const char* path = ll_tile_path(&set, i);
        FUZZ_CHECK(strncmp(path, "f/", 2) == 0 && path[2] != '\0' && path[2] != '/');
        std::string kind;
        if (t.kind & LL_TILE_LINES) kind += 'l';
        if (t.kind & LL_TILE_FILL) kind += 'f';
        if (t.kind & LL_TILE_BOX) kind += 'b';
        snprintf(line, sizeof line, "tile %d %d %.9g %.9g %.9g %.9g %s %s\n", t.lo, t.hi, t.west,
                 t.south, t.east, t.north, kind.empty() ? "-" : kind.c_str(), path + 2);
        again += line;
    }
    again += "end " + std::to_string(set.count) + "\n";
    ll_tile_set back;
    FUZZ_CHECK(ll_parse_tile_index(again.data(), again.size(), "f/", &back, error, sizeof error));
    FUZZ_CHECK(back.count == set.count);
    for (int32_t i = 0; i < set.count; ++i) {
        const ll_tile &a = set.tiles[i], &b = back.tiles[i];
        FUZZ_CHECK(a.lo == b.lo && a.hi == b.hi && a.kind == b.kind);
        FUZZ_CHECK(a.west == b.west && a.south == b.south && a.east == b.east && a.north == b.north);
        FUZZ_CHECK(strcmp(ll_tile_path(&set, i), ll_tile_path(&back, i)) == 0);
    }
    ll_free_tile_set(&back);
    ll_free_tile_set(&set);
    return 0;
}
