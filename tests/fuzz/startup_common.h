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
    bool failed;                    // start-up met a fault (the program would end with status 1)
};

// Runs start-up with args, then closes graphics.  Checks on the way that a
// fault was met once and stopped start-up, and that every file start-up
// opened is closed again.
void run_startup(startup_run* run);
