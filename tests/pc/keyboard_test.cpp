// The window's key and text records to DOS key bytes: every row is a short
// sequence of records as SDL delivers them under X11 (a key press, the text it
// types, the release) and the bytes the console must queue for it.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/scancodes.h"

// Builds a record with every byte zero except the kind, so a case names just the fields it cares
// about and the rest read as no key, no modifier, no repeat and empty text. The other builders
// start from this one.
static display_input rec(uint8_t kind)
{
    display_input in;
    // Without the clearing, the fields a builder does not set would hold leftover stack bytes, and
    // a stray modifier or repeat flag could change the bytes a row gives.
    std::memset(&in, 0, sizeof in);
    in.kind = kind;
    return in;
}

// Takes the layout's symbol and the physical key separately, because some rows need them to
// disagree: SDLK_a with SDL_SCANCODE_Q is the A key of a layout that has A where a US keyboard has
// Q.
static display_input down(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod = 0)
{
    display_input in = rec(DISPLAY_KEY_DOWN);
    in.key = key;
    in.scancode = scancode;
    in.mod = mod;
    return in;
}

// A release is the matching press with its kind changed, so both carry the same key, scancode and
// modifiers.
static display_input up(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod = 0)
{
    display_input in = down(key, scancode, mod);
    in.kind = DISPLAY_KEY_UP;
    return in;
}

// The record holds the characters alone: key, scancode and mod stay 0, as nothing sets them.
// Whether the text belongs to a key that already gave a code can therefore come only from the
// state kept between calls. snprintf cuts a string that is too long and still ends it with a zero
// byte.
static display_input text(const char* t)
{
    display_input in = rec(DISPLAY_TEXT);
    std::snprintf(in.text, sizeof in.text, "%s", t);
    return in;
}

// One row of the table. The records go in order through one keyboard state, and the bytes are
// everything they must give together, so an empty list means the sequence must give nothing. The
// name becomes part of the test's name and must be unique and made of letters, digits and
// underscores.
struct key_case {
    const char* name;
    std::vector<display_input> records;
    // An extended key takes two entries, a 0 and then its code, so {0, 72, 97} is the Up arrow
    // followed by the letter a. Held as int, the values print as numbers in a failure.
    std::vector<int> bytes;
    const char* why;
};

// GoogleTest finds this function through the argument's type and prints the row's name with it;
// otherwise it would dump the raw bytes of the struct, pointers included.
static void PrintTo(const key_case& c, std::ostream* os) { *os << c.name; }

// Expands to two arguments, symbol and scancode, so K(UP) fills the first two parameters of down
// or up. The name is pasted on as written, which is why K(1) works for a digit key.
#define K(name) SDLK_##name, SDL_SCANCODE_##name
// A letter key by its lower-case symbol, on a US layout.
#define L(c) SDL_Keycode(#c[0]), SDL_Scancode(SDL_SCANCODE_A + (#c[0] - 'a'))

// Bits of a record's mod field, which a row may combine with |. NUM says that the lock is on, the
// others that a key is held down.
static const uint16_t NUM = KMOD_NUM, LCTRL = KMOD_LCTRL, LALT = KMOD_LALT, RALT = KMOD_RALT,
                      LSHIFT = KMOD_LSHIFT;

