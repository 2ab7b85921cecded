// The PC's interrupt vectors, as far as vgasnap needs them: a table of 256
// handlers in the launcher's own process.  A handler is a plain function with
// no arguments and no result; "registers" need no saving because a handler is
// an ordinary call on the launcher's stack.  Only interrupt 9 (the keyboard) is
// ever raised: by the monitor, once for every byte the keyboard sends.
#pragma once
#include <cstdint>

typedef void (*int_handler)();

// Called by vgasnap's start-up before it hooks the keyboard (to remember the
// handler it chains to) and by tests: the handler now in vector n, or null
// when none was ever set.
int_handler int_get_vector(uint8_t n);

// Called by vgasnap to hook and to unhook interrupt 9, by the BIOS keyboard's
// power-on to install the BIOS handler, and by tests: every following
// int_raise(n) enters h.
void int_set_vector(uint8_t n, int_handler h);

// Called by the monitor for every keyboard byte (with the child stopped), and
// by tests: enters the handler in vector n as the hardware would.  An empty
// vector does nothing.  The handler may raise interrupts itself (a nested
// activation); int_nesting(), read by tests, counts the activations in
// progress.
void int_raise(uint8_t n);
int int_nesting();

// Called by a handler that chains to the handler it replaced (key_hook calls
// the BIOS handler this way): the previous handler runs to completion, then
// control comes back.  A null handler returns at once.
void int_call(int_handler h);
