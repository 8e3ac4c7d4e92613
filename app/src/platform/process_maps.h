// The memory map of a process, read from /proc/<pid>/maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform {

// One line of the map: [start, end) with its access, file offset and path.
struct MapsEntry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool readable = false;
    bool writable = false;
    bool executable = false;
    bool shared = false;
    std::uint64_t offset = 0;
    // The file name column: empty for anonymous memory, "[heap]", "[stack]"
    // and the like for special mappings, else a file path (it may hold blanks).
    std::string path;
};

std::optional<MapsEntry> parse_maps_line(std::string_view line);

// Every well-formed line of a maps text, in the text's (ascending) order.
std::vector<MapsEntry> parse_maps(std::string_view text);

// The map of a live process; none when it cannot be read.
std::optional<std::vector<MapsEntry>> read_process_maps(std::uint32_t pid);

// The last '/'-separated component of a path.
std::string_view file_name_of(std::string_view path);

}  // namespace tarvo::platform
