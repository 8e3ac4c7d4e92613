/*
 * Turns the last game record and its lineup into the document's result block: the row's fields are
 * copied with defaults, the lineup is grouped into sides by team, and the side holding the user is
 * flagged.
 */
#include "overlay_http/last_game_result.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/arithmetic.h"
#include "common/text.h"
#include "mem/watch/overlay_players.h"
#include "mem/watch/team_groups.h"

namespace tarvo {

namespace {

std::vector<std::uint32_t> distinct_teams(const std::vector<MemPlayer>& lineup) {
    std::vector<std::uint32_t> teams;
    teams.reserve(lineup.size());
    for (const MemPlayer& player : lineup) teams.push_back(player.team);
    std::sort(teams.begin(), teams.end());
    // Sorted, then deduplicated, so e.g. teams 2, 1, 2 give 1, 2, the ascending order the sides
    // take.
    teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
    return teams;
}

std::optional<std::uint32_t> user_team(const std::vector<MemPlayer>& lineup, std::string_view battle_tag) {
    for (const MemPlayer& player : lineup) {
        if (ascii_equal_ignore_case(player.name, battle_tag)) return player.team;
    }
    return std::nullopt;
}

}  // namespace

MatchResult last_game_result(const LastGame& last, std::string_view battle_tag) {
    const GameRow& game = last.game;
    MatchResult result;
    result.outcome = game.result.value_or("unknown");
    result.mode = game.mode;
    result.realm = game.realm.value_or("unknown");
    // A row with an end time lasts end minus start, e.g. started 100, ended 160 gives 60;
    // saturating_sub is used instead of plain subtraction.
    if (game.ended_at) result.duration_s = saturating_sub(*game.ended_at, game.started_at);
    result.id = game.id;

    std::optional<std::uint32_t> mine = user_team(last.lineup, battle_tag);
    for (const TeamGroup<MemPlayer>& group : collect_team_groups(distinct_teams(last.lineup), last.lineup)) {
        // When the user is not in the lineup, mine is nullopt, which compares unequal to every
        // team, so no side is flagged.
        result.sides.push_back({group.team, mine == group.team, overlay_players_from_slots(group.members)});
    }
    // The rating is narrowed through saturating_cast rather than a plain cast; the gain is copied
    // as it is.
    if (last.mmr) result.mmr = saturating_cast<std::uint32_t>(*last.mmr);
    result.mmr_gain = last.mmr_gain;
    return result;
}

}  // namespace tarvo
