// --findstr <text>: where the text's bytes (those of the argument as given,
// UTF-8 or not) lie in the memory of every client, with the memory around
// each hit.
//
// Memory read: every private and image region, in 1 MiB windows that overlap
// by the text's length - 1, on the calling thread; a client's search ends at
// 40 hits. No waits, no files. Sample section:
//   pid 4242 : Alice — 2 hit(s) in 1.204s
//     0x0000140a2b10 rva 0xa2b10         ......Alice#1234....
//     0x00002f3c0040 heap               ..name..Alice#1234.....
#pragma once

#include <string>

#include "mem/unitscan/probe_context.h"

namespace tarvo {

std::string cli_findstr(const ProbeContext& context, const std::string& text);

}  // namespace tarvo
