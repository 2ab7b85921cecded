// A child for the run-and-wait tests: writes its argument vector, its process
// group, what SIGINT and SIGQUIT do to it and whether its parent (the
// launcher, waiting) ignores them to "probe.out" in the current directory,
// one item a line, and ends with the status named by the environment
// variable PROBE_EXIT.  With PROBE_SIGNAL_PARENT set to a signal number it
// first sends that signal to its parent and waits for what comes of it; with
// PROBE_IGNORE_TERM set as well it ignores SIGTERM and SIGHUP meanwhile.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static const char* disposition(int sig)
{
    struct sigaction sa;
    sigaction(sig, nullptr, &sa);
    return sa.sa_handler == SIG_IGN ? "ignored" : sa.sa_handler == SIG_DFL ? "default" : "caught";
}

// "yes" when the parent ignores sig, from the SigIgn mask in its /proc status.
static const char* parent_ignores(int sig)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)getppid());
    FILE* f = fopen(path, "r");
    unsigned long long mask = 0;
    bool found = false;
    while (f && !found && fgets(line, sizeof line, f)) found = sscanf(line, "SigIgn: %llx", &mask) == 1;
    if (f) fclose(f);
    return !found ? "unknown" : (mask >> (sig - 1) & 1) ? "yes" : "no";
}

int main(int argc, char** argv)
{
    FILE* f = fopen("probe.out", "w");
    if (!f) return 99;
    fprintf(f, "argc %d\n", argc);
    for (int i = 0; i < argc; i++) fprintf(f, "[%s]\n", argv[i]);
    fprintf(f, "pgrp %d\n", (int)getpgrp());
    fprintf(f, "sigint %s\nsigquit %s\n", disposition(SIGINT), disposition(SIGQUIT));
    fprintf(f, "parent ignores sigint %s sigquit %s\n", parent_ignores(SIGINT), parent_ignores(SIGQUIT));
    fclose(f);
    if (const char* sig = getenv("PROBE_SIGNAL_PARENT")) {
        if (getenv("PROBE_IGNORE_TERM")) {
            signal(SIGTERM, SIG_IGN);
            signal(SIGHUP, SIG_IGN);
        }
        kill(getppid(), atoi(sig));
        sleep(20);
        return 98;  // nothing came back
    }
    const char* code = getenv("PROBE_EXIT");
    return code ? atoi(code) : 0;
}
