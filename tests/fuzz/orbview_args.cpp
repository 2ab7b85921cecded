// orbview's command line: the input is its arguments, one a line (at most
// 16), run through start-up on the headless display with a good data file
// (w) and label file (c.lbl) at hand.  Start-up either meets a fault (the
// program's status 1) or ends with a starting altitude the keys can keep, no
// more names than it has room for, and every name loaded.
#include <string>

#include "startup_common.h"
#include "viewer/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static startup_run run;
    run.args.clear();
    std::string word;
    for (size_t i = 0; i < size && run.args.size() < 16; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n') {
            run.args.push_back(word);
            word.clear();
        } else if (c != '\0') {
            word += c;
        }
    }
    if (!word.empty() && run.args.size() < 16) run.args.push_back(word);
    run_startup(&run);
    if (!run.failed) {
        FUZZ_CHECK(startup.start_alt >= ALT_START_MIN && startup.start_alt <= ALT_START_MAX);
        FUZZ_CHECK(startup.name_count >= 0 && startup.name_count <= NAME_LIMIT);
        FUZZ_CHECK(step_tables.steps_loaded == startup.name_count);
    }
    return 0;
}
