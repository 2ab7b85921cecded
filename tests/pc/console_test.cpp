// The machine's console services: the terminal decoder as a table of byte
// strings, the one queue that keys from the window and the terminal share,
// raw and cooked mode on a real pseudo-terminal, the break setting, the
// restoration of the terminal on every exit that can be caught, and the key
// read that must not wait when no key can ever come.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/graphics.h"
#include "pc/key_script.h"
#include "tests/pc/console_pty.h"

// ---- the terminal decoder

struct decode_case {
    const char* name;
    std::string bytes;
    bool timed_out;
    std::vector<int> keys;  // the DOS key bytes
    int used;               // -1: all of the bytes
    const char* why;
};

static void PrintTo(const decode_case& c, std::ostream* os) { *os << c.name; }

static const decode_case decode_cases[] = {
    {"csi_up", "\x1b[A", false, {0, 72}, -1, "cursor keys in normal mode"},
    {"csi_down", "\x1b[B", false, {0, 80}, -1, ""},
    {"csi_right", "\x1b[C", false, {0, 77}, -1, ""},
    {"csi_left", "\x1b[D", false, {0, 75}, -1, ""},
    {"ss3_up", "\x1bOA", false, {0, 72}, -1, "cursor keys in application mode"},
    {"ss3_left", "\x1bOD", false, {0, 75}, -1, ""},
    {"ctrl_right", "\x1b[1;5C", false, {0, 116}, -1, "the viewer's spin east"},
    {"ctrl_left", "\x1b[1;5D", false, {0, 115}, -1, "the viewer's spin west"},
    {"ctrl_up", "\x1b[1;5A", false, {0, 141}, -1, ""},
    {"ctrl_down", "\x1b[1;5B", false, {0, 145}, -1, ""},
    {"alt_up", "\x1b[1;3A", false, {0, 152}, -1, ""},
    {"shift_up", "\x1b[1;2A", false, {0, 72}, -1, "Shift leaves the arrows plain"},
    {"ctrl_alt_left", "\x1b[1;7D", false, {0, 155}, -1, "Alt wins over Ctrl"},
    {"rxvt_ctrl_left", "\x1bOd", false, {0, 115}, -1, ""},
    {"home_csi", "\x1b[H", false, {0, 71}, -1, ""},
    {"end_csi", "\x1b[F", false, {0, 79}, -1, ""},
    {"home_ss3", "\x1bOH", false, {0, 71}, -1, ""},
    {"end_ss3", "\x1bOF", false, {0, 79}, -1, ""},
    {"home_1", "\x1b[1~", false, {0, 71}, -1, "the forms of the VT keyboard"},
    {"end_4", "\x1b[4~", false, {0, 79}, -1, ""},
    {"home_7", "\x1b[7~", false, {0, 71}, -1, "rxvt's forms"},
    {"end_8", "\x1b[8~", false, {0, 79}, -1, ""},
    {"ctrl_home", "\x1b[1;5H", false, {0, 119}, -1, ""},
    {"pgup", "\x1b[5~", false, {0, 73}, -1, ""},
    {"pgdn", "\x1b[6~", false, {0, 81}, -1, ""},
    {"ctrl_pgup", "\x1b[5;5~", false, {0, 132}, -1, ""},
    {"ins", "\x1b[2~", false, {0, 82}, -1, ""},
    {"del", "\x1b[3~", false, {0, 83}, -1, ""},
    {"f1_ss3", "\x1bOP", false, {0, 59}, -1, "the viewer's help key"},
    {"f4_ss3", "\x1bOS", false, {0, 62}, -1, ""},
    {"f1_vt", "\x1b[11~", false, {0, 59}, -1, ""},
    {"f1_linux", "\x1b[[A", false, {0, 59}, -1, "the Linux console's F1"},
    {"f5_linux", "\x1b[[E", false, {0, 63}, -1, ""},
    {"f5", "\x1b[15~", false, {0, 63}, -1, ""},
    {"f6", "\x1b[17~", false, {0, 64}, -1, "16 is skipped"},
    {"f10", "\x1b[21~", false, {0, 68}, -1, ""},
    {"f11", "\x1b[23~", false, {0, 133}, -1, ""},
    {"f12", "\x1b[24~", false, {0, 134}, -1, ""},
    {"shift_f1", "\x1b[1;2P", false, {0, 84}, -1, ""},
    {"ctrl_f5", "\x1b[15;5~", false, {0, 98}, -1, ""},
    {"alt_f12", "\x1b[24;3~", false, {0, 140}, -1, ""},
    {"shift_tab", "\x1b[Z", false, {0, 15}, -1, ""},
    {"keypad_app_enter", "\x1bOM", false, {13}, -1, ""},
    {"keypad_app_digit", "\x1bOx", false, {'8'}, -1, ""},
    {"paste_bracket", "\x1b[200~a\x1b[201~", false, {'a'}, -1, "paste brackets are no keys"},
    {"mouse_report", "\x1b[<0;10;5M", false, {}, -1, "a report, not a key"},
    {"alt_t", "\x1bt", false, {0, 20}, -1, "ESC and a letter is Alt and the letter"},
    {"alt_i", "\x1bi", false, {0, 23}, -1, ""},
    {"alt_o", "\x1bo", false, {0, 24}, -1, ""},
    {"alt_shift_t", "\x1bT", false, {0, 20}, -1, ""},
    {"alt_1",
     "\x1b"
     "1",
     false,
     {0, 120},
     -1,
     ""},
    {"alt_backspace", "\x1b\x7f", false, {0, 14}, -1, ""},
    {"ctrl_alt_t", "\x1b\x14", false, {0, 20}, -1, "Alt wins over Ctrl"},
    {"lone_esc_waits", "\x1b", false, {}, 0, "more may follow"},
    {"lone_esc", "\x1b", true, {27}, -1, "nothing followed: the Escape key"},
    {"esc_esc", "\x1b\x1b", false, {27}, 1, "the first is Escape, the second may start a sequence"},
    {"esc_esc_timed_out", "\x1b\x1b", true, {27, 27}, -1, "Escape pressed twice"},
    {"esc_O_waits", "\x1bO", false, {}, 0, "the start of an application-mode key"},
    {"esc_O_alone", "\x1bO", true, {0, 24}, -1, "nothing followed: Alt+Shift+O"},
    {"csi_unfinished", "\x1b[1;5", false, {}, 0, "the rest is on its way"},
    {"csi_broken_off",
     "\x1b[1;5",
     true,
     {0, 26, '1', ';', '5'},
     -1,
     "never finished: Alt+[ and the characters"},
    {"partial_then_key", "a\x1b[", false, {'a'}, 1, "what is whole goes, the rest waits"},
    {"ctrl_c", "\x03", false, {3}, -1, "Ctrl+C arrives as 3"},
    {"enter", "\r", false, {13}, -1, ""},
    {"ctrl_enter", "\n", false, {10}, -1, ""},
    {"tab", "\t", false, {9}, -1, ""},
    {"backspace_del", "\x7f", false, {8}, -1, "most terminals send 127 for Backspace"},
    {"backspace_bs", "\x08", false, {8}, -1, ""},
    {"nul", std::string(1, '\0'), false, {0, 3}, -1, "Ctrl+@ is Ctrl+2 on the PC"},
    {"printables", "q<>?+", false, {'q', '<', '>', '?', '+'}, -1, ""},
    {"utf8", "\xc3\xa9", false, {130}, -1, "UTF-8 to code page 437"},
    {"utf8_waits", "\xc3", false, {}, 0, "the rest of the character is on its way"},
    {"utf8_cut_off", "\xc3", true, {}, -1, "never finished: dropped"},
    {"mixed", "a\x1b[Ab\x1bOP", false, {'a', 0, 72, 'b', 0, 59}, -1, "several keys in one read"},
};

