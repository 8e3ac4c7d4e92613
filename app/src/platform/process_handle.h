// A handle bound to one running process, for reading its memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/process_maps.h"

namespace tarvo::platform {

// What one memory read reports: whether the call succeeded and how many bytes
// it copied. A successful read may copy fewer bytes than asked (it stops where
// the readable memory stops) and even none.
struct ReadOutcome {
    bool ok = false;
    std::size_t count = 0;
};

// One read of a batch: `size` bytes from `address` into `out`.
struct ReadRequest {
    std::uint64_t address = 0;
    void* out = nullptr;
    std::size_t size = 0;
};

// The most requests one batched read takes (the kernel's limit on iovecs).
inline constexpr std::size_t kMaxBatchedReads = 1024;

// The process is named by a pidfd, so the handle keeps naming the same process
// after it ended, even when its pid is reused: reads then fail.
class ProcessHandle {
public:
    // Opens the process for reading. On failure `error_code` is kErrorAccessDenied
    // when this program may not read the process, else the errno of the failure.
    static std::optional<ProcessHandle> open(std::uint32_t pid, int& error_code);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    std::uint32_t pid() const { return pid_; }

    // Copies up to `size` bytes from `address` of the process into `out`.
    // Safe to call from several threads at once.
    ReadOutcome read(std::uint64_t address, void* out, std::size_t size) const;

    // Copies the requests in order in one call, at most kMaxBatchedReads of
    // them, and stops at the first byte it cannot copy: `count` is the number of
    // bytes copied in all (the whole of the first requests, then part of the one
    // it stopped in). A call that copies nothing fails. The liveness check is
    // made as for read().
    ReadOutcome read_in_order(std::span<const ReadRequest> requests) const;

    bool still_running() const;

    // While a pass is open, reads of this handle made on the opening thread skip
    // the liveness check each read makes. A process found running after a read
    // was running during it, so its pid named it: the owner calls
    // still_running() once after the pass's last read and drops everything the
    // pass read when it says false. Reads from other threads keep their check.
    class Pass {
    public:
        explicit Pass(const ProcessHandle& handle);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        const ProcessHandle* previous_;
    };

    // The memory map of the process; none when it cannot be read or the process ended.
    std::optional<std::vector<MapsEntry>> maps() const;

    // Liveness checks made by every handle of this program so far (for benchmarks).
    static std::uint64_t liveness_checks_made();

private:
    ProcessHandle(std::uint32_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    std::uint32_t pid_ = 0;
    int pidfd_ = -1;
    // Set once the process is seen to have ended, so later reads fail without a call.
    mutable std::atomic<bool> ended_{false};
};

}  // namespace tarvo::platform
