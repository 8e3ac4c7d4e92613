/*
 * Builds the "/overlay/data" answer from the live state and the settings.
 * snapshot_without_kept_members copies the shared fields and the player rows while the caller
 * holds the locks. snapshot_overlay_data then adds the players, chat and elements to make a
 * complete document. snapshot_for_answer instead refreshes a KeptMembers, whose written output
 * supplies those members when the JSON is written. overlay_data takes the live lock, then the
 * settings lock, snapshots under both and serializes only after releasing them. Each answer writer
 * takes its body buffer from take_answer_buffer.
 */
#include "overlay_http/overlay_snapshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>

#include "common/arithmetic.h"
#include "common/text.h"
#include "games/history_records.h"
#include "gui/translations/translations.h"
#include "mem/mod/player_slots.h"
#include "mem/mod/race_names.h"
#include "mem/watch/live_queries.h"
#include "mem/watch/overlay_players.h"
#include "overlay_http/answer_buffers.h"
#include "overlay_http/chat_member.h"
#include "overlay_http/document/overlay_data_json.h"
#include "overlay_http/element_entries.h"
#include "overlay_http/kept_members.h"
#include "overlay_http/last_game_result.h"

namespace tarvo {

namespace {

// The day-start hour as the page shows it: "06:00"; hours past 23 show as 23.
std::string day_start_text(std::uint32_t hour) {
    char text[8];
    // The clamp keeps the hour at two digits, so "HH:00" and its NUL always fit the eight bytes:
    // hour 7 gives "07:00", hour 40 gives "23:00".
    std::snprintf(text, sizeof text, "%02u:00", static_cast<unsigned>(std::min<std::uint32_t>(hour, 23)));
    return text;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now) {
    // A `since` at or after `now` gives 0 instead of a negative count that the unsigned cast would
    // turn huge.
    if (now <= since) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
    return static_cast<std::uint64_t>(ms);  // positive, and a 64-bit nanosecond clock cannot exceed it
}

// Keyed by the stored key in lower case (the full Unicode mapping); of two
// keys that differ only in case, the first in map order stays.
std::map<std::string, LadderStats> ladder_stats_member(const std::map<std::string, GameModeStats>& stored) {
    std::map<std::string, LadderStats> member;
    // std::map walks its keys in byte order and emplace never overwrites, so of "1V1" and "1v1"
    // the stats of "1V1" are the ones kept under "1v1".
    for (const auto& [key, stats] : stored) {
        LadderStats entry;
        // An absent mmr leaves entry.mmr at its default; a present one is narrowed through
        // saturating_cast.
        if (stats.mmr) entry.mmr = saturating_cast<std::uint32_t>(*stats.mmr);
        entry.rank = stats.rank;
        entry.league = stats.leagueId;
        entry.division = stats.division;
        entry.wins = stats.wins;
        entry.losses = stats.losses;
        member.emplace(unicode_lower(key), entry);
    }
    return member;
}

// Everything but `players`, `chat`, `elements` and `strings`, and the rows the
// players are made from.
AnswerSnapshot snapshot_without_kept_members(const LiveState& live, const AppSettings& settings,
                                             std::chrono::steady_clock::time_point now) {
    const ShmSnapshot& shm = live.shm_snapshot;
    const GameSnapshot& game = live.game_snapshot;
    AnswerSnapshot snapshot;
    OverlayData& data = snapshot.document;

    // The game counts as running when either the observer data or the memory reader says so.
    data.in_game = shm.in_game || game.in_game;
    data.mode = match_format(game.players);
    data.realm = realm_text(static_cast<Realm>(detect_realm(live)));
    data.me = live.battle_tag;
    data.game_version = game.game_version;
    // The observer clock while it runs, else the memory reader's.
    data.clock_ms = shm.in_game && shm.clock_ms != 0 ? shm.clock_ms : game.clock_ms.value_or(0);
    data.game_name = shm.game_name;
    data.map_name = shm.map_name;
    data.active_players = shm.active_players;

    // The rows are built once: the estimate reads their ratings before they
    // become the player entries.
    snapshot.player_rows = player_rows(live);
    // The estimate only reads the rows; the callers move them on afterwards.
    data.win_probability = win_probability_of_rows(live, snapshot.player_rows);

    data.player_stats = ladder_stats_member(live.player_stats);
    if (live.h2h) data.h2h = HeadToHead{live.h2h->player, live.h2h->opponent, live.h2h->wins, live.h2h->losses};
    // With a day-start hour of 6, the last field is "06:00".
    data.daily = {live.daily.wins, live.daily.losses, live.daily.draws, live.daily.unknown,
                  day_start_text(settings.day_start_hour)};
    if (live.last_game) data.result = last_game_result(*live.last_game, live.battle_tag);
    // The elapsed time is measured against the caller's `now`, so one snapshot rests on a single
    // clock reading.
    if (live.fx_test) data.fx_test = FxTest{live.fx_test->token, live.fx_test->won, elapsed_ms(live.fx_test->at, now)};
    if (live.opponent_form) {
        data.opponent_form = live.opponent_form->results;
        data.opponent_name = live.opponent_form->name;
    }
    data.mmr_series = live.mmr_series;
    data.race_record.reserve(live.race_record.size());
    for (const RaceRecordRow& row : live.race_record) {
        // The race name is copied into a std::string, so the document owns its text.
        data.race_record.push_back({std::string(race_name(row.opponent_race)), row.wins, row.losses});
    }
    data.streak = {std::string(outcome_text(live.streak.outcome)), live.streak.count};
    return snapshot;
}

}  // namespace

// Fills every member of the document itself and uses no KeptMembers.
OverlayData snapshot_overlay_data(const LiveState& live, const AppSettings& settings, const Preset& preset,
                                  std::chrono::steady_clock::time_point now) {
    AnswerSnapshot snapshot = snapshot_without_kept_members(live, settings, now);
    OverlayData data = std::move(snapshot.document);
    // The rows are moved into the player entries, which takes them out of the snapshot.
    data.players = build_overlay_players(std::move(snapshot.player_rows), static_cast<std::uint8_t>(settings.language));
    data.chat = chat_state(chat_inputs(live, settings));
    data.elements = overlay_element_texts(preset.elements, live.overlay_time_ms, settings.language);
    return data;
}

AnswerSnapshot snapshot_for_answer(const LiveState& live, const AppSettings& settings, const Preset& preset,
                                   std::chrono::steady_clock::time_point now, KeptMembers& kept) {
    // The refresh runs under the same locks as the snapshot that follows, so the kept members and
    // the rest of the document see the same state.
    kept.refresh(live, settings, preset);
    return snapshot_without_kept_members(live, settings, now);
}

std::vector<OverlayString> overlay_string_member(Lang lang) {
    // Keys in byte order, so that every document lists them alike.
    static const std::array<std::string_view, OVERLAY_STRING_KEY_COUNT> sorted_keys = [] {
        std::array<std::string_view, OVERLAY_STRING_KEY_COUNT> keys = OVERLAY_STRING_KEYS;
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    std::vector<OverlayString> strings;
    strings.reserve(sorted_keys.size());
    // One entry per key, in sorted order, each paired with its translation for `lang`.
    for (std::string_view key : sorted_keys) strings.push_back({key, tr(lang, key)});
    return strings;
}

OverlayAnswer overlay_data(const OverlayHandlerState& state) {
    // One per server thread: the threads answer concurrently.
    thread_local KeptMembers kept;
    std::optional<AnswerSnapshot> snapshot;
    Lang lang = Lang::en;
    {
        auto live = state.live->lock();
        // The live lock is always taken before the settings lock here.
        auto settings = state.settings->lock();  // released first, at the end of this block
        // With no preset for this port, `snapshot` stays empty and the answer is 404; the default
        // language then goes unused.
        if (const Preset* preset = preset_for_port(*settings, state.port)) {
            snapshot = snapshot_for_answer(*live, *settings, *preset, std::chrono::steady_clock::now(), kept);
            lang = settings->language;
        }
    }
    // The JSON is written only after the block, once both locks are released.
    if (!snapshot) return empty_answer(404);
    return overlay_data_answer(std::move(*snapshot), kept, lang);
}

// Writes every member from `data` itself, with no kept members.
OverlayAnswer overlay_data_answer(const OverlayData& data) {
    OverlayAnswer answer;
    answer.status = 200;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = overlay_data_json(data, take_answer_buffer());
    return answer;
}

OverlayAnswer overlay_data_answer(AnswerSnapshot snapshot, KeptMembers& kept, Lang lang) {
    OverlayData& data = snapshot.document;
    // The player rows are moved into the kept members' output, which supplies the members that
    // `data` lacks.
    WrittenMembers written = kept.written(std::move(snapshot.player_rows), lang);
    // When the kept members bring no strings, the full sorted list is built from the translations
    // for `lang` instead.
    if (written.strings.empty()) data.strings = overlay_string_member(lang);
    OverlayAnswer answer;
    answer.status = 200;
    answer.headers = {{"Content-Type", "application/json"}};
    // The body is written into a buffer from take_answer_buffer rather than a new string.
    answer.body = overlay_data_json(data, written, take_answer_buffer());
    return answer;
}

}  // namespace tarvo
