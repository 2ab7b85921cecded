// csv2lbl: writes a label file for orbview from a table of places, or prints
// a label file back as a table.  See csv2lbl.h and the usage text in csv2lbl.cpp.
#include <cstdio>

#include "csv2lbl.h"

int main(int argc, char** argv) { return c2l_run(argc, argv, stdout, stderr); }
