// The records of the W3Champions ladder answers and their strict readers.
// Member names are the service's JSON keys. An optional member is absent when
// the service omits the key or sends null, never 0, false or empty; a reader
// returns the whole record or fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tarvo {

struct MatchPlayer {
    std::optional<std::string> battleTag;
    std::optional<std::string> name;
    std::optional<std::uint32_t> race;
    std::optional<double> oldMmr;
    std::optional<double> currentMmr;
    std::optional<double> mmrGain;
    std::optional<bool> won;

    bool operator==(const MatchPlayer&) const = default;
};

struct MatchTeam {
    std::vector<MatchPlayer> players;

    bool operator==(const MatchTeam&) const = default;
};

struct Match {
    // Read from "id" or "_id" (not both).
    std::optional<std::string> id;
    std::optional<std::string> mapName;
    std::optional<std::uint32_t> gameMode;
    std::optional<std::uint64_t> durationInSeconds;
    std::vector<MatchTeam> teams;

    bool operator==(const Match&) const = default;
};

struct MatchSearch {
    std::vector<Match> matches;
    // As the service reports it; not compared with the length of `matches`.
    std::uint32_t count = 0;

    bool operator==(const MatchSearch&) const = default;
};

struct Season {
    std::uint32_t id = 0;

    bool operator==(const Season&) const = default;
};

struct GameModeStats {
    std::optional<std::uint32_t> race;
    std::optional<std::uint32_t> gameMode;
    std::optional<double> mmr;
    std::optional<std::uint32_t> rank;
    std::optional<std::uint32_t> leagueId;
    std::optional<std::uint32_t> division;
    std::optional<std::uint32_t> wins;
    std::optional<std::uint32_t> losses;

    bool operator==(const GameModeStats&) const = default;
};

// Each reads a whole response body: one JSON value, white space around it and
// nothing else (no byte-order mark, no trailing text, no repeated key).
Result<std::vector<GameModeStats>> parse_game_mode_stats_json(std::string_view body);
Result<std::vector<Season>> parse_seasons_json(std::string_view body);
Result<MatchSearch> parse_match_search_json(std::string_view body);
Result<Match> parse_match_json(std::string_view body);

}  // namespace tarvo
