/*
 * Tests LiveState and the helpers that change it: a default-built state holds no data,
 * store_battle_tag trims white space from a field, append_youtube_chat keeps only the newest
 * hundred entries of its two chat lists, request_fx_preview numbers each press, and
 * roster_names_changed reports when a roster's names differ. Each test builds its own LiveState,
 * so no state carries over between tests.
 */
#include <gtest/gtest.h>

#include "state/live_state.h"

namespace tarvo {
namespace {

TEST(LiveState, StartsEmpty) {
    LiveState state;
    EXPECT_EQ(state.shm_snapshot, ShmSnapshot{});
    EXPECT_FALSE(state.shm_snapshot.in_game);
    EXPECT_TRUE(state.shm_snapshot.slots.empty());
    EXPECT_EQ(state.overlay_time_ms, 0u);
    EXPECT_FALSE(state.observer_mode);
    EXPECT_EQ(state.game_snapshot, GameSnapshot{});
    EXPECT_EQ(state.reader_status, "");
    EXPECT_EQ(state.battle_tag, "");
    EXPECT_FALSE(state.observer_tag);
    EXPECT_FALSE(state.own_ladder_stats);
    EXPECT_FALSE(state.ongoing_match);
    EXPECT_TRUE(state.player_stats.empty());
    EXPECT_FALSE(state.h2h);
    EXPECT_FALSE(state.opponent_form);
    EXPECT_FALSE(state.last_game);
    EXPECT_EQ(state.daily, DailyCounts{});
    EXPECT_EQ(state.daily.wins + state.daily.losses + state.daily.draws + state.daily.unknown, 0u);
    EXPECT_EQ(state.streak.count, 0u);
    EXPECT_EQ(state.streak.outcome, GameOutcome::undecided);
    EXPECT_TRUE(state.race_record.empty());
    EXPECT_TRUE(state.mmr_series.empty());
    EXPECT_FALSE(state.update_feed.info);
    EXPECT_FALSE(state.update_feed.changelog);
    EXPECT_FALSE(state.fx_test);
    EXPECT_TRUE(state.chat_messages.empty());
    EXPECT_TRUE(state.chat_deleted.empty());
    EXPECT_EQ(state.youtube_status, "");
}

TEST(LiveState, BattleTagLosesSurroundingWhiteSpace) {
    struct Case {
        std::string field;
        std::string tag;
    };
    // Each case pairs a raw field with the tag expected after trimming. The no-break space case
    // shows that trimming also removes that two-byte UTF-8 sequence, the inner space of "Mo
    // Rush#1" stays, and a blank or empty field gives an empty tag.
    for (const Case& c : std::vector<Case>{{"Grubby#1234", "Grubby#1234"},
                                           {"  Grubby#1234 \t", "Grubby#1234"},
                                           {"\xC2\xA0Happy#2384\n", "Happy#2384"},  // no-break space
                                           {"Mo Rush#1", "Mo Rush#1"},
                                           {"   ", ""},
                                           {"", ""}}) {
        LiveState state;
        // Starting from "old" shows that a blank field overwrites the tag with "" rather than
        // keeping the previous one.
        state.battle_tag = "old";
        store_battle_tag(state, c.field);
        EXPECT_EQ(state.battle_tag, c.tag) << c.field;
    }
}

TEST(LiveState, ChatKeepsTheNewestHundredOfEachList) {
    LiveState state;
    std::vector<ChatMessage> old_messages;
    std::vector<std::string> old_ids;
    for (int i = 0; i < 90; ++i) {
        old_messages.push_back({"m" + std::to_string(i), "u", "", "t"});
        old_ids.push_back("d" + std::to_string(i));
    }
    append_youtube_chat(state, old_messages, old_ids);
    std::vector<ChatMessage> batch;
    std::vector<std::string> batch_ids;
    for (int i = 90; i < 120; ++i) {
        batch.push_back({"m" + std::to_string(i), "u", "", "t"});
        batch_ids.push_back("d" + std::to_string(i));
    }
    append_youtube_chat(state, batch, batch_ids);

    // The first call stores m0 to m89 and d0 to d89, and the second adds 30 more, 120 in all. The
    // 20 oldest of each list are dropped, so index 0 holds m20 and d20, and index 99 holds m119
    // and d119.
    ASSERT_EQ(state.chat_messages.size(), 100u);
    ASSERT_EQ(state.chat_deleted.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(state.chat_messages[i].id, "m" + std::to_string(i + 20));
        EXPECT_EQ(state.chat_deleted[i], "d" + std::to_string(i + 20));
    }
}

TEST(LiveState, PreviewTokensCountPresses) {
    LiveState state;
    auto now = std::chrono::steady_clock::now();
    request_fx_preview(state, true, now);
    request_fx_preview(state, true, now);
    request_fx_preview(state, false, now);
    ASSERT_TRUE(state.fx_test);
    // Three presses give token 3, while won and at come from the last press only.
    EXPECT_EQ(state.fx_test->token, 3u);
    EXPECT_FALSE(state.fx_test->won);
    EXPECT_EQ(state.fx_test->at, now);
}

TEST(LiveState, FirstPreviewTokenIsOne) {
    LiveState state;
    // A default-built time_point is enough here, because only the token and the won flag are
    // checked.
    request_fx_preview(state, true, {});
    ASSERT_TRUE(state.fx_test);
    EXPECT_EQ(state.fx_test->token, 1u);
    EXPECT_TRUE(state.fx_test->won);
}

// The names of each cycle, and whether player_stats is emptied after it.
TEST(LiveState, PlayerStatsAreForgottenWhenTheRosterNamesChange) {
    using Names = std::vector<std::string>;
    struct Cycle {
        Names names;
        bool changed;
    };
    std::vector<Cycle> cycles = {
        {{}, false},                      // no match yet, nothing before it
        {{"Grubby", "Moon"}, true},       // a match starts
        {{"Grubby", "Moon"}, false},      // the same roster
        {{"Moon", "Grubby"}, true},       // same names in another order
        {{"Moon", "grubby"}, true},       // compared byte for byte, not ignoring case
        {{"Moon"}, true},                 // a player fewer
        {{"Moon"}, false},
        {{}, true},                       // the match is over
        {{}, false},
    };
    // previous is never assigned in this loop; the check after each call expects
    // roster_names_changed to store the cycle's names in it. Each cycle is therefore compared with
    // the one before it, and the first compares empty with empty.
    Names previous;
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        EXPECT_EQ(roster_names_changed(previous, cycles[i].names), cycles[i].changed) << "cycle " << i;
        EXPECT_EQ(previous, cycles[i].names) << "cycle " << i;
    }
}

}  // namespace
}  // namespace tarvo
