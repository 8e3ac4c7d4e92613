// The program's end as a worker thread learns it. Once the window has closed,
// the main thread asks and waits a bounded time; the worker looks between its
// cycles, does its last work and answers. A worker that leaves for another
// reason answers as it leaves (AnswerOnLeave), so that the main thread never
// waits for a thread that is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvo {

class ProgramEnd {
public:
    void ask();
    bool asked();
    void answer();
    // True when the worker answered within `limit`.
    bool wait_for_answer(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable answered_changed_;
    bool asked_ = false;
    bool answered_ = false;
};

// Answers `end` when the scope is left, by a return or an exception.
class AnswerOnLeave {
public:
    explicit AnswerOnLeave(ProgramEnd& end) : end_(end) {}
    AnswerOnLeave(const AnswerOnLeave&) = delete;
    AnswerOnLeave& operator=(const AnswerOnLeave&) = delete;
    ~AnswerOnLeave() { end_.answer(); }

private:
    ProgramEnd& end_;
};

}  // namespace tarvo
