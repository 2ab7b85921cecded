// The run-and-wait service: the look-up order, the command tail and its
// limit, the error texts, and real runs of a probe child.
#include "pc/exec.h"
#include "pc/idle.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What the wait loop's idle calls do in a test: nothing, or act as the
// monitor would with the running child.
enum idle_action { IDLE_NOTHING, IDLE_PAUSE_THEN_RESUME, IDLE_TERMINATE, IDLE_TERMINATE_WHILE_PAUSED };
static idle_action idle_mode = IDLE_NOTHING;
static int idle_calls = 0;
static char child_state_while_paused = '?';

static bool ignored(int sig)
{
    struct sigaction sa;
    sigaction(sig, nullptr, &sa);
    return sa.sa_handler == SIG_IGN;
}

// The state letter of our only child process, from /proc ('T': stopped).
static char child_state()
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/children", (int)getpid());
    int pid = 0;
    FILE* f = fopen(path, "r");
    if (!f) return '?';
    if (fscanf(f, "%d", &pid) != 1) pid = 0;
    fclose(f);
    if (pid <= 0) return '?';
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    f = fopen(path, "r");
    if (!f) return '?';
    char state = '?';
    if (fscanf(f, "%*d (%*[^)]) %c", &state) != 1) state = '?';
    fclose(f);
    return state;
}

// Replaces the no-op default: the run-and-wait service calls this while it waits.
static void test_pump(int fd, int wait_ms)
{
    idle_calls++;
    if (idle_mode == IDLE_PAUSE_THEN_RESUME && idle_calls == 1) {
        exec_child_pause();
        child_state_while_paused = child_state();
        exec_child_resume();
    } else if (idle_mode == IDLE_TERMINATE) {
        exec_child_terminate();
    } else if (idle_mode == IDLE_TERMINATE_WHILE_PAUSED && idle_calls == 1) {
        // As when the window is closed during a capture.
        exec_child_pause();
        exec_child_terminate();
        child_state_while_paused = child_state();
        exec_child_resume();
    }
    machine_poll(fd, wait_ms);
}

// The stand-in is the machine's pump for the whole test program.
static const bool pump_installed = (machine_set_pump(test_pump), true);

namespace {

// A fresh directory made current for the test, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    void file(const std::string& path, const char* text = "x", mode_t mode = 0755)
    {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) mkdir(path.substr(0, slash).c_str(), 0755);
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    }
    scratch_folder dir_{"exec_test", scratch_folder::ENTER};
};

struct lookup_case {
    std::vector<const char*> files;  // made in the current directory
    const char* name;
    const char* path;      // PATH, relative entries resolved against the test directory
    const char* expected;  // what is found, or null for ENOENT
    const char* why;
};

// The case's reason names the test.
void PrintTo(const lookup_case& c, std::ostream* os) { *os << c.why; }

const lookup_case lookup_cases[] = {
    {{"prog", "prog.COM", "prog.EXE"}, "prog", "", "prog", "the bare name comes first"},
    {{"prog.COM", "prog.EXE"}, "prog", "", "prog.COM", ".COM before .EXE"},
    {{"prog.EXE"}, "prog", "", "prog.EXE", ".EXE last"},
    {{"prog.EXE", "p1/prog"}, "prog", "p1", "prog.EXE", "the current directory before PATH"},
    {{"p1/prog.EXE", "p2/prog"},
     "prog",
     "p1:p2",
     "p1/prog.EXE",
     "PATH in order, every suffix per entry"},
    {{"p2/prog"}, "prog", "p1::p2/", "p2/prog", "empty entries and a trailing slash"},
    {{"p1/prog"}, "sub/prog", "p1", nullptr, "a directory part is never looked up in PATH"},
    {{"sub/prog.COM"}, "sub/prog", "", "sub/prog.COM", "suffixes are tried in the named directory"},
    {{"prog.txt.COM", "prog.txt"},
     "prog.txt",
     "",
     "prog.txt",
     "a name with an extension gets no suffix"},
    {{"prog.txt.COM"}, "prog.txt", "", nullptr, "...not even when only the suffixed file exists"},
    {{"p1/prog/x"}, "prog", "p1", nullptr, "a directory is not a program"},
    {{"prog"}, "pro?", "", nullptr, "wildcard ?"},
    {{"prog"}, "*", "", nullptr, "wildcard *"},
    {{"sub/prog"}, "sub/", "", nullptr, "no file-name part"},
    {{}, "", "", nullptr, "empty name"},
    {{}, "nowhere/prog", "", nullptr, "a directory that does not exist"},
};

