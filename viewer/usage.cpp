// orbview's usage and version texts.  The option list here, the one in the
// manual page (man/orbview.1) and the options start-up accepts are kept the
// same by a test.
#include "viewer/usage.h"

#include <cstdio>
#include <cstring>

#ifndef ORB_VERSION
// Used only when the build does not define ORB_VERSION itself; "orbview --version" then prints
// "orbview unknown". A build's own value has to be a quoted string, because it is pasted between
// two string literals below.
#define ORB_VERSION "unknown"
#endif

// One string, joined by the compiler from adjacent literals, so each piece needs its own \n or two
// lines run together. It is printed as it stands and not used as a format, which is why %d and
// %02d have a single percent sign; passed to printf they would be taken as conversions. The limits
// are typed in by hand and do not follow the constants: 64 is NAME_LIMIT, 101..10000 is
// ALT_START_MIN..ALT_START_MAX, and the sizes under -size are the NATIVE_ values, so a change to
// one of those has to be made here too.
const char* const orbview_usage_text =
    "usage: orbview [options] FILE...\n"
    "       orbview --help | --version\n"
    "\n"
    "Shows globe data files on a globe seen in perspective, one FILE a time step\n"
    "(at most 64; the extension .glo is forced on every name but one ending in\n"
    ".tiles, a tile set's index: the whole of a step of any size).\n"
    "\n"
    "options:\n"
    "  -m vga|ega|cga|native\n"
    "                     the screen: 640x480, 640x350 or 640x200 (default: the\n"
    "                     best), or native: the window's, terminal's or picture's\n"
    "                     own pixels, following the window's size\n"
    "  -size WxH          with -m native: the window's first size, or the size of\n"
    "                     the -png and -gif pictures (default 1280x960); 320x240\n"
    "                     up to 7680x4320\n"
    "  -lat DEG           starting latitude (default 30)\n"
    "  -long DEG          starting longitude (default -90)\n"
    "  -alt H             starting eye distance from the Earth's centre, in hundredths\n"
    "                     of an Earth radius (default 460, held within 101..10000)\n"
    "  -gf LISTFILE       more data file names, one a line\n"
    "  -msg CAPTIONFILE   the caption: the first line of the file\n"
    "  -lbl LABELFILE     names to write on the globe; a name with %d (%02d ...) is\n"
    "                     one label file per time step, numbered from 0\n"
    "  -base FILE         drawn under every time step: a globe data file or a tile set\n"
    "  -sea COLOUR        the globe's disc in COLOUR instead of black: 0..15 or a\n"
    "                     name (black, blue, ... lightblue, ... white)\n"
    "  -land COLOUR       fill the rings of land of the data in COLOUR\n"
    "  -grid DEGREES      parallels and meridians every DEGREES (default 0: none)\n"
    "  -grid-colour COLOUR\n"
    "                     the graticule's colour (default darkgray)\n"
    "  -times FILE        the time of each step, one a line, shown on the strip,\n"
    "                     with a tick where each step begins\n"
    "  -declutter         leave out labels that would overlap one drawn before, or\n"
    "                     that the limb squashes\n"
    "  -tty               draw in the terminal (braille or half-block cells), no window\n"
    "  -png PICTURE       write the screen to a PNG file instead of opening a window;\n"
    "                     a name with %d (%02d ...) writes one file per time step\n"
    "  -gif PICTURE       write every time step as a frame of a looping GIF\n"
    "  -delay MS          the GIF's frame time (default 100)\n"
    "  -keys \"KEYS\"       keys typed first, by their names: \"PgUp Alt+T Left*40\"\n"
    "  -scale N           each pixel N x N in the picture (1..10, default 1)\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "\n"
    "keys:\n"
    "  Up, Down                 spin the globe north, south\n"
    "  Ctrl+Left, Ctrl+Right    spin it west, east\n"
    "  PgUp, PgDn               move the eye away, closer\n"
    "  Alt+O, Alt+I             widen, narrow the field of view\n"
    "  \\, /                     tilt the view more, less\n"
    "  >, <                     turn the heading\n"
    "  +, -                     faster, slower spin steps\n"
    "  Home                     back to the starting view\n"
    "  Left, Right              move the pointer along the strip: the time step\n"
    "  ?, H, F1                 help text on or off\n"
    "  Alt+T                    status line on or off\n"
    "  Enter                    a click at the pointer\n"
    "  Alt+P                    save the screen as the next free orbview-N.png\n"
    "  Esc, Q, U                quit\n";

// Joined at compile time, so there is no buffer to fill or free.
const char* const orbview_version_text = "orbview " ORB_VERSION "\n";

// The result tells the caller whether the command line has been dealt with. The match is on the
// whole argument and on case: "--Help" and "--help=all" both give 0.
int orbview_info_request(int argc, char** argv)
{
    // argc counts the program's name, so 2 means one argument. The test also has to come before
    // argv[1] is compared: with argc 1 that entry is a null pointer, which strcmp must not be
    // given. "orbview --help a.glo" has argc 3 and leaves here with 0.
    if (argc != 2) {
        return 0;
    }
    if (strcmp(argv[1], "--help") == 0) {
        // fputs adds no newline of its own, so the one that ends the text is the last thing
        // printed; puts would leave an empty line after it.
        fputs(orbview_usage_text, stdout);
        return 1;
    }
    if (strcmp(argv[1], "--version") == 0) {
        fputs(orbview_version_text, stdout);
        return 1;
    }
    // A single argument of another kind, such as "a.glo" or "-tty", ends up here.
    return 0;
}
