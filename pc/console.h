// The machine's DOS console services, as orbview's console layer uses them:
// device information per handle (a character device or a file, raw or
// cooked), the input status of standard input, the unechoed read of one key,
// and the Ctrl+Break checking setting.  Handles are the DOS handles, which
// here are the process's descriptors (0 standard input, 1 standard output).
//
// Keys come from the window (pc/display.h, through pc/keyboard.h) and, when
// standard input is a terminal, from the terminal's bytes, its escape
// sequences decoded to the same DOS codes; both go into one byte queue, an
// extended key as 0 and then its code.  Standard input that is not a terminal
// is never read.
//
// Raw mode of a terminal is the terminal's own state: raw while any handle on
// it is set raw, however many names reach it (/dev/tty and /dev/pts/3 alike),
// with no line editing, echo, signal keys or flow control, and output still
// processed so that messages print properly.  Cooked again is the state found
// when the terminal was first made raw (with line editing, echo and signal
// keys turned on if that state was itself raw).  The terminal is restored on
// every exit that can be caught while it is raw: exit(); SIGTERM, SIGHUP and
// SIGQUIT, and the faults SIGSEGV, SIGBUS, SIGFPE and SIGABRT (restored, then
// ended by the signal as before); and SIGINT, which while raw and with break
// checking off is ignored (Ctrl+C at the terminal arrives as the key 3).
//
// Job control: a terminal is only changed or read while the program's process
// group is in its foreground.  Raw mode asked for from the background
// (orbview &) waits until fg; SIGTSTP gives the terminal back before the
// program stops, and on continuing in the foreground it is raw again.
#pragma once
#include <cstdint>

// Device information bits.
enum : uint16_t {
    CONSOLE_INFO_CON_IN = 0x01,   // the console's input device
    CONSOLE_INFO_CON_OUT = 0x02,  // the console's output device
    CONSOLE_INFO_RAW = 0x20,      // a device in raw mode
    CONSOLE_INFO_DEVICE = 0x80,   // a character device; clear: a file
};

// Called by the viewer's device control (get device information): for a
// terminal CONSOLE_INFO_DEVICE | CON_IN | CON_OUT, with CONSOLE_INFO_RAW while
// it is raw (seen from the background: while it is raw by this program); 0
// (a file on drive A:) for a file, a pipe, the null device or a handle that
// is not open.
uint16_t console_device_info(int16_t handle);
// Called by the viewer's device control (set device information): for a
// terminal, makes it raw or cooked by the CONSOLE_INFO_RAW bit of info; a
// file is left alone.  From the background, raw mode is taken as a wish that
// the console fulfils once the program is in the foreground.  Returns the
// handle's device information afterwards.
uint16_t console_set_device_info(int16_t handle, uint8_t info);

// Called by a program that runs without anyone at its terminal (orbview
// writing pictures), before it touches the console: from then on no handle
// is a terminal here, so the terminal is neither read nor made raw, and
// Ctrl+C keeps its ordinary meaning.
void console_leave_terminal();

// Called by the viewer's key test, once a pass of the view loop: 255 when a
// key byte is waiting for standard input (handle 0), 0 when not; any other
// handle has no input here (0).  It shows the window's picture and takes its
// events (display_pump), and reads the terminal.  It never waits for a key,
// but when nothing is waiting and nothing was drawn it sleeps on the window
// and the terminal together for up to a quarter of a second, waking at once
// for either, so that a loop polling it costs next to nothing.  On the
// headless display without a terminal it does not wait.
uint8_t console_input_status(int16_t handle);

// Called by the viewer's key read: takes the next key byte, waiting until
// there is one, without echo.  When no key can ever come (the window was
// closed, or none is open and no script of the headless display is left, and
// no terminal is read) it returns 0 at once; a caller that then reads the
// code of an "extended key" gets 0 again, a code nobody acts on.
uint8_t console_read_key();

// Called by orbview's picture run for each key of -keys, and by tests: the
// DOS key code goes into the key queue as if typed (1..255 one byte, 256 +
// code an extended key: 0 and the code); other codes are nothing.  The queue
// drops a key that does not fit whole.
void console_post_key(int16_t code);

// Called by the viewer's break-flag service: the Ctrl+Break checking setting,
// 0 off (the start value, as on DOS) or 1 on; setting any non-zero value
// turns it on.
uint8_t console_break_checking();
void console_set_break_checking(uint8_t on);

// Called by the console for the terminal's bytes, and by tests: decodes the
// bytes in[0..n) into DOS key bytes in out (room for 2 n) and returns how many
// of the n it used; *out_count receives the count of key bytes.  Bytes that
// may be the start of a longer sequence (a lone ESC, an unfinished escape
// sequence or UTF-8 character) are left unused unless timed_out says that no
// more bytes have come for a while: then a lone ESC is the Escape key (27) and
// ESC with a character is Alt with that key.
int console_decode_terminal(const uint8_t* in, int n, bool timed_out, uint8_t* out, int* out_count);

// Called by start-up when the picture goes to the terminal (-tty), before
// graphics open: the exit and signal hooks that give the terminal back are
// put in place at once rather than when a terminal is first made raw.
void console_guard_terminal();

// Called by tests: key bytes waiting in the queue (without reading anything).
int console_queued();
// Called by tests between cases: restores any terminal left raw and forgets
// the queue, the terminals, the bytes of an unfinished sequence and the break
// setting.
void console_reset();