class terminal_decoder : public ::testing::TestWithParam<decode_case> {};

TEST_P(terminal_decoder, keys)
{
    const decode_case& c = GetParam();
    std::vector<uint8_t> out(2 * c.bytes.size() + 1);
    int k = -1;
    const int used = console_decode_terminal(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                             int(c.bytes.size()), c.timed_out, out.data(), &k);
    ASSERT_GE(k, 0);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + k), c.keys) << c.why;
    EXPECT_EQ(used, c.used < 0 ? int(c.bytes.size()) : c.used) << c.why;
}

INSTANTIATE_TEST_SUITE_P(sequences, terminal_decoder, ::testing::ValuesIn(decode_cases),
                         [](const ::testing::TestParamInfo<decode_case>& i) {
                             return std::string(i.param.name);
                         });

// A long run of garbage parameters is dropped rather than waited on forever.
TEST(terminal_decoder_limits, endless_sequence_is_dropped)
{
    std::string s = "\x1b[" + std::string(60, '1');
    std::vector<uint8_t> out(2 * s.size());
    int k = 0;
    const int used = console_decode_terminal(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()),
                                             false, out.data(), &k);
    EXPECT_GT(used, 0);
    EXPECT_EQ(k, 0);
}

// ---- the services on real streams

// What the window delivers for a key code, appended to a script.
static void typed(std::vector<display_input>* script, int16_t code)
{
    display_input r[3];
    const int n = key_script_records(code, r);
    ASSERT_GT(n, 0) << code;
    script->insert(script->end(), r, r + n);
}

