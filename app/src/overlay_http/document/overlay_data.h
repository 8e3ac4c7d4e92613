// The overlay data document: what the overlay page polls from "/overlay/data".
//
// Plain records of their own, filled by the data handler from the shared
// state and written once by `overlay_data_json`. Members are declared in the
// order the document writes them, and hold the values as written: texts the
// page reads (realm, animation names, race names ...) are already texts here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// One object with a count: a unit type, an upgrade or a hero skill.
struct UnitCount {
    std::string id;  // the game's four-character object code, e.g. "hpea"
    // Localized name. Refers to text that lives for the whole run (the loaded
    // object names or the built-in tables), so it is not copied.
    std::optional<std::string_view> name;
    std::uint32_t count = 0;
};

struct ItemInfo {
    std::string id;
    std::optional<std::string_view> name;  // long-lived text, as in UnitCount
    std::int32_t charges = 0;
};

struct HeroInfo {
    std::string id;
    std::optional<std::string_view> name;  // long-lived text, as in UnitCount
    std::optional<std::uint32_t> level;
    std::optional<std::int32_t> experience;
    std::vector<UnitCount> skills;
    std::vector<ItemInfo> items;
};

struct ArmyStats {
    std::optional<std::uint32_t> apm;
    std::uint32_t workers = 0;
    std::vector<UnitCount> units;
    std::vector<HeroInfo> heroes;
    std::vector<UnitCount> upgrades;
    std::optional<std::uint32_t> gold;
    std::optional<std::uint32_t> lumber;
    std::optional<std::uint32_t> food_used;
    std::optional<std::uint32_t> food_cap;
};

struct OverlayPlayer {
    std::string name;
    std::string race;  // "Human", "Orc", "Undead", "Night Elf", "Random", "Demon", "Creep" or "Other"
    std::optional<std::uint32_t> mmr;
    std::optional<ArmyStats> army;
    std::uint32_t team = 0;
    std::uint32_t color = 0;
    bool is_ai = false;
};

// Ladder statistics of one player, the values of `player_stats`.
struct LadderStats {
    std::optional<std::uint32_t> mmr;
    std::optional<std::uint32_t> rank;
    std::optional<std::uint32_t> league;
    std::optional<std::uint32_t> division;
    std::optional<std::uint32_t> wins;
    std::optional<std::uint32_t> losses;
};

// The head-to-head count of a pairing. Its "total" is not stored: the writer
// computes it from wins and losses, so the two can never disagree.
struct HeadToHead {
    std::string player;
    std::string opponent;
    std::uint32_t wins = 0;
    std::uint32_t losses = 0;
};

struct DailyRecord {
    std::uint32_t wins = 0;
    std::uint32_t losses = 0;
    std::uint32_t draws = 0;
    std::uint32_t unknown = 0;
    std::string since = "06:00";  // day-start hour as "HH:00"
};

struct ResultSide {
    std::uint32_t team = 0;
    bool mine = false;
    std::vector<OverlayPlayer> players;  // without mmr and army
};

// The user's last finished match.
struct MatchResult {
    std::string outcome = "unknown";  // "win", "loss", "draw" or "unknown"
    std::string mode;
    std::string realm = "unknown";
    std::int64_t duration_s = 0;
    std::int64_t id = 0;  // row id in the match history
    std::vector<ResultSide> sides;
    std::optional<std::uint32_t> mmr;
    std::optional<double> mmr_gain;
};

// A pending test of the result effects.
struct FxTest {
    std::uint64_t token = 0;
    bool won = false;
    std::uint64_t age_ms = 0;
};

// One relayed YouTube chat line as the page shows it.
struct OverlayChatMessage {
    std::string id;
    std::string user;
    std::string color;
    std::string text;
};

struct ChatState {
    bool twitch_on = false;
    bool youtube_on = false;
    std::string channel;
    std::vector<OverlayChatMessage> messages;  // oldest first
    std::vector<std::string> deleted;          // message ids, or "author:" and a channel id
    std::uint32_t message_ms = 0;
    std::uint32_t max_messages = 0;
    std::string enter = "none";
    std::string exit = "none";
    std::uint32_t anim_ms = 0;
    bool use_twitch_colors = false;
    std::string icons = "off";  // "off", "color" or "accent"
};

// One overlay element of the preset, with its visibility at this moment.
struct OverlayElement {
    std::string id;
    bool shown = false;
    float x = 0;
    float y = 0;
    float scale = 1;
    std::string accent;
    std::string text;
    float bg_opacity = 0;
    float opacity = 1;
    std::string animation = "none";
    std::string anim_exit = "none";
    std::uint32_t anim_ms = 0;
    float font_scale = 1;
    std::string_view description;  // a translation text: lives for the whole run
    std::string scope = "always";  // "always", "in_match" or "out_of_match"
    bool w3c_only = false;
    std::vector<std::string> items;
    std::uint32_t item_ms = 0;
    std::uint32_t item_gap_ms = 0;
    std::vector<std::string> items_alt;
    float volume = 0;
    std::string fx_win;
    std::string fx_loss;
    std::string caption_win;
    std::string caption_loss;
};

// A row of `race_record`, written as [race, wins, losses].
struct RaceRecordEntry {
    std::string race;
    std::uint32_t wins = 0;
    std::uint32_t losses = 0;
};

// The current streak, written as [kind, length].
struct StreakEntry {
    std::string kind = "unknown";  // "win", "loss", "draw" or "unknown"
    std::uint32_t length = 0;
};

// One member of `strings`: a translation key and its text, both held by the
// translation tables for the whole run.
struct OverlayString {
    std::string_view key;
    std::string_view text;
};

struct OverlayData {
    bool in_game = false;
    std::string mode;  // "1v1", "2v2" ..., "FFA" or ""
    std::string realm = "unknown";
    std::string me;
    std::optional<std::string> game_version;
    std::uint32_t clock_ms = 0;
    std::string game_name;
    std::string map_name;
    std::uint32_t active_players = 0;
    std::vector<OverlayPlayer> players;
    std::map<std::string, LadderStats> player_stats;  // keyed by lower-case player key
    std::optional<double> win_probability;
    std::optional<HeadToHead> h2h;
    DailyRecord daily;
    std::optional<MatchResult> result;
    std::optional<FxTest> fx_test;
    std::vector<bool> opponent_form;  // newest first, true where the opponent won
    std::string opponent_name;
    std::vector<double> mmr_series;  // oldest first
    std::vector<RaceRecordEntry> race_record;
    StreakEntry streak;
    ChatState chat;
    std::vector<OverlayString> strings;  // one member per key
    std::vector<OverlayElement> elements;
};

}  // namespace tarvo
