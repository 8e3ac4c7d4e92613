#include "platform/process_handle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/os_error.h"

namespace tarvo::platform {

namespace {

int pidfd_open(std::uint32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

ssize_t read_remote(std::uint32_t pid, std::uint64_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size};
    return ::process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0);
}

// The handle whose reads skip their liveness check on this thread, if any.
thread_local const ProcessHandle* t_pass_handle = nullptr;

std::atomic<std::uint64_t> g_liveness_checks{0};

}  // namespace

ProcessHandle::Pass::Pass(const ProcessHandle& handle) : previous_(t_pass_handle) { t_pass_handle = &handle; }

ProcessHandle::Pass::~Pass() { t_pass_handle = previous_; }

std::uint64_t ProcessHandle::liveness_checks_made() { return g_liveness_checks.load(std::memory_order_relaxed); }

std::optional<ProcessHandle> ProcessHandle::open(std::uint32_t pid, int& error_code) {
    int fd = pidfd_open(pid);
    if (fd < 0) {
        error_code = error_code_from_errno(errno);
        return std::nullopt;
    }
    // The read permission is checked before any byte moves: a one-byte read at
    // address 0 (never mapped) fails with EFAULT when reading is allowed and
    // with EPERM when it is not.
    char byte;
    if (read_remote(pid, 0, &byte, 1) < 0 && errno != EFAULT) {
        error_code = error_code_from_errno(errno);
        ::close(fd);
        return std::nullopt;
    }
    ProcessHandle handle(pid, fd);
    if (!handle.still_running()) {
        error_code = ESRCH;
        return std::nullopt;
    }
    return handle;
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), ended_(other.ended_.load()) {
    other.pidfd_ = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (pidfd_ >= 0) ::close(pidfd_);
        pid_ = other.pid_;
        pidfd_ = other.pidfd_;
        ended_ = other.ended_.load();
        other.pidfd_ = -1;
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

ReadOutcome ProcessHandle::read(std::uint64_t address, void* out, std::size_t size) const {
    if (pidfd_ < 0 || ended_.load(std::memory_order_relaxed)) return {};
    ssize_t n = read_remote(pid_, address, out, size);
    if (n < 0) return {};
    // The pid names our process only while it runs: a read that raced with its
    // end may have come from a process that reused the pid. Inside a pass the
    // pass's owner makes that check once, after its last read.
    if (t_pass_handle != this && !still_running()) return {};
    return {true, static_cast<std::size_t>(n)};
}

ReadOutcome ProcessHandle::read_in_order(std::span<const ReadRequest> requests) const {
    if (pidfd_ < 0 || ended_.load(std::memory_order_relaxed)) return {};
    if (requests.empty()) return {true, 0};
    const std::size_t n = std::min(requests.size(), kMaxBatchedReads);
    // Kept per thread: batches are read often, by the scan workers among others.
    thread_local std::vector<iovec> local;
    thread_local std::vector<iovec> remote;
    local.resize(n);
    remote.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        local[i] = {requests[i].out, requests[i].size};
        remote[i] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(requests[i].address)), requests[i].size};
    }
    ssize_t copied = ::process_vm_readv(static_cast<pid_t>(pid_), local.data(), n, remote.data(), n, 0);
    if (copied < 0) return {};
    // The same check as after a single read.
    if (t_pass_handle != this && !still_running()) return {};
    return {true, static_cast<std::size_t>(copied)};
}

bool ProcessHandle::still_running() const {
    if (pidfd_ < 0 || ended_.load(std::memory_order_relaxed)) return false;
    g_liveness_checks.fetch_add(1, std::memory_order_relaxed);
    pollfd item{pidfd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&item, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A pidfd turns readable when its process ends.
    if (ready != 0) {
        ended_.store(true, std::memory_order_relaxed);
        return false;
    }
    return true;
}

std::optional<std::vector<MapsEntry>> ProcessHandle::maps() const {
    if (!still_running()) return std::nullopt;
    auto entries = read_process_maps(pid_);
    if (!entries || !still_running()) return std::nullopt;
    return entries;
}

}  // namespace tarvo::platform
