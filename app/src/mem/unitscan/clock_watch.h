// --clockwatch <rva>...: whether chosen u32 words of the game image, read as
// milliseconds, stand still, advance at real time or at another rate.
//
// Memory read: 4 bytes per word, before and after one wait of 3 s per client.
// No files. Sample section:
//   pid 4242 base 0x140000000 version 1.36.2.21179
//   watched 3000 ms
//     rva 0x001a2b3c      754000 ms (12:34)  +3000 ms  running at real time
//     rva 0x00004d5e  unreadable
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mem/unitscan/probe_context.h"

namespace tarvo {

// "STOPPED" when the word did not change; "running at real time" when it rose
// by ms within (strictly) ms / 2; else "running at another rate".
std::string_view watch_state(std::uint32_t before, std::uint32_t now, std::uint64_t ms);

std::string cli_clockwatch(const ProbeContext& context, const std::vector<std::uint64_t>& offsets);

}  // namespace tarvo
