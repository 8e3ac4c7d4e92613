#include "overlay_http/answer_buffers.h"

#include <vector>

namespace tarvo {

namespace {

// Answers one thread has in flight at once; more are simply freed.
constexpr std::size_t kKeptPerThread = 8;

thread_local std::vector<std::string> kept_buffers;

}  // namespace

std::string take_answer_buffer() {
    if (kept_buffers.empty()) return {};
    std::string buffer = std::move(kept_buffers.back());
    kept_buffers.pop_back();
    buffer.clear();
    return buffer;
}

void keep_answer_buffer(std::string buffer) {
    if (kept_buffers.size() < kKeptPerThread) kept_buffers.push_back(std::move(buffer));
}

}  // namespace tarvo
