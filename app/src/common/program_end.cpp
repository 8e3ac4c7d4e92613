#include "common/program_end.h"

namespace tarvo {

void ProgramEnd::ask() {
    std::lock_guard<std::mutex> hold(mutex_);
    asked_ = true;
}

bool ProgramEnd::asked() {
    std::lock_guard<std::mutex> hold(mutex_);
    return asked_;
}

void ProgramEnd::answer() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        answered_ = true;
    }
    answered_changed_.notify_all();
}

bool ProgramEnd::wait_for_answer(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return answered_changed_.wait_for(hold, limit, [this] { return answered_; });
}

}  // namespace tarvo
