// What the fuzz targets share: the entry every target defines, scratch files
// for readers that take a path or a descriptor, and the run of a reader that
// reports its faults.
//
// The readers of the viewer end the program on a fault through ll_fail
// (lldata/fail.h).  A target runs them between fuzz_reader_begin and
// fuzz_reader_end: ll_fail then returns, the reader gives up and returns its
// failure value, and the target goes on to the next input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "lldata/fail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A file of this process's scratch folder holding size bytes of data; its
// path.  The folder is made once and removed at exit.
std::string fuzz_scratch_file(const char* name, const uint8_t* data, size_t size);
std::string fuzz_scratch_file(const char* name, const std::string& text);
// The scratch folder itself.
const std::string& fuzz_scratch_dir();

// With on, the error stream goes to /dev/null (the readers' messages are not
// the fuzzer's business); sanitizer reports still show.  With !on it is back.
void fuzz_quiet(bool on);

// The number of descriptors the process holds open: a reader that gave up
// must leave it as it found it.
int fuzz_open_descriptors();

// Before a reader runs: quiet, and ll_fail returns (faults counted from 0).
inline void fuzz_reader_begin()
{
    ll_failure.returns = true;
    ll_failure.faults = 0;
    fuzz_quiet(true);
}

// After it: the error stream back; the faults it met.  A reader stops at its
// first, so more than one shows a reader that went on after ll_fail.
inline int32_t fuzz_reader_end()
{
    fuzz_quiet(false);
    return ll_failure.faults;
}

// Stops the run with a report when a property does not hold: the fuzzer
// counts an abort as a finding and keeps the input that caused it.
[[noreturn]] void fuzz_fail(const char* what);
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : fuzz_fail(#cond))
