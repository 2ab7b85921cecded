// The two label file readers on any bytes: the viewer's (ll_read_label_file)
// and csv2lbl's (c2l_decode) agree.  What the viewer accepts, csv2lbl accepts
// with the same records, and csv2lbl's writer gives the bytes back; what
// csv2lbl accepts the viewer accepts too, unless it holds more labels than
// the viewer has room for.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "csv2lbl.h"
#include "fuzz_support.h"
#include "lldata/labels.h"
#include "viewer/startup.h"

namespace {

struct label_read {
    ll_label block[LABEL_LIMIT];
    int16_t count;  // the labels, or -1 after a fault
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static label_read r;
    FILE* f = fopen(fuzz_scratch_file("in.lbl", data, size).c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    fuzz_reader_begin();
    r.count = ll_read_label_file(f, r.block, LABEL_LIMIT);
    const int32_t faults = fuzz_reader_end();
    fclose(f);
    FUZZ_CHECK(faults == (r.count == -1 ? 1 : 0));
    const bool viewer_ok = faults == 0;

    std::vector<cv_label> labels;
    std::string error;
    const bool tool_ok = c2l_decode(std::vector<uint8_t>(data, data + size), labels, error);
    if (viewer_ok) {
        FUZZ_CHECK(tool_ok);
        FUZZ_CHECK(labels.size() == static_cast<size_t>(r.count));
        for (size_t i = 0; i < labels.size(); ++i) {
            FUZZ_CHECK(memcmp(labels[i].start, r.block[i].start, 18) == 0);
            FUZZ_CHECK(labels[i].colour == r.block[i].colour && labels[i].levels == r.block[i].levels);
            FUZZ_CHECK(memcmp(labels[i].text, r.block[i].text, sizeof labels[i].text) == 0);
        }
        std::vector<uint8_t> again = cv_encode_labels(labels);
        FUZZ_CHECK(again.size() <= size && memcmp(again.data(), data, again.size()) == 0);
    } else if (tool_ok) {
        FUZZ_CHECK(labels.size() >= static_cast<size_t>(LABEL_LIMIT));
    }
    return 0;
}
