/*
 * The move operations of RunLock and the pid text of the lock file; the platform files take and
 * free the lock.
 */
#include "platform/run_lock.h"

#include <charconv>
#include <utility>

namespace tarvo {

RunLock::RunLock(RunLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        // The local takes this lock and frees it when the block ends, before other's handle is
        // taken.
        RunLock released(std::move(*this));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

std::string pid_line(long pid) { return std::to_string(pid) + "\n"; }

std::optional<long> parse_pid_line(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    long pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // "", "0\n", "-5" and "12x" all give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace tarvo
