// Window start to first presented picture, and what the program then holds,
// from the outside: starts a command (in a process group of its own) and
// times it from the start to the first damage of the X screen that covers at
// least nine tenths of a WIDTH x HEIGHT window (the X server's report that a
// picture of the window's size reached the screen).  Then it waits until the
// screen has been quiet for a while, reads the program's resident memory and
// thread count from /proc, and ends the group.  RUNS runs; the medians.
// usage: first_picture WIDTH HEIGHT RUNS COMMAND [ARGS...]
// prints: start_ms_median=... rss_kb_median=... threads=... missed=...
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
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

// One field of /proc/PID/status ("VmRSS", "Threads"), its first number.
long status_field(pid_t pid, const char* name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long v = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            v = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return v;
}

// Waits up to ms for the next damage rectangle; its area in *area.
bool next_damage(Display* d, int damage_base, int ms, long* area)
{
    const double end = now_ms() + ms;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_base + XDamageNotify) {
                const XDamageNotifyEvent& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
                *area = long(n.area.width) * n.area.height;
                return true;
            }
        }
        const double left = end - now_ms();
        if (left <= 0) return false;
        pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, int(left) + 1);
    }
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: first_picture WIDTH HEIGHT RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    const long want = std::atol(argv[1]) * std::atol(argv[2]) * 9 / 10;
    const int runs = std::atoi(argv[3]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    int damage_base, damage_err;
    if (!XDamageQueryExtension(d, &damage_base, &damage_err)) {
        std::fprintf(stderr, "first_picture: the X server lacks DAMAGE\n");
        return 1;
    }
    // The root window's damage takes in every window drawn on the screen.
    const Damage damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
    std::vector<double> start, rss;
    long threads = 0;
    int missed = 0;
    for (int r = 0; r < runs; ++r) {
        XSync(d, False);
        long area = 0;
        while (next_damage(d, damage_base, 50, &area)) {
        }
        const double t0 = now_ms();
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execvp(argv[4], argv + 4);
            _exit(127);
        }
        bool seen = false;
        while (!seen && next_damage(d, damage_base, int(t0 + 10000 - now_ms()), &area))
            seen = area >= want;
        if (seen) {
            start.push_back(now_ms() - t0);
            // Settled: the screen quiet for 300 ms, or 3 s gone.
            const double give_up = now_ms() + 3000;
            while (now_ms() < give_up && next_damage(d, damage_base, 300, &area)) {
            }
            rss.push_back(double(status_field(pid, "VmRSS")));
            threads = status_field(pid, "Threads");
        } else {
            ++missed;
        }
        kill(-pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    std::printf("start_ms_median=%.2f rss_kb_median=%.0f threads=%ld missed=%d\n", median(start),
                median(rss), threads, missed);
    return start.empty() ? 1 : 0;
}
