// The terminal display's side of the terminal: taking it and giving it back,
// its size, and the writing of a showing's bytes.
//
// The picture goes to a descriptor of its own (a duplicate of standard
// output taken at open), so that descriptors 1 and 2, while they lead to the
// same terminal, can be pointed at a memory file: text the program writes
// there meanwhile would land in the middle of the picture, and is written
// out after the terminal has been given back instead.
//
// Giving the terminal back runs from signal handlers too: it uses only
// write, dup2, lseek, read, ftruncate, tcsetattr and sigprocmask, and reads
// no record that the normal flow leaves half-changed (the held flag is set
// after the terminal was taken and cleared before it is given back).
#include "pc/tty_display.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/display_input.h"

namespace {

// Alternate screen on, cursor hidden; then the mouse: button presses and
// releases (1000), every movement (1003), reported in SGR form (1006).
const char ENTER[] = "\x1b[?1049h\x1b[?25l";
const char MOUSE_ON[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
// The same undone, attributes reset before the normal screen comes back.
const char LEAVE[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";

enum : int {
    CELLS = TTY_MAX_COLS * TTY_MAX_ROWS,
    DOUBLE_CLICK_MS = 400,  // a second press within this is a double click
};

struct tty_state {
    bool open;
    const display_frame* frame;
    int fd;        // the picture's descriptor: a duplicate of standard output
    uint8_t kind;  // TTY_BRAILLE or TTY_HALF_BLOCKS
    bool mouse;    // mouse reports asked for
    tty_fit fit;
    bool saved;  // before holds the settings found when first taken
    struct termios before;
    bool gone;                      // a write failed for good: the terminal hung up
    volatile sig_atomic_t held;     // the terminal is in the display's state
    volatile sig_atomic_t resized;  // SIGWINCH since the last look
    bool full;                      // the next showing writes every cell
    int kept;                       // the memory file standard output and error go to while held
    int saved_out, saved_err;       // descriptors 1 and 2 as they were, -1 when not redirected
    struct sigaction old_winch;
    size_t last_bytes;
    int64_t last_press_ms;  // the last single left press (monotonic ms), 0 none
    int16_t last_press_col, last_press_row;
    int current;               // which of cells[] is on the terminal
    tty_cell cells[2][CELLS];  // the whole terminal, row by row
    tty_cell picture[CELLS];   // the picture's cells alone
    // The picture without its texts' pixels, room for plain_capacity pixels.
    uint8_t* plain;
    int32_t plain_capacity;
    bool native;  // the frame is the terminal's dot grid
    char out[TTY_MAX_BYTES];
};

tty_state tty = {};

void on_winch(int) { tty.resized = 1; }

// Changes the terminal even from the background (the change is made rather
// than the program stopped).
void block_ttou(sigset_t* old)
{
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, old);
}

void write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            struct pollfd pf = {fd, POLLOUT, 0};
            poll(&pf, 1, 100);
        } else {
            tty.gone = true;
            return;
        }
    }
}

bool in_foreground(int fd)
{
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Whether descriptor fd leads to the terminal the picture is on.
bool on_picture_terminal(int fd)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(tty.fd, &b) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}

// Braille wants UTF-8 and a font that has it: the locale's character set
// must be UTF-8, and the Linux console's fonts have half blocks but seldom
// braille.  PC_TTY_CELLS=braille or halfblocks decides instead.
uint8_t choose_kind()
{
    const char* v = std::getenv("PC_TTY_CELLS");
    if (v && std::strcmp(v, "braille") == 0) return TTY_BRAILLE;
    if (v && std::strcmp(v, "halfblocks") == 0) return TTY_HALF_BLOCKS;
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "linux") == 0) return TTY_HALF_BLOCKS;
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (loc == locale_t(0)) return TTY_HALF_BLOCKS;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    freelocale(loc);
    return utf8 ? TTY_BRAILLE : TTY_HALF_BLOCKS;
}

void refit()
{
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    int32_t cols = 80, rows = 24, cell_w = 0, cell_h = 0;
    if (ioctl(tty.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            cell_w = ws.ws_xpixel / ws.ws_col;
            cell_h = ws.ws_ypixel / ws.ws_row;
        }
    }
    if (tty.native)
        tty_fit_whole(cols, rows, tty.kind, &tty.fit);
    else
        tty_fit_picture(cols, rows, cell_w, cell_h, tty.kind, &tty.fit);
    tty.full = true;
}

