// The BIOS timer tick count, the 32-bit word pair at 0040h:006Ch that the
// timer interrupt advances about 18.2065 times a second (1193182 / 65536 Hz)
// and that starts again from 0 at midnight (1573040 ticks make a day).  Here
// it is worked out from the local time of day whenever it is read, so nothing
// has to tick in the background.
#pragma once
#include <cstdint>

enum : uint32_t {
    BIOS_TICKS_PER_DAY = 0x1800B0,  // the count at which the BIOS wraps to 0
};

// Called by the mouse layer's event handler when an event arrives (and by any
// program that reads the BIOS clock): ticks since midnight, 0..0x1800AF.
uint32_t bios_timer_ticks();

// Called by tests: from now on bios_timer_ticks() returns ticks and stands
// still there, so that a test sees one known value.
void bios_timer_set(uint32_t ticks);
// Called by tests after bios_timer_set: the clock follows the time of day
// again.
void bios_timer_run();
