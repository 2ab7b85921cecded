// The one stream that vgasnap's interrupt-time code uses: the launcher opens it
// on the scratch file before the keyboard hook is installed, and every capture
// re-targets it to its bitmap file.  No other stream is opened at interrupt time.
#pragma once
#include <cstdio>

extern const char* const tmp_name;  // "$$$VGA.TMP", relative to the current directory
extern FILE* tmp_stream;            // null until the launcher opens it
