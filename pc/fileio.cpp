// The direct file services over POSIX descriptors.
#include "pc/fileio.h"

#include <cerrno>
#include <unistd.h>

static uint32_t read_calls;

int file_handle(FILE* stream) { return fileno(stream); }

void file_seek_handle(int handle, int32_t pos)
{
    (void)lseek(handle, static_cast<off_t>(pos), SEEK_SET);
}

bool file_read(int handle, void* buffer, uint16_t count, uint16_t* got)
{
    ++read_calls;
    // A file gives the whole count in one read(2); a pipe, a FIFO or a
    // terminal may give it in pieces, so this reads on until the count or the
    // end of the file.
    uint16_t have = 0;
    while (have < count) {
        const ssize_t n = read(handle, static_cast<char*>(buffer) + have, size_t(count - have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        have = static_cast<uint16_t>(have + n);  // have + n <= count <= 65535
    }
    *got = have;
    return true;
}

uint32_t file_read_calls() { return read_calls; }
