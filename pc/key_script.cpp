/*
 * Turns a key code or pointer change into display_input records, zeroed first and then filled with
 * the fields their kind needs. Every key starts as a press and release pair; where the key also
 * types text, a text record is inserted between the two, the order keyboard_translate relies on to
 * keep or drop it. The functions hold no state, and the caller supplies the array and queues the
 * result.
 */
#include "pc/key_script.h"

#include <SDL.h>

#include <cstring>

struct extended_key {
    uint8_t scan;  // the PC scan code the console gives after 0
    SDL_Keycode key;
    SDL_Scancode scancode;
    // Alt entries use the left key because keyboard_translate does not count right Alt as Alt.
    uint16_t mod;
};

// The extended codes a script can type: plain keys, and their Ctrl and Alt forms.
static const extended_key extended_keys[] = {
    {59, SDLK_F1, SDL_SCANCODE_F1, 0},
    {71, SDLK_HOME, SDL_SCANCODE_HOME, 0},
    {72, SDLK_UP, SDL_SCANCODE_UP, 0},
    {73, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0},
    {75, SDLK_LEFT, SDL_SCANCODE_LEFT, 0},
    {77, SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0},
    {79, SDLK_END, SDL_SCANCODE_END, 0},
    {80, SDLK_DOWN, SDL_SCANCODE_DOWN, 0},
    {81, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0},
    {82, SDLK_INSERT, SDL_SCANCODE_INSERT, 0},
    {83, SDLK_DELETE, SDL_SCANCODE_DELETE, 0},
    {115, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL},
    {116, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL},
    {16, SDLK_q, SDL_SCANCODE_Q, KMOD_LALT},
    {20, SDLK_t, SDL_SCANCODE_T, KMOD_LALT},
    {23, SDLK_i, SDL_SCANCODE_I, KMOD_LALT},
    {24, SDLK_o, SDL_SCANCODE_O, KMOD_LALT},
    {25, SDLK_p, SDL_SCANCODE_P, KMOD_LALT},
};

static display_input key_record(uint8_t kind, SDL_Keycode key, SDL_Scancode scancode, uint16_t mod)
{
    display_input in;
    std::memset(&in, 0, sizeof in);
    in.kind = kind;
    in.key = key;
    in.scancode = scancode;
    in.mod = mod;
    return in;
}

// Callers that insert text depend on the release being in records[1].
static int press(SDL_Keycode key, SDL_Scancode scancode, uint16_t mod, display_input* records)
{
    records[0] = key_record(DISPLAY_KEY_DOWN, key, scancode, mod);
    records[1] = key_record(DISPLAY_KEY_UP, key, scancode, mod);
    return 2;
}

int key_script_records(int16_t code, display_input* records)
{
    if (code > 256) {
        for (const extended_key& k : extended_keys) {
            // For example, 371 - 256 = 115 selects Left with Ctrl held, which keyboard_bios_code
            // turns back into extended code 115.
            if (k.scan != code - 256) continue;
            int n = press(k.key, k.scancode, k.mod, records);
            if (k.mod & KMOD_ALT) {
                // Alt and a letter also gives the letter as text, between the
                // press and the release, which the keyboard must drop.
                records[2] = records[1];
                // The release was copied to records[2] first, or this would erase it. Clearing
                // also leaves the zero that ends the text.
                std::memset(&records[1], 0, sizeof records[1]);
                records[1].kind = DISPLAY_TEXT;
                records[1].text[0] = char(k.key);
                n = 3;
            }
            return n;
        }
        // An extended code outside the table, such as 256 + 60, writes no record.
        return 0;
    }
    // These cases must precede the Ctrl range below: 8, 9, 10 and 13 also lie in 1..26 and would
    // otherwise become Ctrl+H, I, J and M.
    switch (code) {
    case 27:
        return press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, records);
    case 13:
        return press(SDLK_RETURN, SDL_SCANCODE_RETURN, 0, records);
    case 10:
        return press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, records);
    case 8:
        return press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, records);
    case 9:
        return press(SDLK_TAB, SDL_SCANCODE_TAB, 0, records);
    default:
        break;
    }
    if (code >= 1 && code <= 26) {  // Ctrl and a letter
        // Code 3 gives C with Ctrl, which translates back to 'c' - 'a' + 1 = 3.
        return press(SDLK_a + (code - 1), SDL_Scancode(SDL_SCANCODE_A + (code - 1)), KMOD_LCTRL,
                     records);
    }
    if (code >= 32 && code <= 126) {
        // The key's own press (its symbol, Shift for a capital), then the
        // character as text, then the release.
        const bool capital = code >= 'A' && code <= 'Z';
        // 'A' (65) becomes key 'a' with Shift. That press yields no code of its own, so the text
        // record survives and delivers 65.
        const SDL_Keycode key = capital ? SDL_Keycode(code - 'A' + 'a') : SDL_Keycode(code);
        const uint16_t mod = capital ? KMOD_LSHIFT : 0;
        press(key, SDL_GetScancodeFromKey(key), mod, records);
        records[2] = records[1];
        std::memset(&records[1], 0, sizeof records[1]);
        records[1].kind = DISPLAY_TEXT;
        records[1].text[0] = char(code);
        return 3;
    }
    // Reached by 0, negative codes, 28 to 31, and 127 to 256.
    return 0;
}

display_input mouse_script_move(int16_t x, int16_t y)
{
    display_input in;
    std::memset(&in, 0, sizeof in);
    in.kind = DISPLAY_MOUSE_MOVE;
    in.x = x;
    in.y = y;
    return in;
}

display_input mouse_script_button(bool down, uint8_t button, int16_t x, int16_t y)
{
    // Reuses the move record for its position, then replaces the kind.
    display_input in = mouse_script_move(x, y);
    in.kind = down ? DISPLAY_BUTTON_DOWN : DISPLAY_BUTTON_UP;
    in.button = button;
    return in;
}

display_input mouse_script_wheel(int16_t notches)
{
    display_input in;
    std::memset(&in, 0, sizeof in);
    in.kind = DISPLAY_WHEEL;
    in.wheel = notches;
    return in;
}

display_input script_pause()
{
    display_input in;
    std::memset(&in, 0, sizeof in);
    in.kind = DISPLAY_PAUSE;
    return in;
}
