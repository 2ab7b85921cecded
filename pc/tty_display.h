// The terminal display: the picture drawn with text cells (pc/tty_cells.h)
// on the terminal of standard output, the display driver that pc/display.h
// uses when display_choose(DISPLAY_TERMINAL) was called before initgraph.
// The display calls its driver functions; the console calls the ones for the
// terminal's own bytes and its ways out.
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

#include "pc/frame.h"
#include "pc/tty_cells.h"

// display_open: takes the terminal of standard output for the frame (kept
// until tty_display_close).  DISPLAY_OK, or DISPLAY_NONE with the reason in
// error (cap bytes) when standard output is no terminal.
int16_t tty_display_open(const display_frame* frame, char* error, size_t cap);
// display_close: gives the terminal back for good.
void tty_display_close();

// display_pump: true when the terminal needs a showing although the picture
// did not change (its size changed, or it can be taken again).
bool tty_display_due();
// display_pump: shows pixels (the frame's size, colour indices, the cursor
// already drawn in, over the pixels of cursor) by sending the cells that
// changed: the picture in braille or half blocks, the frame's texts written
// over it as characters (tty_place_text; the cursor's cells keep the
// picture); false when the terminal is not held and cannot be taken now.
bool tty_display_show(const uint8_t* pixels, const tty_area& cursor);

// Called by the console's terminal decoder for bytes that begin "ESC [ <":
// the length of the SGR mouse report at the start of in[0..n), posted as a
// pointer record in framebuffer pixels while the terminal display is open (a
// wheel record for the wheel; a second left press on the same cell soon after
// the first is a double click; nothing for the wheel sideways); 0 when the
// report is still incomplete, -1 when the bytes are no mouse report.
int tty_display_mouse(const uint8_t* in, int n);

// Called by the console on its ways out (exit, the signals that end or stop
// the program): gives the terminal back (the normal screen, the cursor, no
// mouse reports, the settings as they were); nothing while the display does
// not hold it.  Safe in a signal handler.  The display takes the terminal
// again by itself at its next showing in the foreground, and redraws it all.
void tty_display_release();

// Called by the console's terminal decoder for Ctrl+Z (byte 26): while the
// display holds the terminal and a shell's job control can continue the
// program (its process group is not its session's), stops the group with
// SIGTSTP as the terminal's suspend key would (the console's raw mode turns
// that key off) and returns true once continued; false otherwise, and
// Ctrl+Z is a key.
bool tty_display_suspend();

// display_size: the terminal's dots, its whole width and height (2x4 a
// cell in braille, 1x2 in half blocks), as it is now.
void tty_display_dots(int16_t* width, int16_t* height);

// For tests and the benchmark: the picture's place on the terminal, the kind
// of cells, and the bytes the last showing wrote.
const tty_fit& tty_display_fit();
uint8_t tty_display_kind();
size_t tty_display_last_bytes();
