// orbview's keyboard: the window's key and text records (pc/display_input.h) turned
// into the DOS key codes a program reads through the console.  An ordinary
// key gives its character 1..255 (code page 437); an extended key gives 0 and
// then its code, which for most keys is the PC scan code and for the shifted
// forms (Shift+F1, Ctrl+Left, Alt+T ...) the code the BIOS assigns them.
//
// Printable characters come from the text records, so that they follow the
// keyboard layout; a key press that produced a code itself (an arrow, Alt+T,
// a keypad digit) drops the text record that follows it.  Only left Alt is
// Alt: right Alt is AltGr on many layouts and leaves the text alone.
#pragma once
#include <cstdint>

#include "pc/display_input.h"

// A DOS key code as these functions return it: 0 none, 1..255 an ordinary
// key, KEY_EXTENDED | code an extended key (delivered as 0, code).
enum : uint16_t { KEY_EXTENDED = 0x100 };

// The shift state a key was pressed in.
enum : uint8_t { KEY_SHIFT = 1, KEY_CTRL = 2, KEY_ALT = 4 };

// Called by keyboard_translate and by the console's terminal decoder: the key
// code the BIOS gives for the PC key pc_key (a scan code, PC_SCAN_GREY set
// for a grey key) pressed with shifts.  numeric: the keypad types digits
// (NumLock, inverted by Shift).  Alt wins over Ctrl, Ctrl over Shift.  0 for a
// key whose character comes from the layout (letters, digits and punctuation
// without Ctrl or Alt) and for combinations the PC gives nothing for.
uint16_t keyboard_bios_code(uint16_t pc_key, uint8_t shifts, bool numeric);

// Called by keyboard_translate (letters, by the layout's symbol) and by the
// console's terminal decoder (Alt+key arrives as ESC and the character): the
// PC key that types the character c on a US keyboard, shifted or not (letters
// of either case, digits, punctuation, space); 0 for any other byte.
uint16_t keyboard_key_of_char(uint8_t c);

// Called by keyboard_translate and by the terminal decoder: the code page 437
// character of a Unicode code point, 0 when it has none (and for 0).
uint8_t keyboard_cp437(uint32_t code_point);

// Called by keyboard_translate and by the terminal decoder: decodes the UTF-8
// character at s (n bytes available) into *code_point and returns its length;
// an invalid byte is one character of length 1 with code point 0 (to be
// dropped); 0 when s holds only the start of a character.
int keyboard_utf8(const uint8_t* s, int n, uint32_t* code_point);

// Called by keyboard_translate and by the terminal decoder: writes a key code
// as the console delivers it (nothing for 0, one byte for 1..255, 0 and the
// code for an extended key) and returns the count of bytes.
int keyboard_put_code(uint16_t code, uint8_t* out);

// The translation's memory between records: the text that a key press's own
// code replaces must be dropped.
struct keyboard_state {
    bool drop_text;  // the last key press produced a code: drop the next text record
};

// The most bytes one record gives (a text record of 31 characters).
enum : int { KEYBOARD_MAX_BYTES = 64 };

// Called by the console for each key or text record it takes from the window,
// and by tests: appends the DOS key bytes for the record in to out (room for
// KEYBOARD_MAX_BYTES) and returns their count.  Key releases, pointer records
// and keys without a code give nothing.
int keyboard_translate(keyboard_state* state, const display_input& in, uint8_t* out);
