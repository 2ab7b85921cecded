// The machine's one hook point: the pump of the window that shows the
// machine (vgasnap's monitor), run by every service of the machine that waits
// (exec_run while the child runs, the speaker's delay during a capture) so
// that the window keeps showing, taking keys and raising their interrupts.
//
// The monitor installs its pump at power-on with machine_set_pump; a program
// without a monitor has none, and then machine_idle does nothing and
// machine_wait only waits on its descriptor.  A pump is
//     void pump(int fd, int wait_ms)
// which does the window's work once and then, unless wait_ms is 0, sleeps
// until fd (if not -1) is readable, the window has something to do, or
// wait_ms milliseconds have passed (-1: no limit).  A pump that has nothing of
// its own to wait on ends with machine_poll(fd, wait_ms).
#pragma once

typedef void (*machine_pump)(int fd, int wait_ms);

// Called by the monitor's power-on (its pump), its power-off (null), and by
// tests (a stand-in pump).
void machine_set_pump(machine_pump pump);

// Called by the services that busy-wait without sleeping (the recording
// speaker's delay): the pump once, never sleeping.
void machine_idle();

// Called by exec_run (with the child's pidfd) and the speaker's delay (with
// -1): the pump once, then sleep as described above.  Returns at once for
// wait_ms 0.
void machine_wait(int fd, int wait_ms);

// The sleep alone: until fd is readable or wait_ms pass (a signal ends it
// early too).  Called by machine_wait without a pump and by pumps.
void machine_poll(int fd, int wait_ms);
