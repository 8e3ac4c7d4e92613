/*
 * Turns the text of /proc/<pid>/maps into MapsEntry records. read_process_maps reads the file
 * under a size bound, parse_maps cuts it into lines, and parse_maps_line splits each line into
 * blank-separated fields with take_field, decoding the hex range and offset with parse_hex. A line
 * that does not parse is dropped, not the whole map.
 */
#include "platform/process_maps.h"

#include <charconv>

#include "platform/proc_files.h"

namespace tarvo::platform {

namespace {

// A client under Wine has some ten thousand mappings; this bound only stops
// a runaway read.
constexpr std::size_t kMaxMapsBytes = 256u << 20;

// Splits off the text up to the next blank and skips the blanks after it.
std::string_view take_field(std::string_view& rest) {
    // With no blank left, the whole rest is the field and rest becomes empty; a run of padding
    // blanks is skipped, so the path column keeps its inner blanks.
    std::size_t end = rest.find(' ');
    std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    std::size_t next = rest.find_first_not_of(' ');
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    return field;
}

bool parse_hex(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be consumed, so "12g" or a value too large for 64 bits fails.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<MapsEntry> parse_maps_line(std::string_view line) {
    std::string_view rest = line;
    std::string_view range = take_field(rest);
    std::string_view perms = take_field(rest);
    std::string_view offset = take_field(rest);
    // What is left in rest now is the path column, possibly empty.
    take_field(rest);  // device
    take_field(rest);  // inode
    std::size_t dash = range.find('-');
    // Four letters are needed because perms[0] to perms[3] are read below.
    if (dash == std::string_view::npos || perms.size() < 4) return std::nullopt;
    MapsEntry entry;
    if (!parse_hex(range.substr(0, dash), entry.start) || !parse_hex(range.substr(dash + 1), entry.end) ||
        !parse_hex(offset, entry.offset) || entry.end <= entry.start) {
        return std::nullopt;
    }
    entry.readable = perms[0] == 'r';
    entry.writable = perms[1] == 'w';
    entry.executable = perms[2] == 'x';
    entry.shared = perms[3] == 's';
    entry.path = std::string(rest);
    return entry;
}

std::vector<MapsEntry> parse_maps(std::string_view text) {
    std::vector<MapsEntry> entries;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A final newline leaves an empty text, which ends the loop.
        if (auto entry = parse_maps_line(line)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<std::vector<MapsEntry>> read_process_maps(std::uint32_t pid) {
    auto text = read_proc_file("/proc/" + std::to_string(pid) + "/maps", kMaxMapsBytes);
    if (!text) return std::nullopt;
    return parse_maps(*text);
}

// No '/' gives the whole path; a trailing '/' gives an empty name.
std::string_view file_name_of(std::string_view path) {
    std::size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace tarvo::platform
