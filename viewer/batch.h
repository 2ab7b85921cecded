// Pictures out: orbview run without a window, writing the screen to a PNG
// file (-png), to one PNG per time step (a -png name with %d), or to an
// animated GIF with one frame per time step (-gif), after typing the -keys
// into the real view loop.
//
// The run is start-up as usual on the headless display, then the view loop's
// own passes (viewer/view_loop.h), run here: between a pass's redraw and its
// input the next key is typed, so every key gets a pass of its own and its
// redraw; after the last key the picture on the screen is the one written.
// For a series the pointer is then put on each time step in turn (the loop
// picks the step from the pointer as always) and the picture of each step is
// taken a pass later, once it is drawn.  The pictures are the screen as
// viewer/snapshot.h takes it.
#pragma once
#include <cstdint>

#include "viewer/view_loop.h"

enum : int32_t {
    BATCH_KEY_LIMIT = 4096,    // keys one run may type, repetitions counted
    BATCH_DELAY_MAX = 655350,  // ms: the GIF's frame time is 16 bits of 1/100 s
    BATCH_PICTURE_LIMIT = 64,  // pictures of a series: one a time step, as many as names
};

// Called by start-up for every argument: true for -png, -gif, -delay, -keys
// and -scale, which take a value.
bool batch_is_option(const char* word);
// Called by start-up with the option and its value: false after writing the
// message for a bad value on the error stream.
bool batch_set_option(const char* option, const char* value);
// Called by start-up after the whole command line, terminal telling whether
// -tty was given: false after the message when the options do not go
// together (-keys, -scale or -delay without a picture to write, a picture
// and -tty).
bool batch_check_options(bool terminal);
// True when the command line asks for pictures instead of a window.
bool batch_wanted();
// The -scale value (1 without it), for start-up's check of a native picture's size.
int16_t batch_scale();
// Called by start-up before graphics open, when batch_wanted: the headless
// display, and a console that leaves the terminal alone.
void batch_prepare();
// Called by start-up when it starts afresh: no picture options.
void batch_reset();

// Called by orbview_main after start-up, when batch_wanted: runs the view
// loop on start (at most BATCH_PICTURE_LIMIT steps) with the keys and writes
// the pictures.  Returns the exit status: 0 with every file written, 1 after
// the message (nothing is then left under any of the pictures' names).
int batch_run(const view_loop_start* start);

// The key code of a -keys name (Up, Ctrl+Left, PgUp, Alt+T, Enter, F1, one
// printable character for itself ...), the len bytes at name; 0 for none.
int16_t key_code_of_name(const char* name, int32_t len);
// Parses a -keys value: names separated by blanks, each optionally followed
// by *N for N presses (N from 1).  Stores the codes in codes (room for limit)
// and returns their count, or PARSE_KEYS_BAD_NAME when a word is not a key
// name (*bad and *bad_len then give that word), or PARSE_KEYS_TOO_MANY when
// the keys would be more than limit.
enum : int32_t { PARSE_KEYS_BAD_NAME = -1, PARSE_KEYS_TOO_MANY = -2 };
int32_t parse_keys(const char* text, int16_t* codes, int32_t limit, const char** bad, int32_t* bad_len);
