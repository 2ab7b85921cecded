// The list file (-gf): the input is the file, read by start-up on the
// headless display (the scratch folder holds a good data file, w).  Every
// name taken from it is one piece of one of its lines: at most 79
// characters, no line end, and in the order of the file.
#include <cstring>
#include <string>

#include "startup_common.h"
#include "viewer/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static startup_run run;
    fuzz_scratch_file("in.lst", data, size);
    run.args = {"-gf", "in.lst"};
    run_startup(&run);
    FUZZ_CHECK(startup.name_count >= 0 && startup.name_count <= NAME_LIMIT);
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (int16_t i = 0; i < startup.name_count; ++i) {
        const std::string name = startup.name_table[i];
        FUZZ_CHECK(name.find('\n') == std::string::npos);
        // loading forces ".glo" onto the names it has come to
        FUZZ_CHECK(i >= step_tables.steps_loaded || name.rfind(".glo") != std::string::npos);
        FUZZ_CHECK(name.size() <= static_cast<size_t>(LIST_LINE_SIZE - 1) + 4);
        // the name up to its first dot stands in the file after the last one
        const std::string stem = name.substr(0, name.find('.'));
        const size_t at = text.find(stem, from);
        FUZZ_CHECK(at != std::string::npos);
        from = at + stem.size();
    }
    return 0;
}