class console_services : public ::testing::Test {
protected:
    void SetUp() override
    {
        console_reset();
        display_script(nullptr, 0);
        // Whatever standard input the test run has, it is replaced: the null
        // device unless a test puts a terminal there.
        ASSERT_TRUE(test_stream_open(&input, 0, "null"));
    }
    void TearDown() override
    {
        console_reset();
        if (terminal_open) test_terminal_close(&tty);
        test_stream_close(&input);
        display_script(nullptr, 0);
        closegraph();
    }
    // The headless display, opened as start-up opens graphics.
    static void open_screen()
    {
        int16_t driver = GR_DRIVER_VGA, mode = GR_MODE_VGA_HI;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), GR_OK);
    }
    void open_terminal(bool on_output)
    {
        ASSERT_TRUE(test_terminal_open(&tty, on_output));
        terminal_open = true;
    }
    // Reads keys until count bytes came, with a bound in place of a clock.
    std::vector<int> read_bytes(int count)
    {
        std::vector<int> got;
        for (int polls = 0; int(got.size()) < count && polls < 500; ++polls) {
            while (console_input_status(0) && int(got.size()) < count) got.push_back(console_read_key());
        }
        return got;
    }
    test_stream input = {};
    test_terminal tty = {};
    bool terminal_open = false;
};

TEST_F(console_services, device_information_by_kind)
{
    EXPECT_EQ(console_device_info(0), 0) << "the null device counts as a file";
    test_stream s;
    for (const char* kind : {"file", "pipe"}) {
        ASSERT_TRUE(test_stream_open(&s, 1, kind));
        const uint16_t info = console_device_info(1);
        const uint16_t after = console_set_device_info(1, CONSOLE_INFO_RAW | CONSOLE_INFO_DEVICE);
        test_stream_close(&s);
        EXPECT_EQ(info, 0) << kind;
        EXPECT_EQ(after, 0) << kind << " is left a file";
    }
    EXPECT_EQ(console_device_info(-1), 0) << "no handle";
    EXPECT_EQ(console_device_info(99), 0) << "a handle that is not open";
    open_terminal(false);
    EXPECT_EQ(console_device_info(0), CONSOLE_INFO_DEVICE | CONSOLE_INFO_CON_IN | CONSOLE_INFO_CON_OUT);
}

