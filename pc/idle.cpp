// The machine's pump hook and the plain wait beneath it.
#include "pc/idle.h"

#include <poll.h>
#include <time.h>

namespace {

machine_pump installed = nullptr;

}  // namespace

void machine_set_pump(machine_pump pump) { installed = pump; }

void machine_idle()
{
    if (installed) installed(-1, 0);
}

void machine_wait(int fd, int wait_ms)
{
    if (installed)
        installed(fd, wait_ms);
    else
        machine_poll(fd, wait_ms);
}

void machine_poll(int fd, int wait_ms)
{
    if (wait_ms == 0) return;
    if (fd < 0) {
        if (wait_ms < 0) return;  // nothing could ever end the wait
        struct timespec ts = {wait_ms / 1000, (long)(wait_ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
        return;
    }
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, wait_ms);
}
