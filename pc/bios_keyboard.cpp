// The BIOS keyboard: key words from scan codes (the US layout of the PC
// keyboard), the ring buffer in the shared BIOS data area, and the controller
// latch.  The launcher runs bios_key_handler while the child is stopped; the
// child reads with bios_read_key in its own process.  Head and tail words are
// read and written atomically (an entry is complete before the tail that
// covers it is stored, and the reader claims an entry by moving the head with
// a compare-and-swap, so a hook that removed the same entry while the reader
// was stopped wins and the reader simply looks again).  A reader with an empty
// buffer sleeps on the card's keyboard doorbell, which every stored key rings.
#include "pc/bios_keyboard.h"
#include "pc/interrupts.h"
#include "pc/vga_card.h"

#include <cstdint>

struct kbc_record {
    uint8_t data;  // last byte the keyboard sent (port 0x60)
};
static kbc_record kbc;

// The BIOS's four key words of one key: plain, Shift, Ctrl, Alt (0: none).
struct key_words {
    uint8_t scan;
    uint16_t plain, shift, ctrl, alt;
};

// Keys whose words do not follow from a simple rule, by scan code.  Letters,
// F1..F10 and the modifier keys are handled in bios_key_word.
static const key_words fixed_keys[] = {
    {0x01, 0x011B, 0x011B, 0x011B, 0x0100},  // Escape
    {0x02, 0x0231, 0x0221, 0, 0x7800},       // 1 !
    {0x03, 0x0332, 0x0340, 0x0300, 0x7900},  // 2 @ (Ctrl: NUL)
    {0x04, 0x0433, 0x0423, 0, 0x7A00},       // 3 #
    {0x05, 0x0534, 0x0524, 0, 0x7B00},       // 4 $
    {0x06, 0x0635, 0x0625, 0, 0x7C00},       // 5 %
    {0x07, 0x0736, 0x075E, 0x071E, 0x7D00},  // 6 ^
    {0x08, 0x0837, 0x0826, 0, 0x7E00},       // 7 &
    {0x09, 0x0938, 0x092A, 0, 0x7F00},       // 8 *
    {0x0A, 0x0A39, 0x0A28, 0, 0x8000},       // 9 (
    {0x0B, 0x0B30, 0x0B29, 0, 0x8100},       // 0 )
    {0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // - _
    {0x0D, 0x0D3D, 0x0D2B, 0, 0x8300},       // = +
    {0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // [ {
    {0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // ] }
    {0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x27, 0x273B, 0x273A, 0, 0x2700},       // ; :
    {0x28, 0x2827, 0x2822, 0, 0x2800},       // ' "
    {0x29, 0x2960, 0x297E, 0, 0x2900},       // ` ~
    {0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // \ |
    {0x33, 0x332C, 0x333C, 0, 0x3300},       // , <
    {0x34, 0x342E, 0x343E, 0, 0x3400},       // . >
    {0x35, 0x352F, 0x353F, 0, 0x3500},       // / ?
    {0x37, 0x372A, 0x372A, 0x9600, 0x3700},  // keypad *
    {0x39, 0x3920, 0x3920, 0x3920, 0x3920},  // space
    // Keypad: the "shift" word is the digit, given by Shift or NumLock.
    {0x47, 0x4700, 0x4737, 0x7700, 0},       // 7 Home
    {0x48, 0x4800, 0x4838, 0x8D00, 0},       // 8 Up
    {0x49, 0x4900, 0x4939, 0x8400, 0},       // 9 PgUp
    {0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // keypad -
    {0x4B, 0x4B00, 0x4B34, 0x7300, 0},       // 4 Left
    {0x4C, 0x4C00, 0x4C35, 0x8F00, 0},       // 5
    {0x4D, 0x4D00, 0x4D36, 0x7400, 0},       // 6 Right
    {0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // keypad +
    {0x4F, 0x4F00, 0x4F31, 0x7500, 0},       // 1 End
    {0x50, 0x5000, 0x5032, 0x9100, 0},       // 2 Down
    {0x51, 0x5100, 0x5133, 0x7600, 0},       // 3 PgDn
    {0x52, 0x5200, 0x5230, 0x9200, 0},       // 0 Ins
    {0x53, 0x5300, 0x532E, 0x9300, 0},       // . Del
    {0x57, 0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};

// Letters of the three letter rows and the scan code of each row's first key.
static const char* const letter_rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
static const uint8_t letter_row_scan[3] = {0x10, 0x1E, 0x2C};

static const key_words* fixed_key(uint8_t scan)
{
    for (const key_words& k : fixed_keys)
        if (k.scan == scan) return &k;
    return nullptr;
}

static uint8_t letter_of(uint8_t scan)
{
    for (int r = 0; r < 3; r++) {
        const char* row = letter_rows[r];
        for (int i = 0; row[i]; i++)
            if (letter_row_scan[r] + i == scan) return (uint8_t)row[i];
    }
    return 0;
}

uint16_t bios_key_word(uint8_t scan, bool e0, uint8_t shift_flags)
{
    bool alt = shift_flags & KB_ALT;
    bool ctrl = shift_flags & KB_CTRL;
    bool shift = shift_flags & (KB_LSHIFT | KB_RSHIFT);
    uint16_t hi = (uint16_t)(scan << 8);

    if (e0) {
        // The grey keys of the enhanced keyboard.
        switch (scan) {
        case 0x1C:
            return alt ? 0xA600 : ctrl ? 0x1C0A : 0x1C0D;  // keypad Enter
        case 0x35:
            return alt ? 0xA400 : ctrl ? 0x9500 : 0x352F;  // keypad /
        case 0x37:
            return (ctrl && !alt) ? 0x7200 : 0;  // PrtSc: only Ctrl+PrtSc is a key
        default:
            break;
        }
        if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E) {
            // The cursor block: not moved by NumLock or Shift; Alt gives its
            // own words 0x97.. (Home) to 0xA3.. (Del), scan + 0x50.
            if (alt) return (uint16_t)((scan + 0x50) << 8);
            const key_words* k = fixed_key(scan);
            return ctrl ? k->ctrl : k->plain;
        }
        return 0;
    }

    if (uint8_t c = letter_of(scan)) {
        if (alt) return hi;
        if (ctrl) return (uint16_t)(hi | (c - 'a' + 1));
        bool upper = shift != ((shift_flags & KB_CAPSLOCK) != 0);
        return (uint16_t)(hi | (upper ? c - 'a' + 'A' : c));
    }
    if (scan >= 0x3B && scan <= 0x44) {  // F1..F10
        int i = scan - 0x3B;
        int code = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return (uint16_t)((code + i) << 8);
    }
    const key_words* k = fixed_key(scan);
    if (!k) return 0;
    if (alt) return k->alt;
    if (ctrl) return k->ctrl;
    if (scan >= 0x47 && scan <= 0x53) shift = shift != ((shift_flags & KB_NUMLOCK) != 0);
    return shift ? k->shift : k->plain;
}

// The head and tail words, read and written as whole atomic words (the card
// keeps the BIOS data area on an aligned address for this).
static uint16_t* word_at(uint8_t* bda, uint16_t offset)
{
    return reinterpret_cast<uint16_t*>(bda + offset);
}

static uint16_t load_word(uint8_t* bda, uint16_t offset)
{
    return __atomic_load_n(word_at(bda, offset), __ATOMIC_ACQUIRE);
}

static void store_word(uint8_t* bda, uint16_t offset, uint16_t value)
{
    __atomic_store_n(word_at(bda, offset), value, __ATOMIC_RELEASE);
}

// The reader's claim of the entry at head: moves the head on only if nobody
// moved it since it was read.
static bool claim_head(uint8_t* bda, uint16_t head, uint16_t next)
{
    return __atomic_compare_exchange_n(word_at(bda, BDA_KB_HEAD), &head, next, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
}

// The key word of the ring entry at offset: character code, then scan code.
static uint16_t entry_at(uint8_t* bda, uint16_t offset)
{
    uint8_t c = __atomic_load_n(bda + offset, __ATOMIC_RELAXED);
    uint8_t s = __atomic_load_n(bda + offset + 1, __ATOMIC_RELAXED);
    return (uint16_t)(c | s << 8);
}

static uint16_t next_entry(uint16_t offset)
{
    offset = (uint16_t)(offset + 2);
    return offset > BDA_KB_LAST ? BDA_KB_FIRST : offset;
}

bool bios_key_store(uint16_t word)
{
    uint8_t* bda = card_bios_data();
    uint16_t tail = load_word(bda, BDA_KB_TAIL);
    uint16_t head = load_word(bda, BDA_KB_HEAD);
    uint16_t next = next_entry(tail);
    if (next == head) return false;  // full: one entry always stays free so that full differs from empty
    if (tail < BDA_KB_FIRST || tail > BDA_KB_LAST)
        return false;  // a tail outside the ring: someone broke the buffer, store nothing
    __atomic_store_n(bda + tail, (uint8_t)(word & 0xFF), __ATOMIC_RELAXED);
    __atomic_store_n(bda + tail + 1, (uint8_t)(word >> 8), __ATOMIC_RELAXED);
    store_word(bda, BDA_KB_TAIL, next);
    card_key_ring();  // wakes a reader sleeping in bios_read_key
    return true;
}

bool bios_key_peek(uint16_t* word)
{
    uint8_t* bda = card_bios_data();
    uint16_t head = load_word(bda, BDA_KB_HEAD);
    uint16_t tail = load_word(bda, BDA_KB_TAIL);
    if (head == tail || head < BDA_KB_FIRST || head > BDA_KB_LAST) return false;
    *word = entry_at(bda, head);
    return true;
}

uint16_t bios_read_key()
{
    uint8_t* bda = card_bios_data();
    for (;;) {
        uint32_t bell = card_key_bell();  // before the look, so no key slips between
        uint16_t head = load_word(bda, BDA_KB_HEAD);
        uint16_t tail = load_word(bda, BDA_KB_TAIL);
        if (head != tail && head >= BDA_KB_FIRST && head <= BDA_KB_LAST) {
            uint16_t word = entry_at(bda, head);
            if (claim_head(bda, head, next_entry(head))) return word;
            continue;
        }
        card_key_sleep(bell);  // until the next key is stored
    }
}

bool bios_keyboard_present() { return card_bios_data()[BDA_KB_STATUS3] & 0x10; }

void kbc_latch(uint8_t byte) { kbc.data = byte; }

uint8_t kbc_read() { return kbc.data; }

// A modifier pressed or released: one bit of a shift byte.
static void set_bit(uint8_t* bda, uint16_t offset, uint8_t bit, bool on)
{
    if (on)
        bda[offset] |= bit;
    else
        bda[offset] &= (uint8_t)~bit;
}

// A lock key: toggles on the first make only, not on the keyboard's repeats.
static void lock_key(uint8_t* bda, uint8_t flag, uint8_t held, bool release)
{
    if (release) {
        set_bit(bda, BDA_SHIFT_HELD, held, false);
    } else if (!(bda[BDA_SHIFT_HELD] & held)) {
        bda[BDA_SHIFT_FLAGS] ^= flag;
        set_bit(bda, BDA_SHIFT_HELD, held, true);
    }
}

void bios_key_handler()
{
    uint8_t* bda = card_bios_data();
    uint8_t byte = kbc_read();
    if (byte == 0xE0) {
        bda[BDA_KB_STATUS3] |= 0x02;
        return;
    }
    bool e0 = bda[BDA_KB_STATUS3] & 0x02;
    bda[BDA_KB_STATUS3] &= (uint8_t)~0x02;
    bool release = byte & 0x80;
    uint8_t scan = byte & 0x7F;

    switch (scan) {
    case 0x2A:  // left Shift (after 0xE0: the keyboard's own fake shift, ignored)
    case 0x36:  // right Shift
        if (!e0) set_bit(bda, BDA_SHIFT_FLAGS, scan == 0x2A ? KB_LSHIFT : KB_RSHIFT, !release);
        return;
    case 0x1D:    // Ctrl: left plain, right with 0xE0
    case 0x38: {  // Alt: likewise
        bool is_ctrl = scan == 0x1D;
        if (e0)
            set_bit(bda, BDA_KB_STATUS3, is_ctrl ? 0x04 : 0x08, !release);
        else
            set_bit(bda, BDA_SHIFT_HELD, is_ctrl ? 0x01 : 0x02, !release);
        bool left = bda[BDA_SHIFT_HELD] & (is_ctrl ? 0x01 : 0x02);
        bool right = bda[BDA_KB_STATUS3] & (is_ctrl ? 0x04 : 0x08);
        set_bit(bda, BDA_SHIFT_FLAGS, is_ctrl ? KB_CTRL : KB_ALT, left || right);
        return;
    }
    case 0x3A:
        lock_key(bda, KB_CAPSLOCK, 0x40, release);
        return;
    case 0x45:
        lock_key(bda, KB_NUMLOCK, 0x20, release);
        return;
    case 0x46:
        lock_key(bda, 0x10, 0x10, release);  // Scroll Lock
        return;
    default:
        break;
    }
    if (release) return;
    uint16_t word = bios_key_word(scan, e0, bda[BDA_SHIFT_FLAGS]);
    if (word) bios_key_store(word);  // a full buffer drops the key, as the BIOS did (without its beep)
}

void bios_keyboard_power_on()
{
    uint8_t* bda = card_bios_data();
    bda[BDA_SHIFT_FLAGS] = 0;
    bda[BDA_SHIFT_HELD] = 0;
    bda[BDA_KB_STATUS3] = 0x10;  // an enhanced keyboard is present
    store_word(bda, BDA_KB_HEAD, BDA_KB_FIRST);
    store_word(bda, BDA_KB_TAIL, BDA_KB_FIRST);
    // The buffer start and end words the BIOS also keeps (0x80, 0x82).
    store_word(bda, 0x80, BDA_KB_FIRST);
    store_word(bda, 0x82, BDA_KB_LAST + 2);
    kbc.data = 0;
    int_set_vector(9, bios_key_handler);
}
