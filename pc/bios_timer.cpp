// The BIOS clock from the host's local time of day.  A tick is 65536 periods
// of the timer chip's 1193182 Hz input, so the count is the time since
// midnight in seconds times 1193182 / 65536, truncated.
#include "pc/bios_timer.h"

#include <time.h>

struct bios_timer_state {
    bool held;       // a test has fixed the count
    uint32_t ticks;  // the fixed count while held
};

static bios_timer_state timer;

enum : uint32_t { TIMER_CHIP_HZ = 1193182 };

uint32_t bios_timer_ticks()
{
    if (timer.held) return timer.ticks;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t secs = now.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    // Periods of the timer chip since local midnight; a leap second (tm_sec
    // 60) stays in the day and the modulo below keeps the count in range.
    const uint64_t secs_of_day =
        uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec);
    const uint64_t periods =
        secs_of_day * TIMER_CHIP_HZ + uint64_t(now.tv_nsec) * TIMER_CHIP_HZ / 1000000000u;
    const uint64_t ticks = periods / 65536u;
    return uint32_t(ticks % BIOS_TICKS_PER_DAY);
}

void bios_timer_set(uint32_t ticks)
{
    timer.held = true;
    timer.ticks = ticks;
}

void bios_timer_run() { timer.held = false; }
