/*
 * Turns player rows and lineups into the overlay's player entries. build_overlay_players takes the
 * rows by value and moves names, races and armies into the entries, converting each army through
 * build_army_stats in the given language. overlay_players_from_slots copies from lineup pointers
 * and leaves army and mmr unset.
 */
#include "mem/watch/overlay_players.h"

#include <utility>

#include "common/arithmetic.h"
#include "icons/object_names.h"
#include "mem/mod/race_names.h"
#include "mem/watch/display_names.h"

namespace tarvo {

ArmyStats build_army_stats(PlayerArmy army, std::uint8_t language) {
    ArmyStats stats;
    stats.apm = army.apm;
    stats.workers = army.workers;
    // The army is taken by value, so its unit and upgrade lists are moved rather than copied.
    stats.units = collect_named_counts(std::move(army.units), unit_name, language);
    stats.heroes = build_hero_infos(std::move(army.heroes), language);
    stats.upgrades = collect_named_counts(std::move(army.upgrades), upgrade_name, language);
    stats.gold = army.gold;
    stats.lumber = army.lumber;
    stats.food_used = army.food_used;
    stats.food_cap = army.food_cap;
    return stats;
}

std::vector<OverlayPlayer> build_overlay_players(std::vector<PlayerRow> rows, std::uint8_t language) {
    std::vector<OverlayPlayer> players;
    players.reserve(rows.size());
    for (PlayerRow& row : rows) {
        OverlayPlayer player;
        player.name = std::move(row.name);
        player.race = std::move(row.race);
        // Rows without an army or rating leave those entry fields empty.
        if (row.army) player.army = build_army_stats(std::move(*row.army), language);
        if (row.rating) player.mmr = saturating_cast<std::uint32_t>(*row.rating);
        player.team = row.team;
        player.color = row.color;
        player.is_ai = row.is_ai;
        players.push_back(std::move(player));
    }
    return players;
}

std::vector<OverlayPlayer> overlay_players_from_slots(const std::vector<const MemPlayer*>& lineup) {
    std::vector<OverlayPlayer> players;
    players.reserve(lineup.size());
    // Every pointer must point at a live MemPlayer: it is dereferenced without a check.
    for (const MemPlayer* entry : lineup) {
        OverlayPlayer player;
        player.name = entry->name;
        // The race text comes from race_name alone, with no picked_random handling.
        player.race = race_name(entry->race);
        player.team = entry->team;
        player.color = entry->color;
        player.is_ai = entry->is_ai;
        players.push_back(std::move(player));
    }
    return players;
}

}  // namespace tarvo
