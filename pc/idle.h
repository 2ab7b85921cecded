// Called by every busy-waiting service of the machine (the speaker's delay)
// while it waits, so that a window of the machine keeps showing and taking
// events.  The monitor provides it; without one a no-op default is linked.
#pragma once

void machine_idle();
