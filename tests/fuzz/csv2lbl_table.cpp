// csv2lbl's table reader on any text.  What it accepts writes a label file
// that reads back the same: the records decode, and each gives back its row
// (name, colour and levels exactly; the place within the 16-bit grid's
// rounding; the height within a kilometre).
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "csv2lbl.h"
#include "fuzz_support.h"

namespace {

double angle(const cv_vec& a, const cv_vec& b)
{
    const double cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), a.x * b.x + a.y * b.y + a.z * b.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<cv_place> rows;
    std::vector<std::string> errors, warnings;
    if (!c2l_read_table(in, "fuzz", rows, errors, warnings)) {
        FUZZ_CHECK(!errors.empty());
        return 0;
    }
    if (rows.size() > static_cast<size_t>(CV_MAX_LABELS)) return 0;
    std::vector<cv_label> labels;
    for (const cv_place& r : rows) labels.push_back(cv_make_label(r));
    std::vector<cv_label> back;
    std::string error;
    FUZZ_CHECK(c2l_decode(cv_encode_labels(labels), back, error));
    FUZZ_CHECK(back.size() == rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const cv_place& r = rows[i];
        const cv_place b = c2l_label_row(back[i]);
        FUZZ_CHECK(b.name == r.name);
        FUZZ_CHECK(b.colour == r.colour && b.low == r.low && b.high == r.high);
        const double off =
            angle(cv_from_lon_lat(r.longitude, r.latitude), cv_from_lon_lat(b.longitude, b.latitude));
        FUZZ_CHECK(off <= 1e-4);
        FUZZ_CHECK(std::fabs(b.height_km - r.height_km) <= 1.0);
    }
    return 0;
}