TEST_F(console_services, raw_mode_and_back)
{
    open_terminal(false);
    const std::string found = test_terminal_settings(tty);
    const uint16_t info = console_set_device_info(0, uint8_t(console_device_info(0) | CONSOLE_INFO_RAW));
    const test_terminal_flags raw = test_terminal_read_flags(tty);
    EXPECT_TRUE(info & CONSOLE_INFO_RAW);
    EXPECT_FALSE(raw.icanon || raw.echo || raw.isig || raw.iexten || raw.ixon || raw.icrnl);
    EXPECT_TRUE(raw.opost) << "messages must still print properly";
    EXPECT_EQ(raw.vmin, 0);
    EXPECT_EQ(raw.vtime, 0);
    const uint16_t cooked = console_set_device_info(0, uint8_t(info & ~CONSOLE_INFO_RAW));
    EXPECT_FALSE(cooked & CONSOLE_INFO_RAW);
    EXPECT_EQ(test_terminal_settings(tty), found) << "cooked is exactly what was found";
}

// Standard input and output on one terminal share its raw state, in either
// order of leaving.
TEST_F(console_services, output_on_the_same_terminal)
{
    open_terminal(true);
    const std::string found = test_terminal_settings(tty);
    std::string settings[2];
    bool raw_seen[2];
    for (int order = 0; order < 2; ++order) {
        console_set_device_info(0, CONSOLE_INFO_RAW);
        console_set_device_info(1, CONSOLE_INFO_RAW);
        raw_seen[order] = console_device_info(0) & console_device_info(1) & CONSOLE_INFO_RAW;
        console_set_device_info(order == 0 ? 0 : 1, 0);
        console_set_device_info(order == 0 ? 1 : 0, 0);
        settings[order] = test_terminal_settings(tty);
    }
    test_terminal_close(&tty);
    terminal_open = false;
    for (int order = 0; order < 2; ++order) {
        EXPECT_TRUE(raw_seen[order]) << order;
        EXPECT_EQ(settings[order], found) << "order " << order;
    }
}

TEST_F(console_services, raw_from_elsewhere_is_left_cooked)
{
    open_terminal(false);
    test_terminal_make_raw(tty);
    EXPECT_TRUE(console_device_info(0) & CONSOLE_INFO_RAW) << "the terminal's own state shows";
    console_set_device_info(0, CONSOLE_INFO_RAW);
    EXPECT_FALSE(test_terminal_read_flags(tty).isig) << "the raw mode set here, not the one found";
    console_set_device_info(0, 0);
    const test_terminal_flags f = test_terminal_read_flags(tty);
    EXPECT_TRUE(f.icanon && f.echo && f.isig && f.iexten && f.ixon && f.icrnl && f.opost);
}

TEST_F(console_services, own_cooked_settings_are_kept)
{
    open_terminal(false);
    test_terminal_no_flow_control(tty);
    console_set_device_info(0, CONSOLE_INFO_RAW);
    console_set_device_info(0, 0);
    EXPECT_FALSE(test_terminal_read_flags(tty).ixon) << "a cooked terminal's choices are its own";
}

TEST_F(console_services, break_checking)
{
    EXPECT_EQ(console_break_checking(), 0) << "off at the start, as on DOS";
    console_set_break_checking(1);
    EXPECT_EQ(console_break_checking(), 1);
    console_set_break_checking(7);
    EXPECT_EQ(console_break_checking(), 1) << "any non-zero value is on";
    console_set_break_checking(0);
    EXPECT_EQ(console_break_checking(), 0);
}

