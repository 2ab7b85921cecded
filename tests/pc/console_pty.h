// Test support for the console: a pseudo-terminal put on standard input (and,
// if asked, standard output) of the test process, so that the console meets a
// real terminal without one being attached to the test run; and the other
// kinds of standard stream (a file, a pipe, the null device).
#pragma once
#include <string>

struct test_terminal {
    int master;    // the side a user types into and reads the echo from
    int slave;     // the terminal itself
    int saved[2];  // the process's standard input and output before
    bool on_output;
};

// The settings that raw mode changes, as read from the terminal.
struct test_terminal_flags {
    bool icanon, echo, isig, iexten, ixon, icrnl, opost;
    int vmin, vtime;
};

// Puts a new pseudo-terminal on descriptor 0 (and 1 when on_output); false
// if none can be had.
bool test_terminal_open(test_terminal* t, bool on_output);
// Gives the process its standard streams back and closes the terminal.
void test_terminal_close(test_terminal* t);
// Bytes as if typed at the terminal.
void test_terminal_type(const test_terminal& t, const std::string& bytes);
// What the terminal shows (echo, output), read without waiting.
std::string test_terminal_output(const test_terminal& t);
// The user's side goes away: the terminal hangs up.
void test_terminal_hang_up(test_terminal* t);
test_terminal_flags test_terminal_read_flags(const test_terminal& t);
// Every setting of the terminal as one comparable string.
std::string test_terminal_settings(const test_terminal& t);
// Makes the terminal raw, as a program that left it so would.
void test_terminal_make_raw(const test_terminal& t);
// Turns flow control off, as "stty -ixon" does.
void test_terminal_no_flow_control(const test_terminal& t);

// Puts another kind of stream on descriptor fd (0 or 1) and gives the old one
// back; kind is "file" (a scratch file), "pipe" or "null".
struct test_stream {
    int fd;
    int saved;
    int other;  // the pipe's other end
};
bool test_stream_open(test_stream* s, int fd, const char* kind);
void test_stream_close(test_stream* s);
