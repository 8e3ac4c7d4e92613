#include "overlay_http/overlay_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "gui/translations/translations.h"
#include "overlay_http/document/overlay_data_json.h"
#include "overlay_http/element_entries.h"

namespace tarvo {

namespace {

// The day-start hour as the page shows it: "06:00"; hours past 23 show as 23.
std::string day_start_text(std::uint32_t hour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u:00", static_cast<unsigned>(std::min<std::uint32_t>(hour, 23)));
    return text;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now) {
    if (now <= since) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
    return static_cast<std::uint64_t>(ms);  // positive, and a 64-bit nanosecond clock cannot exceed it
}

ChatState chat_state(const LiveState& live, const AppSettings& settings) {
    ChatState chat;
    chat.twitch_on = settings.chat_twitch_on;
    chat.youtube_on = settings.chat_youtube_on;
    chat.channel = settings.chat_channel;
    chat.messages.reserve(live.chat_messages.size());
    for (const ChatMessage& m : live.chat_messages) chat.messages.push_back({m.id, m.user, m.color, m.text});
    chat.deleted = live.chat_deleted;
    chat.message_ms = settings.chat_message_ms;
    chat.max_messages = settings.chat_max_messages;
    chat.enter = chat_animation_name(settings.chat_enter);
    chat.exit = chat_animation_name(settings.chat_exit);
    chat.anim_ms = settings.chat_anim_ms;
    chat.use_twitch_colors = settings.chat_twitch_colors;
    chat.icons = settings.chat_icons;
    return chat;
}

}  // namespace

OverlayData snapshot_overlay_data(const LiveState& live, const AppSettings& settings, const Preset& preset,
                                  std::chrono::steady_clock::time_point now) {
    const ShmSnapshot& shm = live.shm_snapshot;
    OverlayData data;

    // filled once LiveState carries the memory reader's game snapshot: `in_game`
    // and `clock_ms` fall back to it, `mode` (match_format of its lineup),
    // `game_version` and `players` (the player rows) come from it.
    data.in_game = shm.in_game;
    data.clock_ms = shm.in_game && shm.clock_ms != 0 ? shm.clock_ms : 0;
    data.game_name = shm.game_name;
    data.map_name = shm.map_name;
    data.active_players = shm.active_players;
    data.me = live.battle_tag;

    // filled once LiveState carries the W3Champions results: `realm`
    // (detect_realm), `player_stats`, `win_probability`, `h2h`,
    // `opponent_name` and `opponent_form`.

    // filled once LiveState carries the history statistics: the counters of
    // `daily`, `mmr_series`, `race_record` and `streak`; and the last finished
    // game: `result`.
    data.daily.since = day_start_text(settings.day_start_hour);

    if (live.fx_test) data.fx_test = FxTest{live.fx_test->token, live.fx_test->won, elapsed_ms(live.fx_test->at, now)};
    data.chat = chat_state(live, settings);
    data.elements = overlay_element_texts(preset.elements, live.overlay_time_ms, settings.language);
    return data;
}

std::map<std::string, std::string> overlay_string_member(Lang lang) {
    std::map<std::string, std::string> strings;
    for (std::string_view key : OVERLAY_STRING_KEYS) strings.emplace(key, tr(lang, key));
    return strings;
}

void overlay_data(const OverlayHandlerState& state, httplib::Response& response) {
    std::optional<OverlayData> data;
    Lang lang = Lang::en;
    {
        auto live = state.live->lock();
        auto settings = state.settings->lock();  // released first, at the end of this block
        if (const Preset* preset = preset_for_port(*settings, state.port)) {
            data = snapshot_overlay_data(*live, *settings, *preset, std::chrono::steady_clock::now());
            lang = settings->language;
        }
    }
    if (!data) {
        response.status = 404;
        return;
    }
    data->strings = overlay_string_member(lang);
    overlay_data_to_json(*data, response);
}

void overlay_data_to_json(const OverlayData& data, httplib::Response& response) {
    response.status = 200;
    response.body = overlay_data_json(data);  // moved in: set_content would copy it
    response.set_header("Content-Type", "application/json");
}

}  // namespace tarvo
