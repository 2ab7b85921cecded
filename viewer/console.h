// The console as the view loop needs it: raw mode while the loop runs, a test
// for a waiting key that never blocks, the unechoed key read, and Ctrl+Break
// checking kept off during the loop and restored afterwards.  Everything goes
// through the machine's DOS console services (pc/console.h).
#pragma once
#include <cstdint>

// Device-information bits of a handle.
enum : uint16_t {
    DEVICE_INFO_RAW = 0x20,     // a device in raw (binary) mode
    DEVICE_INFO_DEVICE = 0x80,  // a character device; clear: a file
};

// DOS's Ctrl+Break checking setting found when the loop began (0 off, 1 on).
extern uint16_t saved_break_flag;

// Device control with the subfunction function (0 get information, 1 set it,
// 6 input status) on handle; value is the new information, of which the low 8
// bits are passed.  Returns the word the service hands back.
uint16_t device_ioctl(int16_t handle, int16_t function, int16_t value);
// Raw mode of a device handle on or off; a file is left alone.
void set_raw_mode(int16_t handle, int16_t on);
// 1 when the handle's device information has the raw bit, else 0.
int16_t is_raw_mode(int16_t handle);
// 255 when a character is waiting on standard input, 0 when not; never waits.
int16_t key_ready();
// The unechoed key read: waits for one character and returns it, 0..255.  An
// extended key arrives as 0 followed by its scan code.
int16_t key_read();
// Ctrl+Break checking: function 0 gets it, 1 sets it to value; returns the
// setting the service hands back.
int16_t break_flag(int16_t function, int16_t value);
int16_t get_break_flag();
void set_break_flag(int16_t value);
// on (non-zero): the loop's console state (both standard handles raw,
// standard input unbuffered, break checking off, the old setting saved).
// off: both handles cooked and the saved break setting back.
void console_mode(int16_t on);
