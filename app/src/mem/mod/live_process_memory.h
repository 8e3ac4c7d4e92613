// ProcessMemory of a running process, through the platform's process handle.
#pragma once

#include "mem/mod/process_memory.h"
#include "platform/process_handle.h"

namespace tarvo {

// Forwards every read and liveness query to the handle it owns; the module base and size are
// stored as given at construction and are what regions() classifies against.
class LiveProcessMemory final : public ProcessMemory {
public:
    LiveProcessMemory(platform::ProcessHandle process, std::uint64_t module_base, std::uint32_t module_size)
        : process_(std::move(process)), module_base_(module_base), module_size_(module_size) {}

    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        return process_.read(address, out.data(), out.size());
    }
    ReadOutcome read_in_order(std::span<const ReadRequest> requests) const override {
        return process_.read_in_order(requests);
    }
    std::vector<platform::RegionInfo> regions() const override;
    bool still_running() const override { return process_.still_running(); }
    std::uint64_t module_base() const override { return module_base_; }
    std::uint32_t module_size() const override { return module_size_; }
    // Points into this object, so the pointer is valid only as long as this object lives;
    // LivenessPass uses it to check the process once per pass.
    const platform::ProcessHandle* process_handle() const override { return &process_; }

private:
    platform::ProcessHandle process_;
    std::uint64_t module_base_;
    std::uint32_t module_size_;
};

}  // namespace tarvo