// Keys posted as codes (the picture run's -keys) read back as typed ones:
// an extended key as 0 and its code, codes that are no key as nothing, and a
// pair that no longer fits a full queue not at all rather than half.
TEST_F(console_services, posted_keys_read_back_as_typed)
{
    for (int16_t code : {int16_t('a'), int16_t(256 + 72), int16_t(0), int16_t(13), int16_t(-5),
                         int16_t(512), int16_t(256 + 20)})
        console_post_key(code);
    EXPECT_EQ(console_input_status(0), 255);
    std::vector<int> got;
    while (console_queued() > 0) got.push_back(console_read_key());
    EXPECT_EQ(got, (std::vector<int>{'a', 0, 72, 13, 0, 20}));

    int posted = 0;
    while (console_queued() < 255 && posted < 1000) {
        console_post_key('x');
        ++posted;
    }
    ASSERT_EQ(console_queued(), 255) << "room for one byte more";
    console_post_key(256 + 80);
    EXPECT_EQ(console_queued(), 255) << "an extended key does not fit whole: dropped";
    console_post_key('y');
    EXPECT_EQ(console_queued(), 256);
}

// Window keys on the headless display: an extended key is 0 and its code.
TEST_F(console_services, window_keys_in_the_queue)
{
    display_choose(DISPLAY_HEADLESS);
    open_screen();
    std::vector<display_input> script;
    typed(&script, 256 + 72);
    typed(&script, 27);
    display_script(script.data(), int(script.size()));
    EXPECT_EQ(console_input_status(0), 255);
    EXPECT_EQ(console_input_status(1), 0) << "only standard input has input";
    EXPECT_EQ(console_queued(), 3);
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_EQ(console_read_key(), 72);
    EXPECT_EQ(console_read_key(), 27);
    EXPECT_EQ(console_input_status(0), 0);
    EXPECT_EQ(console_read_key(), 0) << "the script is over: no key can come, the read does not wait";
}

// Keys from the window and from the terminal end up in the one queue, pairs
// whole, and the terminal's bytes are not echoed.
TEST_F(console_services, window_and_terminal_share_the_queue)
{
    open_terminal(false);
    console_set_device_info(0, CONSOLE_INFO_RAW);
    display_choose(DISPLAY_HEADLESS);
    open_screen();
    std::vector<display_input> script;
    typed(&script, 256 + 72);
    script.push_back(script_pause());
    typed(&script, 256 + 20);  // Alt+T, with the text the keyboard drops
    display_script(script.data(), int(script.size()));
    test_terminal_type(tty, "\x1b[1;5Dq\x03");
    std::vector<int> got = read_bytes(8);
    const std::string echo = test_terminal_output(tty);
    console_set_device_info(0, 0);
    // Fold the bytes into keys as the view loop does, then compare as a set:
    // which source a poll looks at first is not fixed.
    std::vector<int> keys;
    for (size_t i = 0; i < got.size(); ++i)
        keys.push_back(got[i] == 0 && i + 1 < got.size() ? 256 + got[++i] : got[i]);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{3, 'q', 256 + 20, 256 + 72, 256 + 115}));
    EXPECT_EQ(echo, "") << "nothing echoed";
}

TEST_F(console_services, lone_escape_after_the_quiet_time)
{
    open_terminal(false);
    console_set_device_info(0, CONSOLE_INFO_RAW);
    test_terminal_type(tty, "\x1b");
    EXPECT_EQ(read_bytes(1), std::vector<int>{27});
}

// Standard input that is not a terminal is never read.
TEST_F(console_services, other_input_is_not_read)
{
    test_stream_close(&input);
    ASSERT_TRUE(test_stream_open(&input, 0, "pipe"));
    const char bytes[] = "abc";
    ASSERT_EQ(write(input.other, bytes, 3), 3);
    EXPECT_EQ(console_input_status(0), 0);
    EXPECT_EQ(console_read_key(), 0) << "no window, no terminal: nothing can come";
    char back[4] = {};
    EXPECT_EQ(read(0, back, 3), 3) << "the bytes are still in the pipe";
}

TEST_F(console_services, read_does_not_wait_after_hang_up)
{
    open_terminal(false);
    console_set_device_info(0, CONSOLE_INFO_RAW);
    test_terminal_type(tty, "x");
    EXPECT_EQ(read_bytes(1), std::vector<int>{'x'});
    test_terminal_hang_up(&tty);
    EXPECT_EQ(console_read_key(), 0);
    EXPECT_EQ(console_read_key(), 0) << "and again for the second byte of a key";
}

