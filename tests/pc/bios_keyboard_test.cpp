// The BIOS keyboard: key words by scan code and shift state, the handler's
// keeping of the shift state from make and break codes (with the 0xE0
// prefix), and the ring buffer in the BIOS data area.
#include "pc/bios_keyboard.h"
#include "pc/interrupts.h"
#include "pc/vga_card.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

// Checks bios_key_word directly from a table, with no keyboard state involved, and then the
// handler and ring behind it. The fixture resets the card and the keyboard, feeds raw bytes
// through interrupt 9 and compares the words that come out. The ring is also filled directly with
// bios_key_store, and its head and tail offsets are read back from the BIOS data area.
struct word_case {
    uint8_t scan;
    bool e0;
    uint8_t flags;
    uint16_t word;
    const char* why;
};

const uint8_t SHIFT = KB_LSHIFT, CTRL = KB_CTRL, ALT = KB_ALT;

// The case's reason names the test.
void PrintTo(const word_case& c, std::ostream* os) { *os << c.why; }

// The low byte of a key word is the character and the high byte a key code: 0x1E61 is scan code
// 0x1E with 'a' (0x61). The high byte can differ from the scan code, as for Alt+1, where scan 0x02
// gives 0x78. A word of 0 means that the combination yields no key.
const word_case word_cases[] = {
    {0x1E, false, 0, 0x1E61, "a"},
    {0x1E, false, SHIFT, 0x1E41, "Shift+a"},
    {0x1E, false, KB_RSHIFT, 0x1E41, "right Shift+a"},
    {0x1E, false, KB_CAPSLOCK, 0x1E41, "CapsLock a"},
    {0x1E, false, KB_CAPSLOCK | SHIFT, 0x1E61, "CapsLock undone by Shift"},
    {0x1E, false, CTRL, 0x1E01, "Ctrl+a"},
    {0x2C, false, CTRL, 0x2C1A, "Ctrl+z"},
    {0x10, false, ALT, 0x1000, "Alt+q"},
    {0x1E, false, ALT | CTRL, 0x1E00, "Alt wins over Ctrl"},
    {0x01, false, 0, 0x011B, "Escape"},
    {0x1C, false, 0, 0x1C0D, "Enter"},
    {0x1C, false, CTRL, 0x1C0A, "Ctrl+Enter"},
    {0x0E, false, 0, 0x0E08, "Backspace"},
    {0x0F, false, SHIFT, 0x0F00, "Shift+Tab"},
    {0x39, false, CTRL, 0x3920, "Ctrl+space"},
    {0x02, false, SHIFT, 0x0221, "Shift+1"},
    {0x03, false, CTRL, 0x0300, "Ctrl+2 is NUL"},
    {0x02, false, CTRL, 0, "Ctrl+1 has no key word"},
    {0x02, false, ALT, 0x7800, "Alt+1"},
    {0x35, false, SHIFT, 0x353F, "Shift+/"},
    {0x3B, false, 0, 0x3B00, "F1"},
    {0x44, false, SHIFT, 0x5D00, "Shift+F10"},
    {0x3B, false, CTRL, 0x5E00, "Ctrl+F1"},
    {0x44, false, ALT, 0x7100, "Alt+F10"},
    {0x57, false, 0, 0x8500, "F11"},
    {0x58, false, ALT, 0x8C00, "Alt+F12"},
    {0x37, true, CTRL, 0x7200, "Ctrl+PrtSc: the hot key"},
    {0x37, true, 0, 0, "PrtSc alone stores nothing"},
    {0x37, false, 0, 0x372A, "keypad * without the prefix"},
    {0x48, true, 0, 0x4800, "grey Up"},
    {0x48, true, KB_NUMLOCK, 0x4800, "grey Up ignores NumLock"},
    {0x48, true, CTRL, 0x8D00, "Ctrl+Up"},
    {0x48, true, ALT, 0x9800, "Alt+Up"},
    {0x53, true, ALT, 0xA300, "Alt+Del"},
    {0x47, true, CTRL, 0x7700, "Ctrl+Home"},
    {0x48, false, 0, 0x4800, "keypad 8 as Up"},
    {0x48, false, KB_NUMLOCK, 0x4838, "keypad 8 with NumLock"},
    {0x48, false, KB_NUMLOCK | SHIFT, 0x4800, "NumLock undone by Shift"},
    {0x1C, true, 0, 0x1C0D, "keypad Enter"},
    {0x35, true, 0, 0x352F, "keypad /"},
    {0x1D, false, 0, 0, "Ctrl itself"},
    {0x59, false, 0, 0, "past the table"},
};

class BiosKeyWord : public ::testing::TestWithParam<word_case> {};

TEST_P(BiosKeyWord, Table)
{
    const word_case& c = GetParam();
    EXPECT_EQ(bios_key_word(c.scan, c.e0, c.flags), c.word) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Keys, BiosKeyWord, ::testing::ValuesIn(word_cases));

