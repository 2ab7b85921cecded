// Readers of the globe data file: a 6-byte header ("gl", line feed, Ctrl+Z,
// then a 16-bit little-endian record count) followed by the ll_point records
// as a memory image of the array the drawing walks.  Only the header goes
// through the caller's stream; the record block moves into the caller's
// memory in one direct read, without conversion or checks of any record.
#pragma once
#include <cstdint>
#include <cstdio>

#include "lldata/fail.h"
#include "lldata/ll_point.h"

// Reads one globe data file from stream (opened "rb", standing at the start
// of the file) into block, which has room for max - 1 records.  Returns the
// record count, 1 <= count < max, with the stream standing just after the last
// record.  A bad header, too many records or a short file is reported on the
// error stream and ends the program with status 1 (ll_fail); where a test has
// made ll_fail return, the read returns -1 then.
int16_t ll_read_binary_file(FILE* stream, ll_point* block, int16_t max);

// Reads nbytes from the open handle, at its current position, straight into
// block with one read.  Returns the number of bytes read (fewer at the end of
// the file), or -1 when the read fails or nbytes lies outside 0..65535, the
// most one read can carry.
int32_t ll_read_far(int handle, void* block, int32_t nbytes);

// The readers' common end, once a header has been read through the stream:
// steps over the stream's read-ahead, reads nbytes of records into block in
// one read, and seeks the stream to just after them.  A stream that cannot be
// sought (a pipe, a FIFO) gives the block through itself instead, read until
// nbytes or the end.  Returns true; a short block ends the program with
// "<reader>: premature EOF" (ll_fail), or returns false where ll_fail returns.
bool ll_read_records(FILE* stream, void* block, int32_t nbytes, const char* reader);
