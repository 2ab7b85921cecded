// The DOS console services on a Linux process.  One byte queue holds every
// key, from the window and from the terminal alike; the terminal's bytes wait
// in a small buffer until they make a whole key (an escape sequence can come
// in pieces, and a lone ESC is only the Escape key once no more bytes follow
// for ESC_TIMEOUT_MS).
//
// A terminal's state belongs to the terminal, not to a handle: the records
// below are kept by device (the terminal's own, not the device file's, so
// that /dev/tty and the terminal's own name are one), so standard input and
// standard output on the same terminal share one raw state, and the settings
// to restore are those found when the terminal was first made raw.  The signal handlers read the records
// while the normal flow may be changing them, so a record is marked raw before
// the terminal is switched and unmarked only after it has been restored.
#include "pc/console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pc/display.h"
#include "pc/display_headless.h"
#include "pc/keyboard.h"
#include "pc/scancodes.h"
#include "pc/tty_display.h"

enum : int {
    QUEUE_SIZE = 256,     // key bytes; far more than one pass of the view loop takes
    PENDING_SIZE = 64,    // terminal bytes of a key still being received
    SEQUENCE_LIMIT = 32,  // parameter bytes beyond which an escape sequence is garbage
    ESC_TIMEOUT_MS = 25,  // quiet time after which ESC stands alone
    IDLE_WAIT_MS = 250,   // longest idle sleep: a wake-up or two a second, whatever comes
    MAX_TERMINALS = 4,
    CONSOLE_FAULTS = 4,  // the fault signals that give the terminal back
};

// The flags that raw mode clears and cooked mode needs.
static const tcflag_t RAW_LFLAGS = ICANON | ECHO | ISIG | IEXTEN;
static const tcflag_t RAW_IFLAGS = IXON | ICRNL;

struct terminal_record {
    bool used;
    dev_t device;  // the terminal's device number, whichever name reached it
    int fd;        // the handle it was first set through
    bool saved;    // cooked holds the settings to restore
    bool wanted;   // the program asked for raw mode (kept over stops and the background)
    struct termios cooked;
    volatile sig_atomic_t raw;  // made raw here and not yet restored
};

struct console_record {
    uint8_t queue[QUEUE_SIZE];  // key bytes, head the oldest
    int16_t head, count;
    keyboard_state keyboard;
    uint8_t pending[PENDING_SIZE];  // terminal bytes not yet a whole key
    int pending_count;
    int64_t last_byte_ms;  // when the last terminal byte came (monotonic)
    bool terminal_gone;    // standard input's terminal hung up
    terminal_record terminals[MAX_TERMINALS];
    volatile sig_atomic_t break_on;
    volatile sig_atomic_t continued;                 // SIGCONT came; follow_terminals has not yet looked
    bool hooks;                                      // the exit and signal hooks are in place
    struct sigaction fault_actions[CONSOLE_FAULTS];  // what the faults did before the hooks
    bool no_terminal;                                // console_leave_terminal: terminals are left alone
    bool took_keys;                                  // the last look without a window found keys
};

static console_record con;

static int64_t now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// ---- the byte queue

// Queues the keys in bytes[0..n), each whole or not at all: an extended key
// is the two bytes 0 and its code.
static void queue_keys(const uint8_t* bytes, int n)
{
    for (int i = 0; i < n;) {
        const int len = bytes[i] == 0 && i + 1 < n ? 2 : 1;
        if (con.count + len <= QUEUE_SIZE) {
            for (int j = 0; j < len; ++j)
                con.queue[(con.head + con.count++) % QUEUE_SIZE] = bytes[i + j];
        }
        i += len;
    }
}

static uint8_t queue_take()
{
    const uint8_t b = con.queue[con.head];
    con.head = int16_t((con.head + 1) % QUEUE_SIZE);
    --con.count;
    return b;
}

int console_queued() { return con.count; }

void console_post_key(int16_t code)
{
    if (code < 1 || code > 511) return;
    uint8_t bytes[2];
    queue_keys(bytes, keyboard_put_code(
                          code > 255 ? uint16_t(KEY_EXTENDED | (code - 256)) : uint16_t(code), bytes));
}

