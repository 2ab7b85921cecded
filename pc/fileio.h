// The DOS file services the data readers use below their buffered streams:
// the handle behind a stream, moving a handle, and the read of a byte count
// straight into the caller's memory (DOS function 3Fh).  On Linux a handle is
// the stream's file descriptor and the read is one read(2) into the block.
#pragma once
#include <cstdint>
#include <cstdio>

// Called by ll_read_binary_file once per data file, after the header went
// through the stream: the handle (file descriptor) under the stream.
int file_handle(FILE* stream);

// Called by ll_read_binary_file right before the direct read: moves the handle
// to the absolute position pos, past whatever the stream read ahead.  The
// result is not reported; a later short read shows a failed move.
void file_seek_handle(int handle, int32_t pos);

// Called by ll_read_far: reads count bytes from the handle's position into
// buffer: one read(2) for a file, repeated while a pipe or a FIFO delivers
// the bytes in pieces (or a signal interrupts it) until count or the end of
// the file.  Returns false on failure (the DOS carry flag); otherwise true
// with *got the number of bytes read, fewer than count at the end of the file.
bool file_read(int handle, void* buffer, uint16_t count, uint16_t* got);

// Called by tests: the number of file_read calls made so far in this process,
// so that a test can see that a record block arrives in a single read.
uint32_t file_read_calls();
