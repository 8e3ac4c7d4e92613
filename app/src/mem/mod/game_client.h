// Finding the running Warcraft III clients and attaching to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "mem/mod/process_memory.h"
#include "platform/process_list.h"

namespace tarvo {

// The only thing that identifies a game process, as process and as module name
// (compared ignoring ASCII case).
inline constexpr std::string_view kGameExeName = "Warcraft III.exe";

// One process of a system snapshot: pid, parent_pid, exe_name.
using ProcessEntry = platform::ProcessEntry;

// One attached game process. It owns its handle: dropping the client closes it.
struct GameClient {
    std::string path;                       // the game executable; empty when the module was not found
    std::optional<std::string> version;     // "major.minor.build.revision" of the executable
    std::unique_ptr<ProcessMemory> handle;  // how the client's memory is read
    std::uint64_t module_base = 0;          // 0 when the module was not found
    std::uint32_t module_size = 0;
    std::uint32_t pid = 0;
};

// Every process, in snapshot order; empty when no snapshot can be taken.
std::vector<ProcessEntry> list_processes();

// The next entry of `remaining` whose exe_name equals `name` ignoring ASCII
// case; `remaining` then starts after it.
std::optional<ProcessEntry> next_process_named(std::span<const ProcessEntry>& remaining, std::string_view name);

// The pids of the entries named `name` (ignoring ASCII case), in list order.
std::vector<std::uint32_t> collect_pids_by_exe_name(std::vector<ProcessEntry> entries, std::string_view name);

// Opens one game process: its handle, module and version, or the error text
// of the failed open.
Result<GameClient> open_game_client(std::uint32_t pid);

// The clients among `processes`, each opened with `open_client`, in list
// order. Fails when no game process is listed, or with the error of the last
// process tried when none could be opened.
Result<std::vector<GameClient>> find_game_clients_in(
    const std::vector<ProcessEntry>& processes,
    const std::function<Result<GameClient>(std::uint32_t pid)>& open_client);

// Every running game client; the list is never empty.
Result<std::vector<GameClient>> find_game_clients();

// The exe_name of the process that started the client.
std::optional<std::string> parent_process_of(const GameClient& client);

// The path of the first running client that has one; every client opened on
// the way is closed again before it returns.
std::optional<std::string> running_game_path();

// False once the client's process has ended.
bool client_still_running(const GameClient& client);

}  // namespace tarvo
