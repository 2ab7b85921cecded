// Files written whole or not at all, for vgasnap's captures: the bytes go to
// a file without a name (or, where the file system cannot make one, a hidden
// name beside the real one) in the folder of the name asked for, and only a
// file whose every write and whose close succeeded is put in place under that
// name, replacing what was there.  A name that is a symbolic link is replaced
// by the new file; the link is never followed.  A failed or abandoned file
// leaves nothing behind.
//
// One file at a time: the service keeps the pending file in static storage.
#pragma once
#include <cstdio>

// Called by the capture to start its file: a stream open for writing on a new,
// empty file that will become name.  Null, with errno set, when name could not
// be replaced by it: a directory or another thing that is not a file is in the
// way, an existing file may not be written, or the folder takes no new file.
// The descriptor is closed on exec, so no child ever inherits it.
FILE* newfile_open(const char* name);

// Called by the capture once every byte is written: flushes and closes f and
// puts the file in place under name.  Returns 0, or the errno of the write,
// the close or the renaming that failed, in which case the file is gone.
int newfile_commit(FILE* f, const char* name);

// Called by the capture when a write failed: closes f and removes the file.
void newfile_discard(FILE* f);
