/*
 * Builds PlayerRow lists from either source. Both sources look the rating up by name through
 * ongoing_match_rating. Lineup rows copy every lineup field and apply visible_army. Observer-slot
 * rows take name and race from the slot, then find the army through the colour of the lineup
 * player with the same name.
 */
#include "mem/watch/player_rows.h"

#include <string>

#include "common/text.h"
#include "mem/mod/race_names.h"
#include "mem/watch/live_queries.h"

namespace tarvo {
namespace {

std::string lineup_race_text(const MemPlayer& player) {
    // A random pick shows as "Random" whatever race the game settled on.
    if (player.picked_random) return "Random";
    return std::string(race_name(player.race));
}

}  // namespace

std::vector<PlayerRow> player_rows_from_lineup(const LiveState& state) {
    const GameSnapshot& game = state.game_snapshot;
    std::vector<PlayerRow> rows;
    rows.reserve(game.players.size());
    for (const MemPlayer& player : game.players) {
        PlayerRow row;
        // The rating is looked up by name, so it works for computers and humans alike.
        row.rating = ongoing_match_rating(state, player.name);
        row.name = player.name;
        row.race = lineup_race_text(player);
        row.army = visible_army(state, player);
        row.team = player.team;
        row.color = player.color;
        row.picked_random = player.picked_random;
        row.is_ai = player.is_ai;
        row.race_number = player.race;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PlayerRow> player_rows_from_shm(const LiveState& state) {
    const GameSnapshot& game = state.game_snapshot;
    std::vector<PlayerRow> rows;
    rows.reserve(state.shm_snapshot.slots.size());
    for (const ShmSlot& slot : state.shm_snapshot.slots) {
        PlayerRow row;
        row.rating = ongoing_match_rating(state, slot.name);
        row.name = slot.name;
        // The slot's race code goes through slot_race_name, which also yields texts such as
        // "Demon" or "Creep".
        row.race = std::string(slot_race_name(slot.race));
        for (const MemPlayer& player : game.players) {
            // The first name match wins; with no match the row has no army, and team, colour and
            // computer flag keep their defaults.
            if (ascii_equal_ignore_case(player.name, slot.name)) {
                row.army = army_of_colour(game.armies, player.color);
                break;
            }
        }
        row.race_number = slot.race;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tarvo