// ---- terminals and their restoration

// Changes a terminal's settings even from a background process group: with
// SIGTTOU blocked the change is made instead of stopping the program (a
// program put in the background while raw still gives the terminal back).
static void set_terminal(int fd, const struct termios* settings)
{
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetattr(fd, TCSANOW, settings);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Gives every terminal made raw here its cooked settings back.  Safe in a
// signal handler: it only reads the records and calls tcsetattr.
static void restore_terminals()
{
    for (terminal_record& t : con.terminals) {
        if (t.used && t.raw && t.saved) {
            set_terminal(t.fd, &t.cooked);
            t.raw = 0;
        }
    }
}

static bool any_raw()
{
    for (const terminal_record& t : con.terminals) {
        if (t.used && t.raw) return true;
    }
    return false;
}

static void at_exit()
{
    restore_terminals();
    tty_display_release();
}

// Ends the program by sig as if no handler had been there, so that the exit
// status (or the core) still tells the signal.
static void end_by_signal(int sig)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// SIGTERM, SIGHUP, SIGQUIT, SIGINT: the terminal back, then the signal's own
// end.  SIGINT from outside while the terminal is raw and break checking is
// off is ignored: the loop runs on.
static void on_signal(int sig)
{
    const int saved_errno = errno;
    if (sig == SIGINT && !con.break_on && any_raw()) {
        errno = saved_errno;
        return;
    }
    restore_terminals();
    tty_display_release();
    end_by_signal(sig);
    errno = saved_errno;
}

// The faults (SIGSEGV, SIGBUS, SIGFPE, SIGABRT): the terminal back, then the
// action that was there before, which is the signal's own end unless a
// sanitizer or a debugging aid had taken the signal (it then gets the fault
// as it came, with its address and context).
static const int FAULT_SIGNALS[CONSOLE_FAULTS] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

static void on_fault(int sig, siginfo_t* info, void* context)
{
    restore_terminals();
    tty_display_release();
    for (int i = 0; i < CONSOLE_FAULTS; ++i) {
        if (FAULT_SIGNALS[i] != sig) continue;
        const struct sigaction& before = con.fault_actions[i];
        if (before.sa_flags & SA_SIGINFO) {
            sigaction(sig, &before, nullptr);
            before.sa_sigaction(sig, info, context);
            return;
        }
        if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            sigaction(sig, &before, nullptr);
            before.sa_handler(sig);
            return;
        }
    }
    end_by_signal(sig);
}

// Job control.  SIGTSTP (kill -TSTP, a shell's suspend) gives the terminal
// back and then stops the program; on continuing, the terminals it had made
// raw, or had been asked to make raw while in the background, are made raw
// again by the normal flow (follow_terminals) as soon as the program's group
// is in the terminal's foreground: a job continued in the background (bg)
// leaves the terminal to the shell until fg.  SIGCONT arrives as well after
// SIGSTOP, which cannot be caught, and after a background start and fg.
static void on_stop(int sig)
{
    const int saved_errno = errno;
    restore_terminals();
    tty_display_release();  // taken again at the display's next showing in the foreground
    end_by_signal(sig);     // stops here; returns once continued
    struct sigaction again;
    std::memset(&again, 0, sizeof again);
    again.sa_handler = on_stop;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESTART;
    sigaction(sig, &again, nullptr);
    con.continued = 1;
    errno = saved_errno;
}

static void on_continue(int) { con.continued = 1; }

// Puts handler on sig unless the program's starter ignores the signal
// (nohup, a background job) or someone else handles it; true when placed.
static bool take_signal(int sig, void (*handler)(int))
{
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return false;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
    return true;
}

