// Every command that the command line can run, with the arguments the
// dispatcher hands it. Report commands return their whole report, which the
// dispatcher writes to standard output unchanged; the others print themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// --memscan: makes a new memory reader in its initial state for this one run,
// runs the memory diagnostics with it and returns their report.
std::string run_memory_diagnostics();

// Memory research probes.
std::string cli_unitscan();
std::string cli_clockwatch(const std::vector<std::uint64_t>& image_offsets);
std::string cli_clockshape(const std::vector<std::string>& args);
std::string cli_apmscan();
std::string cli_clockfind();
std::string cli_clocknear(const std::vector<std::string>& args);
std::string cli_modesnap(const std::string& file_name);
std::string cli_modediff(const std::string& file_name);
std::string cli_extrascan();
std::string cli_findstr(const std::string& text);

// Game storage tools.
std::string cli_iconscan(const std::vector<std::string>& args);
std::string cli_iconbuild(const std::vector<std::string>& args);
std::string cli_cascgrep(const std::vector<std::string>& args);
std::string cli_cascget(const std::vector<std::string>& args);

// Live-game commands.
void write_storage_file(const std::string& config_key, const std::string& out_file);
void run_watchcheck(const std::string& battle_tag);
std::string observer_diagnostics();
void print_observer_shm();

// Network checks.
void run_w3c_probe(const std::string& battle_tag, const std::optional<std::string>& opponent);
void run_meta_probe();
void run_youtube_probe(const std::string& source);

// History commands.
void print_match_history(std::uint32_t limit);
void print_replay_verdicts(std::uint32_t limit);
void delete_match_row(std::int64_t game_id);

}  // namespace tarvo
