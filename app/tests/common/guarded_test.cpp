/*
 * Checks Guarded, a value reached through lock(), which becomes poisoned when an exception leaves
 * a holder's scope; every later lock() then throws PoisonedLock. Further tests show that
 * increments from four threads are not lost and that run_thread_body stops a body that meets
 * PoisonedLock, reporting it on standard error with the thread's name. A last test checks that
 * spawn_detached_thread runs its body.
 */
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/guarded.h"
#include "common/threads.h"

namespace tarvo {
namespace {

TEST(Guarded, HolderThatFailsPoisonsEveryLaterLock) {
    Guarded<std::vector<int>> guarded;
    guarded.lock()->push_back(1);
    // The held lock is destroyed while the exception unwinds through its scope, and that is what
    // poisons the value.
    EXPECT_THROW(
        {
            auto held = guarded.lock();
            held->push_back(2);
            throw std::runtime_error("failed while holding");
        },
        std::runtime_error);
    EXPECT_TRUE(guarded.poisoned());
    EXPECT_THROW(guarded.lock(), PoisonedLock);
    EXPECT_THROW(guarded.lock(), PoisonedLock);  // stays poisoned
}

TEST(Guarded, FailuresOutsideTheHoldDoNotPoison) {
    Guarded<int> guarded(5);
    try {
        { *guarded.lock() += 1; }
        throw std::runtime_error("after the release");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guarded.poisoned());

    // A lock taken and released normally while another failure is already
    // unwinding (in a destructor) does not poison either.
    struct TouchOnUnwind {
        Guarded<int>& target;
        // This lock is taken and released entirely inside a destructor during unwinding, so
        // poisoning cannot depend only on some exception being in flight.
        ~TouchOnUnwind() { *target.lock() += 10; }
    };
    try {
        TouchOnUnwind touch{guarded};
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guarded.poisoned());
    // 5 plus 1 plus 10 is 16, so both updates landed and neither lock poisoned the value.
    EXPECT_EQ(*guarded.lock(), 16);
}

TEST(Guarded, SerialisesHolders) {
    auto shared = make_shared_guarded<long>(0L);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([shared] {
            // Four threads each add 10000 under the lock, and a final 40000 shows no increment was
            // lost.
            for (int i = 0; i < 10000; ++i) *shared->lock() += 1;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(*shared->lock(), 40000);
}

TEST(Guarded, PoisonedLockEndsOnlyTheThreadThatMeetsIt) {
    Guarded<int> guarded;
    try {
        auto held = guarded.lock();
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    bool after_lock = false;
    testing::internal::CaptureStderr();
    // The first lock() throws PoisonedLock, so after_lock stays false and the only trace is the
    // message on standard error.
    run_thread_body("watch", [&] {
        *guarded.lock() = 1;
        after_lock = true;
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(after_lock);
    EXPECT_EQ(err, "watch: thread ended: a lock was poisoned by a holder that failed\n");
}

TEST(Threads, DetachedThreadRuns) {
    auto done = make_shared_guarded<bool>(false);
    std::mutex m;
    std::condition_variable cv;
    spawn_detached_thread("test", [done, &m, &cv] {
        // The flag is set under the waiter's mutex: once the waiter sees it,
        // this thread is done with the mutex and the condition variable, which
        // end with the test.
        std::lock_guard<std::mutex> hold(m);
        *done->lock() = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> wait(m);
    // The predicate rechecks the flag under m, which covers spurious wakeups and a notify sent
    // before the wait starts.
    cv.wait(wait, [&] { return *done->lock(); });
    EXPECT_TRUE(*done->lock());
}

}  // namespace
}  // namespace tarvo
