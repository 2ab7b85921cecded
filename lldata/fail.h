// How a reader of outside input ends the program on a fault, in one place.
//
// A reader that meets a fault writes its message on the error stream, then
// calls ll_fail(), which ends the program with status 1 through exit(), so
// that the exit handlers run (the terminal given back, graphics closed).
//
// A test or a fuzz target that runs readers in-process sets ll_failure.returns
// first.  ll_fail() then counts the fault and returns, and the reader gives up
// at once: it closes what it opened and returns its failure value (named
// beside it: -1 for a count, false, a null pointer) to its caller, which does
// the same, up to the call the test made.  Up to the ll_fail() call the path
// is the program's own, messages and all; after it nothing more is read,
// written or reported.  No stack is unwound behind the code's back.
//
// A new reader follows the same three steps: the message, ll_fail(), return
// the failure value; and every caller of it passes a failure value on.
#pragma once
#include <cstdint>

struct ll_failure_state {
    bool returns;    // ll_fail() returns to its caller instead of ending the program
    int32_t faults;  // ll_fail() calls that returned; the test clears it
};
extern ll_failure_state ll_failure;

// Called after a fault's message: ends the program with status 1, or, with
// ll_failure.returns set, counts the fault and returns.
void ll_fail();