class ExecLookup : public TempDir, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(ExecLookup, FindsTheFirstCandidateOrNothing)
{
    const lookup_case& c = GetParam();
    for (const char* f : c.files) file(f);
    char found[4096] = "";
    int err = exec_find(c.name, c.path, found, sizeof found);
    if (c.expected) {
        EXPECT_EQ(err, 0) << c.why;
        EXPECT_STREQ(found, c.expected) << c.why;
    } else {
        EXPECT_EQ(err, ENOENT) << c.why << " (found " << found << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExecLookup, ::testing::ValuesIn(lookup_cases));

TEST_F(TempDir, LookupWithoutPathVariableSearchesOnlyHere)
{
    file("p1/prog");
    char found[256];
    EXPECT_EQ(exec_find("prog", nullptr, found, sizeof found), ENOENT);
}

TEST_F(TempDir, LookupInAbsolutePathEntry)
{
    file("p1/prog");
    std::string list = "/nonexistent:" + dir_.string() + "/p1";
    char found[4096];
    ASSERT_EQ(exec_find("prog", list.c_str(), found, sizeof found), 0);
    EXPECT_EQ(std::string(found), dir_.string() + "/p1/prog");
}

TEST(ExecTail, EachArgumentGetsOneLeadingBlank)
{
    char a1[] = "one", a2[] = "two words", a3[] = "";
    char* args[] = {a1, a2, a3, nullptr};
    char tail[EXEC_TAIL_MAX + 1];
    ASSERT_EQ(exec_build_tail(args, tail), 15);
    EXPECT_STREQ(tail, " one two words ");

    char* none[] = {nullptr};
    EXPECT_EQ(exec_build_tail(none, tail), 0);
    EXPECT_STREQ(tail, "");
}

TEST(ExecTail, LimitIs126CharactersWithTheBlanks)
{
    // Two arguments: 1 + 62 + 1 + n characters.
    std::string first(62, 'a');
    struct {
        size_t second;
        int expected;
    } cases[] = {{62, 126}, {63, -1}, {0, 64}};
    for (auto c : cases) {
        std::string second(c.second, 'b');
        char* args[] = {&first[0], &second[0], nullptr};
        char tail[EXEC_TAIL_MAX + 1];
        EXPECT_EQ(exec_build_tail(args, tail), c.expected) << "second argument of " << c.second;
    }
    std::string one(126, 'c');  // 127 with its blank
    char* args[] = {&one[0], nullptr};
    char tail[EXEC_TAIL_MAX + 1];
    EXPECT_EQ(exec_build_tail(args, tail), -1);
}

TEST(ExecTail, SplitAtBlanksWithTheNameFirst)
{
    struct {
        const char* tail;
        std::vector<std::string> argv;
        const char* why;
    } cases[] = {
        {"", {"prog"}, "no arguments"},
        {" a b", {"prog", "a", "b"}, "plain"},
        {" two words", {"prog", "two", "words"}, "an argument with a blank becomes two"},
        {"   a  ", {"prog", "a"}, "runs of blanks and empty arguments vanish"},
        {" \"q r\"", {"prog", "\"q", "r\""}, "no quoting"},
    };
    for (auto& c : cases) {
        char tail[EXEC_TAIL_MAX + 1];
        strcpy(tail, c.tail);
        char* argv[EXEC_ARGV_MAX];
        int n = exec_split_tail("prog", tail, argv);
        ASSERT_EQ(n, (int)c.argv.size()) << c.why;
        for (int i = 0; i < n; i++) EXPECT_EQ(argv[i], c.argv[i]) << c.why;
        EXPECT_EQ(argv[n], nullptr) << c.why;
    }
}

TEST(ExecTail, SplitOfTheLongestTailFitsTheVector)
{
    std::string t;
    for (int i = 0; i < 63; i++) t += " x";  // 126 characters, 63 arguments
    char tail[EXEC_TAIL_MAX + 1];
    strcpy(tail, t.c_str());
    char* argv[EXEC_ARGV_MAX];
    EXPECT_EQ(exec_split_tail("p", tail, argv), 64);
    EXPECT_EQ(argv[64], nullptr);
}

TEST(ExecErrors, TextsOfTheRunErrors)
{
    struct {
        int err;
        const char* text;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {ENOTDIR, "No such file or directory"},
        {ENOMEM, "Not enough memory"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "Permission denied"},
        {EPERM, "Permission denied"},
        {E2BIG, "Arg list too big"},
        {ENOEXEC, "Exec format error"},
        {EINVAL, "Invalid argument"},
        {ETXTBSY, "Unknown error"},
        {0, "Unknown error"},
    };
    for (auto c : cases) EXPECT_STREQ(exec_error_text(c.err), c.text) << "errno " << c.err;
}

std::string read_all(const char* path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExecRun : public TempDir {};

TEST_F(ExecRun, ChildGetsTheSplitTailAndItsExitCodeComesBack)
{
    setenv("PROBE_EXIT", "5", 1);  // reaches the child only through the copied environment
    // No shell ever sees the arguments: "$HOME;*" arrives as typed.
    char name[] = EXEC_PROBE, a1[] = "$HOME;*", a2[] = "two words";
    char* args[] = {name, a1, a2, nullptr};
    EXPECT_EQ(exec_run(name, args), 5);
    unsetenv("PROBE_EXIT");
    std::string expect = "argc 4\n[" EXEC_PROBE "]\n[$HOME;*]\n[two]\n[words]\npgrp " +
                         std::to_string(getpgrp()) +
                         "\nsigint default\nsigquit default\nparent ignores sigint yes sigquit yes\n";
    EXPECT_EQ(read_all("probe.out"), expect) << "same process group as the launcher";
}

TEST_F(ExecRun, TerminalSignalsAreTheChildsWhileItRuns)
{
    // {SIGINT ignored by the launcher before the run, what the child sees}
    struct {
        bool ignored_before;
        const char* child_sees;
    } cases[] = {{false, "sigint default\n"}, {true, "sigint ignored\n"}};
    for (auto c : cases) {
        signal(SIGINT, c.ignored_before ? SIG_IGN : SIG_DFL);
        char name[] = EXEC_PROBE;
        char* args[] = {name, nullptr};
        EXPECT_EQ(exec_run(name, args), 0);
        std::string out = read_all("probe.out");
        EXPECT_NE(out.find("parent ignores sigint yes sigquit yes\n"), std::string::npos)
            << "the launcher survives Ctrl+C and Ctrl+\\ while it waits";
        EXPECT_NE(out.find(c.child_sees), std::string::npos) << c.child_sees;
        EXPECT_NE(out.find("sigquit default\n"), std::string::npos);
        EXPECT_EQ(ignored(SIGINT), c.ignored_before) << "restored after the run";
        EXPECT_FALSE(ignored(SIGQUIT));
    }
    signal(SIGINT, SIG_DFL);
}

TEST_F(ExecRun, TerminationSignalsGoOnToTheChild)
{
    // A launcher told to end (SIGTERM) or whose terminal closed (SIGHUP)
    // hands the signal to its child and lives on to clean up after it.
    for (int sig : {SIGTERM, SIGHUP}) {
        setenv("PROBE_SIGNAL_PARENT", std::to_string(sig).c_str(), 1);
        char name[] = EXEC_PROBE;
        char* args[] = {name, nullptr};
        EXPECT_EQ(exec_run(name, args), 128 + sig) << "the child ended by signal " << sig;
        EXPECT_EQ(exec_ending_signal(), sig) << "the launcher is to end by it too";
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig << " restored after the run";
    }
    unsetenv("PROBE_SIGNAL_PARENT");
}

// A child that ignores SIGTERM and SIGHUP is killed once the grace is over;
// the launcher still knows which signal it was told to end by.
TEST_F(ExecRun, AChildThatIgnoresTheEndIsKilledAfterTheGrace)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        setenv("PROBE_SIGNAL_PARENT", std::to_string(sig).c_str(), 1);
        setenv("PROBE_IGNORE_TERM", "1", 1);
        char name[] = EXEC_PROBE;
        char* args[] = {name, nullptr};
        EXPECT_EQ(exec_run(name, args), 128 + SIGKILL) << "signal " << sig;
        EXPECT_EQ(exec_ending_signal(), sig);
        EXPECT_FALSE(exec_child_running());
    }
    unsetenv("PROBE_SIGNAL_PARENT");
    unsetenv("PROBE_IGNORE_TERM");
}

