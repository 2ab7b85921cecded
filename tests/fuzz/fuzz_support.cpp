#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
// Where the sanitizers write their reports; there only in a sanitized build.
void __sanitizer_set_report_fd(void* fd) __attribute__((weak));
}

namespace {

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

// The error stream's own descriptor, kept for when it comes back, and
// /dev/null's; made once.  The sanitizers report to the copy, so that their
// reports show whatever the stream is meanwhile.
static int saved_error = -1, null_fd = -1;

static void make_error_streams()
{
    if (saved_error != -1) return;
    saved_error = dup(2);
    null_fd = open("/dev/null", O_WRONLY);
    if (saved_error == -1 || null_fd == -1) {
        perror("fuzz: error stream");
        abort();
    }
    if (__sanitizer_set_report_fd != nullptr)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(saved_error)));
}

void fuzz_quiet(bool on)
{
    make_error_streams();
    fflush(stderr);
    dup2(on ? null_fd : saved_error, 2);
}

int fuzz_open_descriptors()
{
    make_error_streams();  // before the first count, not between two
    int n = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator i("/proc/self/fd", error), end; !error && i != end;
         i.increment(error))
        ++n;
    if (error) fuzz_fail("cannot list /proc/self/fd");
    return n;
}

void fuzz_fail(const char* what)
{
    fprintf(stderr, "fuzz: property broken: %s\n", what);
    // abort runs no static destructors, so the scratch folder stays on disk.
    abort();
}
