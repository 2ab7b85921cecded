// The run-and-wait service.  The look-up and the command tail follow the
// launcher's system; the running is Linux's: fork and execve with an argument
// vector (no shell ever sees the name or the arguments), waitpid, and the
// child kept in our process group so that a child using the terminal is not
// stopped by SIGTTOU.  Between the fork and the exec the child arranges to
// die with the launcher and drops every descriptor it was not meant to have.
#include "pc/exec.h"
#include "pc/idle.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct child_record {
    pid_t pid;       // > 0 while a child is known
    bool running;    // started and not yet reaped
    bool paused;     // stopped by exec_child_pause
    int term_asked;  // close requests so far
    int status;      // waitpid status once reaped
    int last_error;  // errno of the last failed run
};
static child_record child;

static const int PATH_CAP = 4096;

static bool is_regular_file(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Tries dir + name, then with ".COM" and ".EXE" when the name has no
// extension.  dir is empty or ends with "/".
static bool try_in(const char* dir, size_t dir_len, const char* name, bool has_ext, char* found,
                   size_t cap)
{
    static const char* const suffixes[] = {"", ".COM", ".EXE"};
    int tries = has_ext ? 1 : 3;
    for (int i = 0; i < tries; i++) {
        int n = snprintf(found, cap, "%.*s%s%s", (int)dir_len, dir, name, suffixes[i]);
        if (n < 0 || (size_t)n >= cap) continue;  // a path too long for us cannot be a program we run
        if (is_regular_file(found)) return true;
    }
    return false;
}

int exec_find(const char* name, const char* path_list, char* found, size_t cap)
{
    size_t len = strlen(name);
    if (len == 0 || name[len - 1] == '/' || strpbrk(name, "*?")) return ENOENT;
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    bool has_ext = strchr(base, '.') != nullptr;

    // The name unchanged: relative to the current directory, or where its
    // directory part points.
    if (try_in("", 0, name, has_ext, found, cap)) return 0;
    if (slash || !path_list) return ENOENT;

    char dir[PATH_CAP];
    for (const char* p = path_list; *p;) {
        const char* end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        // An empty entry stands for the current directory, tried already.
        if (n > 0 && n + 2 < sizeof dir) {
            memcpy(dir, p, n);
            if (dir[n - 1] != '/') dir[n++] = '/';
            if (try_in(dir, n, name, has_ext, found, cap)) return 0;
        }
        if (!end) break;
        p = end + 1;
    }
    return ENOENT;
}

int exec_build_tail(char* const* args, char* tail)
{
    size_t len = 0;
    tail[0] = '\0';
    for (int i = 0; args[i]; i++) {
        size_t n = strlen(args[i]);
        if (len + 1 + n > (size_t)EXEC_TAIL_MAX) return -1;
        tail[len++] = ' ';
        memcpy(tail + len, args[i], n);
        len += n;
        tail[len] = '\0';
    }
    return (int)len;
}

int exec_split_tail(const char* name, char* tail, char** argv)
{
    int argc = 0;
    argv[argc++] = const_cast<char*>(name);
    char* p = tail;
    while (*p && argc < EXEC_ARGV_MAX - 1) {
        while (*p == ' ') p++;
        if (!*p) break;
        argv[argc++] = p;
        while (*p && *p != ' ') p++;
        if (*p) *p++ = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}

const char* exec_error_text(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:  // a directory part that leads nowhere
        return "No such file or directory";
    case ENOMEM:
        return "Not enough memory";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
        return "Permission denied";
    case E2BIG:
        return "Arg list too big";
    case ENOEXEC:
        return "Exec format error";
    case EINVAL:
        return "Invalid argument";
    default:
        return "Unknown error";
    }
}

int exec_last_error() { return child.last_error; }

static void reaped(int status)
{
    child.status = status;
    child.running = false;
    child.paused = false;
}

static void nap_ms(long ms)
{
    struct timespec ts = {0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}

static long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Descriptors the machine hands to the child (the vga card's); every other
// descriptor of the launcher is closed on the child's exec.
static const int KEPT_MAX = 4;
static int kept_fds[KEPT_MAX];
static int kept_count;

void exec_pass_descriptor(int fd)
{
    for (int i = 0; i < kept_count; i++)
        if (kept_fds[i] == fd) return;
    if (kept_count == KEPT_MAX || fd < 3) return;
    // Kept in ascending order, for the ranges closed around them.
    int i = kept_count++;
    for (; i > 0 && kept_fds[i - 1] > fd; i--) kept_fds[i] = kept_fds[i - 1];
    kept_fds[i] = fd;
}

// SIGTERM and SIGHUP (a closed terminal, a shutdown) are meant for the whole
// session: while a child runs they go on to it at once; a child that is still
// there after EXEC_GRACE_MS is killed, and the launcher, having cleaned up,
// ends by the same signal (exec_end_like_signal).  Only kill(2) runs in the
// handler, and only for a pid set before the handler is installed.
static volatile sig_atomic_t forward_pid;
static volatile sig_atomic_t ending_signal;

static void forward_signal(int sig)
{
    if (!ending_signal) ending_signal = sig;
    if (forward_pid > 0) kill((pid_t)forward_pid, sig);
}

// However the launcher ends while a child runs (exit() from a lost display,
// say), the child ends too: asked with SIGTERM, killed after the grace.  A
// launcher killed outright is covered by the child's parent-death signal.
static void end_child_at_exit()
{
    if (child.pid <= 0 || !child.running) return;
    kill(child.pid, SIGTERM);
    if (child.paused) kill(child.pid, SIGCONT);
    long deadline = now_ms() + EXEC_GRACE_MS;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid && (WIFEXITED(status) || WIFSIGNALED(status))) break;
        if (r < 0 && errno != EINTR) break;
        if (now_ms() >= deadline) {
            kill(child.pid, SIGKILL);
            while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        nap_ms(10);
    }
    child.running = false;
    child.pid = 0;
}

// The child's side of the fork, up to its exec: only async-signal-safe calls.
// It dies with the launcher (PR_SET_PDEATHSIG), gets back the signals the
// launcher had, inherits no descriptor but the standard three and the kept
// ones, and reports a failed exec's errno through report_fd.
[[noreturn]] static void child_exec(const char* path, char** argv, pid_t parent, bool int_default,
                                    bool quit_default, int report_fd, int fd_limit)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the launcher is gone already
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTERM, &dfl, nullptr);
    sigaction(SIGHUP, &dfl, nullptr);
    if (int_default) sigaction(SIGINT, &dfl, nullptr);
    if (quit_default) sigaction(SIGQUIT, &dfl, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);

    unsigned lo = 3;
    bool ranges_ok = true;
    for (int i = 0; i <= kept_count && ranges_ok; i++) {
        unsigned hi = i < kept_count ? (unsigned)kept_fds[i] - 1 : ~0U;
        if (hi >= lo) ranges_ok = close_range(lo, hi, CLOSE_RANGE_CLOEXEC) == 0;
        if (i < kept_count) lo = (unsigned)kept_fds[i] + 1;
    }
    if (!ranges_ok) {
        // A kernel without close_range: one descriptor at a time.
        for (int fd = 3; fd < fd_limit; fd++) {
            bool keep = false;
            for (int i = 0; i < kept_count; i++) keep = keep || fd == kept_fds[i];
            if (!keep) fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    execve(path, argv, environ);
    int err = errno;
    ssize_t w = write(report_fd, &err, sizeof err);
    (void)w;
    _exit(127);
}

int16_t exec_run(const char* name, char* const* args)
{
    static char path[PATH_CAP];
    static char tail[EXEC_TAIL_MAX + 1];
    static char* argv[EXEC_ARGV_MAX];
    static bool exit_hook_set = false;

    int err = exec_find(name, getenv("PATH"), path, sizeof path);
    if (err == 0 && exec_build_tail(args + 1, tail) < 0) err = ENOMEM;
    if (err) {
        child.last_error = err;
        return -1;
    }
    exec_split_tail(args[0], tail, argv);
    if (!exit_hook_set) {
        atexit(end_child_at_exit);
        exit_hook_set = true;
    }

    fflush(nullptr);

    // Like system(3): Ctrl+C and Ctrl+\ at the terminal are the child's to
    // act on; the launcher must live on to unhook and clean up.  The child
    // gets them back as the launcher had them (still ignored if they were).
    struct sigaction ignore = {}, old_int, old_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    // SIGTERM and SIGHUP wait, blocked, until the child's pid is known.
    sigset_t ending, old_mask;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, &old_mask);
    forward_pid = 0;
    ending_signal = 0;
    struct sigaction forward = {}, old_term, old_hup;
    forward.sa_handler = forward_signal;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &forward, &old_term);
    sigaction(SIGHUP, &forward, &old_hup);

    struct rlimit nofile;
    int fd_limit =
        getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < 65536 ? (int)nofile.rlim_cur : 65536;
    int report[2];
    pid_t pid = -1;
    int rc = 0;
    if (pipe2(report, O_CLOEXEC) != 0) {
        rc = errno;
    } else {
        pid_t parent = getpid();
        pid = fork();
        if (pid == 0)
            child_exec(path, argv, parent, old_int.sa_handler != SIG_IGN, old_quit.sa_handler != SIG_IGN,
                       report[1], fd_limit);
        if (pid < 0) rc = errno;
        close(report[1]);
        if (pid > 0) {
            int exec_err = 0;
            ssize_t n;
            while ((n = read(report[0], &exec_err, sizeof exec_err)) < 0 && errno == EINTR) {
            }
            if (n == (ssize_t)sizeof exec_err) {
                rc = exec_err;
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
        }
        close(report[0]);
    }
    if (rc != 0) {
        sigaction(SIGTERM, &old_term, nullptr);
        sigaction(SIGHUP, &old_hup, nullptr);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        child.last_error = rc;
        return -1;
    }

    // The child's pid is known from here on: what arrived meanwhile goes on now.
    forward_pid = pid;
    child.pid = pid;
    child.running = true;
    child.paused = false;
    child.term_asked = 0;
    child.status = 0;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);

    // The wait sleeps on the child's pidfd (readable once it has ended) and on
    // whatever the machine's pump waits for.  A signal arriving just before
    // the sleep is noticed within a second: the longest sleep.
    int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);  // the C library's header lacks C linkage here
    long kill_at = 0;                                  // when a child told to end by a signal is killed
    while (child.running) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped(status);
            break;
        }
        if (r < 0 && errno != EINTR) {
            reaped(0);  // lost to someone else's wait: nothing left to run
            break;
        }
        int wait_ms = pidfd >= 0 ? 1000 : 4;
        if (ending_signal) {
            long now = now_ms();
            if (kill_at == 0) kill_at = now + EXEC_GRACE_MS;
            if (now >= kill_at) {
                kill(pid, SIGKILL);
                kill_at = now + 100;  // and again, should it still be there
            }
            long left = kill_at - now;
            wait_ms = left < wait_ms ? (int)left : wait_ms;
        }
        machine_wait(pidfd, wait_ms);  // may pause the child and reap it there
    }
    if (pidfd >= 0) close(pidfd);
    child.pid = 0;

    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    forward_pid = 0;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);

    int st = child.status;
    if (WIFEXITED(st)) return (int16_t)WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return (int16_t)(128 + WTERMSIG(st));
    return 0;
}

int exec_ending_signal() { return ending_signal; }

void exec_end_like_signal()
{
    int sig = ending_signal;
    if (!sig) return;
    fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

bool exec_child_running() { return child.pid > 0 && child.running; }

void exec_child_pause()
{
    if (!exec_child_running() || child.paused) return;
    if (kill(child.pid, SIGSTOP) != 0) return;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(child.pid, &status, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r == child.pid && WIFSTOPPED(status))
            child.paused = true;
        else if (r == child.pid)
            reaped(status);  // it ended before the stop took hold
        else
            reaped(0);
        return;
    }
}

void exec_child_resume()
{
    if (!exec_child_running() || !child.paused) return;
    kill(child.pid, SIGCONT);
    child.paused = false;
}

void exec_child_terminate()
{
    if (!exec_child_running()) return;
    // A child stopped for an interrupt stays stopped: the SIGTERM waits
    // until exec_child_resume lets it go on (SIGKILL needs no waiting).
    child.term_asked++;
    kill(child.pid, child.term_asked > 1 ? SIGKILL : SIGTERM);
}
