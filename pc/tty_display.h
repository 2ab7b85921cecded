// The terminal display: the picture drawn with text cells (pc/tty_cells.h)
// on the terminal of standard output, behind pc/display.h when
// display_use_terminal was called before initgraph.  Only pc/display.cpp
// calls these.
//
// While the display holds the terminal it is on the terminal's alternate
// screen with the cursor hidden, the mouse reported (xterm's SGR reports,
// unless PC_MOUSE=none), echo off, and what the program writes to standard
// output and error on that terminal kept aside; giving the terminal back
// undoes each of these, restores the settings found when it was first taken,
// and then writes out what was kept aside, so a message written while the
// picture was up (an error exit) is read on the normal screen.  A program in
// the background neither takes the terminal nor draws on it; it takes it (and
// redraws everything) once it is in the foreground.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/display.h"
#include "pc/tty_cells.h"

// display_open: takes the terminal of standard output for a screen of width
// x height.  GR_OK, or GR_NO_DISPLAY with the reason in error (cap bytes)
// when standard output is no terminal.
int16_t tty_display_open(int16_t width, int16_t height, char* error, size_t cap);
// display_close: gives the terminal back for good.
void tty_display_close();

// display_pump: true when the terminal needs a showing although the picture
// did not change (its size changed, or it can be taken again).
bool tty_display_due();
// display_pump: shows pixels (width x height colour indices, the cursor
// already drawn in) by sending the cells that changed; false when the
// terminal is not held and cannot be taken now.
bool tty_display_show(const uint8_t* pixels, int16_t width, int16_t height);

// display_terminal_mouse: the pointer record of a mouse report, in
// framebuffer pixels (a wheel record for the wheel; a second left press on
// the same cell soon after the first is a double click); false for reports
// that are no pointer event (the wheel sideways) or while the display is not
// open.
bool tty_display_pointer(const tty_mouse_report& r, display_input* in);

// display_terminal_release: gives the terminal back (it can be taken again).
// Safe in a signal handler.
void tty_display_release();

// display_terminal_suspend: SIGTSTP to the program's process group when the
// terminal is held and a shell's job control can continue it; true when sent.
bool tty_display_suspend();

// For tests and the benchmark: the picture's place on the terminal, the kind
// of cells, and the bytes the last showing wrote.
const tty_fit& tty_display_fit();
uint8_t tty_display_kind();
size_t tty_display_last_bytes();
