// The system's process list, read from /proc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform {

// One process of a snapshot.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint32_t parent_pid = 0;
    // The file name of the program: the last component of argv[0], split at '/'
    // and '\' (a Windows program run under Wine shows its Windows path there).
    std::string exe_name;
};

// Every process, in ascending pid order; empty when /proc cannot be listed.
std::vector<ProcessEntry> snapshot_processes();

// The last component of argv[0] of a /proc/<pid>/cmdline text, as UTF-8
// (invalid bytes become U+FFFD); empty when argv[0] is empty.
std::string exe_name_from_cmdline(std::string_view cmdline);

// The command name and parent pid of a /proc/<pid>/stat text. The name is
// in parentheses and may itself hold ')' and blanks, so the fields are read
// after the last ')'.
struct StatFields {
    std::string comm;
    std::uint32_t parent_pid = 0;
};
std::optional<StatFields> parse_proc_stat(std::string_view stat);

}  // namespace tarvo::platform
