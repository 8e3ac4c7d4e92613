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
#include "settings/database.h"

namespace tarvo {

namespace {

std::string_view or_dash(const std::string& text) { return text.empty() ? std::string_view("-") : text; }

std::string_view or_text(const std::optional<std::string>& value, std::string_view fallback) {
    return value && !value->empty() ? std::string_view(*value) : fallback;
}

std::string duration_text(const GameRow& row) {
    if (!row.ended_at) return "running";
    return fmt::format("{}s", saturating_sub(*row.ended_at, row.started_at));
}

std::vector<GameRow> newest_games(const std::string& db_path, uint32_t count) {
    return history_query(db_path, HistoryFilter{}, count);
}

// Local wall-clock seconds minus UTC seconds, both read now.
int64_t local_offset_seconds() {
    int64_t local = local_clock_seconds(local_date_time_now());
    int64_t utc = std::max<int64_t>(unix_seconds_now(), 0);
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

std::string match_history_report(const std::string& db_path, uint32_t count) {
    std::string out = fmt::format("database: {}\n", db_path);
    std::vector<GameRow> rows = newest_games(db_path, count);
    if (rows.empty()) return out + kNoMatches;

    auto line = [](std::string_view id, std::string_view started, std::string_view duration, std::string_view you,
                   std::string_view opponent, std::string_view mode, std::string_view result, std::string_view where,
                   std::string_view ladder) {
        return align_right(id, 4) + "  " + align_right(started, 19) + "  " + align_right(duration, 8) + "  " +
               align_left(you, 16) + " " + align_left(opponent, 16) + " " + align_left(mode, 6) + " " +
               align_left(result, 8) + " " + align_left(where, 12) + " " + std::string(ladder) + "\n";
    };
    out += line("id", "started (local)", "duration", "you", "opponent", "mode", "result", "where", "ladder match");
    for (const GameRow& row : rows) {
        out += line(std::to_string(row.id), format_unix_time(row.started_at), duration_text(row), row.my_tag,
                    or_dash(row.opponent), row.mode, or_text(row.result, "(none)"), or_text(row.realm, "-"),
                    or_text(row.match_id, "-"));
    }
    return out;
}

std::string replay_verdicts_report(const std::string& db_path, uint32_t count) {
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

    std::vector<GameRow> rows = newest_games(db_path, count);
    if (rows.empty()) return out + kNoMatches;

    auto line = [](std::string_view id, std::string_view started, std::string_view opponent, std::string_view result,
                   std::string_view where, std::string_view verdict) {
        return align_right(id, 4) + "  " + align_right(started, 19) + "  " + align_left(opponent, 16) + " " +
               align_left(result, 8) + " " + align_left(where, 12) + " " + std::string(verdict) + "\n";
    };
    out += "\n";
    out += line("id", "started (local)", "opponent", "result", "where", "verdict");
    for (const GameRow& row : rows) {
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
    return out;
}

// The commands print their reports for the database of this run.
void print_match_history(uint32_t count) { write_stdout(match_history_report(database_path(), count)); }

void print_replay_verdicts(uint32_t count) {
    write_stdout(replay_verdicts_report(database_path(), count));
}

// Reports on standard output; a failure on standard error.
void delete_match_row(int64_t id) {
    std::string path = database_path();
    std::optional<GameRow> row = game_by_id(path, id);
    if (!row) {
        write_stderr(fmt::format("no match with id {}\n", id));
        return;
    }
    std::string description = format_unix_time(row->started_at) + "  " + row->my_tag + " vs " +
                              std::string(or_dash(row->opponent)) + "  " + std::string(or_text(row->result, "(none)"));
    if (game_delete(path, id)) {
        write_stdout(fmt::format("deleted row {}: {}\n", id, description));
    } else {
        write_stderr(fmt::format("row {} could not be deleted\n", id));
    }
}

}  // namespace tarvo
