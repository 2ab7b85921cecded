/*
 * Runs orbview's start-up once per call inside the calling process, on scratch files that the
 * first call writes. Later calls reuse that folder and the same static argument storage, so calls
 * must not overlap. Descriptor and fault counts bracket each run.
 */
#include "startup_common.h"

#include <unistd.h>

#include "pc/display.h"
#include "pc/graphics.h"
#include "viewer/startup.h"

namespace {

// A yellow dot and a short red line, drawn at every level.
const uint8_t GOOD_GLOBE[] = {
    0x67, 0x6C, 0x0A, 0x1A, 3,    0,               // "gl" LF ^Z, 3 records
    0x00, 0x00, 0x6D, 0x37, 0x00, 0x20, 14, 0x1F,  // 0, 14189, 8192, yellow, pen up, 15
    0x75, 0x2A, 0xA0, 0x23, 0x00, 0x20, 12, 0x1F,  // 10869, 9120, 8192, light red
    0xAD, 0x2B, 0x20, 0x22, 0x00, 0x20, 12, 0x0F,  // 11181, 8736, 8192
};
const uint8_t GOOD_LABELS[] = {
    0x6C, 0x6C, 0x4C, 0x42, 1,    0,     // "llLB", 1 label
    0x00, 0x00, 0x6D, 0x37, 0x00, 0x20,  // start
    0x00, 0x00, 0x70, 0x37, 0x10, 0x20,  // top
    0x40, 0x00, 0x6D, 0x37, 0x00, 0x20,  // end
    14,   0x0F, 'P',  'a',  'r',  'i',  's', 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The pointers in argv point into words, so argv must be rebuilt whenever words changes.
struct argv_words {
    std::vector<std::string> words;
    std::vector<char*> argv;
};

}  // namespace

void run_startup(startup_run* run)
{
    static bool ready = false;
    if (!ready) {
        fuzz_scratch_file("w.glo", GOOD_GLOBE, sizeof GOOD_GLOBE);
        fuzz_scratch_file("c.lbl", GOOD_LABELS, sizeof GOOD_LABELS);
        fuzz_scratch_file("l.lst", "w\nw\n");
        fuzz_scratch_file("m.msg", "A caption\n");
        if (chdir(fuzz_scratch_dir().c_str()) != 0) fuzz_fail("cannot enter the scratch folder");
        ready = true;
    }
    // Static, so the pointers handed to start-up stay valid after the return, until the next call
    // rebuilds them.
    static argv_words a;
    a.words.assign(1, "orbview");
    a.words.insert(a.words.end(), run->args.begin(), run->args.end());
    a.argv.clear();
    for (std::string& w : a.words) a.argv.push_back(&w[0]);
    // The closing null matches what main receives; argc leaves it out, so one argument gives three
    // entries and an argc of 2.
    a.argv.push_back(nullptr);
    display_choose(DISPLAY_HEADLESS);
    const int open_before = fuzz_open_descriptors();
    fuzz_reader_begin();
    const bool ok = orbview_startup(static_cast<int>(a.argv.size()) - 1, a.argv.data());
    const int32_t faults = fuzz_reader_end();
    closegraph();
    FUZZ_CHECK(faults == (ok ? 0 : 1));
    FUZZ_CHECK(fuzz_open_descriptors() == open_before);
    run->failed = !ok;
}
