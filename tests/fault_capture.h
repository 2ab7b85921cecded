// A reader or start-up run in-process with its fault returned instead of
// ending the program (lldata/fail.h): what it wrote on the error stream, the
// faults counted, and whether it gave back every descriptor it took.  Once
// the capture is over ll_fail ends the program again, also for the death
// tests that run after it in the same process.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "lldata/fail.h"

class fault_capture {
public:
    fault_capture() : open_before_(open_descriptors())
    {
        ll_failure.returns = true;
        ll_failure.faults = 0;
        testing::internal::CaptureStderr();
    }
    ~fault_capture()
    {
        if (!ended_) end();
    }

    // Ends the capture: the error stream meanwhile.
    std::string end()
    {
        err_ = testing::internal::GetCapturedStderr();
        faults_ = ll_failure.faults;
        ll_failure.returns = false;
        ll_failure.faults = 0;
        ended_ = true;
        return err_;
    }

    const std::string& err() const { return err_; }
    int32_t faults() const { return faults_; }
    bool all_closed() const { return open_descriptors() == open_before_; }
    // The error stream matches the regular expression (anchored by itself),
    // read as the death tests read theirs.
    bool said(const std::string& pattern) const
    {
        return testing::internal::RE::PartialMatch(err_, testing::internal::RE(pattern));
    }

    static int open_descriptors()
    {
        int n = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator i("/proc/self/fd", error), last; !error && i != last;
             i.increment(error))
            ++n;
        return n;
    }

private:
    int open_before_;
    bool ended_ = false;
    std::string err_;
    int32_t faults_ = 0;
};
