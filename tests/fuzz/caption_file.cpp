// The caption file (-msg): the input is the file, read by start-up on the
// headless display with a good data file.  The caption is the file's first
// line as far as a zero byte, without its line end, cut to 131 characters.
#include <cstring>
#include <string>

#include "startup_common.h"
#include "viewer/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static startup_run run;
    fuzz_scratch_file("in.msg", data, size);
    run.args = {"-msg", "in.msg", "w"};
    run_startup(&run);
    FUZZ_CHECK(!run.failed);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string want = text.substr(0, text.find('\n'));
    want = want.substr(0, CAPTION_SIZE - 1);
    want = want.substr(0, strlen(want.c_str()));
    FUZZ_CHECK(memchr(startup.caption, '\0', CAPTION_SIZE) != nullptr);
    FUZZ_CHECK(startup.caption == want);
    return 0;
}