class BiosKeyboard : public ::testing::Test {
protected:
    // Also called by hand between the cases of ShiftStateFollowsMakeAndBreak, so it must bring
    // back the full starting state, with no shift held and an empty ring.
    void SetUp() override
    {
        card_reset();
        bios_keyboard_power_on();
    }
    // One keyboard byte through interrupt 9, as the monitor delivers it.
    static void send(std::vector<uint8_t> bytes)
    {
        for (uint8_t b : bytes) {
            // The interrupt carries no data, so the byte has to be latched before the handler is
            // raised.
            kbc_latch(b);
            int_raise(9);
        }
    }
    static std::vector<uint16_t> drain()
    {
        std::vector<uint16_t> words;
        uint16_t w;
        while (bios_key_peek(&w)) words.push_back(bios_read_key());
        return words;
    }
    // Words in the data area are stored low byte first: bytes 0x1E, 0x00 read as 0x001E.
    static uint16_t word(uint16_t offset)
    {
        const uint8_t* b = card_bios_data();
        return (uint16_t)(b[offset] | b[offset + 1] << 8);
    }
};

TEST_F(BiosKeyboard, PowerOnInstallsTheHandlerAndEmptiesTheBuffer)
{
    EXPECT_EQ(int_get_vector(9), &bios_key_handler);
    // Equal head and tail mean an empty ring; both are offsets within the BIOS data area, and 0x1E
    // is the ring's first entry.
    EXPECT_EQ(word(BDA_KB_HEAD), 0x1E);
    EXPECT_EQ(word(BDA_KB_TAIL), 0x1E);
    EXPECT_TRUE(bios_keyboard_present());
    uint16_t w;
    EXPECT_FALSE(bios_key_peek(&w));
}

TEST_F(BiosKeyboard, ShiftStateFollowsMakeAndBreak)
{
    // A break code is the make code with bit 7 set, so 0x1E is released by 0x9E. The 0xE0 prefix
    // arrives in an interrupt of its own, so the handler has to remember it until the next byte.
    struct {
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> words;
        const char* why;
    } cases[] = {
        {{0x1E, 0x9E}, {0x1E61}, "a: the release stores nothing"},
        {{0x2A, 0x1E, 0x9E, 0xAA, 0x1E}, {0x1E41, 0x1E61}, "Shift held, then released"},
        {{0x1D, 0xE0, 0x37, 0xE0, 0xB7, 0x9D}, {0x7200}, "Ctrl+PrtSc"},
        {{0xE0, 0x1D, 0x1E, 0xE0, 0x9D, 0x1E}, {0x1E01, 0x1E61}, "right Ctrl"},
        {{0x1D, 0xE0, 0x1D, 0x9D, 0x1E}, {0x1E01}, "Ctrl stays while the other Ctrl is held"},
        {{0x38, 0x1E, 0xB8, 0x1E}, {0x1E00, 0x1E61}, "left Alt"},
        {{0x3A, 0x3A, 0xBA, 0x1E, 0x3A, 0xBA, 0x1E},
         {0x1E41, 0x1E61},
         "CapsLock: a repeat does not toggle"},
        {{0x45, 0xC5, 0x48, 0xE0, 0x48}, {0x4838, 0x4800}, "NumLock: keypad 8 versus grey Up"},
        {{0xE0, 0x2A, 0x1E}, {0x1E61}, "the keyboard's fake shift is ignored"},
        {{0x1E, 0x1E, 0x1E}, {0x1E61, 0x1E61, 0x1E61}, "repeated makes are repeated keys"},
    };
    for (auto& c : cases) {
        SetUp();
        send(c.bytes);
        EXPECT_EQ(drain(), c.words) << c.why;
    }
}

TEST_F(BiosKeyboard, RingWrapsAndHoldsFifteenKeys)
{
    // Start near the end of the ring so that both words wrap.
    uint8_t* b = card_bios_data();
    // Writing the low bytes is enough, since power-on left the high bytes 0. The third key is the
    // first to land at 0x1E.
    b[BDA_KB_HEAD] = b[BDA_KB_TAIL] = 0x3A;
    // The ring has 16 two-byte entries, 0x1E to 0x3D, and one stays free so that full differs from
    // empty. Fifteen keys move the tail 30 bytes: 0x3A + 0x1E = 0x58, less the ring's 0x20 bytes,
    // is 0x38.
    for (uint16_t i = 0; i < 15; i++) EXPECT_TRUE(bios_key_store((uint16_t)(0x1E00 + i))) << i;
    EXPECT_FALSE(bios_key_store(0x2000)) << "the 16th key finds the buffer full";
    EXPECT_EQ(word(BDA_KB_TAIL), 0x38) << "tail wrapped 0x3C -> 0x1E";
    EXPECT_EQ(b[0x3C], 0x01) << "second key in the last entry, character byte first";
    EXPECT_EQ(b[0x3D], 0x1E);
    std::vector<uint16_t> got = drain();
    ASSERT_EQ(got.size(), 15u);
    for (uint16_t i = 0; i < 15; i++) EXPECT_EQ(got[i], 0x1E00 + i) << "oldest first";
    EXPECT_EQ(word(BDA_KB_HEAD), 0x38);
}

TEST_F(BiosKeyboard, FullBufferDropsTheNewKey)
{
    // Twenty makes with no break count as twenty keys; the last five find no free entry.
    send(std::vector<uint8_t>(20, 0x1E));
    EXPECT_EQ(drain().size(), 15u);
}

}  // namespace
