// The globe data file reader on any bytes.  What it accepts reads back the
// same: the records it returns, written as a file again (coast2glo's
// writer), are the bytes it read, and no more than it has room for.
#include <cstdio>
#include <cstring>
#include <vector>

#include "coast2glo.h"
#include "fuzz_support.h"
#include "globe_read.h"
#include "lldata/lldata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static globe_read r;
    if (read_globe(fuzz_scratch_file("in.glo", data, size), &r)) {
        FUZZ_CHECK(r.count >= 1 && r.count < GLOBE_READ_MAX);
        FUZZ_CHECK(r.end == 6 + 8L * r.count);
        std::vector<uint8_t> again = cv_encode_glo(std::vector<ll_point>(r.block, r.block + r.count));
        FUZZ_CHECK(again.size() <= size && memcmp(again.data(), data, again.size()) == 0);
    }
    return 0;
}