// Each row starts from a fresh state, so rows can be added or moved freely, but the order of
// records inside a row matters. In one_text_dropped, Alt+T gives 0, 20 and marks the next text for
// dropping, "t" uses that up, the press of U gives nothing, and "u" comes through as 117.
static const key_case key_cases[] = {
    // The extended keys in their four forms.
    {"up", {down(K(UP)), up(K(UP))}, {0, 72}, "plain arrows are 0 and the scan code"},
    {"down", {down(K(DOWN))}, {0, 80}, ""},
    {"left", {down(K(LEFT))}, {0, 75}, ""},
    {"right", {down(K(RIGHT))}, {0, 77}, ""},
    {"shift_up", {down(K(UP), LSHIFT)}, {0, 72}, "Shift leaves the grey arrows as they are"},
    {"ctrl_up", {down(K(UP), LCTRL)}, {0, 141}, "Ctrl forms of the arrows"},
    {"ctrl_down", {down(K(DOWN), KMOD_RCTRL)}, {0, 145}, "either Ctrl is Ctrl"},
    {"ctrl_left", {down(K(LEFT), LCTRL)}, {0, 115}, "the viewer's spin west"},
    {"ctrl_right", {down(K(RIGHT), LCTRL)}, {0, 116}, "the viewer's spin east"},
    {"alt_up", {down(K(UP), LALT)}, {0, 152}, "Alt forms of the arrows"},
    {"alt_down", {down(K(DOWN), LALT)}, {0, 160}, ""},
    {"alt_left", {down(K(LEFT), LALT)}, {0, 155}, ""},
    {"alt_right", {down(K(RIGHT), LALT)}, {0, 157}, ""},
    {"home", {down(K(HOME))}, {0, 71}, ""},
    {"end", {down(K(END))}, {0, 79}, ""},
    {"pgup", {down(K(PAGEUP))}, {0, 73}, ""},
    {"pgdn", {down(K(PAGEDOWN))}, {0, 81}, ""},
    {"ctrl_home", {down(K(HOME), LCTRL)}, {0, 119}, ""},
    {"ctrl_end", {down(K(END), LCTRL)}, {0, 117}, ""},
    {"ctrl_pgup", {down(K(PAGEUP), LCTRL)}, {0, 132}, ""},
    {"ctrl_pgdn", {down(K(PAGEDOWN), LCTRL)}, {0, 118}, ""},
    {"alt_home", {down(K(HOME), LALT)}, {0, 151}, ""},
    {"alt_end", {down(K(END), LALT)}, {0, 159}, ""},
    {"alt_pgup", {down(K(PAGEUP), LALT)}, {0, 153}, ""},
    {"alt_pgdn", {down(K(PAGEDOWN), LALT)}, {0, 161}, ""},
    {"ins", {down(K(INSERT))}, {0, 82}, ""},
    {"del", {down(K(DELETE))}, {0, 83}, "Delete's key symbol is the byte 127"},
    {"ctrl_ins", {down(K(INSERT), LCTRL)}, {0, 146}, ""},
    {"ctrl_del", {down(K(DELETE), LCTRL)}, {0, 147}, ""},
    {"alt_ins", {down(K(INSERT), LALT)}, {0, 162}, ""},
    {"alt_del", {down(K(DELETE), LALT)}, {0, 163}, ""},
    {"f1", {down(K(F1))}, {0, 59}, "the viewer's help key"},
    {"f10", {down(K(F10))}, {0, 68}, ""},
    {"shift_f1", {down(K(F1), LSHIFT)}, {0, 84}, ""},
    {"shift_f10", {down(K(F10), KMOD_RSHIFT)}, {0, 93}, ""},
    {"ctrl_f1", {down(K(F1), LCTRL)}, {0, 94}, ""},
    {"ctrl_f10", {down(K(F10), LCTRL)}, {0, 103}, ""},
    {"alt_f1", {down(K(F1), LALT)}, {0, 104}, ""},
    {"alt_f10", {down(K(F10), LALT)}, {0, 113}, ""},
    {"f11", {down(K(F11))}, {0, 133}, "F11 and F12 are not their scan codes 87, 88"},
    {"f12", {down(K(F12))}, {0, 134}, ""},
    {"shift_f11", {down(K(F11), LSHIFT)}, {0, 135}, ""},
    {"ctrl_f11", {down(K(F11), LCTRL)}, {0, 137}, ""},
    {"ctrl_f12", {down(K(F12), LCTRL)}, {0, 138}, ""},
    {"alt_f11", {down(K(F11), LALT)}, {0, 139}, ""},
    {"alt_f12", {down(K(F12), LALT)}, {0, 140}, ""},
    {"ctrl_prtsc", {down(K(PRINTSCREEN), LCTRL)}, {0, 114}, ""},
    {"prtsc", {down(K(PRINTSCREEN))}, {}, "plain PrtSc is no key code"},
    {"shift_tab", {down(K(TAB), LSHIFT)}, {0, 15}, ""},
    // Control keys.
    {"esc", {down(K(ESCAPE)), up(K(ESCAPE))}, {27}, ""},
    {"enter", {down(K(RETURN))}, {13}, ""},
    {"ctrl_enter", {down(K(RETURN), LCTRL)}, {10}, "the viewer's second click key"},
    {"backspace", {down(K(BACKSPACE))}, {8}, ""},
    {"tab", {down(K(TAB))}, {9}, ""},
    {"ctrl_a", {down(L(a), LCTRL)}, {1}, ""},
    {"ctrl_c", {down(L(c), LCTRL)}, {3}, "Ctrl+C is a key like any other"},
    {"ctrl_z", {down(L(z), LCTRL)}, {26}, ""},
    {"ctrl_shift_a", {down(L(a), LCTRL | LSHIFT)}, {1}, ""},
    {"ctrl_letter_layout", {down(SDLK_a, SDL_SCANCODE_Q, LCTRL)}, {1},
     "Ctrl+A on a layout that has A where a US keyboard has Q"},
    {"ctrl_1_text", {down(K(1), LCTRL), text("1"), up(K(1), LCTRL)}, {},
     "Ctrl with a key the PC has no code for gives nothing, not its text"},
    // Alt and a letter: 0 and the letter key's scan code; the text dropped.
    {"alt_t", {down(K(LALT), LALT), down(L(t), LALT), text("t"), up(L(t), LALT)}, {0, 20},
     "the text 't' that X sends with Alt+T is dropped"},
    {"alt_i", {down(L(i), LALT), text("i")}, {0, 23}, ""},
    {"alt_o", {down(L(o), LALT), text("o")}, {0, 24}, ""},
    {"alt_q", {down(L(q), LALT), text("q")}, {0, 16}, ""},
    {"alt_p", {down(L(p), LALT)}, {0, 25}, ""},
    {"alt_a", {down(L(a), LALT)}, {0, 30}, ""},
    {"alt_l", {down(L(l), LALT)}, {0, 38}, ""},
    {"alt_z", {down(L(z), LALT)}, {0, 44}, ""},
    {"alt_m", {down(L(m), LALT)}, {0, 50}, ""},
    {"alt_shift_t", {down(L(t), LALT | LSHIFT), text("T")}, {0, 20}, "Shift changes nothing"},
    {"alt_letter_layout", {down(SDLK_a, SDL_SCANCODE_Q, LALT), text("a")}, {0, 30},
     "Alt+A follows the layout's letter, not the physical key"},
    {"alt_1", {down(K(1), LALT), text("1")}, {0, 120}, "Alt and a digit"},
    // Only left Alt is Alt: right Alt is AltGr and types a character.
    {"altgr_q", {down(L(q), RALT), text("@"), up(L(q), RALT)}, {64}, "AltGr+Q on a German layout"},
    {"altgr_with_ctrl", {down(L(q), RALT | LCTRL), text("@")}, {64},
     "AltGr reported together with left Ctrl is still AltGr"},
    {"altgr_arrow", {down(K(UP), RALT)}, {0, 72}, "AltGr leaves extended keys plain"},
    // Printable characters come from the text, layout-correct.
    {"letter", {down(L(a)), text("a"), up(L(a))}, {97}, ""},
    {"shift_letter", {down(L(t), LSHIFT), text("T")}, {84}, ""},
    {"less", {down(K(COMMA), LSHIFT), text("<")}, {60}, "the viewer's heading key, from Shift+comma"},
    {"less_german", {down(SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH), text("<")}, {60},
     "the same character from a German keyboard's own key"},
    {"greater", {down(K(PERIOD), LSHIFT), text(">")}, {62}, ""},
    {"question", {down(K(SLASH), LSHIFT), text("?")}, {63}, ""},
    {"plus", {down(K(EQUALS), LSHIFT), text("+")}, {43}, ""},
    {"backslash", {down(K(BACKSLASH)), text("\\")}, {92}, ""},
    {"two_chars", {text("ab")}, {97, 98}, "a text of two characters gives both"},
    {"e_acute", {text("\xC3\xA9")}, {130}, "non-ASCII text in code page 437"},
    {"degree", {text("\xC2\xB0")}, {248}, ""},
    {"euro", {text("\xE2\x82\xAC")}, {}, "a character code page 437 lacks is dropped"},
    // The drop rule is for the text right after a key that gave a code.
    {"text_after_arrow", {down(K(UP)), up(K(UP)), down(L(a)), text("a")}, {0, 72, 97},
     "a key without a code does not inherit the drop"},
    {"one_text_dropped", {down(L(t), LALT), text("t"), down(L(u)), text("u")}, {0, 20, 117},
     "only the text that follows the code's key press is dropped"},
    {"repeat", {down(K(UP)), [] { display_input r = down(K(UP)); r.repeat = 1; return r; }()},
     {0, 72, 0, 72}, "auto-repeat gives the key again"},
    {"release_nothing", {up(L(a)), up(K(UP))}, {}, "releases give nothing"},
    // The keypad by NumLock (inverted by Shift).
    {"kp8_num", {down(K(KP_8), NUM), text("8")}, {56}, "with NumLock a digit, its text dropped"},
    {"kp8", {down(K(KP_8))}, {0, 72}, "without NumLock the cursor key"},
    {"kp8_shift", {down(K(KP_8), LSHIFT)}, {56}, "Shift inverts NumLock"},
    {"kp8_num_shift", {down(K(KP_8), NUM | LSHIFT)}, {0, 72}, ""},
    {"kp4_ctrl", {down(K(KP_4), LCTRL)}, {0, 115}, "Ctrl with the keypad's Left"},
    {"kp_period", {down(K(KP_PERIOD), NUM), text(".")}, {46}, ""},
    {"kp_del", {down(K(KP_PERIOD))}, {0, 83}, ""},
    {"kp5", {down(K(KP_5))}, {}, "keypad 5 without NumLock has no code"},
    {"kp_enter", {down(K(KP_ENTER))}, {13}, ""},
    {"kp_plus", {down(K(KP_PLUS)), text("+")}, {43}, "the keypad's operators type their text"},
    // Records without a scancode, as a hand-made script may have them.
    {"symbol_only_up", {down(SDLK_UP, SDL_SCANCODE_UNKNOWN)}, {0, 72}, ""},
    {"symbol_only_enter", {down(SDLK_RETURN, SDL_SCANCODE_UNKNOWN)}, {13}, ""},
};