// Points descriptors 1 and 2 at the memory file while they lead to the
// picture's terminal.
void keep_output()
{
    if (tty.kept < 0) return;
    if (tty.saved_out < 0 && on_picture_terminal(1)) {
        tty.saved_out = fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (tty.saved_out >= 0) dup2(tty.kept, 1);
    }
    if (tty.saved_err < 0 && on_picture_terminal(2)) {
        tty.saved_err = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (tty.saved_err >= 0) dup2(tty.kept, 2);
    }
}

// Descriptors 1 and 2 back, then what was written to them meanwhile.
void give_output_back()
{
    if (tty.saved_out >= 0) {
        dup2(tty.saved_out, 1);
        close(tty.saved_out);
        tty.saved_out = -1;
    }
    if (tty.saved_err >= 0) {
        dup2(tty.saved_err, 2);
        close(tty.saved_err);
        tty.saved_err = -1;
    }
    if (tty.kept < 0) return;
    if (lseek(tty.kept, 0, SEEK_SET) != 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(tty.kept, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        write_all(tty.fd, buf, size_t(n));
    }
    if (ftruncate(tty.kept, 0) != 0) return;
    lseek(tty.kept, 0, SEEK_SET);
}

// Takes the terminal when the program is in its foreground.
bool take()
{
    if (tty.gone || !in_foreground(tty.fd)) return false;
    sigset_t old;
    block_ttou(&old);
    struct termios now;
    if (tcgetattr(tty.fd, &now) == 0) {
        if (!tty.saved) {
            tty.before = now;
            tty.saved = true;
        }
        // Keys typed before the console's raw mode, and the mouse's reports,
        // must not be echoed into the picture.
        now.c_lflag &= tcflag_t(~(ECHO | ECHONL));
        tcsetattr(tty.fd, TCSANOW, &now);
    }
    write_all(tty.fd, ENTER, sizeof ENTER - 1);
    if (tty.mouse) write_all(tty.fd, MOUSE_ON, sizeof MOUSE_ON - 1);
    keep_output();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    tty.resized = 0;
    refit();
    tty.held = 1;
    return true;
}

}  // namespace

int16_t tty_display_open(const display_frame* frame, char* error, size_t cap)
{
    if (!isatty(1)) {
        std::snprintf(error, cap, "no terminal to draw on: standard output is not a terminal");
        return DISPLAY_NONE;
    }
    tty.fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (tty.fd < 0) {
        std::snprintf(error, cap, "no terminal to draw on: %s", std::strerror(errno));
        return DISPLAY_NONE;
    }
    tty.frame = frame;
    tty.native = frame->native != 0;
    tty.kind = choose_kind();
    const char* m = std::getenv("PC_MOUSE");
    tty.mouse = !(m && std::strcmp(m, "none") == 0);
    tty.saved = false;
    tty.gone = false;
    tty.held = 0;
    tty.saved_out = tty.saved_err = -1;
    tty.kept = memfd_create("orbview-output", MFD_CLOEXEC);
    tty.last_bytes = 0;
    tty.current = 0;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &tty.old_winch);
    tty.open = true;
    refit();
    take();
    return DISPLAY_OK;
}

void tty_display_close()
{
    if (!tty.open) return;
    tty_display_release();
    tty.open = false;
    sigaction(SIGWINCH, &tty.old_winch, nullptr);
    if (tty.kept >= 0) close(tty.kept);
    tty.kept = -1;
    close(tty.fd);
    tty.fd = -1;
}

void tty_display_release()
{
    if (!tty.open || !tty.held) return;
    tty.held = 0;
    const int saved_errno = errno;
    sigset_t old;
    block_ttou(&old);
    write_all(tty.fd, LEAVE, sizeof LEAVE - 1);
    if (tty.saved) tcsetattr(tty.fd, TCSANOW, &tty.before);
    give_output_back();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
}

bool tty_display_suspend()
{
    if (!tty.open || !tty.held) return false;
    // Without job control the group is the session's own (a plain sh -c, a
    // service): nobody could continue it, so Ctrl+Z stays a key.
    const pid_t group = getpgrp();
    if (group == getsid(0)) return false;
    kill(-group, SIGTSTP);
    return true;
}

bool tty_display_due()
{
    if (!tty.open || tty.gone) return false;
    if (tty.held) return tty.resized != 0;
    return in_foreground(tty.fd);
}

