#include <sched.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/thread_priority.h"

namespace tarvo {
namespace {

TEST(ThreadPriority, PutsTheCallingThreadOnlyInTheIdleClass) {
    const int before = ::sched_getscheduler(0);
    ASSERT_NE(before, SCHED_IDLE);
    int lowered = -1;
    std::thread background([&] {
        lower_this_thread_priority();
        lowered = ::sched_getscheduler(0);
    });
    background.join();
    EXPECT_EQ(lowered, SCHED_IDLE);
    EXPECT_EQ(::sched_getscheduler(0), before);
    // A thread started afterwards begins in its creator's class.
    int fresh = -1;
    std::thread([&] { fresh = ::sched_getscheduler(0); }).join();
    EXPECT_EQ(fresh, before);
}

}  // namespace
}  // namespace tarvo
