// orbview's start-up run in-process on the headless display, for the targets
// that fuzz its command line and the files it reads.  The scratch folder is
// the current one and holds a small good data file, w.glo, a label file,
// c.lbl, a list file naming w twice, l.lst, and a caption file, m.msg, for
// the command lines to name.
#pragma once
#include <string>
#include <vector>

#include "fuzz_support.h"

struct startup_run {
    std::vector<std::string> args;  // after argv[0]
    int status;                     // -1: start-up returned; else its exit status
};

// Runs start-up with args, then closes graphics.
void run_startup(startup_run* run);
