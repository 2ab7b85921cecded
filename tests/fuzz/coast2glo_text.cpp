// coast2glo's polyline reader on any text, then the file it builds.  Every
// point read lies on the unit sphere, and a file built from what was read
// reads back the same through the viewer's reader, within its room.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "coast2glo.h"
#include "fuzz_support.h"
#include "globe_read.h"
#include "lldata/lldata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<cv_polyline> lines;
    std::string error;
    if (!c2g_read_polylines(in, "fuzz", 7, -1, lines, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    size_t points = 0;
    for (const cv_polyline& l : lines) {
        for (const cv_vec& p : l.points) {
            FUZZ_CHECK(std::fabs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 1) < 1e-9);
        }
        points += l.points.size();
    }
    if (points > 4000) return 0;  // the simplification is quadratic; big inputs only slow the search
    c2g_join(lines, 0);
    std::vector<ll_point> records;
    if (!cv_build(lines, cv_options(), records, error)) return 0;
    FUZZ_CHECK(!records.empty() && records.size() <= static_cast<size_t>(CV_MAX_RECORDS));
    const std::vector<uint8_t> image = cv_encode_glo(records);
    static globe_read r;
    FUZZ_CHECK(read_globe(fuzz_scratch_file("out.glo", image.data(), image.size()), &r));
    FUZZ_CHECK(static_cast<size_t>(r.count) == records.size());
    FUZZ_CHECK(memcmp(r.block, records.data(), records.size() * sizeof(ll_point)) == 0);
    return 0;
}