TEST_F(console_services, unscripted_headless_read_does_not_wait)
{
    display_choose(DISPLAY_HEADLESS);
    open_screen();
    EXPECT_EQ(console_read_key(), 0);
}

// ---- the terminal restored on the ways out

class console_exits : public console_services {
protected:
    void SetUp() override
    {
        console_services::SetUp();
        open_terminal(false);
        found = test_terminal_settings(tty);
    }
    std::string found;
};

static void raw_then(void (*end)())
{
    console_set_device_info(0, CONSOLE_INFO_RAW);
    end();
    std::_Exit(0);
}

TEST_F(console_exits, exit_restores)
{
    EXPECT_EXIT(raw_then([] { std::exit(3); }), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(test_terminal_settings(tty), found);
}

TEST_F(console_exits, sigterm_restores_and_ends_by_the_signal)
{
    EXPECT_EXIT(raw_then([] { raise(SIGTERM); }), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(test_terminal_settings(tty), found);
}

TEST_F(console_exits, sighup_restores_and_ends_by_the_signal)
{
    EXPECT_EXIT(raw_then([] { raise(SIGHUP); }), ::testing::KilledBySignal(SIGHUP), "");
    EXPECT_EQ(test_terminal_settings(tty), found);
}

TEST_F(console_exits, sigint_ignored_while_raw_without_break_checking)
{
    EXPECT_EXIT(raw_then([] {
                    raise(SIGINT);
                    std::_Exit(console_device_info(0) & CONSOLE_INFO_RAW ? 5 : 6);
                }),
                ::testing::ExitedWithCode(5), "");
}

TEST_F(console_exits, sigint_with_break_checking_restores_and_ends)
{
    EXPECT_EXIT(raw_then([] {
                    console_set_break_checking(1);
                    raise(SIGINT);
                }),
                ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(test_terminal_settings(tty), found);
}

TEST_F(console_exits, ignored_hang_up_stays_ignored)
{
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            raw_then([] {
                raise(SIGHUP);
                std::_Exit(7);
            });
        },
        ::testing::ExitedWithCode(7), "")
        << "a program started under nohup keeps running";
}

// ---- the faults and SIGQUIT

struct ending_case {
    const char* name;
    int sig;
    void (*end)();
};

static void PrintTo(const ending_case& c, std::ostream* os) { *os << c.name; }

static const ending_case ending_cases[] = {
    {"sigquit", SIGQUIT, [] { raise(SIGQUIT); }}, {"sigsegv", SIGSEGV, [] { raise(SIGSEGV); }},
    {"sigbus", SIGBUS, [] { raise(SIGBUS); }},    {"sigfpe", SIGFPE, [] { raise(SIGFPE); }},
    {"abort", SIGABRT, [] { std::abort(); }},
};

// Ended by the signal itself.  Under AddressSanitizer the faults go on to the
// sanitizer's own handler once the terminal is back, which reports and
// aborts: any end by a signal will do there.
static bool ended_by(int status, int sig)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)sig;
    return WIFSIGNALED(status);
#else
    return WIFSIGNALED(status) && WTERMSIG(status) == sig;
#endif
}

// The signals below would leave a core file behind.
static void no_core()
{
    struct rlimit none;
    none.rlim_cur = none.rlim_max = 0;
    setrlimit(RLIMIT_CORE, &none);
}

class console_endings : public console_exits, public ::testing::WithParamInterface<ending_case> {};

TEST_P(console_endings, restore_and_end_by_the_signal)
{
    const ending_case& c = GetParam();
    EXPECT_EXIT(
        {
            no_core();
            raw_then(c.end);
        },
        [&c](int status) { return ended_by(status, c.sig); }, "");
    EXPECT_EQ(test_terminal_settings(tty), found);
}

