// ogr2glo: writes globe data files, with time steps, a list, a caption and
// labels, from any vector source GDAL reads.  See ogr2glo.h for the stages
// and the usage text in ogr2glo.cpp.
#include <cstdio>

#include "ogr2glo.h"

int main(int argc, char** argv) { return o2g_run(argc, argv, stdout, stderr); }
