// The scratch stream's name and the stream itself, shared by the launcher and
// the capture.
#include "snap/scratch_stream.h"

const char* const tmp_name = "$$$VGA.TMP";
FILE* tmp_stream = nullptr;
