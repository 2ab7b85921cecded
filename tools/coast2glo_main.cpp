// coast2glo: writes a globe data file for orbview from text polylines.
// See coast2glo.h for the pipeline and the usage text in coast2glo.cpp.
#include <cstdio>

#include "coast2glo.h"

int main(int argc, char** argv) { return c2g_run(argc, argv, stdout, stderr); }