// Adds nothing to the fixture: the class is there to tie the tests to key_case as their parameter.
class keyboard_table : public ::testing::TestWithParam<key_case> {};

TEST_P(keyboard_table, bytes)
{
    const key_case& c = GetParam();
    // A zeroed state is the starting point, with no text waiting to be dropped. It lives outside
    // the loop because a key press must be able to affect the text record that follows it.
    keyboard_state st = {};
    std::vector<int> got;
    for (const display_input& in : c.records) {
        uint8_t out[KEYBOARD_MAX_BYTES];
        // The return value is the number of bytes written, 0 for a record that gives nothing. The
        // buffer is not cleared beforehand, so just the first n bytes may be read.
        const int n = keyboard_translate(&st, in, out);
        got.insert(got.end(), out, out + n);
    }
    // Compares the whole sequence, so a surplus byte, such as a text that should have been
    // dropped, fails as surely as a missing one.
    EXPECT_EQ(got, c.bytes) << c.why;
}

INSTANTIATE_TEST_SUITE_P(keys, keyboard_table, ::testing::ValuesIn(key_cases),
                         [](const ::testing::TestParamInfo<key_case>& i) {
                             // Makes a failing row readable and selectable by its name, such as
                             // alt_t, instead of by its index in the table, which shifts when rows
                             // are inserted.
                             return std::string(i.param.name);
                         });

