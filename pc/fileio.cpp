// The direct file services over POSIX descriptors.
#include "pc/fileio.h"

#include <cerrno>
#include <unistd.h>

static uint32_t read_calls;

int file_handle(FILE* stream)
{
    return fileno(stream);
}

void file_seek_handle(int handle, int32_t pos)
{
    (void)lseek(handle, static_cast<off_t>(pos), SEEK_SET);
}

bool file_read(int handle, void* buffer, uint16_t count, uint16_t* got)
{
    ++read_calls;
    ssize_t n;
    do {
        n = read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    *got = static_cast<uint16_t>(n);  // n <= count <= 65535
    return true;
}

uint32_t file_read_calls()
{
    return read_calls;
}
