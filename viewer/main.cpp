// orbview: the globe viewer.
#include "viewer/startup.h"

int main(int argc, char** argv) { return orbview_main(argc, argv); }