// The pointer's records are no keys, and leave the drop rule alone.
TEST(keyboard, pointer_records_give_nothing)
{
    keyboard_state st = {};
    uint8_t out[KEYBOARD_MAX_BYTES];
    // The arrow's two bytes, 0 and 72, also leave the state set to drop the next text. The calls
    // below rely on this, so their order matters.
    EXPECT_EQ(keyboard_translate(&st, down(K(UP)), out), 2);
    EXPECT_EQ(keyboard_translate(&st, rec(DISPLAY_MOUSE_MOVE), out), 0);
    EXPECT_EQ(keyboard_translate(&st, rec(DISPLAY_BUTTON_DOWN), out), 0);
    // Had a pointer record cleared the mark, as the press of another key does, this call would
    // return 1.
    EXPECT_EQ(keyboard_translate(&st, text("x"), out), 0) << "still the text after the arrow";
}

// A full text record (31 characters) fits the output.
TEST(keyboard, longest_text_fits)
{
    keyboard_state st = {};
    uint8_t out[KEYBOARD_MAX_BYTES];
    display_input in = text("");
    // Fills all but the last byte, which text("") left at zero, so the string stays terminated.
    // The expected count comes from the same sizeof and follows the field if its size changes.
    std::memset(in.text, 'x', sizeof in.text - 1);
    EXPECT_EQ(keyboard_translate(&st, in, out), int(sizeof in.text) - 1);
}

