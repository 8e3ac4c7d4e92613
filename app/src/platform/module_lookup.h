// Finding a loaded executable module in a process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_handle.h"

namespace tarvo::platform {

struct ModuleInfo {
    std::string path;
    std::uint64_t base = 0;
    std::uint64_t size = 0;
};

// The lowest mapping at file offset 0 whose file name equals `file_name`
// ignoring ASCII case. Its size is SizeOfImage of the PE header found there,
// or the length of that mapping when the header does not read.
std::optional<ModuleInfo> find_module(const ProcessHandle& process, std::string_view file_name);

}  // namespace tarvo::platform
