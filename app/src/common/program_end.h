// The program's end as a worker thread learns it. Once the window has closed,
// the main thread asks, with the close's deadline, and waits a little past
// it; the worker looks between its cycles, does its last work by the deadline
// and answers. A worker that leaves for another reason answers as it leaves
// (AnswerOnLeave), so that the main thread never waits for a thread that is
// gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvo {

using CloseDeadline = std::chrono::steady_clock::time_point;

// The close's budget, from the moment the window has closed: the last tries
// of every thread (the settings, the kept match writes) end by then, every
// statement of every write included.
inline constexpr std::chrono::seconds kCloseBudget{5};

// How long past the deadline the main thread waits for a worker's answer: the
// worker's steps after its last write (a line, the answer itself).
inline constexpr std::chrono::seconds kCloseAnswerMargin{1};

// What is left until `deadline`; zero once it has passed.
std::chrono::milliseconds time_left(CloseDeadline deadline);

class ProgramEnd {
public:
    // The worker is to end, its last work done by `deadline`.
    void ask(CloseDeadline deadline);
    bool asked();
    // The deadline given to ask(); meaningful once asked.
    CloseDeadline deadline();
    void answer();
    // True when the worker answered by `limit`.
    bool wait_for_answer_until(CloseDeadline limit);

private:
    std::mutex mutex_;
    std::condition_variable answered_changed_;
    bool asked_ = false;
    CloseDeadline deadline_{};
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
