// vgasnap: runs a program and saves its screen at every Ctrl+PrtSc.
#include "snap/launcher.h"

int main(int argc, char** argv) { return vgasnap_main(argc, argv); }
