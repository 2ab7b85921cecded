// The PC keyboard's scan codes (set 1, the codes the BIOS sees) by SDL's
// physical key codes.  The monitor turns them into the bytes a keyboard sends;
// the keyboard service builds the DOS key codes from them.
#pragma once
#include <cstdint>

// The flag of the grey keys, which the keyboard sends after an 0xE0 byte
// (arrows, Home ... PgDn, Ins, Del, right Ctrl, keypad Enter and divide).
enum : uint16_t { PC_SCAN_GREY = 0x100 };

// Called by the monitor for each key event and by the keyboard service: the
// PC scan code of the key with this SDL scancode (1..0x58), PC_SCAN_GREY set
// for a grey key; 0 for keys the PC keyboard lacks.  Right Alt has none: it is
// AltGr on many layouts, not the PC's Alt.
uint16_t pc_scan_code(int sdl_scancode);
