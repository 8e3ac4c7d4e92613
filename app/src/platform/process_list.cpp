/*
 * Lists processes by walking the numeric entries of /proc. Each process's stat file gives its
 * parent pid and command name, and its cmdline gives the executable name. A process that ends
 * during the walk, or whose stat does not parse, is skipped. The result is sorted by pid.
 */
#include "platform/process_list.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>

#include "common/utf8.h"
#include "platform/proc_files.h"

namespace tarvo::platform {

namespace {

// argv[0] of a Windows path under Wine is a few hundred bytes; this keeps a
// hostile command line from costing much.
constexpr std::size_t kMaxCmdlineBytes = 65536;
constexpr std::size_t kMaxStatBytes = 4096;

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, trailing characters and values over 32 bits, so entries such as "self"
    // are not taken for pids.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::string exe_name_from_cmdline(std::string_view cmdline) {
    // argv[0] ends at the first NUL. Both separators are cut because Windows paths under Wine use
    // backslashes: "C:\Games\app.exe" followed by NUL and arguments gives "app.exe".
    std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
    std::size_t cut = argv0.find_last_of("/\\");
    if (cut != std::string_view::npos) argv0.remove_prefix(cut + 1);
    return decode_utf8_lossy(argv0);
}

std::optional<StatFields> parse_proc_stat(std::string_view stat) {
    std::size_t open = stat.find('(');
    // The last ')' is searched because the command name may itself hold ')' and spaces. "42 (a) b)
    // S 1 …" gives comm "a) b", state S and parent 1.
    std::size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    StatFields fields;
    fields.comm = decode_utf8_lossy(stat.substr(open + 1, close - open - 1));
    // After ") " come the state and then the parent pid.
    std::string_view rest = stat.substr(close + 1);
    std::size_t state_begin = rest.find_first_not_of(' ');
    if (state_begin == std::string_view::npos) return std::nullopt;
    std::size_t state_end = rest.find(' ', state_begin);
    if (state_end == std::string_view::npos) return std::nullopt;
    std::size_t ppid_begin = rest.find_first_not_of(' ', state_end);
    if (ppid_begin == std::string_view::npos) return std::nullopt;
    std::size_t ppid_end = rest.find(' ', ppid_begin);
    // The parent pid may end the text with no space after it.
    auto parent = parse_u32(rest.substr(ppid_begin, ppid_end == std::string_view::npos ? rest.npos : ppid_end - ppid_begin));
    if (!parent) return std::nullopt;
    fields.parent_pid = *parent;
    return fields;
}

std::vector<ProcessEntry> snapshot_processes() {
    std::vector<ProcessEntry> entries;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return entries;
    while (const dirent* item = ::readdir(dir)) {
        auto pid = parse_u32(item->d_name);
        if (!pid) continue;
        std::string base = "/proc/" + std::string(item->d_name);
        auto stat = read_proc_file(base + "/stat", kMaxStatBytes);
        if (!stat) continue;  // the process ended meanwhile
        auto fields = parse_proc_stat(*stat);
        if (!fields) continue;
        ProcessEntry entry;
        entry.pid = *pid;
        entry.parent_pid = fields->parent_pid;
        auto cmdline = read_proc_file(base + "/cmdline", kMaxCmdlineBytes);
        // An empty or unreadable cmdline leaves exe_name empty, which falls back to the command
        // name below.
        if (cmdline) entry.exe_name = exe_name_from_cmdline(*cmdline);
        // Kernel threads and zombies have no command line: their command name
        // is the best name there is.
        if (entry.exe_name.empty()) entry.exe_name = fields->comm;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // readdir returns entries in no set order, so sorting by pid gives callers a stable order.
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

}  // namespace tarvo::platform
