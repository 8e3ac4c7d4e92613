// A pass of reads of one process's memory, made on one thread, whose process
// is checked once after the pass instead of after every read.
#pragma once

#include <optional>

#include "mem/mod/process_memory.h"

namespace tarvo {

class LivenessPass {
public:
    // Memory without a process handle keeps checking as it always does.
    explicit LivenessPass(const ProcessMemory& memory);
    LivenessPass(const LivenessPass&) = delete;
    LivenessPass& operator=(const LivenessPass&) = delete;

    // Asked after the pass's last read. True when the process still runs, so
    // every read of the pass came from it; false when it ended, and then the
    // pass's reads may have come from another process that took its pid:
    // nothing they gave may be kept.
    bool process_kept_running() const;

private:
    const platform::ProcessHandle* handle_;
    std::optional<platform::ProcessHandle::Pass> pass_;
};

}  // namespace tarvo
