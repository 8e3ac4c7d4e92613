/*
 * Checks that lower_this_thread_priority raises the nice value of only the thread that calls it.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/thread_priority.h"

namespace tarvo {
namespace {

// On Linux, nice values are per thread, so passing the thread id to getpriority reads this
// thread's own value.
int this_thread_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(ThreadPriority, LowersTheCallingThreadOnly) {
    const int before = this_thread_nice();
    int lowered = 0;
    int lowered_twice = 0;
    std::thread background([&] {
        lower_this_thread_priority();
        lowered = this_thread_nice();
        lower_this_thread_priority();
        lowered_twice = this_thread_nice();
    });
    background.join();
    // Each call adds 10 to the nice value, held at 19, the highest nice value.
    EXPECT_EQ(lowered, std::min(before + 10, 19));
    EXPECT_EQ(lowered_twice, std::min(before + 20, 19));
    EXPECT_EQ(this_thread_nice(), before);
    // A thread started afterwards begins at its creator's priority.
    int fresh = 0;
    std::thread([&] { fresh = this_thread_nice(); }).join();
    EXPECT_EQ(fresh, before);
}

}  // namespace
}  // namespace tarvo
