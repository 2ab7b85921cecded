// The one stream that vgasnap's interrupt-time code uses: the launcher opens it
// on the scratch file before the keyboard hook is installed, and every capture
// re-targets it to its bitmap file.  Besides the capture's own bitmap stream, no
// stream is opened at interrupt time.
#pragma once
#include <cstdio>

extern const char* const tmp_name;  // "$$$VGA.TMP", relative to the current directory
// Null until the launcher opens it.  A capture closes whatever stream it holds
// once the capture's own file is open, writes through the new one and closes
// that too, leaving tmp_stream null: the launcher's final close must skip a
// null stream.  A file that cannot be created leaves tmp_stream as it was.
extern FILE* tmp_stream;
