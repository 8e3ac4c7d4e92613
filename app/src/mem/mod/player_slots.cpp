/*
 * Turns an anchor's slot addresses into a colour-sorted player list, then derives team groups, a
 * match format text and name counts from such a list.
 */
#include "mem/mod/player_slots.h"

#include <algorithm>
#include <map>

#include "common/text.h"
#include "mem/mod/name_candidates.h"
#include "mem/mod/slot_record.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

std::optional<std::vector<MemPlayer>> read_players(const GameClient& client, const SlotAnchor& anchor) {
    std::vector<MemPlayer> players;
    for (std::uint64_t slot : anchor.slot_addrs) {
        auto player = read_slot_record(client, slot);
        // One slot without a plausible record discards the whole lineup instead of giving a
        // partial one.
        if (!player) return std::nullopt;
        player->name = name_text_at(client, slot, anchor.name_offset, anchor.name_indirect).value_or("");
        players.push_back(std::move(*player));
    }
    // A lineup of 0 or 1 players gives none, so a caller that gets a list always has at least two
    // players.
    if (players.size() < 2) return std::nullopt;
    sort_players_by_colour(players);
    return players;
}

std::vector<TeamPlayers> group_players_by_team(const std::vector<MemPlayer>& players) {
    std::map<std::uint32_t, std::vector<MemPlayer>> teams;
    for (const MemPlayer& player : players) teams[player.team].push_back(player);
    // std::map keeps its keys ascending, so teams 3, 1, 3 for players a, b, c come out as (1,[b])
    // then (3,[a,c]).
    return {teams.begin(), teams.end()};
}

std::string match_format(const std::vector<MemPlayer>& players) {
    std::vector<TeamPlayers> teams = group_players_by_team(players);
    if (teams.size() < 2) return "";
    bool all_single =
        std::all_of(teams.begin(), teams.end(), [](const TeamPlayers& t) { return t.second.size() == 1; });
    // Three teams of sizes 1, 2 and 1 give "1v2v1", because they are not all single. Two
    // single-player teams give "1v1", because "FFA" needs more than two teams.
    if (teams.size() > 2 && all_single) return "FFA";
    std::string text;
    for (const TeamPlayers& team : teams) {
        if (!text.empty()) text += "v";
        text += std::to_string(team.second.size());
    }
    return text;
}

std::uint32_t count_names_ci(const std::vector<MemPlayer>& lineup, std::uint32_t count,
                             const std::optional<std::string>& name) {
    if (!name) return count;
    bool found = std::any_of(lineup.begin(), lineup.end(), [&](const MemPlayer& player) {
        return ascii_equal_ignore_case(player.name, *name);
    });
    return found ? count + 1 : count;
}

}  // namespace tarvo