// Installed when a terminal is first asked to be raw.  The faults go through
// on_fault even when another handler is there (it is called after the
// terminal is back), unless they are ignored.
static void install_hooks()
{
    if (con.hooks) return;
    con.hooks = true;
    std::atexit(at_exit);
    const int ending[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
    for (int sig : ending) take_signal(sig, on_signal);
    take_signal(SIGTSTP, on_stop);
    take_signal(SIGCONT, on_continue);
    for (int i = 0; i < CONSOLE_FAULTS; ++i) {
        struct sigaction& before = con.fault_actions[i];
        if (sigaction(FAULT_SIGNALS[i], nullptr, &before) != 0) continue;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = on_fault;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | (before.sa_flags & SA_ONSTACK);
        sigaction(FAULT_SIGNALS[i], &sa, nullptr);
    }
}

// A program started in the background (orbview &) shares the shell's
// terminal but must leave it alone: changing its settings would stop the
// program (SIGTTOU) and reading it would stop it too (SIGTTIN), so the
// terminal is used only while the program's process group is in the
// foreground.  A terminal that is not the controlling one has no such rule.
static bool in_foreground(int fd)
{
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Whether handle is a terminal; false for a file, a pipe, the null device or
// a closed handle.
static bool is_terminal(int16_t handle, struct stat* st)
{
    return !con.no_terminal && handle >= 0 && fstat(handle, st) == 0 && S_ISCHR(st->st_mode) &&
           isatty(handle);
}

// The device of the terminal behind fd, the same for every name that reaches
// it: /dev/tty and the controlling terminal's own name (/dev/pts/3) are two
// device files of one terminal, which the terminal itself can tell.
static dev_t device_of(int fd, const struct stat& st)
{
#ifdef TIOCGDEV
    unsigned int d = 0;
    // The kernel's encoding of a device number: minor bits 0..7, major bits
    // 8..19, the rest of the minor above them.
    if (ioctl(fd, TIOCGDEV, &d) == 0)
        return makedev((d >> 8) & 0xFFFu, (d & 0xFFu) | ((d >> 12) & 0xFFF00u));
#endif
    return st.st_rdev;
}

// The record of the terminal on handle, or null.  create: give a new
// terminal a record.
static terminal_record* terminal_of(int16_t handle, bool create)
{
    struct stat st;
    if (!is_terminal(handle, &st)) return nullptr;
    const dev_t device = device_of(handle, st);
    terminal_record* free_slot = nullptr;
    for (terminal_record& t : con.terminals) {
        if (t.used && t.device == device) return &t;
        if (!t.used && !free_slot) free_slot = &t;
    }
    if (!create || !free_slot) return nullptr;
    free_slot->used = true;
    free_slot->device = device;
    free_slot->fd = handle;
    free_slot->saved = false;
    free_slot->wanted = false;
    free_slot->raw = 0;
    return free_slot;
}

// Settings that are themselves raw get line editing, echo, the signal keys,
// flow control, the return key's translation and output processing back.
static void make_cooked_settings(struct termios* s)
{
    if (s->c_lflag & ICANON) return;
    s->c_lflag |= RAW_LFLAGS;
    s->c_iflag |= RAW_IFLAGS;
    s->c_oflag |= OPOST;
}

// Makes the terminal raw from its cooked settings.  refresh: take the
// terminal's settings now as the cooked ones if they are cooked (on coming
// back from a stop: the shell has had the terminal meanwhile).
static void make_raw(terminal_record* t, bool refresh)
{
    struct termios now;
    if (tcgetattr(t->fd, &now) != 0) return;
    if (!t->saved || (refresh && (now.c_lflag & ICANON))) {
        t->cooked = now;
        make_cooked_settings(&t->cooked);
        t->saved = true;
    }
    struct termios raw = t->cooked;
    raw.c_lflag &= ~RAW_LFLAGS;
    raw.c_iflag &= ~RAW_IFLAGS;
    raw.c_cc[VMIN] = 0;  // reads never wait: the console polls
    raw.c_cc[VTIME] = 0;
    t->raw = 1;
    set_terminal(t->fd, &raw);
}

static void make_cooked(terminal_record* t)
{
    if (t->raw && t->saved) {
        set_terminal(t->fd, &t->cooked);
        t->raw = 0;
        return;
    }
    // Not made raw here: a terminal in the shell's hands is left alone; one of
    // our own foreground that is raw from elsewhere is made cooked.
    struct termios now;
    if (!in_foreground(t->fd) || tcgetattr(t->fd, &now) != 0 || (now.c_lflag & ICANON)) return;
    make_cooked_settings(&now);
    set_terminal(t->fd, &now);
    t->raw = 0;
}

// Job control signals are held off while a record and its terminal change
// together, so that a stop never comes between the two.
static void hold_job_signals(sigset_t* old)
{
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTSTP);
    sigaddset(&block, SIGCONT);
    sigprocmask(SIG_BLOCK, &block, old);
}

static void release_job_signals(const sigset_t* old) { sigprocmask(SIG_SETMASK, old, nullptr); }

// Called once a pass through gather: brings the terminals in line with what
// the program asked for after a stop, a continue or a move between
// background and foreground.  Costs nothing while every terminal asked to be
// raw is raw and no continue has come.
static void follow_terminals()
{
    bool pending = con.continued;
    for (const terminal_record& t : con.terminals) pending = pending || (t.used && t.wanted && !t.raw);
    if (!pending) return;
    sigset_t old;
    hold_job_signals(&old);
    const bool continued = con.continued;
    con.continued = 0;
    for (terminal_record& t : con.terminals) {
        if (!t.used || !t.wanted) continue;
        if (in_foreground(t.fd)) {
            // Raw again, also where the mark says raw: after a SIGSTOP the
            // shell may have put its own settings back.
            if (!t.raw || continued) make_raw(&t, continued);
        } else if (continued && t.raw) {
            t.raw = 0;  // continued in the background: the terminal is the shell's
        }
    }
    release_job_signals(&old);
}

uint16_t console_device_info(int16_t handle)
{
    struct stat st;
    if (!is_terminal(handle, &st)) return 0;
    uint16_t info = CONSOLE_INFO_DEVICE | CONSOLE_INFO_CON_IN | CONSOLE_INFO_CON_OUT;
    const terminal_record* t = terminal_of(handle, false);
    struct termios now;
    if ((t && t->raw) ||
        (in_foreground(handle) && tcgetattr(handle, &now) == 0 && !(now.c_lflag & ICANON)))
        info |= CONSOLE_INFO_RAW;
    return info;
}

uint16_t console_set_device_info(int16_t handle, uint8_t info)
{
    sigset_t old;
    hold_job_signals(&old);
    if (terminal_record* t = terminal_of(handle, true)) {
        if (!(info & CONSOLE_INFO_RAW)) {
            t->wanted = false;
            make_cooked(t);
        } else {
            install_hooks();
            t->wanted = true;
            // From the background the wish waits for the foreground.
            if (!t->raw && in_foreground(t->fd)) make_raw(t, false);
        }
    }
    release_job_signals(&old);
    return console_device_info(handle);
}

uint8_t console_break_checking() { return con.break_on ? 1 : 0; }

void console_set_break_checking(uint8_t on) { con.break_on = on ? 1 : 0; }

// ---- the terminal's bytes

// The modifier parameter of an escape sequence (1 + shift 1, alt 2, ctrl 4,
// meta 8) as a shift state.
static uint8_t shifts_of(int modifier)
{
    const int m = modifier > 1 ? modifier - 1 : 0;
    uint8_t s = 0;
    if (m & 1) s |= KEY_SHIFT;
    if (m & (2 | 8)) s |= KEY_ALT;
    if (m & 4) s |= KEY_CTRL;
    return s;
}

// The PC key of a cursor or function key sequence's final letter.
static uint16_t key_of_final(uint8_t f)
{
    switch (f) {
    case 'A':
        return PC_SCAN_GREY | 0x48;
    case 'B':
        return PC_SCAN_GREY | 0x50;
    case 'C':
        return PC_SCAN_GREY | 0x4D;
    case 'D':
        return PC_SCAN_GREY | 0x4B;
    case 'H':
        return PC_SCAN_GREY | 0x47;
    case 'F':
        return PC_SCAN_GREY | 0x4F;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return uint16_t(0x3B + (f - 'P'));  // F1..F4
    default:
        return 0;
    }
}

// The PC key of "ESC [ n ~".
static uint16_t key_of_tilde(int n)
{
    switch (n) {
    case 1:
    case 7:
        return PC_SCAN_GREY | 0x47;  // Home
    case 2:
        return PC_SCAN_GREY | 0x52;  // Ins
    case 3:
        return PC_SCAN_GREY | 0x53;  // Del
    case 4:
    case 8:
        return PC_SCAN_GREY | 0x4F;  // End
    case 5:
        return PC_SCAN_GREY | 0x49;  // PgUp
    case 6:
        return PC_SCAN_GREY | 0x51;  // PgDn
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return uint16_t(0x3B + (n - 11));  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return uint16_t(0x40 + (n - 17));  // F6..F10
    case 23:
        return 0x57;  // F11
    case 24:
        return 0x58;  // F12
    default:
        return 0;  // the paste brackets 200 and 201 among others
    }
}

static uint16_t alt_of_char(uint8_t c)
{
    return keyboard_bios_code(keyboard_key_of_char(c), KEY_ALT, false);
}

// ESC and a byte that starts no sequence: Alt with that key.
static int decode_alt(const uint8_t* in, uint16_t* codes, int* nc)
{
    const uint8_t c = in[1];
    uint16_t code = 0;
    if (c >= 0x20 && c < 0x7F)
        code = alt_of_char(c);
    else if (c == 0x7F || c == 0x08)
        code = keyboard_bios_code(0x0E, KEY_ALT, false);  // Backspace
    else if (c == '\r' || c == '\n')
        code = keyboard_bios_code(0x1C, KEY_ALT, false);  // Enter
    else if (c == '\t')
        code = keyboard_bios_code(0x0F, KEY_ALT, false);
    else if (c >= 1 && c <= 26)
        code = alt_of_char(uint8_t('a' + c - 1));  // Ctrl+Alt+letter: Alt wins
    if (code == 0) {
        codes[(*nc)++] = 27;  // the Escape key, and the byte on its own
        return 1;
    }
    codes[(*nc)++] = code;
    return 2;
}

// "ESC [" ...: parameters, intermediates, a final byte.
static int decode_csi(const uint8_t* in, int n, bool timed_out, uint16_t* codes, int* nc)
{
    int i = 2;
    if (i < n && in[i] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        if (n < 4) return timed_out ? decode_alt(in, codes, nc) : 0;
        if (in[3] >= 'A' && in[3] <= 'E')
            codes[(*nc)++] = keyboard_bios_code(uint16_t(0x3B + in[3] - 'A'), 0, false);
        return 4;
    }
    int p[2] = {0, 0};
    int np = 0;
    bool private_mode = false;
    for (; i < n && in[i] >= 0x30 && in[i] <= 0x3F; ++i) {
        const uint8_t c = in[i];
        if (c >= '0' && c <= '9') {
            if (p[np] < 10000) p[np] = p[np] * 10 + (c - '0');
        } else if (c == ';') {
            if (np < 1) ++np;
        } else if (c != ':') {
            private_mode = true;  // "<", "=", ">", "?": reports, not keys
        }
    }
    while (i < n && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
    const bool garbage = i - 2 > SEQUENCE_LIMIT;  // no key is that long: dropped
    if (i >= n) {
        if (garbage) return n;
        return timed_out ? decode_alt(in, codes, nc) : 0;
    }
    const uint8_t f = in[i];
    if (f < 0x40 || f > 0x7E) return i;  // broken off: the rest is read afresh
    if (private_mode || garbage) return i + 1;
    uint8_t shifts = shifts_of(np >= 1 ? p[1] : 1);
    uint16_t key;
    if (f == '~') {
        key = key_of_tilde(p[0]);
    } else if (f == 'Z') {
        key = 0x0F;  // Shift+Tab
        shifts |= KEY_SHIFT;
    } else {
        key = key_of_final(f);
        if (f >= 'a' && f <= 'd') {  // rxvt's Shift+arrows
            key = key_of_final(uint8_t(f - 'a' + 'A'));
            shifts |= KEY_SHIFT;
        }
    }
    if (key) {
        if (const uint16_t code = keyboard_bios_code(key, shifts, false)) codes[(*nc)++] = code;
    }
    return i + 1;
}

// "ESC O" and a final byte: cursor keys, F1..F4 and the keypad in
// application mode.  Alone it is Alt+Shift+O.
static int decode_ss3(const uint8_t* in, int n, bool timed_out, uint16_t* codes, int* nc)
{
    int i = 2;
    int modifier = 1;
    if (i < n && in[i] >= '1' && in[i] <= '9') modifier = in[i++] - '0';
    if (i >= n) return timed_out ? decode_alt(in, codes, nc) : 0;
    const uint8_t f = in[i];
    if (f < 0x40 || f > 0x7E) return decode_alt(in, codes, nc);
    static const char keypad_finals[] = "jklmnopqrstuvwxyX";
    static const char keypad_chars[] = "*+,-./0123456789=";
    if (f >= 'a' && f <= 'd') {  // rxvt's Ctrl+arrows
        codes[(*nc)++] = keyboard_bios_code(key_of_final(uint8_t(f - 'a' + 'A')), KEY_CTRL, false);
    } else if (const char* k = std::strchr(keypad_finals, f)) {
        codes[(*nc)++] = uint8_t(keypad_chars[k - keypad_finals]);
    } else if (f == 'M') {
        codes[(*nc)++] = keyboard_bios_code(PC_SCAN_GREY | 0x1C, shifts_of(modifier), false);
    } else if (const uint16_t key = key_of_final(f)) {
        if (const uint16_t code = keyboard_bios_code(key, shifts_of(modifier), false))
            codes[(*nc)++] = code;
    }
    return i + 1;
}

// One key from the start of in: the bytes used (0: wait for more) and its
// codes (at most two: the Escape key can come before the byte that follows).
static int decode_one(const uint8_t* in, int n, bool timed_out, uint16_t* codes, int* nc)
{
    const uint8_t b = in[0];
    if (b == 0x1B) {
        if (n == 1) {
            if (!timed_out) return 0;
            codes[(*nc)++] = 27;
            return 1;
        }
        if (in[1] == '[' && (n == 2 || in[2] == '<')) {
            // The terminal display's mouse reports go to the pointer, not the keys.
            const int used = tty_display_mouse(in, n);
            if (used > 0) return used;
            if (used == 0 && !timed_out) return 0;
        }
        if (in[1] == '[') return decode_csi(in, n, timed_out, codes, nc);
        if (in[1] == 'O') return decode_ss3(in, n, timed_out, codes, nc);
        return decode_alt(in, codes, nc);
    }
    if (b == 0x1A && tty_display_suspend()) return 1;  // Ctrl+Z under the terminal display
    if (b == 0x00) {
        codes[(*nc)++] = keyboard_bios_code(0x03, KEY_CTRL, false);  // Ctrl+2 (Ctrl+@)
        return 1;
    }
    if (b == 0x7F || b == 0x08) {
        codes[(*nc)++] = 8;  // the Backspace key, whichever byte the terminal sends for it
        return 1;
    }
    if (b < 0x80) {
        codes[(*nc)++] = b;
        return 1;
    }
    uint32_t cp;
    const int len = keyboard_utf8(in, n, &cp);
    if (len == 0) return timed_out ? n : 0;
    if (const uint8_t c = keyboard_cp437(cp)) codes[(*nc)++] = c;
    return len;
}

int console_decode_terminal(const uint8_t* in, int n, bool timed_out, uint8_t* out, int* out_count)
{
    int used = 0, k = 0;
    while (used < n) {
        uint16_t codes[2];
        int nc = 0;
        const int u = decode_one(in + used, n - used, timed_out, codes, &nc);
        if (u == 0) break;
        used += u;
        for (int i = 0; i < nc; ++i) k += keyboard_put_code(codes[i], out + k);
    }
    *out_count = k;
    return used;
}

// ---- gathering keys

static bool terminal_input()
{
    struct stat st;
    return !con.terminal_gone && is_terminal(0, &st) && in_foreground(0);
}

static void decode_pending(bool force)
{
    if (con.pending_count == 0) return;
    const bool timed_out =
        force || con.pending_count == PENDING_SIZE || now_ms() - con.last_byte_ms >= ESC_TIMEOUT_MS;
    uint8_t out[2 * PENDING_SIZE];
    int k = 0;
    const int used = console_decode_terminal(con.pending, con.pending_count, timed_out, out, &k);
    queue_keys(out, k);
    con.pending_count -= used;
    std::memmove(con.pending, con.pending + used, size_t(con.pending_count));
}

// Takes what the terminal has sent, waiting up to wait_ms for it.
static void read_terminal(int wait_ms)
{
    if (con.pending_count == PENDING_SIZE) decode_pending(true);
    struct pollfd p;
    p.fd = 0;
    p.events = POLLIN;
    p.revents = 0;
    if (poll(&p, 1, wait_ms) > 0) {
        if (p.revents & POLLIN) {
            const ssize_t got =
                read(0, con.pending + con.pending_count, size_t(PENDING_SIZE - con.pending_count));
            if (got > 0) {
                display_note_input();
                con.pending_count += int(got);
                con.last_byte_ms = now_ms();
            } else if ((got == 0 && (p.revents & POLLHUP)) ||
                       (got < 0 && errno != EINTR && errno != EAGAIN)) {
                con.terminal_gone = true;
            }
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            con.terminal_gone = true;
        }
    }
    decode_pending(con.terminal_gone);
}

static void take_window_keys()
{
    display_input in;
    uint8_t out[KEYBOARD_MAX_BYTES];
    while (display_next_key(&in)) queue_keys(out, keyboard_translate(&con.keyboard, in, out));
}

static bool window_open() { return display_is_open() && display_chosen() == DISPLAY_WINDOW; }

// One look at every source; may_wait lets it wait a little when nothing comes.
static void gather(bool may_wait)
{
    follow_terminals();
    const bool terminal = terminal_input();
    // Bytes of an unfinished key are decoded again once ESC has stood alone
    // long enough.
    const int wait = !may_wait ? 0 : con.pending_count > 0 ? ESC_TIMEOUT_MS : IDLE_WAIT_MS;
    if (window_open()) {
        // A window: its wait wakes at once for any event of it, and for the
        // terminal's bytes.
        display_pump_keys(wait, terminal ? 0 : -1);
        take_window_keys();
        if (terminal) read_terminal(0);
        return;
    }
    display_pump_keys(0);  // the headless display's script, or nothing
    take_window_keys();
    // The look after one that found keys ends the drain of the keyboard:
    // the pass that acts on the key must not wait (the terminal display
    // shows its redraw at the next look).
    const int rest = con.count > 0 || con.took_keys ? 0 : wait;
    const int16_t before = con.count;
    if (terminal)
        read_terminal(rest);
    else if (rest > 0 && display_chosen() != DISPLAY_HEADLESS)
        poll(nullptr, 0, rest);  // nothing can come: an idle caller sleeps
    con.took_keys = con.count > before;
}

uint8_t console_input_status(int16_t handle)
{
    if (handle != 0) return 0;
    // A key already waiting needs no look at the sources: draining the
    // keyboard takes what had arrived, not what arrives meanwhile.
    if (con.count > 0) return 255;
    gather(true);
    return con.count > 0 ? 255 : 0;
}

uint8_t console_read_key()
{
    // A scripted headless display hands over one group a pump; once the
    // script is used up it reports the close, at the latest after this many.
    int idle_pumps = 0;
    for (;;) {
        if (con.count > 0) return queue_take();
        gather(true);
        if (con.count > 0 || terminal_input()) continue;
        if (window_open()) {
            if (display_close_requested()) return 0;
            continue;
        }
        if (display_chosen() == DISPLAY_HEADLESS && !display_close_requested() &&
            ++idle_pumps <= DISPLAY_SCRIPT_LIMIT + 1)
            continue;
        return 0;
    }
}

void console_leave_terminal() { con.no_terminal = true; }

void console_guard_terminal() { install_hooks(); }

void console_reset()
{
    restore_terminals();
    con.head = con.count = 0;
    con.keyboard.drop_text = false;
    con.pending_count = 0;
    con.last_byte_ms = 0;
    con.terminal_gone = false;
    con.took_keys = false;
    for (terminal_record& t : con.terminals) {
        t.used = false;
        t.saved = false;
        t.wanted = false;
        t.raw = 0;
    }
    con.break_on = 0;
    con.continued = 0;
    con.no_terminal = false;
}
