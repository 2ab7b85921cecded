// The launcher: its own name, the hot-key test of key_hook on scripted BIOS
// buffers (with the real capture behind it, the recording speaker and a
// temporary directory), the hot key through the real BIOS handler and during
// a running capture, and the start-up and run sequence in-process.
#include "snap/launcher.h"
#include "pc/bios_keyboard.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/monitor.h"
#include "pc/speaker.h"
#include "pc/vga_card.h"
#include "snap/bitmap.h"
#include "snap/scratch_stream.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct name_case {
    const char* path;
    const char* name;
    const char* why;
};

// The case's reason names the test.
void PrintTo(const name_case& c, std::ostream* os) { *os << c.why; }

const name_case name_cases[] = {
    {"C:\\TOOLS\\SNAP.EXE", "SNAP", "DOS path with drive and extension"},
    {"A:SNAP.EXE", "SNAP", "drive without directory"},
    {"/usr/bin/vgasnap", "vgasnap", "Linux path"},
    {"vgasnap", "vgasnap", "no path"},
    {"./build/vgasnap.debug", "vgasnap", "relative path and extension"},
    {"/opt/averylongname", "averylon", "cut to 8 characters"},
    {"/opt/averylongname.exe", "averylon", "cut to 8 after the extension went"},
    {"/dir.d/prog", "prog", "a dot in the directory is no extension"},
    {"a.b.c", "a.b", "only the last dot starts the extension"},
    {"/usr/bin/", "", "no file-name part"},
    {"", "", "the system gave no path"},
};

class ProgName : public ::testing::TestWithParam<name_case> {};

TEST_P(ProgName, Table)
{
    char name[9] = "garbage";
    take_prog_name(name, GetParam().path);
    EXPECT_STREQ(name, GetParam().name) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgName, ::testing::ValuesIn(name_cases));

TEST(ProgName, NullPathGivesEmptyName)
{
    char name[9] = "garbage";
    take_prog_name(name, nullptr);
    EXPECT_STREQ(name, "");
}

// A fresh current directory, the recording speaker, a clean card with the
// BIOS keyboard on it, and key_hook in interrupt 9 in front of the BIOS.
class Hooked : public ::testing::Test {
protected:
    void SetUp() override
    {
        speaker_use_recorder();
        monitor_use_headless();
        card_reset();
        bios_keyboard_power_on();
        attach_bios_data();
        launcher.old_key_vector = int_get_vector(9);
        int_set_vector(9, key_hook);
        screen_number = 0;
        tmp_stream = fopen(tmp_name, "wb");
        ASSERT_NE(tmp_stream, nullptr);
    }
    void TearDown() override
    {
        int_set_vector(9, launcher.old_key_vector);
        if (tmp_stream) fclose(tmp_stream);
        tmp_stream = nullptr;
    }
    static uint16_t word(uint16_t offset)
    {
        const uint8_t* b = card_bios_data();
        return (uint16_t)(b[offset] | b[offset + 1] << 8);
    }
    static void set_word(uint16_t offset, uint16_t v)
    {
        uint8_t* b = card_bios_data();
        b[offset] = (uint8_t)v;
        b[offset + 1] = (uint8_t)(v >> 8);
    }
    static void send(std::vector<uint8_t> bytes)
    {
        for (uint8_t b : bytes) {
            kbc_latch(b);
            int_raise(9);
        }
    }
    static long file_size(const char* name)
    {
        struct stat st;
        return stat(name, &st) == 0 ? (long)st.st_size : -1;
    }
    scratch_folder dir_{"launcher_test", scratch_folder::ENTER};
};

struct buffer_case {
    std::vector<uint16_t> keys;  // from the head on
    uint16_t head;
    uint16_t head_after;
    int captures;
    const char* why;
};

// The case's reason names the test.
void PrintTo(const buffer_case& c, std::ostream* os) { *os << c.why; }

const buffer_case buffer_cases[] = {
    {{0x7200}, 0x1E, 0x20, 1, "the hot key alone is taken out"},
    {{0x7200}, 0x3C, 0x1E, 1, "in the last entry: head 60 wraps to 30"},
    {{0x7200, 0x1E61}, 0x3A, 0x3C, 1, "head 58 moves to 60, no wrap"},
    {{0x72E0}, 0x1E, 0x20, 1, "character 0xE0 with scan code 0x72 is the hot key too"},
    {{0x1E61, 0x7200}, 0x1E, 0x1E, 0, "a hot key behind another key is not acted on"},
    {{0x1372}, 0x1E, 0x1E, 0, "character 0x72 ('r') is not the hot key"},
    {{0x3700}, 0x1E, 0x1E, 0, "another extended key"},
    {{0x72E1}, 0x1E, 0x1E, 0, "only 0 and 0xE0 mean extended"},
    {{}, 0x30, 0x30, 0, "an empty buffer"},
};

class KeyHookBuffer : public Hooked, public ::testing::WithParamInterface<buffer_case> {};