// Code points to code page 437 and back through the UTF-8 decoder.
TEST(keyboard, utf8_and_cp437)
{
    // The length is how many bytes the decoder used up, and 0 means that the sequence is still
    // incomplete. A positive length with code point 0 means bytes skipped without a character. For
    // C3 A9 the payload bits are 3 and 0x29, and 3 * 64 + 0x29 = 0xE9. After the lead byte in
    // "\xC3(" just one byte is used, so the parenthesis is left to be decoded by itself.
    struct {
        const char* s;
        int len;
        uint32_t cp;
        const char* why;
    } cases[] = {
        {"A", 1, 'A', "ASCII"},
        {"\xC3\xA9", 2, 0xE9, "two bytes"},
        {"\xE2\x96\x91", 3, 0x2591, "three bytes: a shade block"},
        {"\xF0\x9F\x98\x80", 4, 0x1F600, "four bytes"},
        {"\xC3", 0, 0, "cut off: wait for more"},
        {"\x80", 1, 0, "a stray continuation byte is dropped"},
        {"\xE0\x80\x80", 3, 0, "an overlong form is no character"},
        {"\xC0\x80", 1, 0, "C0 never starts a character"},
        {"\xC3(", 1, 0, "a lead byte without its continuation"},
    };
    for (const auto& c : cases) {
        // Starts at a value that no row expects, so the rows with code point 0 prove that the
        // decoder stores the 0 itself, even when it returns length 0.
        uint32_t cp = 99;
        EXPECT_EQ(keyboard_utf8(reinterpret_cast<const uint8_t*>(c.s), int(std::strlen(c.s)), &cp),
                  c.len)
            << c.why;
        EXPECT_EQ(cp, c.cp) << c.why;
    }
    // These calls go from code point to code page byte, with 0 as the answer for no such
    // character.
    EXPECT_EQ(keyboard_cp437(0x2591), 0xB0);
    EXPECT_EQ(keyboard_cp437(0x00A0), 0xFF);
    EXPECT_EQ(keyboard_cp437(0), 0) << "0 is no character";
    EXPECT_EQ(keyboard_cp437(0x20AC), 0) << "the euro sign is not in code page 437";
}

// The US layout's characters to PC keys, shifted or not.
TEST(keyboard, key_of_char)
{
    // Both cases of a letter give one key, and 0x14 is 20, the code that the alt_t row expects
    // after its 0.
    EXPECT_EQ(keyboard_key_of_char('t'), 0x14);
    EXPECT_EQ(keyboard_key_of_char('T'), 0x14);
    // A shifted character gives the key it is typed with: '!' is on the 1 key, 0x02.
    EXPECT_EQ(keyboard_key_of_char('!'), 0x02);
    EXPECT_EQ(keyboard_key_of_char('='), 0x0D);
    EXPECT_EQ(keyboard_key_of_char('|'), 0x2B);
    EXPECT_EQ(keyboard_key_of_char('?'), 0x35);
    EXPECT_EQ(keyboard_key_of_char(' '), 0x39);
    // 0 means no key for this character. Carriage return gets it although the keyboard has an
    // Enter key, so a caller cannot look up Enter this way.
    EXPECT_EQ(keyboard_key_of_char('\r'), 0);
    EXPECT_EQ(keyboard_key_of_char(0xE9), 0);
}
