/*
 * Reads the ladder's JSON answers into the record types. Each public parse function parses the
 * body strictly through read_body, then runs one reader on the top-level value: a list of
 * game-mode stats, a list of seasons, a match search or a single match. Readers nest: a search
 * reads its matches, each match its teams, each team its players. Every reader is built on a field
 * table whose entries follow its read calls in the same order.
 */
#include "w3c/w3c_records.h"

#include <nlohmann/json.hpp>

#include "common/json_reader.h"
#include "common/json_record.h"

namespace tarvo {

namespace {

using json = nlohmann::json;

// The seven entries line up one for one, in order, with the read calls of read_match_player.
constexpr JsonField kMatchPlayerFields[] = {
    {"battleTag"}, {"name"}, {"race"}, {"oldMmr"}, {"currentMmr"}, {"mmrGain"}, {"won"},
};
constexpr JsonField kMatchTeamFields[] = {{"players", {}, true}};
constexpr JsonField kMatchFields[] = {
    {"id", "_id"}, {"mapName"}, {"gameMode"}, {"durationInSeconds"}, {"teams", {}, true},
};
constexpr JsonField kMatchSearchFields[] = {{"matches", {}, true}, {"count", {}, true}};
constexpr JsonField kSeasonFields[] = {{"id", {}, false, true}};
constexpr JsonField kGameModeStatsFields[] = {
    {"race"}, {"gameMode"}, {"mmr"}, {"rank"}, {"leagueId"}, {"division"}, {"wins"}, {"losses"},
};

Result<MatchPlayer> read_match_player(const json& value) {
    JsonRecordReader in(value, "struct MatchPlayer", kMatchPlayerFields);
    MatchPlayer player;
    in.read(player.battleTag);
    in.read(player.name);
    in.read(player.race);
    in.read(player.oldMmr);
    in.read(player.currentMmr);
    in.read(player.mmrGain);
    in.read(player.won);
    // The reader is checked once, after all reads; on failure its error is returned in place of
    // the partly filled player.
    if (!in.ok()) return in.error();
    return player;
}

Result<MatchTeam> read_match_team(const json& value) {
    JsonRecordReader in(value, "struct MatchTeam", kMatchTeamFields);
    MatchTeam team;
    in.read_list(team.players, read_match_player);
    if (!in.ok()) return in.error();
    return team;
}

Result<Match> read_match(const json& value) {
    JsonRecordReader in(value, "struct Match", kMatchFields);
    Match match;
    in.read(match.id);
    in.read(match.mapName);
    in.read(match.gameMode);
    in.read(match.durationInSeconds);
    in.read_list(match.teams, read_match_team);
    if (!in.ok()) return in.error();
    return match;
}

Result<MatchSearch> read_match_search(const json& value) {
    JsonRecordReader in(value, "struct MatchSearch", kMatchSearchFields);
    MatchSearch search;
    in.read_list(search.matches, read_match);
    // count is taken from the body as sent, not derived from the number of matches read.
    in.read(search.count);
    if (!in.ok()) return in.error();
    return search;
}

Result<Season> read_season(const json& value) {
    JsonRecordReader in(value, "struct Season", kSeasonFields);
    Season season;
    in.read(season.id);
    if (!in.ok()) return in.error();
    return season;
}

Result<GameModeStats> read_game_mode_stats(const json& value) {
    JsonRecordReader in(value, "struct GameModeStats", kGameModeStatsFields);
    GameModeStats stats;
    in.read(stats.race);
    in.read(stats.gameMode);
    in.read(stats.mmr);
    in.read(stats.rank);
    in.read(stats.leagueId);
    in.read(stats.division);
    in.read(stats.wins);
    in.read(stats.losses);
    if (!in.ok()) return in.error();
    return stats;
}

// Parses the body strictly, then reads its top-level value.
template <class T, class Read>
Result<T> read_body(std::string_view body, Read read) {
    // A parse failure is turned into this function's error by make_error, so no reader runs on a
    // body that did not parse.
    Result<json> document = parse_json_strict(body);
    if (!document) return make_error(document.error());
    return read(*document);
}

}  // namespace

// The top-level value is a list; each element becomes one GameModeStats through
// read_game_mode_stats.
Result<std::vector<GameModeStats>> parse_game_mode_stats_json(std::string_view body) {
    return read_body<std::vector<GameModeStats>>(
        body, [](const json& value) { return json_read_list<GameModeStats>(value, read_game_mode_stats); });
}

Result<std::vector<Season>> parse_seasons_json(std::string_view body) {
    return read_body<std::vector<Season>>(
        body, [](const json& value) { return json_read_list<Season>(value, read_season); });
}

Result<MatchSearch> parse_match_search_json(std::string_view body) {
    return read_body<MatchSearch>(body, read_match_search);
}

// The single match of the ongoing-match answer is read with the same reader as each match of a
// search page.
Result<Match> parse_match_json(std::string_view body) { return read_body<Match>(body, read_match); }

}  // namespace tarvo
