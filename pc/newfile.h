// Files written whole or not at all: vgasnap's captures, orbview's pictures
// and the converters' outputs.  The bytes go to a file without a name (or,
// where the file system cannot make one, a hidden name beside the real one)
// in the folder of the name asked for, and only a file whose every write and
// whose close succeeded is put in place under that name, replacing what was
// there.  A failed or abandoned file leaves nothing behind, and a program
// ended before its files are in place leaves none of them: by any signal
// where files can be made without a name, else by SIGTERM, SIGHUP, SIGINT or
// SIGQUIT (unless the program handles them itself).
//
// A name that is a regular file or nothing is written that way.  A device,
// a FIFO or another special file (standard output, /dev/null) is no file to
// replace: a name the user gave is opened and written directly, a fixed
// name is refused.
//
// A set of files (a series of pictures, a converter's steps and their list)
// is put in place together: either every one of them replaces the file of
// its name or, when one cannot, none does and the old ones stay.
//
// The caller holds one record for each file it writes; every function that
// can fail returns false with errno set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum : int { NEWFILE_PATH_SIZE = 4096 };

// What the name given to newfile_begin stands for.
enum : uint8_t {
    NEWFILE_FOLLOW_LINKS,   // a name the user gave: a link stays, the file it names is written;
                            // a special file is written directly
    NEWFILE_REPLACE_LINKS,  // a fixed name in the working folder: a link is replaced, never
                            // followed; a special file is refused (NEWFILE_ESPECIAL)
    NEWFILE_NEW_NAME,       // only the folder counts: the file takes a new name there
                            // (newfile_commit_new)
};

// The errno of newfile_begin for a fixed name held by a device, a FIFO or
// another special file; newfile_error_text tells it.
enum : int { NEWFILE_ESPECIAL = 4096 };

// How the file being written is to take its name.
enum : uint8_t {
    NEWFILE_NONE,     // nothing begun, or put in place, or discarded
    NEWFILE_UNNAMED,  // a file without a name in the folder of target
    NEWFILE_HIDDEN,   // a file under the hidden name beside target
    NEWFILE_DIRECT,   // a device, a FIFO or standard output, written in place
};

struct newfile_rec {
    uint8_t state;                   // NEWFILE_NONE, NEWFILE_UNNAMED or NEWFILE_HIDDEN
    int fd;                          // the file, open for writing while state is not NEWFILE_NONE
    char target[NEWFILE_PATH_SIZE];  // the name the file takes: the one given, or where its links lead
    char hidden[NEWFILE_PATH_SIZE];  // its hidden name, while it has one
    char backup[NEWFILE_PATH_SIZE];  // while a set is put in place: the replaced file's second name
};

// Called by the writers to start a file that will become name: false, with
// errno set, when name cannot be replaced by it (a directory is in the way;
// with NEWFILE_REPLACE_LINKS also a special file, or an existing file that
// may not be written) or the folder takes no new file.  The descriptor is
// closed on exec, so no child ever inherits it.
bool newfile_begin(newfile_rec* nf, const char* name, uint8_t links);
// The same for standard output, written directly.
bool newfile_begin_standard_output(newfile_rec* nf);

// A stream of its own on the file begun (its own descriptor: closing it
// leaves the file pending), or null with errno set.
FILE* newfile_stream(newfile_rec* nf);
// Writes n bytes at the end of the file; false with errno set.
bool newfile_write(newfile_rec* nf, const void* bytes, size_t n);

// Called once every byte is written: puts the file in place under its name.
// False with errno set when it could not be, in which case the file is gone.
bool newfile_commit(newfile_rec* nf);
// Puts the files of a set in place, in the given order (a list naming the
// others comes last), all of them or none: on failure every name keeps the
// file it had, every new file is gone, *failed is the index of the file that
// could not be put in place, and errno says why.
bool newfile_commit_all(newfile_rec* const* files, int32_t count, int32_t* failed);
// Puts the file in place under name (in the folder of the name it was begun
// for) only when nothing holds that name yet: else false with errno EEXIST,
// and the file stays pending for another name.  A name that is a symbolic
// link counts as taken.
bool newfile_commit_new(newfile_rec* nf, const char* name);

// Closes the file and removes it; nothing happens to a record not begun.
// What was written to a special file directly stays written.
void newfile_discard(newfile_rec* nf);

// For tests: true makes every new file as a file system without unnamed
// files would (under its hidden name from the start); false, the default,
// goes back.
void newfile_use_named_files(bool on);

// The description of an errno of these functions, as strerror gives it.
const char* newfile_error_text(int err);

// For tests: putting the file with this index in place (counting every file
// that newfile_commit and newfile_commit_all rename into place, from 0) fails
// as if the file system refused; -1, the default, lets every one through.
void newfile_fail_commit_at(int32_t index);
