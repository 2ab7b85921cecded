// The globe data file reader.  A file is a memory image: the header is checked
// through the stream, then the stream's read-ahead is stepped over by putting
// the handle back at the stream's logical position, the block is read in one
// go, and the stream is sought to just after it (which drops its buffer and
// brings stream and handle together again).
#include "lldata/lldata.h"

#include <cstring>

#include "lldata/fail.h"
#include "pc/fileio.h"

static const unsigned char GLOBE_MAGIC[4] = {0x67, 0x6C, 0x0A, 0x1A};  // "gl" LF ^Z
static const int32_t MAX_DIRECT_READ = 65535;                          // bytes one read can carry

int32_t ll_read_far(int handle, void* block, int32_t nbytes)
{
    if (nbytes > MAX_DIRECT_READ || nbytes < 0) {
        return -1;
    }
    uint16_t got = 0;
    if (!file_read(handle, block, static_cast<uint16_t>(nbytes), &got)) {
        return -1;
    }
    return static_cast<int32_t>(got);
}

int16_t ll_read_binary_file(FILE* stream, ll_point* block, int16_t max)
{
    unsigned char magic[4];
    unsigned char count_bytes[2];
    bool header_ok = fread(magic, 1, 4, stream) == 4 && memcmp(magic, GLOBE_MAGIC, 4) == 0 &&
                     fread(count_bytes, 2, 1, stream) == 1;
    int16_t count = 0;
    if (header_ok) {
        count = static_cast<int16_t>(static_cast<uint16_t>(count_bytes[0] | (count_bytes[1] << 8)));
        header_ok = count > 0;
    }
    if (!header_ok) {
        // The system's text is that of whatever error was recorded last; for a
        // file that is merely malformed it need not concern the file.
        perror("ll_read_binary_file: bad or missing header");
        ll_fail();
        return -1;
    }
    if (count >= max) {
        fputs("ll_read_binary_file: data file too large\n", stderr);
        ll_fail();
        return -1;
    }

    if (!ll_read_records(stream, block, static_cast<int32_t>(count) * 8, "ll_read_binary_file")) {
        return -1;
    }
    return count;
}

bool ll_read_records(FILE* stream, void* block, int32_t nbytes, const char* reader)
{
    long pos = ftell(stream);  // just after the header; the handle stands further on
    int32_t got;
    if (pos < 0) {
        // A pipe or a FIFO has no position to go back to, and what the stream
        // read ahead of the header is the start of the block: the block comes
        // through the stream, which reads on until it has all of it or the
        // writer has closed.  The 65535-byte limit holds here as well.
        got = nbytes > MAX_DIRECT_READ || nbytes < 0
                  ? -1
                  : static_cast<int32_t>(fread(block, 1, static_cast<size_t>(nbytes), stream));
    } else {
        int handle = file_handle(stream);
        file_seek_handle(handle, static_cast<int32_t>(pos));
        // Above 65535 bytes the direct read refuses, which shows as a short block.
        got = ll_read_far(handle, block, nbytes);
    }
    if (got != nbytes) {
        fprintf(stderr, "%s: premature EOF\n", reader);
        ll_fail();
        return false;
    }
    if (pos >= 0) {
        (void)fseek(stream, pos + nbytes, SEEK_SET);
    }
    return true;
}
