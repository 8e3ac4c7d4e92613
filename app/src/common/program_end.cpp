/*
 * One mutex guards the asked and answered flags and the deadline. The main thread calls ask, then
 * wait_for_answer_until; the worker polls asked and deadline, then calls answer.
 */
#include "common/program_end.h"

#include <algorithm>

namespace tarvo {

std::chrono::milliseconds time_left(CloseDeadline deadline) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, milliseconds::zero());
}

void ProgramEnd::ask(CloseDeadline deadline) {
    std::lock_guard<std::mutex> hold(mutex_);
    asked_ = true;
    deadline_ = deadline;
}

bool ProgramEnd::asked() {
    std::lock_guard<std::mutex> hold(mutex_);
    return asked_;
}

CloseDeadline ProgramEnd::deadline() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deadline_;
}

void ProgramEnd::answer() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        answered_ = true;
    }
    // The flag is set under the lock before the notify, so the waiter's predicate sees it, and an
    // answer given before the wait makes the wait return at once.
    answered_changed_.notify_all();
}

bool ProgramEnd::wait_for_answer_until(CloseDeadline limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return answered_changed_.wait_until(hold, limit, [this] { return answered_; });
}

}  // namespace tarvo
