/*
 * Finds game processes in a system snapshot by executable name and attaches to each one: it opens
 * the process, locates the game module and its file version, and wraps the handle in a
 * LiveProcessMemory that the client owns. find_game_clients_in takes the opener as a parameter;
 * find_game_clients plugs in the real snapshot and open_game_client. The other helpers answer
 * questions about an attached client, some of them from a fresh snapshot: its parent's name, its
 * path and whether it still runs.
 */
#include "mem/mod/game_client.h"

#include "mem/mod/live_process_memory.h"
#include "platform/ascii_case.h"
#include "platform/module_lookup.h"
#include "platform/os_error.h"
#include "platform/pe_image.h"

namespace tarvo {

namespace {

std::string version_text(const platform::FileVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
           std::to_string(v.revision);
}

// Access denied gets advice on starting as administrator; any other code is shown as the raw
// GetLastError value.
std::string open_failure_text(std::uint32_t pid, int code) {
    if (code == platform::kErrorAccessDenied) {
        return "OpenProcess access denied (pid " + std::to_string(pid) +
               ") \xE2\x80\x94 the game runs with higher privileges than tarvo; start tarvo as administrator";
    }
    return "OpenProcess failed (pid " + std::to_string(pid) + "), GetLastError=" + std::to_string(code);
}

}  // namespace

std::vector<ProcessEntry> list_processes() { return platform::snapshot_processes(); }

// Consumes entries from the front of remaining, the match included, so repeated calls walk the
// list exactly once.
std::optional<ProcessEntry> next_process_named(std::span<const ProcessEntry>& remaining, std::string_view name) {
    while (!remaining.empty()) {
        const ProcessEntry& entry = remaining.front();
        remaining = remaining.subspan(1);
        if (platform::equals_ignoring_ascii_case(entry.exe_name, name)) return entry;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> collect_pids_by_exe_name(std::vector<ProcessEntry> entries, std::string_view name) {
    std::vector<std::uint32_t> pids;
    std::span<const ProcessEntry> remaining(entries);
    while (auto entry = next_process_named(remaining, name)) pids.push_back(entry->pid);
    return pids;
}

Result<GameClient> open_game_client(std::uint32_t pid) {
    int code = 0;
    auto process = platform::ProcessHandle::open(pid, code);
    if (!process) return make_error(open_failure_text(pid, code));
    GameClient client;
    client.pid = pid;
    if (auto module = platform::find_module(*process, kGameExeName)) {
        client.path = module->path;
        client.module_base = module->base;
        // The size is clamped to UINT32_MAX to fit the client's 32-bit field; without the module,
        // base and size stay 0.
        client.module_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(module->size, UINT32_MAX));
    }
    // The version is read only when the module gave a path.
    if (!client.path.empty()) {
        if (auto version = platform::read_file_version(client.path)) client.version = version_text(*version);
    }
    // The memory reader is built even when no module was found, with base and size 0.
    client.handle = std::make_unique<LiveProcessMemory>(std::move(*process), client.module_base, client.module_size);
    return client;
}

Result<std::vector<GameClient>> find_game_clients_in(
    const std::vector<ProcessEntry>& processes,
    const std::function<Result<GameClient>(std::uint32_t pid)>& open_client) {
    std::vector<std::uint32_t> pids = collect_pids_by_exe_name(processes, kGameExeName);
    if (pids.empty()) return make_error(std::string(kGameExeName) + " is not running");
    std::vector<GameClient> clients;
    std::string last_error;
    // A pid that fails to open is skipped; only the text of the last failure is kept, and it is
    // reported only when no pid opened.
    for (std::uint32_t pid : pids) {
        Result<GameClient> client = open_client(pid);
        if (client) {
            clients.push_back(std::move(client).value());
        } else {
            last_error = client.error();
        }
    }
    if (clients.empty()) return make_error(last_error);
    return clients;
}

Result<std::vector<GameClient>> find_game_clients() { return find_game_clients_in(list_processes(), open_game_client); }

// Takes a new snapshot on each call; none when the client or its parent is no longer listed.
std::optional<std::string> parent_process_of(const GameClient& client) {
    std::vector<ProcessEntry> processes = list_processes();
    auto find = [&](std::uint32_t pid) -> const ProcessEntry* {
        for (const ProcessEntry& entry : processes) {
            if (entry.pid == pid) return &entry;
        }
        return nullptr;
    };
    const ProcessEntry* self = find(client.pid);
    if (self == nullptr) return std::nullopt;
    const ProcessEntry* parent = find(self->parent_pid);
    if (parent == nullptr) return std::nullopt;
    return parent->exe_name;
}

// The clients are opened only to read their paths; all of them are dropped, closing their handles,
// when this returns.
std::optional<std::string> running_game_path() {
    auto clients = find_game_clients();
    if (!clients) return std::nullopt;
    for (const GameClient& client : *clients) {
        if (!client.path.empty()) return client.path;
    }
    return std::nullopt;
}

// A client without a handle counts as not running.
bool client_still_running(const GameClient& client) { return client.handle && client.handle->still_running(); }

}  // namespace tarvo
