// The PC's keyboard as its BIOS presents it: the keyboard controller's data
// port (the latest byte the keyboard sent), the BIOS handler of interrupt 9
// that turns those bytes into key words in the BIOS data area's keyboard
// buffer, and the read of the next key word for the program (interrupt 16h).
//
// The buffer lives in the BIOS data area inside the vga card's shared segment
// (pc/vga_card.h), so vgasnap's hook and its child look at the same bytes:
// head word at 0x1A, tail word at 0x1C, a ring of 16 two-byte entries at
// 0x1E..0x3D (character code, then scan code), empty when head equals tail.
// Shift state: byte 0x17 (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
// 5 NumLock on, 6 CapsLock on), byte 0x18 (bit 0 left Ctrl, 1 left Alt, 5
// NumLock held, 6 CapsLock held), byte 0x96 (bit 1 the last byte was the 0xE0
// prefix, 2 right Ctrl, 3 right Alt).
//
// Key words are those of the PC BIOS (scan code in the high byte, character in
// the low byte): "a" 0x1E61, Escape 0x011B, Ctrl+PrtSc 0x7200.  Extended keys
// (cursor block, function keys, Alt combinations) have character code 0, also
// for the grey keys that arrive with the 0xE0 prefix.
#pragma once
#include <cstdint>

// Offsets in the BIOS data area.
const uint16_t BDA_SHIFT_FLAGS = 0x17;
const uint16_t BDA_SHIFT_HELD = 0x18;
const uint16_t BDA_KB_HEAD = 0x1A;
const uint16_t BDA_KB_TAIL = 0x1C;
const uint16_t BDA_KB_FIRST = 0x1E;  // first entry of the ring
const uint16_t BDA_KB_LAST = 0x3C;   // last entry of the ring
const uint16_t BDA_KB_STATUS3 = 0x96;

// Shift flag bits of byte 0x17.
const uint8_t KB_RSHIFT = 0x01, KB_LSHIFT = 0x02, KB_CTRL = 0x04, KB_ALT = 0x08;
const uint8_t KB_NUMLOCK = 0x20, KB_CAPSLOCK = 0x40;

// Called by the monitor's power-on (and by tests): empties the buffer and the
// shift state and installs bios_key_handler in interrupt 9's vector.
void bios_keyboard_power_on();

// Called by the monitor before it raises interrupt 9, and by tests: the byte
// the keyboard sends (a scan code, bit 7 set for a release, or the prefix
// 0xE0), latched in the controller until the next one.
void kbc_latch(uint8_t byte);
// Called by bios_key_handler: the controller's data port (port 0x60).
uint8_t kbc_read();

// The BIOS handler of interrupt 9, installed by bios_keyboard_power_on and
// chained to by vgasnap's key_hook: reads the latched byte, keeps the shift
// state, and stores the key word of a key press at the tail of the buffer
// (nothing when the press has no key word or the buffer is full).
void bios_key_handler();

// Called by bios_key_handler and by tests: the key word of a press of the key
// with scan code scan (e0: it came with the 0xE0 prefix) under the shift flags
// (byte 0x17), or 0 when the BIOS stores nothing for it.
uint16_t bios_key_word(uint8_t scan, bool e0, uint8_t shift_flags);

// Called by a program at start: true when a keyboard was switched on for it
// (vgasnap's power-on marks it in the BIOS data area the child inherits);
// false on a private card, where no key will ever arrive.
bool bios_keyboard_present();

// Called by the program (vgasnap's child) to read keys, as interrupt 16h
// function 0 and 1: bios_read_key waits for the oldest key word and removes
// it, sleeping on the card's keyboard doorbell while the buffer is empty (a
// key stored by the launcher wakes it); bios_key_peek returns true with the oldest key word in *word without
// removing it, or false when the buffer is empty.
uint16_t bios_read_key();
bool bios_key_peek(uint16_t* word);

// Called by tests to script the buffer: appends a key word at the tail as the
// BIOS would (interrupt 16h function 5).  False when the buffer is full.
bool bios_key_store(uint16_t word);
