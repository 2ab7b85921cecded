// ogr2glo's readers of text values on any text, one value a line: the line's
// first byte ("0" to "4") picks the reader (times of features, -every
// durations, colours, -colour-field mappings, -label-field texts), the rest
// of the line is its text.  What a reader accepts must hold what it
// promises, and read back the same once written out again.  A seed holds a
// list of values, good and bad, one a line.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ogr2glo.h"

namespace {

void check_time(const std::string& text)
{
    double t = 0;
    if (!o2g_parse_time(text, &t)) return;
    FUZZ_CHECK(std::isfinite(t));
    // Four-digit years written back as the caption shows them read back to
    // the same second (the caption drops what is below a second).
    const double year_0001 = -62135596800.0, year_10000 = 253402300800.0;
    if (t < year_0001 + 86400 || t >= year_10000 - 86400) return;
    double again = 0;
    FUZZ_CHECK(o2g_parse_time(o2g_format_time(t), &again));
    FUZZ_CHECK(std::fabs(again - t) <= 0.5 + 1e-6);
}

void check_duration(const std::string& text)
{
    double d = 0;
    if (!o2g_parse_duration(text, &d)) return;
    FUZZ_CHECK(std::isfinite(d) && d > 0);
}

void check_colour(const std::string& text)
{
    int c = o2g_parse_colour(text);
    FUZZ_CHECK(c >= -1 && c <= 15);
}

void check_rule(const std::string& text)
{
    o2g_colour_rule rule;
    std::string error;
    if (!o2g_parse_colour_rule(text, &rule, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(!rule.field.empty() && rule.field.find('=') == std::string::npos);
    for (const auto& m : rule.map) FUZZ_CHECK(m.second <= 15 && m.first.find(',') == std::string::npos);
}

void check_label(const std::string& text)
{
    std::vector<o2g_label_part> parts;
    std::string error;
    if (!o2g_parse_label(text, &parts, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(!parts.empty());
    // Written out as a template, the parts read back the same.
    std::string again;
    for (const o2g_label_part& p : parts) {
        FUZZ_CHECK(!p.text.empty());
        if (p.is_field) {
            FUZZ_CHECK(p.text.find_first_of("{}") == std::string::npos);
            again += "{" + p.text + "}";
        } else {
            for (char c : p.text) again += c == '{' || c == '}' ? std::string(2, c) : std::string(1, c);
        }
    }
    std::vector<o2g_label_part> back;
    FUZZ_CHECK(o2g_parse_label(again, &back, error));
    FUZZ_CHECK(back.size() == parts.size());
    for (size_t i = 0; i < back.size(); ++i)
        FUZZ_CHECK(back[i].is_field == parts[i].is_field && back[i].text == parts[i].text);
}

// The reader that the byte picks, on text.
void check_value(char pick, const std::string& text)
{
    switch ((static_cast<uint8_t>(pick) + 2) % 5) {  // "0".."4" pick the readers in this order
    case 0:
        check_time(text);
        break;
    case 1:
        check_duration(text);
        break;
    case 2:
        check_colour(text);
        break;
    case 3:
        check_rule(text);
        break;
    default:
        check_label(text);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t from = 0; from < input.size();) {
        size_t end = input.find('\n', from);
        if (end == std::string::npos) end = input.size();
        if (end > from) check_value(input[from], input.substr(from + 1, end - from - 1));
        from = end + 1;
    }
    return 0;
}
