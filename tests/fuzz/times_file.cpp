// The times file (-times): the input is the file, read by start-up on the
// headless display with a good data file.  Each line is one step's text as
// far as a zero byte, cut to 79 characters, without its line end (a
// carriage return before it too); at most 64 lines are kept.
#include <cstring>
#include <string>
#include <vector>

#include "startup_common.h"
#include "viewer/map_options.h"
#include "viewer/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static startup_run run;
    fuzz_scratch_file("in.times", data, size);
    run.args = {"-times", "in.times", "w"};
    run_startup(&run);
    FUZZ_CHECK(!run.failed);
    FUZZ_CHECK(map_look.time_count >= 0 && map_look.time_count <= NAME_LIMIT);
    for (int16_t k = 0; k < map_look.time_count; ++k) {
        FUZZ_CHECK(memchr(map_look.times[k], '\0', TIMES_LINE_SIZE) != nullptr);
        FUZZ_CHECK(strchr(map_look.times[k], '\n') == nullptr);
    }
    // Without zero bytes the lines are exactly these.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    std::vector<std::string> want;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at).substr(0, TIMES_LINE_SIZE - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (want.size() < size_t(NAME_LIMIT)) want.push_back(line);
        at = end + 1;
    }
    FUZZ_CHECK(size_t(map_look.time_count) == want.size());
    for (size_t k = 0; k < want.size(); ++k) FUZZ_CHECK(want[k] == map_look.times[k]);
    return 0;
}
