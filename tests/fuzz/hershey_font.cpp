// hershey2stroke on any font text: each line it takes for a glyph fits the
// viewer's 16 x 16 cell, every stroke keeps at least two points with no
// point repeated in a row; and the whole program, run on the text as a
// font file, either writes its tables or fails with status 1 or 2.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

int hershey2stroke_main(int argc, char** argv);
#define main hershey2stroke_main
#include "tools/hershey2stroke.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::vector<font_stroke> strokes;
        std::string error;
        if (parse_glyph(text.substr(from, end - from), strokes, error)) {
            for (const std::vector<grid_point>& g : fit_glyph(strokes)) {
                FUZZ_CHECK(g.size() >= 2);
                for (size_t i = 0; i < g.size(); ++i) {
                    FUZZ_CHECK(g[i].col >= 0 && g[i].col <= 15 && g[i].row >= 0 && g[i].row <= 15);
                    FUZZ_CHECK(i == 0 || g[i].col != g[i - 1].col || g[i].row != g[i - 1].row);
                }
            }
        }
        from = end + 1;
    }
    std::string in_path = fuzz_scratch_file("in.jhf", data, size);
    std::string out_path = fuzz_scratch_dir() + "/out.cpp";
    char* argv[] = {const_cast<char*>("hershey2stroke"), &in_path[0], &out_path[0], nullptr};
    const int open_before = fuzz_open_descriptors();
    fuzz_quiet(true);
    const int status = hershey2stroke_main(3, argv);
    fuzz_quiet(false);
    FUZZ_CHECK(status >= 0 && status <= 2);
    FUZZ_CHECK(fuzz_open_descriptors() == open_before);
    return 0;
}
