// The records of the match history: one `games` row per match and its lineup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

enum class GameOutcome : uint8_t { win = 0, loss = 1, draw = 2, undecided = 3 };

enum class Realm : uint8_t { unknown = 0, battlenet = 1, w3champions = 2 };

// "win", "loss", "draw"; undecided is stored as "unknown".
std::string_view outcome_text(GameOutcome outcome);

// Any text other than "win", "loss" and "draw" counts as undecided.
GameOutcome outcome_from_text(std::string_view text);

// "unknown", "battlenet", "w3champions"; an index above 2 reads as "unknown".
std::string_view realm_text(Realm realm);

// One `games` row as the queries read it (the rating columns are left out).
struct GameRow {
    int64_t id = 0;
    int64_t started_at = 0;
    std::optional<int64_t> ended_at;
    std::string my_tag;
    uint32_t my_race = 0;
    std::string opponent;
    uint32_t opponent_race = 0;
    std::string mode;
    std::optional<std::string> result;
    std::optional<std::string> realm;
    std::optional<std::string> match_id;
};

// One lineup entry; lineups are kept in maps keyed by game id.
struct GamePlayerRow {
    std::string name;
    uint32_t race = 0;
    uint32_t team = 0;
    uint32_t color = 0;
    bool is_ai = false;
};

// One player of a polled roster, in colour order.
struct RosterPlayer {
    std::string name;
    uint32_t race = 0;
    uint32_t team = 0;
    uint32_t color = 0;
    bool is_ai = false;
    bool left = false;  // the slot reads "left": no longer present on their side
};

// The names of a roster, in roster order.
std::vector<std::string> roster_names(const std::vector<RosterPlayer>& roster);

}  // namespace tarvo
