// The map look: the options that make the picture read as a map, and what
// they add to the screen.
//
//   -sea COLOUR          the globe's disc in that colour instead of black
//   -land COLOUR         the rings of land (records marked LL_FILL) filled
//   -grid DEGREES        parallels and meridians every DEGREES (0: none)
//   -grid-colour COLOUR  their colour (default dark grey)
//   -times FILE          one line a time step: the step's time, shown on the
//                        strip, which gets a tick at each step's start
//   -declutter           labels that would overlap one drawn before, or that
//                        the limb squashes, are left out
//
// A COLOUR is 0..15 or one of the sixteen standard names (black, blue,
// green, cyan, red, magenta, brown, lightgray, darkgray, lightblue,
// lightgreen, lightcyan, lightred, lightmagenta, yellow, white; any case,
// "grey" for "gray").  Without these options the screen is as it always was.
//
// A label file named with one %d (as -png names a series) is one label file
// per time step: step k reads the name with k.
#pragma once
#include <cstdint>

#include "lldata/labels.h"
#include "lldata/ll_point.h"
#include "viewer/steps.h"

enum : int16_t {
    TIMES_LINE_SIZE = 80,  // a -times line: at most 79 characters are kept
};

struct map_look_state {
    int16_t sea;          // colour of the disc; -1: black as always
    int16_t land;         // colour of the rings of land; -1: not filled
    int16_t grid;         // degrees between the graticule's lines; 0: none
    int16_t grid_colour;  // colour of the graticule
    bool grid_colour_given;
    bool declutter;
    // The -times lines, one a time step; time_count of them.
    char times[NAME_LIMIT][TIMES_LINE_SIZE];
    int16_t time_count;
    bool times_given;
    // Per-step label files, when -lbl names a pattern: step k's labels.
    bool step_labels;
    ll_label* labels[NAME_LIMIT];
    int16_t label_count[NAME_LIMIT];
    // The time step drawn last, and the strip's time text on the screen.
    int16_t step;
    int16_t text_left;  // first column of the shown time text; -1: none shown
};
extern map_look_state map_look;

// Called by start-up for every argument: -1 when the word is none of the map
// options, 0 for one without a value (-declutter), 1 for one that takes the
// next argument.
int16_t map_option_values(const char* word);
// Called by start-up with the option and its value (nullptr for none):
// false after the message on the error stream (a bad colour or spacing, a
// -times file that cannot be read).
bool map_set_option(const char* option, const char* value);
// Called by start-up after the whole command line: false after the message
// when the options do not go together (-grid-colour without -grid).
bool map_check_options();
// Called by start-up when it starts afresh: no map options, no labels.
void map_reset();
// Called by start-up once graphics are open, before the first picture: the
// sea colour and the graticule for the drawing.
void map_prepare();

// Whether a -lbl name is one label file per time step (one %d).
bool map_label_pattern(const char* name);
// Called by start-up instead of reading one label file when the name is a
// pattern: reads the label file of each of the steps time steps.  A file
// that cannot be opened, or is not a label file, is reported and ends the
// program (ll_fail); where a test has made ll_fail return, false.
bool map_load_step_labels(const char* pattern, int16_t steps);

// Called by start-up after the quit box, before the pointer is shown: with
// -times, a tick on the strip where each of the name_count time steps
// begins.
void map_draw_ticks(int16_t name_count);
// Called by the view loop before each picture, with the pointer hidden:
// the step to be drawn, whose labels the picture takes and whose time text
// goes onto the strip.
void map_show_step(int16_t step);

// The picture's layers under the data and its labels, for draw_picture.
bool map_look_wanted();  // any of -sea, -land, -grid, -declutter, or labels per step
void map_draw_land(const ll_point* points, int16_t count, int16_t level);
void map_draw_grid(int16_t level);
// The labels of the step drawn (those of the -lbl file, or the step's own),
// drawn at level as the options say.
void map_draw_labels(int16_t level);
// Whether there are labels to draw for the step drawn.
bool map_has_labels();
