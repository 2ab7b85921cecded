// The keyboard: SDL key records to DOS key codes, the way the BIOS turns scan
// codes and the shift state into key codes.  A key press is first made a PC
// key (the physical key, except that letters follow the layout's symbol so
// that Ctrl+A and Alt+T mean the keys labelled A and T), then looked up in the
// BIOS's table of forms.  Printable characters are left to the text records.
#include "pc/keyboard.h"

#include <SDL_keyboard.h>

#include "pc/scancodes.h"

static constexpr uint16_t x(uint16_t code) { return uint16_t(KEY_EXTENDED | code); }

// The four forms of a key, 0 where the PC gives nothing or the layout's
// character is wanted (the text record brings it).
struct bios_row {
    uint8_t scan;
    uint16_t plain, shift, ctrl, alt;
};

static const bios_row bios_table[] = {
    {0x01, 27, 27, 27, x(1)},  // Esc
    {0x02, 0, 0, 0, x(120)},
    {0x03, 0, 0, x(3), x(121)},
    {0x04, 0, 0, 0, x(122)},  // 1 2 3
    {0x05, 0, 0, 0, x(123)},
    {0x06, 0, 0, 0, x(124)},
    {0x07, 0, 0, 30, x(125)},  // 4 5 6
    {0x08, 0, 0, 0, x(126)},
    {0x09, 0, 0, 0, x(127)},
    {0x0A, 0, 0, 0, x(128)},  // 7 8 9
    {0x0B, 0, 0, 0, x(129)},
    {0x0C, 0, 0, 31, x(130)},
    {0x0D, 0, 0, 0, x(131)},           // 0 - =
    {0x0E, 8, 8, 127, x(14)},          // Backspace
    {0x0F, 9, x(15), x(148), x(165)},  // Tab
    {0x1A, 0, 0, 27, x(0x1A)},
    {0x1B, 0, 0, 29, x(0x1B)},    // [ ]
    {0x1C, 13, 13, 10, x(0x1C)},  // Enter
    {0x27, 0, 0, 0, x(0x27)},
    {0x28, 0, 0, 0, x(0x28)},
    {0x29, 0, 0, 0, x(0x29)},   // ; ' `
    {0x2B, 0, 0, 28, x(0x2B)},  // backslash
    {0x33, 0, 0, 0, x(0x33)},
    {0x34, 0, 0, 0, x(0x34)},
    {0x35, 0, 0, 0, x(0x35)},  // , . /
    {0x39, 0, 0, 32, 32},      // space
    {0x3B, x(59), x(84), x(94), x(104)},
    {0x3C, x(60), x(85), x(95), x(105)},  // F1 F2
    {0x3D, x(61), x(86), x(96), x(106)},
    {0x3E, x(62), x(87), x(97), x(107)},  // F3 F4
    {0x3F, x(63), x(88), x(98), x(108)},
    {0x40, x(64), x(89), x(99), x(109)},  // F5 F6
    {0x41, x(65), x(90), x(100), x(110)},
    {0x42, x(66), x(91), x(101), x(111)},  // F7 F8
    {0x43, x(67), x(92), x(102), x(112)},
    {0x44, x(68), x(93), x(103), x(113)},  // F9 F10
    {0x57, x(133), x(135), x(137), x(139)},
    {0x58, x(134), x(136), x(138), x(140)},  // F11 F12
    // The keypad's cursor block; the grey keys share these forms.
    {0x47, x(71), x(71), x(119), x(151)},  // Home
    {0x48, x(72), x(72), x(141), x(152)},  // Up
    {0x49, x(73), x(73), x(132), x(153)},  // PgUp
    {0x4B, x(75), x(75), x(115), x(155)},  // Left
    {0x4C, 0, 0, 0, 0},                    // keypad 5 without NumLock
    {0x4D, x(77), x(77), x(116), x(157)},  // Right
    {0x4F, x(79), x(79), x(117), x(159)},  // End
    {0x50, x(80), x(80), x(145), x(160)},  // Down
    {0x51, x(81), x(81), x(118), x(161)},  // PgDn
    {0x52, x(82), x(82), x(146), x(162)},  // Ins
    {0x53, x(83), x(83), x(147), x(163)},  // Del
};

static const bios_row keypad_enter = {0x1C, 13, 13, 10, x(166)};
static const bios_row print_screen = {0x37, 0, 0, x(114), 0};

// The US layout's rows: the characters of consecutive scan codes from first.
struct char_row {
    uint8_t first;
    const char* plain;
    const char* shifted;
};
static const char_row us_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},  {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"}, {0x2B, "\\", "|"},
    {0x2C, "zxcvbnm,./", "ZXCVBNM<>?"},      {0x39, " ", " "},
};

uint16_t keyboard_key_of_char(uint8_t c)
{
    if (c == 0) return 0;
    for (const char_row& r : us_rows) {
        for (int i = 0; r.plain[i]; ++i) {
            if (uint8_t(r.plain[i]) == c || uint8_t(r.shifted[i]) == c) return uint16_t(r.first + i);
        }
    }
    return 0;
}

// The letter keys' scan codes: Ctrl gives the letter's place in the alphabet.
static int letter_of_scan(uint8_t scan)
{
    static const char* const letters[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t firsts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; letters[r][i]; ++i) {
            if (firsts[r] + i == scan) return letters[r][i];
        }
    }
    return 0;
}

