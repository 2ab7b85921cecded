// Pseudo-terminals and other streams swapped in under the standard
// descriptors for the console tests.
#include "tests/pc/console_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Swaps a pseudo-terminal, or a file, pipe or null device, in under the standard descriptors and
// keeps duplicates of the old ones so that the matching close call can put them back. Tests type
// and read the echo through the master, while settings are read and changed with termios through
// the slave. Each swap flushes stdout first, so that buffered text reaches the stream it was
// written for.
bool test_terminal_open(test_terminal* t, bool on_output)
{
    std::fflush(stdout);
    t->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (t->master < 0 || grantpt(t->master) != 0 || unlockpt(t->master) != 0) return false;
    const char* name = ptsname(t->master);
    t->slave = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (t->slave < 0) return false;
    t->on_output = on_output;
    // The old descriptors are duplicated before dup2 replaces them; -1 records that output was
    // left alone.
    t->saved[0] = dup(0);
    t->saved[1] = on_output ? dup(1) : -1;
    dup2(t->slave, 0);
    if (on_output) dup2(t->slave, 1);
    return true;
}

// Skips whatever is already -1, such as a master closed by test_terminal_hang_up.
void test_terminal_close(test_terminal* t)
{
    std::fflush(stdout);
    if (t->saved[0] >= 0) dup2(t->saved[0], 0), close(t->saved[0]);
    if (t->saved[1] >= 0) dup2(t->saved[1], 1), close(t->saved[1]);
    t->saved[0] = t->saved[1] = -1;
    if (t->slave >= 0) close(t->slave);
    if (t->master >= 0) close(t->master);
    t->slave = t->master = -1;
}

void test_terminal_type(const test_terminal& t, const std::string& bytes)
{
    ssize_t n = write(t.master, bytes.data(), bytes.size());
    (void)n;
}

std::string test_terminal_output(const test_terminal& t)
{
    std::string out;
    struct pollfd p = {t.master, POLLIN, 0};
    char buf[256];
    // A zero timeout takes only what is there now. A hang-up can wake poll without POLLIN, and
    // that ends the loop.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(t.master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

void test_terminal_hang_up(test_terminal* t)
{
    close(t->master);
    t->master = -1;
}

test_terminal_flags test_terminal_read_flags(const test_terminal& t)
{
    struct termios s;
    // Zeroed so that a failed tcgetattr gives flags that are off instead of stray values.
    std::memset(&s, 0, sizeof s);
    tcgetattr(t.slave, &s);
    test_terminal_flags f;
    f.icanon = s.c_lflag & ICANON;
    f.echo = s.c_lflag & ECHO;
    f.isig = s.c_lflag & ISIG;
    f.iexten = s.c_lflag & IEXTEN;
    f.ixon = s.c_iflag & IXON;
    f.icrnl = s.c_iflag & ICRNL;
    f.opost = s.c_oflag & OPOST;
    f.vmin = s.c_cc[VMIN];
    f.vtime = s.c_cc[VTIME];
    return f;
}

std::string test_terminal_settings(const test_terminal& t)
{
    struct termios s;
    std::memset(&s, 0, sizeof s);
    tcgetattr(t.slave, &s);
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "%x:%x:%x:%x", unsigned(s.c_iflag), unsigned(s.c_oflag),
                          unsigned(s.c_cflag), unsigned(s.c_lflag));
    // Each step adds at most a colon, two hex digits and the ending NUL, hence the 4 bytes held
    // back.
    for (int i = 0; i < NCCS && n < int(sizeof buf) - 4; ++i)
        n += std::snprintf(buf + n, sizeof buf - size_t(n), ":%x", s.c_cc[i]);
    return buf;
}

void test_terminal_make_raw(const test_terminal& t)
{
    struct termios s;
    tcgetattr(t.slave, &s);
    cfmakeraw(&s);
    tcsetattr(t.slave, TCSANOW, &s);
}

void test_terminal_no_flow_control(const test_terminal& t)
{
    struct termios s;
    tcgetattr(t.slave, &s);
    s.c_iflag &= ~tcflag_t(IXON);
    tcsetattr(t.slave, TCSANOW, &s);
}

bool test_stream_open(test_stream* s, int fd, const char* kind)
{
    std::fflush(stdout);
    s->fd = fd;
    s->other = -1;
    int stream = -1;
    if (std::strcmp(kind, "file") == 0) {
        char name[] = "/tmp/console_test_XXXXXX";
        stream = mkstemp(name);
        // The unlinked file lives on until its last descriptor is closed, so its name does not
        // stay behind in /tmp.
        if (stream >= 0) unlink(name);
    } else if (std::strcmp(kind, "pipe") == 0) {
        int p[2];
        if (pipe(p) != 0) return false;
        // Standard input gets the read end and output the write end; the test keeps the opposite
        // one in other.
        stream = fd == 0 ? p[0] : p[1];
        s->other = fd == 0 ? p[1] : p[0];
    } else {
        stream = open("/dev/null", O_RDWR);
    }
    if (stream < 0) return false;
    s->saved = dup(fd);
    dup2(stream, fd);
    close(stream);
    return true;
}

void test_stream_close(test_stream* s)
{
    std::fflush(stdout);
    // dup2 also closes the replacement stream that held fd.
    dup2(s->saved, s->fd);
    close(s->saved);
    if (s->other >= 0) close(s->other);
}
