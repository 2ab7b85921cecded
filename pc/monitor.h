// The screen and keyboard of the PC that vgasnap's child runs on: an SDL2
// window showing the vga card's memory as the card's registers lay it out
// (the 360x480 unchained 256-colour mode, mode 13h, and any other 256-colour
// geometry the CRT controller describes), scaled by a whole factor, through
// the DAC's colours.  Keys typed into the window become the bytes a PC
// keyboard sends (scan codes, bit 7 for a release, 0xE0 before the grey
// keys); each byte is latched in the keyboard controller and interrupt 9 is
// raised for it in vgasnap, with the child stopped while the interrupt runs.
//
// Bytes that arrive while an interrupt is being served (a capture plays its
// tones through the speaker's delay, which keeps running the pump) wait in
// a queue and are delivered, in order, once it has returned: a second
// Ctrl+PrtSc during a capture is served after it.
//
// Closing the window asks the child to end (SIGTERM), closing it again ends it
// (SIGKILL); the window stays until the run is over.
//
// No display (neither DISPLAY nor WAYLAND_DISPLAY, or a window that will not
// open): no window; the child still runs, and keys come only from
// monitor_key_byte.
#pragma once
#include <cstdint>

struct vga_card_view;

// Called by a test before monitor_power_on: never open a window.
void monitor_use_headless();

// Called by vgasnap once it is sure to run a child, before it reads interrupt
// 9's vector: switches the PC on (the vga card's shared segment for the child
// to inherit, the BIOS keyboard with its handler in interrupt 9) and installs
// the monitor's pump as the machine's (pc/idle.h).  The window itself opens
// at the pump's first run (that is, once the child is running), so a child
// that cannot be run never flashes one.
void monitor_power_on();
// Called by vgasnap once the run is over: closes the window and removes the pump.
void monitor_power_off();

// Called for every key event of the window, and by tests: queues one byte of
// the keyboard for interrupt 9 (delivered by the pump's next run that is not
// inside an interrupt).  A full queue (256 bytes) drops the byte.
void monitor_key_byte(uint8_t byte);
// Called by tests: bytes still queued.
int monitor_queued();

// Called by the window's key events and by tests: the bytes a PC keyboard
// sends for the key with this SDL scancode (press, or release), into out
// (room for 2).  Returns their count, 0 for keys the PC keyboard lacks.
int monitor_scan_bytes(int sdl_scancode, bool release, uint8_t* out);

// Called by the window's repaint and by tests: the picture the card shows, as
// 0xRRGGBB pixels, row by row, into out (cap pixels).  *width and *height are
// the screen's size from the CRT controller; modes other than 256-colour ones
// show black (an untouched card, in text mode 3, is a black 640x400 screen).  Returns false (and nothing in out) when the picture does not
// fit in cap.
bool monitor_picture(const vga_card_view& v, uint32_t* out, int cap, int* width, int* height);
