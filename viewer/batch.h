// Pictures out: orbview run without a window, writing the screen to a PNG
// file (-png), to one PNG per time step (a -png name with %d), or to an
// animated GIF with one frame per time step (-gif), after typing the -keys
// into the real view loop; and the snapshot key of the interactive loop,
// which saves the screen as the next free orbview-N.png.
//
// The run is start-up as usual on the headless display, then the view loop,
// which calls batch_pass once a pass: each pass types the next key, so every
// key gets a pass of its own and its redraw; after the last key the picture on
// the screen is the one written.  For a series the pointer is then put on
// each time step in turn (the loop picks the step from the pointer as always)
// and the picture of each step is taken a pass later, once it is drawn.
//
// 640x480 is written as it is, each pixel scale x scale.  640x200 and
// 640x350 are shown 4:3 by the window; a picture of them gets square pixels
// back when each framebuffer row can become a whole number of rows of that
// shape (640x200 at scales 5 and 10), and is otherwise written as it is, each
// pixel scale x scale, with the pixels' 4:3 shape recorded in the PNG.
#pragma once
#include <cstdint>

#include "pc/picture.h"
#include "viewer/view_loop.h"

enum : int32_t {
    BATCH_KEY_LIMIT = 4096,    // keys one run may type, repetitions counted
    BATCH_DELAY_MAX = 655350,  // ms: the GIF's frame time is 16 bits of 1/100 s
};

// Called by start-up for every argument: true for -png, -gif, -delay, -keys
// and -scale, which take a value.
bool batch_is_option(const char* word);
// Called by start-up with the option and its value: false after writing the
// message for a bad value on the error stream.
bool batch_set_option(const char* option, const char* value);
// Called by start-up after the whole command line: false after the message
// when the options do not go together (-keys, -scale or -delay without a
// picture to write, a picture and -tty).
bool batch_check_options();
// True when the command line asks for pictures instead of a window.
bool batch_wanted();
// Called by start-up before graphics open, when batch_wanted: the headless
// display, and a console that leaves the terminal alone.
void batch_prepare();
// Called by start-up when it starts afresh: no picture options.
void batch_reset();

// Called by orbview_main after start-up, when batch_wanted: runs the view
// loop with the keys and writes the pictures.  Returns the exit status: 0
// with every file written, 1 after the message (nothing is then left under
// any of the pictures' names).
int batch_run();
// Called by the view loop once a pass, right after the redraw step, while a
// batch run is on (batch_running).
bool batch_running();
void batch_pass(view_state* v);

// Called by the view loop for the snapshot key: writes the framebuffer as the
// next orbview-N.png (N from 1) that does not exist in the current directory,
// never replacing a file, and says so on standard output (unless the
// picture is drawn there, -tty); a failure is reported on the error stream
// and the loop goes on.
void save_snapshot();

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

// The picture of the screen as it is now: the framebuffer with the 16
// colours, scale as -scale gives it and the rows as the file comment above says.
void screen_picture(picture_image* img, int16_t scale);
