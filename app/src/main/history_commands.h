// The history commands: "--games", "--replays" and "--delete-match".
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// The "--games" listing of the newest `count` matches.
std::string match_history_report(const std::string& db_path, uint32_t count);

// The "--replays" listing: the newest `count` matches, each with a verdict on
// whether it was played or only watched as a replay.
std::string replay_verdicts_report(const std::string& db_path, uint32_t count);

// Print the reports above for the database of this run.
void print_match_history(uint32_t count);
void print_replay_verdicts(uint32_t count);

// Deletes one match; reports on standard output, failures on standard error.
void delete_match_row(int64_t id);

}  // namespace tarvo
