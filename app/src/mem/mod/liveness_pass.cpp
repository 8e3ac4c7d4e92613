/*
 * Opens a handle pass when the memory has a process handle; without one, reports running.
 */
#include "mem/mod/liveness_pass.h"

namespace tarvo {

LivenessPass::LivenessPass(const ProcessMemory& memory) : handle_(memory.process_handle()) {
    if (handle_ != nullptr) pass_.emplace(*handle_);
}

bool LivenessPass::process_kept_running() const { return handle_ == nullptr || handle_->still_running(); }

}  // namespace tarvo
