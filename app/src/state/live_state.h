// The one record through which the running parts of the program share what
// they currently know: the game, the user, the web services and the chat.
// Writers build a value outside the lock and swap whole fields in under it;
// nothing that blocks (network, database, game memory, files) runs under it.
// Where both shared records are held, LiveState is locked before AppSettings;
// the threads that only read an option take the AppSettings lock and release
// it before they lock LiveState.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/guarded.h"
#include "games/history_records.h"
#include "games/history_stats.h"
#include "mem/mod/game_snapshot.h"
#include "mem/mod/mem_player.h"
#include "mem/mod/observer_shm.h"
#include "meta/meta_records.h"
#include "state/chat_message.h"
#include "w3c/head_to_head.h"
#include "w3c/w3c_records.h"

namespace tarvo {

// The last finished game.
struct LastGame {
    GameRow game;                     // the stored row, as loaded by id
    std::optional<double> mmr;        // the user's rating after the game; filled in by the service loop
    std::optional<double> mmr_gain;   // the user's rating change; filled in by the service loop
    std::vector<MemPlayer> lineup;    // the game's players as last polled
};

// The opponent's recent W3Champions results.
struct OpponentForm {
    std::string name;           // the battle tag the results belong to
    std::vector<bool> results;  // one won flag per recent match
};

// The update feed as fetched once after start: the information document and
// the changelog, each absent when it could not be obtained.
using UpdateFeed = MetaFeed;

// A request to preview a result effect on the overlay.
struct FxPreview {
    std::uint64_t token = 0;  // one more with every press; 1 for the first
    bool won = false;
    std::chrono::steady_clock::time_point at{};
};

inline constexpr std::size_t kMaxChatEntries = 100;

struct LiveState {
    // Shared-memory thread, every cycle.
    ShmSnapshot shm_snapshot;
    std::uint64_t overlay_time_ms = 0;  // the time base of cyclic element visibility; never decreases
    bool observer_mode = false;         // a copy of the AppSettings option

    // Game-watch thread, every cycle.
    GameSnapshot game_snapshot;  // the memory poll's last snapshot; empty at start
    std::string reader_status;

    // Window, every frame: the battle-tag field without surrounding white space.
    std::string battle_tag;

    // Game-watch thread: none while a non-empty battle_tag names a player of
    // the polled lineup, else the tag in the client's observer slot.
    std::optional<std::string> observer_tag;

    // Service loop: the W3Champions results.
    std::optional<GameModeStats> own_ladder_stats;  // the user's one-versus-one record
    std::optional<Match> ongoing_match;             // kept until a newer match arrives
    // Per looked-up player name; the game-watch thread empties it when the
    // roster's names change.
    std::map<std::string, GameModeStats> player_stats;
    std::optional<HeadToHeadRecord> h2h;  // the user against the current opponent
    std::optional<OpponentForm> opponent_form;

    // Game-watch thread through publish_last_game; the service loop fills in
    // its mmr and mmr_gain.
    std::optional<LastGame> last_game;

    // Game-watch thread, every cycle: the history statistics.
    DailyCounts daily;
    Streak streak;
    std::vector<RaceRecordRow> race_record;
    std::vector<double> mmr_series;  // today's ratings, oldest first

    // Service loop, once after start.
    UpdateFeed update_feed;

    // Window: the element editor's preview buttons.
    std::optional<FxPreview> fx_test;

    // YouTube chat task.
    std::vector<ChatMessage> chat_messages;  // at most 100, oldest first
    std::vector<std::string> chat_deleted;   // at most 100 message ids, oldest first
    std::string youtube_status;
};

using SharedLiveState = Shared<LiveState>;

// The window's writer: the battle-tag field's text without leading and
// trailing white space.
void store_battle_tag(LiveState& state, std::string_view field_text);

// Moves the batch to the end of the chat lists and keeps the newest 100 of each.
// The caller holds the LiveState lock.
void append_youtube_chat(LiveState& state, std::vector<ChatMessage> messages, std::vector<std::string> deleted_ids);

// Sets fx_test to a new preview: the present token plus one (1 when none).
// The caller holds the LiveState lock.
void request_fx_preview(LiveState& state, bool won, std::chrono::steady_clock::time_point now);

// The game-watch thread's check before it empties `player_stats`: compares
// this cycle's roster names (in roster order, byte for byte) with the previous
// cycle's. On any difference the new names become the previous ones and the
// result is true; the caller then empties `player_stats` under the lock, so
// that the service loop looks the new players up. Called without the lock.
bool roster_names_changed(std::vector<std::string>& previous, std::vector<std::string> names);

}  // namespace tarvo