TEST_P(KeyHookBuffer, OnlyTheOldestKeyIsTested)
{
    const buffer_case& c = GetParam();
    uint16_t at = c.head;
    for (uint16_t k : c.keys) {
        set_word(at, k);
        at = (uint16_t)(at + 2 > 0x3C ? 0x1E : at + 2);
    }
    set_word(0x1A, c.head);
    set_word(0x1C, at);
    std::vector<uint8_t> before(card_bios_data() + 0x1E, card_bios_data() + 0x3E);

    send({0x9E});  // any interrupt: here the release of "a", which stores nothing

    EXPECT_EQ(word(0x1A), c.head_after) << c.why;
    EXPECT_EQ(word(0x1C), at) << c.why;
    EXPECT_EQ(std::vector<uint8_t>(card_bios_data() + 0x1E, card_bios_data() + 0x3E), before)
        << "entries untouched: " << c.why;
    EXPECT_EQ(screen_number, c.captures) << c.why;
    EXPECT_EQ(file_size("SCREEN0.BMP"), c.captures ? 173878 : -1) << c.why;
    EXPECT_EQ(launcher.hook_depth, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripted, KeyHookBuffer, ::testing::ValuesIn(buffer_cases));

// The child owns the BIOS data area and may write anything into the head and
// tail words: outside the ring they make an empty buffer, never an address.
TEST_F(Hooked, HeadOrTailOutsideTheRingIsAnEmptyBuffer)
{
    struct {
        uint16_t head, tail;
    } cases[] = {
        {0xFFF0, 0x1E}, {0x1E, 0xFFF0}, {0xFFFE, 0x0000}, {0x1C, 0x20},
        {0x3E, 0x1E},   {0x1E, 0x3E},   {0x0000, 0x1E},   {0x8000, 0x7FFE},
    };
    set_word(0x1E, 0x7200);  // a hot key in the first entry, should the head point there
    set_word(0x20, 0x7200);
    for (auto c : cases) {
        set_word(0x1A, c.head);
        set_word(0x1C, c.tail);
        send({0x9E});
        EXPECT_EQ(word(0x1A), c.head) << std::hex << c.head << " " << c.tail << ": head left alone";
        EXPECT_EQ(word(0x1C), c.tail);
        EXPECT_EQ(screen_number, 0) << std::hex << c.head << " " << c.tail << ": no capture";
    }
}

TEST_F(Hooked, CtrlPrtScThroughTheBiosIsCapturedAndNeverReachesTheChild)
{
    send({0x1D, 0xE0, 0x37});
    EXPECT_EQ(screen_number, 1);
    EXPECT_EQ(launcher.key_code, HOT_KEY_CODE);
    uint16_t w;
    EXPECT_FALSE(bios_key_peek(&w)) << "the hot key is gone";
    send({0xE0, 0xB7, 0x9D, 0x1E, 0x9E});
    EXPECT_EQ(screen_number, 1) << "the releases start nothing";
    ASSERT_TRUE(bios_key_peek(&w));
    EXPECT_EQ(w, 0x1E61);
    EXPECT_EQ(file_size("SCREEN0.BMP"), 173878);
}

TEST_F(Hooked, HotKeyReadByTheChildFirstIsNotCaptured)
{
    send({0x1E, 0x1D, 0xE0, 0x37});  // behind "a": not the oldest
    EXPECT_EQ(screen_number, 0);
    EXPECT_EQ(bios_read_key(), 0x1E61);
    EXPECT_EQ(bios_read_key(), 0x7200) << "the child got it before another interrupt came";
    send({0x9D});
    EXPECT_EQ(screen_number, 0);
}

TEST_F(Hooked, HotKeyBecomesOldestThenNextInterruptCaptures)
{
    send({0x1E, 0x1D, 0xE0, 0x37});
    EXPECT_EQ(bios_read_key(), 0x1E61);
    send({0xE0, 0xB7});  // the release of PrtSc is "another interrupt"
    EXPECT_EQ(screen_number, 1);
    uint16_t w;
    EXPECT_FALSE(bios_key_peek(&w));
}

// The BIOS handler as key_hook chains to it, which at the first PrtSc also
// types a second Ctrl+PrtSc into the monitor, as a user who presses twice
// before the capture is over.  Records the hook's depth and the captures
// done by the time each PrtSc arrives.
std::vector<std::pair<int, int>> prtsc_seen;  // {hook_depth, screen_number}
void bios_then_type_again()
{
    bios_key_handler();
    if (kbc_read() != 0x37) return;
    prtsc_seen.push_back({launcher.hook_depth, screen_number});
    if (prtsc_seen.size() == 1) {
        monitor_key_byte(0xE0);
        monitor_key_byte(0x37);
    }
}

TEST_F(Hooked, HotKeyDuringACaptureIsServedAfterIt)
{
    monitor_power_on();  // headless; puts the BIOS handler back in vector 9
    launcher.old_key_vector = bios_then_type_again;
    int_set_vector(9, key_hook);
    prtsc_seen.clear();
    for (uint8_t b : {uint8_t{0x1D}, uint8_t{0xE0}, uint8_t{0x37}}) monitor_key_byte(b);
    machine_idle();  // delivers the queue, and what the capture's tones let in
    EXPECT_EQ(monitor_queued(), 0);
    std::vector<std::pair<int, int>> expect = {{1, 0}, {1, 1}};
    EXPECT_EQ(prtsc_seen, expect) << "never nested: the second arrives once the first capture is done";
    EXPECT_EQ(screen_number, 2);
    EXPECT_EQ(file_size("SCREEN0.BMP"), 173878);
    EXPECT_EQ(file_size("SCREEN1.BMP"), 173878);
    uint16_t w;
    EXPECT_FALSE(bios_key_peek(&w));
    EXPECT_EQ(launcher.hook_depth, 0);
    monitor_power_off();
}

// vgasnap_main in-process, in a fresh directory, never with a window.
class Vgasnap : public Hooked {
protected:
    void SetUp() override
    {
        Hooked::SetUp();
        int_set_vector(9, launcher.old_key_vector);
        fclose(tmp_stream);
        tmp_stream = nullptr;
        remove(tmp_name);
    }
    int run(std::vector<const char*> args)
    {
        std::vector<char*> argv;
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = vgasnap_main((int)args.size(), argv.data());
        fflush(stdout);
        fflush(stderr);
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return status;
    }
    std::string out_, err_;
};

TEST_F(Vgasnap, NoArgumentsGiveTheUsageLineAndNoScratchFile)
{
    EXPECT_EQ(run({"C:\\TOOLS\\SNAP.EXE"}), 1);
    EXPECT_EQ(out_, "Usage: SNAP  program [arguments...]\n");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(file_size(tmp_name), -1);
}

TEST_F(Vgasnap, UnopenableScratchFileEndsWithStatus1BeforeAnyHook)
{
    ASSERT_EQ(mkdir(tmp_name, 0755), 0);
    int_handler before = int_get_vector(9);
    EXPECT_EQ(run({"/usr/bin/vgasnap", "true"}), 1);
    EXPECT_EQ(out_, "Couldn't open temporary file\n");
    EXPECT_EQ(int_get_vector(9), before);
    rmdir(tmp_name);
}

TEST_F(Vgasnap, ChildThatCannotRunIsReportedWithStatus1)
{
    std::string long_arg(126, 'x');  // 127 characters with its blank
    struct {
        std::vector<const char*> args;
        const char* err;
    } cases[] = {
        {{"/usr/bin/vgasnap", "no-such-program"}, "vgasnap: No such file or directory\n"},
        {{"SNAP.EXE", "no*wild"}, "SNAP: No such file or directory\n"},
        {{"vgasnap", "true", long_arg.c_str()}, "vgasnap: Not enough memory\n"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(c.args), 1) << c.err;
        EXPECT_EQ(err_, c.err);
        EXPECT_EQ(out_, "");
        EXPECT_EQ(int_get_vector(9), &bios_key_handler) << "interrupt 9 restored";
        EXPECT_EQ(file_size(tmp_name), -1) << "scratch file deleted";
    }
}

TEST_F(Vgasnap, ChildsOwnExitCodeLeavesStatus0)
{
    EXPECT_EQ(run({"vgasnap", "false"}), 0);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(int_get_vector(9), &bios_key_handler);
    EXPECT_EQ(file_size(tmp_name), -1);
    EXPECT_EQ(tmp_stream, nullptr);
}

// The scratch file is deleted as soon as it is open, so nothing is left
// however the launcher ends; the child sees neither the file nor its stream.
TEST_F(Vgasnap, ScratchFileIsGoneWhileTheChildRuns)
{
    EXPECT_EQ(run({"vgasnap", "ls", "-A"}), 0);
    EXPECT_EQ(out_, "") << "the child's directory is empty";
    EXPECT_EQ(file_size(tmp_name), -1);
}

// No descriptor of the launcher's reaches the child but the standard three and
// the card's (its segment and its change event): here the test's own saved
// streams would be the first to.
TEST_F(Vgasnap, ChildInheritsOnlyTheStandardDescriptorsAndTheCard)
{
    // ls lists its own descriptors; the one it opened to read the listing
    // points back at the listing.
    EXPECT_EQ(run({"vgasnap", "ls", "-l", "/proc/self/fd/"}), 0);
    std::istringstream lines(out_);
    int seen = 0;
    for (std::string line; std::getline(lines, line);) {
        size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        size_t sp = line.rfind(' ', arrow - 1);
        int fd = std::stoi(line.substr(sp + 1, arrow - sp - 1));
        std::string target = line.substr(arrow + 4);
        seen++;
        if (fd <= 2) continue;
        if (fd == 200)
            EXPECT_EQ(target.rfind("/memfd:vga card", 0), 0u) << target;
        else if (fd == 201)
            EXPECT_EQ(target, "anon_inode:[eventfd]");
        else
            EXPECT_NE(target.find("/fd"), std::string::npos) << "descriptor " << fd << " -> " << target;
    }
    EXPECT_GE(seen, 4) << out_;
}

}  // namespace
