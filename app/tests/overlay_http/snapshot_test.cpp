#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "gui/translations/translations.h"
#include "overlay_http/overlay_snapshot.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

const auto kNow = std::chrono::steady_clock::time_point(100h);

OverlayData snapshot(const LiveState& live, const AppSettings& settings) {
    return snapshot_overlay_data(live, settings, settings.presets.at(0), kNow);
}

TEST(OverlaySnapshot, DayStartHourIsCappedAndPadded) {
    AppSettings settings;
    const std::pair<std::uint32_t, const char*> hours[] = {{0, "00:00"}, {6, "06:00"}, {23, "23:00"}, {30, "23:00"}};
    for (auto [hour, text] : hours) {
        settings.day_start_hour = hour;
        EXPECT_EQ(snapshot(LiveState{}, settings).daily.since, text) << hour;
    }
}

TEST(OverlaySnapshot, EffectTestCarriesItsAge) {
    LiveState live;
    EXPECT_FALSE(snapshot(live, AppSettings{}).fx_test);
    request_fx_preview(live, true, kNow - 2500ms);
    request_fx_preview(live, false, kNow - 2500ms - 999us);
    std::optional<FxTest> fx = snapshot(live, AppSettings{}).fx_test;
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->token, 2u);
    EXPECT_FALSE(fx->won);
    EXPECT_EQ(fx->age_ms, 2500u);  // whole milliseconds

    request_fx_preview(live, true, kNow + 1s);  // a time after now counts as just made
    EXPECT_EQ(snapshot(live, AppSettings{}).fx_test->age_ms, 0u);
}

TEST(OverlaySnapshot, MatchFieldsComeFromTheObserverSnapshot) {
    LiveState live;
    live.shm_snapshot.game_name = "W3C 1v1";
    live.shm_snapshot.map_name = "(2)Concealed Hill";
    live.shm_snapshot.active_players = 2;
    live.shm_snapshot.clock_ms = 61000;
    live.battle_tag = "Grubby#1234";

    OverlayData out_of_game = snapshot(live, AppSettings{});
    EXPECT_FALSE(out_of_game.in_game);
    EXPECT_EQ(out_of_game.clock_ms, 0u);  // a clock outside a match is not shown
    EXPECT_EQ(out_of_game.game_name, "W3C 1v1");
    EXPECT_EQ(out_of_game.map_name, "(2)Concealed Hill");
    EXPECT_EQ(out_of_game.active_players, 2u);
    EXPECT_EQ(out_of_game.me, "Grubby#1234");

    live.shm_snapshot.in_game = true;
    OverlayData in_game = snapshot(live, AppSettings{});
    EXPECT_TRUE(in_game.in_game);
    EXPECT_EQ(in_game.clock_ms, 61000u);
    live.shm_snapshot.clock_ms = 0;
    EXPECT_EQ(snapshot(live, AppSettings{}).clock_ms, 0u);
}

TEST(OverlaySnapshot, ChatJoinsTheOptionsAndTheRelayedMessages) {
    AppSettings settings;
    settings.chat_twitch_on = false;
    settings.chat_youtube_on = true;
    settings.chat_channel = "streamer";
    settings.chat_message_ms = 15000;
    settings.chat_max_messages = 5;
    settings.chat_enter = ChatAnimation::SlideLeft;
    settings.chat_exit = ChatAnimation::Scale;
    settings.chat_anim_ms = 250;
    settings.chat_twitch_colors = false;
    settings.chat_icons = "accent";
    LiveState live;
    append_youtube_chat(live, {{"m1", "Ann", "#ff0000", "hi"}, {"m2", "Bo", "", "gg"}}, {"m0", "author:UC1"});

    ChatState chat = snapshot(live, settings).chat;
    EXPECT_FALSE(chat.twitch_on);
    EXPECT_TRUE(chat.youtube_on);
    EXPECT_EQ(chat.channel, "streamer");
    ASSERT_EQ(chat.messages.size(), 2u);
    EXPECT_EQ(chat.messages[0].id, "m1");
    EXPECT_EQ(chat.messages[0].user, "Ann");
    EXPECT_EQ(chat.messages[0].color, "#ff0000");
    EXPECT_EQ(chat.messages[1].text, "gg");
    EXPECT_EQ(chat.deleted, (std::vector<std::string>{"m0", "author:UC1"}));
    EXPECT_EQ(chat.message_ms, 15000u);
    EXPECT_EQ(chat.max_messages, 5u);
    EXPECT_EQ(chat.enter, "slide_left");
    EXPECT_EQ(chat.exit, "scale");
    EXPECT_EQ(chat.anim_ms, 250u);
    EXPECT_FALSE(chat.use_twitch_colors);
    EXPECT_EQ(chat.icons, "accent");
}

TEST(OverlaySnapshot, ElementsAreThoseOfTheGivenPresetAtTheOverlayClock) {
    AppSettings settings;
    Preset second = settings.presets[0];
    second.elements.clear();
    ElementSettings ticker = default_element_settings();
    ticker.mode = ElementMode::Cyclic;
    ticker.show_ms = 1000;
    ticker.interval_ms = 1000;
    second.elements["ticker"] = ticker;
    settings.presets.push_back(second);
    LiveState live;
    live.overlay_time_ms = 1500;

    OverlayData data = snapshot_overlay_data(live, settings, settings.presets[1], kNow);
    ASSERT_EQ(data.elements.size(), 1u);
    EXPECT_EQ(data.elements[0].id, "ticker");
    EXPECT_FALSE(data.elements[0].shown);
    EXPECT_EQ(snapshot(live, settings).elements.size(), ELEMENT_IDS.size());
}

TEST(OverlaySnapshot, StringsHoldEveryOverlayKeyInTheLanguage) {
    for (Lang lang : ALL_LANGS) {
        std::map<std::string, std::string> strings = overlay_string_member(lang);
        ASSERT_EQ(strings.size(), OVERLAY_STRING_KEY_COUNT);
        for (std::string_view key : OVERLAY_STRING_KEYS) EXPECT_EQ(strings.at(std::string(key)), tr(lang, key)) << key;
    }
    EXPECT_NE(overlay_string_member(Lang::pl).at("ov.victory"), overlay_string_member(Lang::en).at("ov.victory"));
}

}  // namespace
}  // namespace tarvo