static uint16_t pick(const bios_row& r, uint8_t shifts)
{
    if (shifts & KEY_ALT) return r.alt;
    if (shifts & KEY_CTRL) return r.ctrl;
    if (shifts & KEY_SHIFT) return r.shift;
    return r.plain;
}

uint16_t keyboard_bios_code(uint16_t pc_key, uint8_t shifts, bool numeric)
{
    const uint8_t scan = uint8_t(pc_key & 0xFF);
    const bool keypad = scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
    if (pc_key & PC_SCAN_GREY) {
        if (scan == 0x1C) return pick(keypad_enter, shifts);
        if (scan == 0x37) return pick(print_screen, shifts);
        if (!keypad) return 0;  // keypad divide (its text), right Ctrl
    } else if (keypad) {
        // Alt with keypad digits composes a character code on the PC; that
        // is not carried over.
        if (shifts & KEY_ALT) return 0;
        if (numeric && !(shifts & KEY_CTRL)) return uint8_t("789-456+1230."[scan - 0x47]);
    }
    if (const int letter = letter_of_scan(scan)) {
        if (shifts & KEY_ALT) return x(scan);
        if (shifts & KEY_CTRL) return uint16_t(letter - 'a' + 1);
        return 0;
    }
    for (const bios_row& r : bios_table) {
        if (r.scan == scan) return pick(r, shifts);
    }
    return 0;
}

// Unicode code points of code page 437's characters 0x80..0xFF.
static const uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

uint8_t keyboard_cp437(uint32_t code_point)
{
    if (code_point > 0 && code_point < 0x80) return uint8_t(code_point);
    for (int i = 0; i < 128; ++i) {
        if (cp437_high[i] == code_point) return uint8_t(0x80 + i);
    }
    return 0;
}

int keyboard_utf8(const uint8_t* s, int n, uint32_t* code_point)
{
    *code_point = 0;
    if (n <= 0) return 0;
    const uint8_t b = s[0];
    int len;
    uint32_t cp;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 1;  // a continuation byte or an impossible lead
    }
    for (int i = 1; i < len; ++i) {
        if (i >= n) return 0;
        if ((s[i] & 0xC0) != 0x80) return 1;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0;
    *code_point = cp;
    return len;
}

// The PC key of a key press: letters by the layout's symbol, every other key
// by its physical place; records without a scancode (hand-made ones) by the
// symbol alone.
static uint16_t pc_key_of(const display_input& in)
{
    if (in.key >= 'a' && in.key <= 'z') return keyboard_key_of_char(uint8_t(in.key));
    if (in.scancode != 0) return pc_scan_code(in.scancode);
    if (in.key & SDLK_SCANCODE_MASK) return pc_scan_code(in.key & ~SDLK_SCANCODE_MASK);
    switch (in.key) {
    case SDLK_RETURN:
        return 0x1C;
    case SDLK_ESCAPE:
        return 0x01;
    case SDLK_BACKSPACE:
        return 0x0E;
    case SDLK_TAB:
        return 0x0F;
    case SDLK_DELETE:
        return PC_SCAN_GREY | 0x53;
    default:
        return in.key > 0 && in.key < 0x80 ? keyboard_key_of_char(uint8_t(in.key)) : 0;
    }
}

int keyboard_put_code(uint16_t code, uint8_t* out)
{
    if (code == 0) return 0;
    if (code & KEY_EXTENDED) {
        out[0] = 0;
        out[1] = uint8_t(code & 0xFF);
        return 2;
    }
    out[0] = uint8_t(code);
    return 1;
}

int keyboard_translate(keyboard_state* state, const display_input& in, uint8_t* out)
{
    if (in.kind == DISPLAY_KEY_DOWN) {
        uint8_t shifts = 0;
        if (in.mod & KMOD_SHIFT) shifts |= KEY_SHIFT;
        if (in.mod & KMOD_CTRL) shifts |= KEY_CTRL;
        if (in.mod & KMOD_LALT) shifts |= KEY_ALT;
        // AltGr (reported by some systems together with left Ctrl) picks a
        // character of the layout: only Shift counts, the text decides.
        const bool altgr = (in.mod & (KMOD_RALT | KMOD_MODE)) != 0;
        if (altgr) shifts &= KEY_SHIFT;
        const bool numeric = ((in.mod & KMOD_NUM) != 0) != ((shifts & KEY_SHIFT) != 0);
        const uint16_t code = keyboard_bios_code(pc_key_of(in), shifts, numeric);
        // Ctrl or Alt with a key the PC has no code for gives nothing, not
        // the character the layout would type.
        state->drop_text = code != 0 || (shifts & (KEY_CTRL | KEY_ALT)) != 0;
        return keyboard_put_code(code, out);
    }
    if (in.kind != DISPLAY_TEXT) return 0;
    if (state->drop_text) {
        state->drop_text = false;
        return 0;
    }
    int count = 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(in.text);
    int n = 0;
    while (n < int(sizeof in.text) && s[n]) ++n;
    for (int i = 0; i < n && count < KEYBOARD_MAX_BYTES;) {
        uint32_t cp;
        int len = keyboard_utf8(s + i, n - i, &cp);
        if (len == 0) break;  // a character cut off at the record's end
        i += len;
        if (const uint8_t c = keyboard_cp437(cp)) out[count++] = c;
    }
    return count;
}
