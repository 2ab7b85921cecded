// What the fuzz targets share: the entry every target defines, scratch files
// for readers that take a path or a descriptor, and a trap for the readers
// that end the program on bad input.
//
// The readers of the viewer end the program with exit(1) after their message.
// A target runs them through fuzz_until_exit: the targets are linked with
// --wrap=exit, so that an exit called inside comes back here as its status,
// and the streams opened inside and left open (the exit came between fopen
// and fclose) are closed again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A file of this process's scratch folder holding size bytes of data; its
// path.  The folder is made once and removed at exit.
std::string fuzz_scratch_file(const char* name, const uint8_t* data, size_t size);
std::string fuzz_scratch_file(const char* name, const std::string& text);
// The scratch folder itself.
const std::string& fuzz_scratch_dir();

// Runs body(arg).  Returns -1 when it returned, or the status it called exit
// with.  body must hold nothing that needs destroying across an exit: the
// stack between here and exit is left as a longjmp leaves it.
int fuzz_until_exit(void (*body)(void*), void* arg);

// Stops the run with a report when a property does not hold: the fuzzer
// counts an abort as a finding and keeps the input that caused it.
[[noreturn]] void fuzz_fail(const char* what);
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : fuzz_fail(#cond))