// However the launcher ends, its child ends with it: here the launcher (a
// process of its own running exec_run) is killed outright, and ends by
// calling exit() as a lost display makes it, and the child, which ignores
// SIGTERM, is gone soon after.  The test process adopts the orphans so that
// it can wait for them.
TEST_F(ExecRun, TheChildEndsWithItsLauncher)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (bool killed : {true, false}) {
        pid_t launcher = fork();
        ASSERT_GE(launcher, 0);
        if (launcher == 0) {
            signal(SIGUSR2, [](int) { exit(1); });
            char name[] = "/bin/sh", a1[] = "-c",
                 a2[] = "trap${IFS}''${IFS}TERM;exec${IFS}sleep${IFS}60";
            char* args[] = {name, a1, a2, nullptr};
            exec_run(name, args);
            _exit(0);
        }
        // The launcher's child: the shell, once it is there and has set its trap.
        pid_t child = 0;
        for (int i = 0; i < 2000 && child == 0; i++) {
            char path[64];
            snprintf(path, sizeof path, "/proc/%d/task/%d/children", (int)launcher, (int)launcher);
            FILE* f = fopen(path, "r");
            int p = 0;
            if (f && fscanf(f, "%d", &p) == 1) child = p;
            if (f) fclose(f);
            usleep(10000);
        }
        ASSERT_GT(child, 0) << "the launcher started no child";
        usleep(200000);  // the shell's trap is set long before this; a miss only makes the test weaker
        if (killed) {
            kill(launcher, SIGKILL);
        } else {
            // exit() inside the launcher, as the display library calls it
            // when the display is lost: a SIGUSR2 handler that calls exit.
            kill(launcher, SIGUSR2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
        bool gone = false;
        for (int i = 0; i < 2000 && !gone; i++) {  // up to 20 s
            pid_t r = waitpid(child, &status, WNOHANG);
            gone = r == child || (r < 0 && errno == ECHILD);
            if (!gone) usleep(10000);
        }
        EXPECT_TRUE(gone) << (killed ? "SIGKILL" : "exit()") << ": the child outlived its launcher";
        if (!gone) kill(child, SIGKILL);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(ExecRun, FailuresGiveMinusOneAndTheirErrno)
{
    file("plain", "not a program", 0644);
    file("junk", "\x01\x02\x03 not a program either", 0755);
    std::string long_arg(127, 'z');
    struct {
        const char* name;
        const char* arg;
        int err;
        const char* why;
    } cases[] = {
        {"./missing", nullptr, ENOENT, "not found"},
        {"./plain", nullptr, EACCES, "found but not executable"},
        {"./junk", nullptr, ENOEXEC, "executable but no program"},
        {EXEC_PROBE, long_arg.c_str(), ENOMEM, "a tail of 128 characters"},
    };
    for (auto& c : cases) {
        char* args[] = {const_cast<char*>(c.name), const_cast<char*>(c.arg), nullptr};
        EXPECT_EQ(exec_run(c.name, args), -1) << c.why;
        EXPECT_EQ(exec_last_error(), c.err) << c.why;
        EXPECT_FALSE(exec_child_running()) << c.why;
    }
    EXPECT_NE(access("probe.out", F_OK), 0) << "the probe must not have run";
}

TEST_F(ExecRun, FoundThroughPathWithAnExeSuffix)
{
    // A copy of the probe named like a DOS program, found only along PATH.
    file("bin/x");
    std::string cp = std::string("cp '") + EXEC_PROBE + "' bin/probe.EXE";
    ASSERT_EQ(system(cp.c_str()), 0);
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    std::string path = dir_.string() + "/bin";
    setenv("PATH", path.c_str(), 1);
    char name[] = "probe";
    char* args[] = {name, nullptr};
    int16_t r = exec_run(name, args);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read_all("probe.out").substr(0, 15), "argc 1\n[probe]\n")
        << "argument 0 is the name as given";
}

TEST(ExecChild, PausedChildIsStoppedAndResumesToTheEnd)
{
    idle_mode = IDLE_PAUSE_THEN_RESUME;
    idle_calls = 0;
    char name[] = "sleep", a1[] = "0.2";
    char* args[] = {name, a1, nullptr};
    int16_t r = exec_run(name, args);
    idle_mode = IDLE_NOTHING;
    EXPECT_EQ(r, 0);
    EXPECT_GE(idle_calls, 1) << "the wait runs the machine's pump";
    if (child_state_while_paused == '?') GTEST_SKIP() << "no /proc children list here";
    EXPECT_EQ(child_state_while_paused, 'T');
}

TEST(ExecChild, TerminateEndsTheChild)
{
    idle_mode = IDLE_TERMINATE;
    char name[] = "sleep", a1[] = "30";
    char* args[] = {name, a1, nullptr};
    int16_t r = exec_run(name, args);
    idle_mode = IDLE_NOTHING;
    EXPECT_EQ(r, 128 + 15) << "ended by SIGTERM, reported past 128";
    EXPECT_FALSE(exec_child_running());
}

TEST(ExecChild, TerminateWhilePausedWaitsForTheResume)
{
    idle_mode = IDLE_TERMINATE_WHILE_PAUSED;
    idle_calls = 0;
    child_state_while_paused = '?';
    char name[] = "sleep", a1[] = "30";
    char* args[] = {name, a1, nullptr};
    int16_t r = exec_run(name, args);
    idle_mode = IDLE_NOTHING;
    EXPECT_EQ(r, 128 + 15) << "the SIGTERM took effect once resumed";
    if (child_state_while_paused == '?') GTEST_SKIP() << "no /proc children list here";
    EXPECT_EQ(child_state_while_paused, 'T') << "still stopped after the SIGTERM";
}

TEST(ExecChild, ControlsWithoutAChildDoNothing)
{
    EXPECT_FALSE(exec_child_running());
    exec_child_pause();
    exec_child_resume();
    exec_child_terminate();
    EXPECT_FALSE(exec_child_running());
}

}  // namespace
