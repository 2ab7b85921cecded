// orbview's start-up: the command line, the starting view, the caption and
// the table of data file names; it reads the files into the time-step tables
// (viewer/steps.h) that the pictures and the view loop read.  Start-up is the
// top of the viewer: only the program's entry and the tests include this.
// It runs once; everything here lives until the program exits.
#pragma once
#include <cstdint>

#include "viewer/steps.h"

enum : int16_t {
    CAPTION_SIZE = 132,   // caption buffer: one line of at most 131 characters
    LIST_LINE_SIZE = 80,  // list file read buffer: pieces of at most 79 characters
    ALT_START_MIN = 101,  // the starting alt is held within the range the keys keep
    ALT_START_MAX = 10000,
};

enum : int16_t {
    ADAPTER_DETECT,
    ADAPTER_VGA,
    ADAPTER_EGA,
    ADAPTER_CGA,
    ADAPTER_NATIVE,  // -m native: the display's own pixels
};

// -size: a native screen's first size, within these; pictures out take
// NATIVE_PICTURE_WIDTH x NATIVE_PICTURE_HEIGHT without it.
enum : int16_t {
    NATIVE_SIZE_MIN_WIDTH = 320,
    NATIVE_SIZE_MIN_HEIGHT = 240,
    NATIVE_SIZE_MAX_WIDTH = 7680,
    NATIVE_SIZE_MAX_HEIGHT = 4320,
    NATIVE_PICTURE_WIDTH = 1280,
    NATIVE_PICTURE_HEIGHT = 960,
};

struct startup_state {
    // Starting view; alt in hundredths of an Earth radius (100 is the surface),
    // latitude and longitude in whole degrees.
    int16_t start_alt;
    int16_t start_lat;
    int16_t start_lon;
    int16_t adapter;  // ADAPTER_*
    // Data file names in command-line order, each a heap copy of the whole
    // name with room for the ".glo" that loading forces onto it.
    char* name_table[NAME_LIMIT];
    // The list file (its -gf value) each name was read from; null for a
    // name given on the command line.  A list's name that names no file
    // from the current folder is looked up beside its list.
    const char* name_list[NAME_LIMIT];
    int16_t name_count;          // slots used, 0..NAME_LIMIT
    char caption[CAPTION_SIZE];  // empty unless -msg was given
    int16_t mouse_present;       // the mouse driver's reset word; 0 without a mouse
    // The -base file (read into step_tables) as given; null without the option.
    const char* base_file;
    // The last -lbl value, as given: one label file (read into step_tables)
    // or one a time step (read by the map look); null without the option.
    const char* label_file;
    bool terminal;  // -tty: the picture is drawn on the terminal, not in a window
    // -size WxH, the last given: a native screen's first size; 0 x 0 without.
    const char* size_option;  // its value, as given, for the messages
    int16_t size_width, size_height;
};
extern startup_state startup;

// The program: start-up, the view loop, then closing down.  Returns the exit
// status (0); every error before the loop ends the program with status 1.
int orbview_main(int argc, char** argv);

// Start-up up to the view loop: parses the command line, opens graphics, draws
// the screen furniture and the first picture, and loads every time step.  A
// test calls it in-process (with the headless display) and then reads
// startup, the framebuffer, and closes graphics itself.  Returns true; an
// error ends the program with status 1 (ll_fail), or, where a test has made
// ll_fail return, returns false at once with every file it opened closed.
bool orbview_startup(int argc, char** argv);

// Changes name in place so that it ends in ext: whatever follows the last "."
// after the last "/" or "\" is replaced, or ext is appended when there is no
// such ".".  name must have room for strlen(ext) more characters.
void force_extension(char* name, const char* ext);

// True when a data file name names a tile set's index: it ends in ".tiles".
bool names_tile_set(const char* name);

// For tests: the allocation of the time-step block with this index (counting
// from 0 in the order of loading) fails as if memory had run out; -1, the
// default, lets every allocation go through.
void startup_fail_allocation_at(int16_t index);
