// The one interface through which every reader of game memory works: a live
// game process, or an in-memory image of one in tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/memory_regions.h"
#include "platform/process_handle.h"

namespace tarvo {

using platform::ReadOutcome;
using platform::ReadRequest;

class ProcessMemory {
public:
    virtual ~ProcessMemory() = default;

    // Copies up to out.size() bytes from `address`. A read that succeeds may
    // copy fewer bytes than asked (it stops where readable memory stops); a
    // failed read says nothing about the bytes in `out`. Called from several
    // scan threads at once, so it must keep no state of its own.
    virtual ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const = 0;

    // Copies the requests in order and stops at the first byte it cannot copy,
    // as one vectored read of a process does: `count` is the number of bytes
    // copied in all, and a call that copies nothing fails. It may stop earlier
    // (memory may copy fewer requests per call than given). read_batch() turns
    // this into one outcome per request. The default reads one at a time.
    virtual ReadOutcome read_in_order(std::span<const ReadRequest> requests) const;

    // Every region of the address space, readable or not, in ascending order.
    virtual std::vector<platform::RegionInfo> regions() const = 0;

    // False once the process has ended; reads of an ended process fail.
    virtual bool still_running() const = 0;

    // The game's executable image: its load address and SizeOfImage (0 and 0
    // when it was not found).
    virtual std::uint64_t module_base() const = 0;
    virtual std::uint32_t module_size() const = 0;

    // The process handle the reads go through, when they go through one: a
    // LivenessPass over it checks the process once instead of after every read.
    virtual const platform::ProcessHandle* process_handle() const { return nullptr; }
};

}  // namespace tarvo
