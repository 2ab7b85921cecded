// The machine's pump hook: what machine_idle and machine_wait hand to an
// installed pump, and the plain wait on a descriptor without one.
#include "pc/idle.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> calls;  // {fd, wait_ms} of every pump run

void recording_pump(int fd, int wait_ms) { calls.push_back({fd, wait_ms}); }

TEST(MachinePump, IdleRunsThePumpWithoutWaitAndWaitHandsOnItsLimits)
{
    calls.clear();
    machine_set_pump(recording_pump);
    machine_idle();
    machine_wait(7, 250);
    machine_wait(-1, -1);
    machine_set_pump(nullptr);
    machine_idle();  // no pump: nothing
    std::vector<std::pair<int, int>> expect = {{-1, 0}, {7, 250}, {-1, -1}};
    EXPECT_EQ(calls, expect);
}

// Without a pump the wait ends when its descriptor is readable: a wait without
// a time limit on a pipe that holds a byte returns (a hang fails the test).
TEST(MachinePump, WithoutAPumpTheWaitEndsOnItsDescriptor)
{
    machine_set_pump(nullptr);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    machine_wait(p[0], -1);
    machine_wait(-1, 0);   // no descriptor, no time: returns at once
    machine_wait(-1, -1);  // nothing could end it: returns rather than hang
    close(p[0]);
    close(p[1]);
}

}  // namespace
