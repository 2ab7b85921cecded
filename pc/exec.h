// The run-and-wait service of vgasnap's PC: finds the program the way the
// launcher's system did (the name as given, then with ".COM" and ".EXE" when
// it has no extension; first where the name points, then along PATH when it
// has no directory part), passes the arguments as one command tail of at most
// 126 characters, runs the child directly with posix_spawn (never through a
// shell) in the launcher's process group, and waits for it, keeping the
// machine's window alive meanwhile.  Failures are errno values; exec_error_text
// turns them into the texts the launcher prints.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest command tail, counting the blank in front of every argument.
const int EXEC_TAIL_MAX = 126;
// Most entries the child's argument vector can need: argument 0, one argument
// per two characters of the tail, and the closing null.
const int EXEC_ARGV_MAX = EXEC_TAIL_MAX / 2 + 2;

// Called by exec_run (with the PATH variable, possibly null) and by tests: the
// look-up of a program name.  PATH entries are separated by ":" as on Linux.
// Returns 0 with the file to run in found (cap bytes), or ENOENT when the name
// has no file-name part, holds a wildcard ("*" or "?"), or nothing was found.
// Only regular files count as found; the first one found is the one run,
// whether or not it can be executed.
int exec_find(const char* name, const char* path_list, char* found, size_t cap);

// Called by exec_run and by tests: the command tail of the arguments args[0..]
// up to a null entry, each preceded by one blank, into tail (EXEC_TAIL_MAX + 1
// bytes).  Returns its length, or -1 when it would be longer than EXEC_TAIL_MAX.
int exec_build_tail(char* const* args, char* tail);

// Called by exec_run and by tests: the child's argument vector made from a
// command tail, as the child's start-up code made it: argv[0] = name, then the
// tail's words split at blanks (runs of blanks count as one; no quoting).  The
// words are cut in place in tail; argv has EXEC_ARGV_MAX entries and ends with
// a null.  Returns the count of arguments, argument 0 included.
int exec_split_tail(const char* name, char* tail, char** argv);

// Called by the launcher for its message, and by tests: the text for an errno
// that exec_run reported ("No such file or directory", "Not enough memory",
// "Too many open files", "Permission denied", "Arg list too big", "Exec format
// error", "Invalid argument"; "Unknown error" for anything else).
const char* exec_error_text(int err);

// Called by the launcher to run its child: name is the program to look up,
// args the child's argument vector as given (args[0] its name, then its
// arguments, null-terminated).  Flushes every stream, starts the child with a
// copy of the environment and waits for it, sleeping in machine_wait()
// (pc/idle.h) on the child's end and whatever the machine's window waits for.  SIGINT and SIGQUIT from the terminal are left to the
// child while it runs (the launcher ignores them meanwhile).  SIGTERM and
// SIGHUP go on to the child; one still running EXEC_GRACE_MS later is killed.
// The child dies with the launcher however the launcher ends (killed outright
// included), and inherits no descriptor but 0, 1, 2 and those passed with
// exec_pass_descriptor.  Returns the child's exit code (128 + the signal number
// when a signal ended it), or -1 when it could not be run, with the errno in
// exec_last_error().
int16_t exec_run(const char* name, char* const* args);
int exec_last_error();
const int EXEC_GRACE_MS = 1000;

// Called by the machine's power-on for the descriptors the child must inherit
// (the vga card's segment); at most four.
void exec_pass_descriptor(int fd);

// Called by the launcher once it has cleaned up after the run: when SIGTERM or
// SIGHUP ended the run, the launcher ends by that signal now (the status a
// shell shows is 128 + its number); otherwise it returns at once.
// exec_ending_signal() tells which signal it was (0: none), for tests.
void exec_end_like_signal();
int exec_ending_signal();

// Called by the monitor around every keyboard interrupt, as the PC's interrupt
// preempts the program: stop the running child (SIGSTOP, then wait until it
// has stopped) and let it go on again (SIGCONT).  Without a running child both
// do nothing.  The child is always signalled by its own pid.
void exec_child_pause();
void exec_child_resume();
// Called by the monitor when the user closes its window: asks the child to end
// (SIGTERM, acted on once a stopped child is resumed); a second call ends it
// for good (SIGKILL).
void exec_child_terminate();
// Called by tests: true between the child's start and its reaping.
bool exec_child_running();
