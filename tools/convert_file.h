// The converters' one way of writing their output files (pc/newfile.h): every
// file is written as a new file in the folder of its final name and put in
// place only once all of them are complete, together, so that a failed run
// never leaves a cut-off file, or a set of files of which some are new and
// some old, looking like a good one.  A name that is a symbolic link is
// followed (the file it names is replaced, the link stays); a device or a
// FIFO (/dev/stdout, /dev/null) is written directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct cv_out_file {
    std::string path;            // the final name
    std::vector<uint8_t> bytes;  // the whole content
};

// Writes every file, then puts them in place in the given order (so a list
// naming the others comes last), all of them or none: on any failure every
// name keeps what it held, nothing new is left, and the result is false with
// error set to "cannot write PATH: the system's description".
bool cv_write_files(const std::vector<cv_out_file>& files, std::string& error);

// The same for one file.
bool cv_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
