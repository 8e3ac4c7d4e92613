#include "main/history_commands.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "common/standard_streams.h"
#include "common/text.h"
#include "games/civil_time.h"
#include "main/commands.h"
#include "games/history_edits.h"
#include "games/history_queries.h"
#include "mem/mod/replay_folder.h"
#include "platform/clock.h"
#include "settings/data_folder.h"

namespace tarvo {

namespace {

// Stored texts come from game memory and the ladder: printed, they must not
// steer the terminal.
std::string or_dash(const std::string& text) { return text.empty() ? "-" : terminal_text(text); }

std::string or_text(const std::optional<std::string>& value, std::string_view fallback) {
    return value && !value->empty() ? terminal_text(*value) : std::string(fallback);
}

std::string duration_text(const GameRow& row) {
    if (!row.ended_at) return "running";
    return fmt::format("{}s", saturating_sub(*row.ended_at, row.started_at));
}

// A store that cannot be read is said to be so, never shown as an empty history.
std::string unreadable_store_line(const std::string& reason) {
    return "games: cannot read the match history: " + reason + "\n";
}

Result<std::vector<GameRow>> newest_games(const std::string& db_path, uint32_t count) {
    return history_rows(db_path, HistoryFilter{}, count, kBusyTimeout);
}

void print_report(const HistoryReport& report) {
    write_stdout(report.out);
    write_stderr(report.err);
}

// Local wall-clock seconds minus UTC seconds, both of one instant: two clock
// reads could fall on either side of a second boundary.
int64_t local_offset_seconds() {
    const int64_t now = unix_seconds_now();
    int64_t local = local_clock_seconds(local_date_time_at(now));
    int64_t utc = std::max<int64_t>(now, 0);
    return saturating_sub(local, utc);
}

std::optional<int64_t> newest_replay_in(const ReplayFolders& lookup) {
    std::optional<int64_t> newest;
    for (const auto& folder : lookup.folders) {
        std::optional<int64_t> time = newest_replay_time(folder);
        if (time && (!newest || *time > *newest)) newest = time;
    }
    return newest;
}

constexpr const char* kNoMatches = "no matches recorded yet\n";

}  // namespace

HistoryReport match_history_report(const std::string& db_path, uint32_t count) {
    std::string out = fmt::format("database: {}\n", db_path);
    Result<std::vector<GameRow>> rows = newest_games(db_path, count);
    if (!rows) return {out, unreadable_store_line(rows.error())};
    if (rows->empty()) return {out + kNoMatches, ""};

    auto line = [](std::string_view id, std::string_view started, std::string_view duration, std::string_view you,
                   std::string_view opponent, std::string_view mode, std::string_view result, std::string_view where,
                   std::string_view ladder) {
        return align_right(id, 4) + "  " + align_right(started, 19) + "  " + align_right(duration, 8) + "  " +
               align_left(you, 16) + " " + align_left(opponent, 16) + " " + align_left(mode, 6) + " " +
               align_left(result, 8) + " " + align_left(where, 12) + " " + std::string(ladder) + "\n";
    };
    out += line("id", "started (local)", "duration", "you", "opponent", "mode", "result", "where", "ladder match");
    for (const GameRow& row : *rows) {
        out += line(std::to_string(row.id), format_unix_time(row.started_at), duration_text(row),
                    terminal_text(row.my_tag), or_dash(row.opponent), terminal_text(row.mode),
                    or_text(row.result, "(none)"), or_text(row.realm, "-"), or_text(row.match_id, "-"));
    }
    return {out, ""};
}

HistoryReport replay_verdicts_report(const std::string& db_path, uint32_t count) {
    ReplayFolders lookup = find_replay_folder();
    std::string out = replay_folder_note(lookup) + "\n";
    int64_t offset = local_offset_seconds();

    std::optional<int64_t> newest = newest_replay_in(lookup);
    if (newest) {
        int64_t local = saturating_add(file_time_to_unix_seconds(*newest), offset);
        out += fmt::format("newest replay on disk: {}\n", format_unix_time(local));
    } else {
        out += "newest replay on disk: (none found)\n";
    }

    Result<std::vector<GameRow>> rows = newest_games(db_path, count);
    if (!rows) return {out, unreadable_store_line(rows.error())};
    if (rows->empty()) return {out + kNoMatches, ""};

    auto line = [](std::string_view id, std::string_view started, std::string_view opponent, std::string_view result,
                   std::string_view where, std::string_view verdict) {
        return align_right(id, 4) + "  " + align_right(started, 19) + "  " + align_left(opponent, 16) + " " +
               align_left(result, 8) + " " + align_left(where, 12) + " " + std::string(verdict) + "\n";
    };
    out += "\n";
    out += line("id", "started (local)", "opponent", "result", "where", "verdict");
    for (const GameRow& row : *rows) {
        // A played match leaves a replay written after its start; a watched one leaves none.
        int64_t start_utc = std::max<int64_t>(saturating_sub(row.started_at, offset), 0);
        bool watched = lookup.autosave && newest && *newest <= unix_seconds_to_file_time(start_utc);
        out += line(std::to_string(row.id), format_unix_time(row.started_at), or_dash(row.opponent),
                    or_text(row.result, "(none)"), or_text(row.realm, "-"), watched ? "WATCHED (a replay)" : "played");
    }
    out += "\n"
           "Note: the verdict compares each row against the newest replay on disk *now*,\n"
           "so only the most recent matches are meaningful here. Live, the comparison is\n"
           "made against the replay folder as it stood when that match ended.\n";
    return {out, ""};
}

// The commands print their reports for the database of this run. Its folder
// is made as for the window run, so a new account lists no matches rather
// than a store that cannot be opened.
void print_match_history(uint32_t count) { print_report(match_history_report(prepare_database_path(), count)); }

void print_replay_verdicts(uint32_t count) { print_report(replay_verdicts_report(prepare_database_path(), count)); }

// Reports on standard output; a failure on standard error. A row that cannot
// be read is still deleted: it is exactly the one a user wants gone.
void delete_match_row(int64_t id) {
    std::string path = prepare_database_path();
    Result<GameLookup> lookup = game_lookup(path, id, kBusyTimeout);
    if (!lookup) {
        write_stderr(unreadable_store_line(lookup.error()));
        return;
    }
    if (!lookup->found) {
        write_stderr(fmt::format("no match with id {}\n", id));
        return;
    }
    std::string description = "(a row that cannot be read)";
    if (const std::optional<GameRow>& row = lookup->row) {
        description = format_unix_time(row->started_at) + "  " + terminal_text(row->my_tag) + " vs " +
                      or_dash(row->opponent) + "  " + or_text(row->result, "(none)");
    }
    if (game_delete(path, id, kBusyTimeout).deleted) {
        write_stdout(fmt::format("deleted row {}: {}\n", id, description));
    } else {
        write_stderr(fmt::format("row {} could not be deleted\n", id));
    }
}

}  // namespace tarvo