INSTANTIATE_TEST_SUITE_P(signals, console_endings, ::testing::ValuesIn(ending_cases),
                         [](const ::testing::TestParamInfo<ending_case>& i) {
                             return std::string(i.param.name);
                         });

// ---- job control and terminals with two names

// Polls for up to 20 s until the terminal is raw (or cooked) as a child
// process leaves it.
static bool terminal_becomes(const test_terminal& t, bool raw)
{
    for (int i = 0; i < 2000; ++i) {
        if (test_terminal_read_flags(t).icanon != raw) return true;
        poll(nullptr, 0, 10);
    }
    return false;
}

// A child process of the test, killed and reaped however the test ends.
struct test_child {
    pid_t pid = -1;
    ~test_child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Waits for the child's end (or stop, with WUNTRACED); its status.
    int wait(int options)
    {
        int status = 0;
        if (waitpid(pid, &status, options) != pid) return -1;
        if (!WIFSTOPPED(status)) pid = -1;
        return status;
    }
};

// The console polls the terminal in a child in a process group of its own
// (one that is not orphaned, so that SIGTSTP really stops it): stopped, the
// terminal is as it was before; continued, it is raw again with the same
// settings; ended, it is as before once more.
TEST_F(console_exits, stop_gives_the_terminal_back_and_continue_makes_it_raw_again)
{
    test_child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        setpgid(0, 0);
        console_set_device_info(0, CONSOLE_INFO_RAW);
        for (;;) console_input_status(0);
    }
    ASSERT_TRUE(terminal_becomes(tty, true));
    const std::string raw = test_terminal_settings(tty);
    for (int round = 0; round < 2; ++round) {
        kill(child.pid, SIGTSTP);
        const int stopped = child.wait(WUNTRACED);
        ASSERT_TRUE(stopped >= 0 && WIFSTOPPED(stopped)) << round;
        EXPECT_EQ(test_terminal_settings(tty), found)
            << "while stopped the terminal is as it was, round " << round;
        kill(child.pid, SIGCONT);
        ASSERT_TRUE(terminal_becomes(tty, true)) << "raw again after continuing, round " << round;
        EXPECT_EQ(test_terminal_settings(tty), raw) << round;
    }
    kill(child.pid, SIGTERM);
    const int ended = child.wait(0);
    EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM);
    EXPECT_EQ(test_terminal_settings(tty), found);
}

// The terminal as the controlling terminal of a new session, reached as
// /dev/tty on standard input and by its own name on standard output: its
// settings are saved once and come back exactly, whether the handles are set
// cooked again (in either order) or the program exits while raw.
TEST_F(console_exits, two_names_of_one_terminal_come_back_exactly)
{
    enum { LEAVE_INPUT_FIRST, LEAVE_OUTPUT_FIRST, EXIT_RAW };
    for (int way : {LEAVE_INPUT_FIRST, LEAVE_OUTPUT_FIRST, EXIT_RAW}) {
        test_child child;
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            if (setsid() < 0 || ioctl(tty.slave, TIOCSCTTY, 0) != 0) _exit(20);
            const int named = open("/dev/tty", O_RDWR);
            if (named < 0 || dup2(named, 0) < 0 || dup2(tty.slave, 1) < 0) _exit(21);
            console_set_device_info(0, CONSOLE_INFO_RAW);
            console_set_device_info(1, CONSOLE_INFO_RAW);
            if (!(console_device_info(0) & console_device_info(1) & CONSOLE_INFO_RAW)) _exit(22);
            if (way == EXIT_RAW) std::exit(0);
            console_set_device_info(way == LEAVE_INPUT_FIRST ? 0 : 1, 0);
            console_set_device_info(way == LEAVE_INPUT_FIRST ? 1 : 0, 0);
            _exit(0);
        }
        const int ended = child.wait(0);
        ASSERT_TRUE(WIFEXITED(ended)) << way;
        ASSERT_EQ(WEXITSTATUS(ended), 0) << way;
        EXPECT_EQ(test_terminal_settings(tty), found) << "way " << way;
    }
}
