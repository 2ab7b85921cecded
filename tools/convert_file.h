// The converters' one way of writing their output files: every file is
// written beside its final name and renamed into place only once all of
// them are complete, so that a failed run never leaves a cut-off file, or
// a set of files of which some are new and some old, looking like a good one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct cv_out_file {
    std::string path;            // the final name
    std::vector<uint8_t> bytes;  // the whole content
};

// Writes each file to its path with ".part" appended, then renames them in
// the given order (so a list naming the others comes last).  On any failure
// removes every file this call wrote or renamed, and returns false with error
// set to "cannot write PATH: the system's description".
bool cv_write_files(const std::vector<cv_out_file>& files, std::string& error);

// The same for one file.
bool cv_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