bool tty_display_show(const uint8_t* pixels, const tty_area& cursor)
{
    if (!tty.open || tty.gone) return false;
    if (!tty.held) {
        if (!take()) return false;
    } else if (!in_foreground(tty.fd)) {
        return false;  // sent to the background while running: the picture waits
    }
    if (tty.resized) {
        tty.resized = 0;
        refit();
    }
    // The picture's cells without the texts' dots, in the whole terminal's
    // cells, and the texts written over them as characters.
    const display_frame& f = *tty.frame;
    const tty_fit& fit = tty.fit;
    const int32_t pixels_n = int32_t(f.width) * f.height;
    if (pixels_n > tty.plain_capacity) {
        uint8_t* p = static_cast<uint8_t*>(std::malloc(size_t(pixels_n)));
        if (!p) return false;
        std::free(tty.plain);
        tty.plain = p;
        tty.plain_capacity = pixels_n;
    }
    tty_hide_text(f, pixels, tty.plain);
    tty_encode_cells(tty.plain, f.width, f.height, fit, tty.kind, tty.picture);
    const int next = 1 - tty.current;
    tty_cell* grid = tty.cells[next];
    const tty_cell blank = {' ', 0, 0};
    for (int32_t i = 0; i < int32_t(fit.cols) * fit.rows; ++i) grid[i] = blank;
    for (int32_t y = 0; y < fit.height; ++y)
        std::memcpy(&grid[(fit.top + y) * fit.cols + fit.left], &tty.picture[y * fit.width],
                    sizeof(tty_cell) * size_t(fit.width));
    tty_place_text(fit, f.width, f.height, f.runs, FRAME_TEXT_RUNS, cursor, grid);
    const tty_fit whole = {fit.cols, fit.rows, 0, 0, fit.cols, fit.rows, fit.dots_x, fit.dots_y};
    size_t n = tty_emit_cells(tty.cells[tty.current], grid, whole, tty.full, tty.out, sizeof tty.out);
    if (n == TTY_EMIT_OVERFLOW) n = 0;  // cannot happen: out has room for every cell
    sigset_t old;
    block_ttou(&old);
    write_all(tty.fd, tty.out, n);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    tty.last_bytes = n;
    tty.current = next;
    tty.full = false;
    return true;
}

// The pointer record of a mouse report, in framebuffer pixels; false for
// reports that are no pointer event (the wheel sideways).
static bool pointer_record(const tty_mouse_report& r, display_input* in)
{
    std::memset(in, 0, sizeof *in);
    const int b = r.code & 3;
    if (r.code & 64) {
        if (b > 1) return false;  // sideways
        in->kind = DISPLAY_WHEEL;
        in->wheel = b == 0 ? 1 : -1;  // wheel up: one notch away from the user
    } else if ((r.code & 32) || b == 3) {
        in->kind = DISPLAY_MOUSE_MOVE;
    } else {
        in->kind = r.release ? DISPLAY_BUTTON_UP : DISPLAY_BUTTON_DOWN;
        in->button = uint8_t(b == 0 ? 1 : b == 1 ? 2 : 3);
    }
    tty_pixel_of_cell(tty.fit, tty.frame->width, tty.frame->height, r.col, r.row, &in->x, &in->y);
    const int32_t cx = r.col - 1 - tty.fit.left, cy = r.row - 1 - tty.fit.top;
    in->inside = cx >= 0 && cy >= 0 && cx < tty.fit.width && cy < tty.fit.height;
    if (in->kind == DISPLAY_BUTTON_DOWN) {
        // Terminals report presses, not clicks: a second left press on the
        // same cell soon after the first is a double click.
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        const int64_t now = int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        const bool again = in->button == 1 && tty.last_press_ms > 0 &&
                           now - tty.last_press_ms <= DOUBLE_CLICK_MS && r.col == tty.last_press_col &&
                           r.row == tty.last_press_row;
        in->clicks = again ? 2 : 1;
        tty.last_press_ms = in->button == 1 && !again ? now : 0;
        tty.last_press_col = r.col;
        tty.last_press_row = r.row;
    }
    return true;
}

int tty_display_mouse(const uint8_t* in, int n)
{
    tty_mouse_report r;
    const int used = tty_decode_mouse(in, n, &r);
    display_input rec;
    if (used > 0 && tty.open && pointer_record(r, &rec)) display_input_post(rec);
    return used;
}

void tty_display_dots(int16_t* width, int16_t* height)
{
    if (tty.resized) {
        // Measured now, so that the screen follows the terminal at once; the
        // next showing writes every cell.
        tty.resized = 0;
        refit();
    }
    *width = int16_t(int32_t(tty.fit.cols) * tty.fit.dots_x);
    *height = int16_t(int32_t(tty.fit.rows) * tty.fit.dots_y);
}

const tty_fit& tty_display_fit() { return tty.fit; }

uint8_t tty_display_kind() { return tty.kind; }

size_t tty_display_last_bytes() { return tty.last_bytes; }
