/*
 * Lets a fuzz target run code that may call exit and carry on afterwards, and gives it scratch
 * files for input. The linker's --wrap option routes calls to exit, fopen and fclose to the
 * __wrap_ functions, while the __real_ names reach the C library. fuzz_until_exit silences stderr,
 * arms the trap and calls the body; an exit inside jumps back there, and the streams still listed
 * are closed. The trap state is global, so one run must not be started inside another.
 */
#include "fuzz_support.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
[[noreturn]] void __real_exit(int status);
[[noreturn]] void __wrap_exit(int status);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __wrap_fopen(const char* path, const char* mode);
int __real_fclose(FILE* f);
int __wrap_fclose(FILE* f);
// Where the sanitizers write their reports; there only in a sanitized build.
void __sanitizer_set_report_fd(void* fd) __attribute__((weak));
}

namespace {

jmp_buf trap;
bool trapping = false;
int trapped_status = 0;

// The streams opened while trapping and not yet closed.
const int OPEN_MAX = 64;
FILE* open_streams[OPEN_MAX];
int open_count = 0;

struct scratch_folder {
    std::string path;
    scratch_folder()
    {
        char pattern[] = "/tmp/orbfuzz.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            perror("mkdtemp");
            abort();
        }
        path = made;
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

extern "C" void __wrap_exit(int status)
{
    // With no run in progress, exit ends the process as usual.
    if (!trapping) __real_exit(status);
    trapped_status = status;
    longjmp(trap, 1);
}

extern "C" FILE* __wrap_fopen(const char* path, const char* mode)
{
    FILE* f = __real_fopen(path, mode);
    if (f != nullptr && trapping && open_count < OPEN_MAX) open_streams[open_count++] = f;
    return f;
}

extern "C" int __wrap_fclose(FILE* f)
{
    for (int i = 0; i < open_count; ++i) {
        if (open_streams[i] == f) {
            // The last entry fills the gap, so order is not kept: closing slot 0 of 3 moves slot 2
            // there and leaves 2.
            open_streams[i] = open_streams[--open_count];
            break;
        }
    }
    return __real_fclose(f);
}

const std::string& fuzz_scratch_dir()
{
    static scratch_folder folder;
    return folder.path;
}

std::string fuzz_scratch_file(const char* name, const uint8_t* data, size_t size)
{
    std::string path = fuzz_scratch_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fuzz_fail("cannot write a scratch file");
    return path;
}

std::string fuzz_scratch_file(const char* name, const std::string& text)
{
    return fuzz_scratch_file(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The readers' messages are not the fuzzer's business: the error stream goes
// to /dev/null while a body runs, and the sanitizers report to a copy of it.
static void quiet(bool on)
{
    static int saved = -1, null_fd = -1;
    if (saved == -1) {
        saved = dup(2);
        null_fd = open("/dev/null", O_WRONLY);
        if (saved == -1 || null_fd == -1) {
            perror("fuzz: error stream");
            abort();
        }
        if (__sanitizer_set_report_fd != nullptr)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(saved)));
    }
    // Flushed before the switch, so that buffered text goes to the destination it was written for.
    fflush(stderr);
    dup2(on ? null_fd : saved, 2);
}

int fuzz_until_exit(void (*body)(void*), void* arg)
{
    open_count = 0;
    quiet(true);
    trapping = true;
    int status = -1;
    if (setjmp(trap) == 0) {
        body(arg);
    } else {
        // Reached through longjmp: after exit(1) in the body, status becomes 1.
        status = trapped_status;
        while (open_count > 0) __real_fclose(open_streams[--open_count]);
    }
    trapping = false;
    // After a normal return, streams still open are only forgotten, not closed; they remain the
    // caller's.
    open_count = 0;
    quiet(false);
    return status;
}

void fuzz_fail(const char* what)
{
    fprintf(stderr, "fuzz: property broken: %s\n", what);
    // abort runs no static destructors, so the scratch folder stays on disk.
    abort();
}
