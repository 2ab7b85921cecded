// Key to presented picture, from the outside: types keys into a window with
// the XTest extension and times each one to the window's next damage event
// (the X server's report that the window's pixels changed), then tells the
// CPU time the window's process spent over the burst (from /proc).
// Between keys it waits until the window has been quiet for a while, so each
// key meets an idle program.  Keys alternate between two key symbols.
// usage: key_latency WINDOW_ID PID COUNT [KEYSYM_A KEYSYM_B]
// prints: latency_ms_median=... latency_ms_mean=... cpu_ms_per_key=... missed=...
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// user + system time of pid in milliseconds, all its threads.
double cpu_ms(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char buf[2048];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    unsigned long ut = 0, st = 0;
    // after ") ": state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st);
    return double(ut + st) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Waits up to ms for a damage event on the connection; true when one came.
bool wait_damage(Display* d, int damage_base, int ms)
{
    const double end = now_ms() + ms;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_base + XDamageNotify) return true;
        }
        const double left = end - now_ms();
        if (left <= 0) return false;
        pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, int(left) + 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: key_latency WINDOW_ID PID COUNT [KEYSYM_A KEYSYM_B]\n");
        return 2;
    }
    const Window win = Window(std::strtoul(argv[1], nullptr, 0));
    const long pid = std::strtol(argv[2], nullptr, 10);
    const int count = std::atoi(argv[3]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    int ev_base, err_base, damage_base, damage_err;
    if (!XTestQueryExtension(d, &ev_base, &err_base, &ev_base, &err_base) ||
        !XDamageQueryExtension(d, &damage_base, &damage_err)) {
        std::fprintf(stderr, "key_latency: the X server lacks XTest or DAMAGE\n");
        return 1;
    }
    const KeyCode keys[2] = {XKeysymToKeycode(d, XStringToKeysym(argc > 5 ? argv[4] : "Up")),
                             XKeysymToKeycode(d, XStringToKeysym(argc > 5 ? argv[5] : "Down"))};
    XSetInputFocus(d, win, RevertToParent, CurrentTime);
    const Damage damage = XDamageCreate(d, win, XDamageReportNonEmpty);
    XSync(d, False);
    std::vector<double> lat;
    int missed = 0;
    double cpu = 0;
    for (int i = 0; i < count; ++i) {
        // Quiet first: no damage for 60 ms.
        XDamageSubtract(d, damage, None, None);
        while (wait_damage(d, damage_base, 60)) XDamageSubtract(d, damage, None, None);
        const double c0 = cpu_ms(pid);
        const double t0 = now_ms();
        XTestFakeKeyEvent(d, keys[i % 2], True, CurrentTime);
        XTestFakeKeyEvent(d, keys[i % 2], False, CurrentTime);
        XFlush(d);
        if (wait_damage(d, damage_base, 1000)) {
            lat.push_back(now_ms() - t0);
        } else {
            ++missed;
        }
        // The key's whole cost: whatever the program still does once the
        // picture is out (the release, its next look for input).
        XDamageSubtract(d, damage, None, None);
        while (wait_damage(d, damage_base, 30)) XDamageSubtract(d, damage, None, None);
        cpu += cpu_ms(pid) - c0;
    }
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    if (lat.empty()) {
        std::printf("latency_ms_median=0 latency_ms_mean=0 cpu_ms_per_key=0 missed=%d\n", missed);
        return 1;
    }
    std::vector<double> sorted = lat;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : lat) sum += v;
    std::printf("latency_ms_median=%.3f latency_ms_mean=%.3f cpu_ms_per_key=%.3f missed=%d\n",
                sorted[sorted.size() / 2], sum / double(lat.size()), cpu / count, missed);
    return 0;
}
