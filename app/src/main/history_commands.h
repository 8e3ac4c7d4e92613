// The reports of the history commands "--games" and "--replays"; the commands
// themselves (print_match_history, print_replay_verdicts, delete_match_row)
// are declared with the others in main/commands.h.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// A report for standard output and, when the store cannot be read, the line
// that says why, for standard error.
struct HistoryReport {
    std::string out;
    std::string err;
};

// The "--games" listing of the newest `count` matches.
HistoryReport match_history_report(const std::string& db_path, uint32_t count);

// The "--replays" listing: the newest `count` matches, each with a verdict on
// whether it was played or only watched as a replay.
HistoryReport replay_verdicts_report(const std::string& db_path, uint32_t count);

}  // namespace tarvo
