/*
 * Builds the shared live state and settings of a full 4v4 for the overlay benchmarks.
 * lineup_player and late_game_army give each of the eight players a row and an army.
 * four_v_four_state fills LiveState under its lock with the observer snapshot, the memory
 * snapshot, the match ratings, ladder and history statistics, the last game and the chat. It then
 * fills AppSettings with three copies of one preset. Each lock is held only inside its own block,
 * so it is released before the next one is taken and before the state is returned.
 */
#include "four_v_four.h"

#include <chrono>
#include <string>
#include <vector>

#include "loopback_port.h"
#include "state/live_state.h"

namespace tarvo::test {

PlayerArmy late_game_army(std::uint32_t color) {
    PlayerArmy army;
    army.color = color;
    const char* units[] = {"hpea", "hfoo", "hrif", "hkni", "hsor", "hmpr", "hgyr"};
    // Unit counts fall by one per type, from 12 for the first code to 6 for the last.
    for (int u = 0; u < 7; ++u) army.units.push_back({units[u], static_cast<std::uint32_t>(12 - u)});
    for (const char* code : {"Hpal", "Hamg"}) {
        // Each hero starts with its four skills and no items; the six items below are added with 2
        // each.
        ArmyHero hero{code, {{"AHhb", 3}, {"AHds", 1}, {"AHad", 2}, {"AHre", 1}}, {}, 6, 2150};
        for (const char* item : {"ratf", "pghe", "pman", "stel", "bspd", "rde3"}) hero.items.push_back({item, 2});
        army.heroes.push_back(hero);
    }
    for (const char* code : {"Rhme", "Rhar", "Rhra", "Rhla", "Rhpt", "Rhst", "Rhac", "Rhde"}) army.upgrades.push_back({code, 2});
    army.gold = 1250;
    army.lumber = 480;
    army.food_used = 78;
    army.food_cap = 90;
    army.apm = 212;
    army.workers = 12;
    return army;
}

MemPlayer lineup_player(int p) {
    MemPlayer player;
    player.name = "Player" + std::to_string(p + 1) + "#1234";
    // Races cycle 1 to 4 (players 0 and 4 get 1, player 7 gets 4), the colour equals p, and p / 4
    // splits the players into team 0 (0 to 3) and team 1 (4 to 7).
    player.race = static_cast<std::uint32_t>(1 + p % 4);
    player.color = static_cast<std::uint32_t>(p);
    player.team = static_cast<std::uint32_t>(p / 4);
    player.slot_state = 2;
    return player;
}

OverlayHandlerState four_v_four_state(std::uint16_t port) {
    auto live = make_shared_guarded<LiveState>();
    {
        auto state = live->lock();
        state->shm_snapshot.in_game = true;
        state->shm_snapshot.game_name = "W3C 4v4";
        state->shm_snapshot.map_name = "(8)Twilight Ruins";
        state->shm_snapshot.clock_ms = 1534250;
        state->shm_snapshot.active_players = 8;
        Match match;
        match.teams.resize(2);
        // One pass per player keeps the shm slots, the memory lineup, the armies, the rated match
        // entries and the ladder statistics in the same order, all under the same name.
        for (int p = 0; p < 8; ++p) {
            MemPlayer player = lineup_player(p);
            state->shm_snapshot.slots.push_back({player.name, static_cast<std::uint8_t>(player.race), 2});
            state->game_snapshot.players.push_back(player);
            state->game_snapshot.armies.push_back(late_game_army(player.color));
            MatchPlayer rated;
            rated.battleTag = player.name;
            // Ratings rise by 25 per player, from 1500 for player 0 to 1675 for player 7, with the
            // same value in the match and in the ladder statistics.
            rated.currentMmr = 1500 + 25 * p;
            match.teams[p / 4].players.push_back(rated);
            GameModeStats stats;
            stats.mmr = 1500.0 + 25 * p;
            stats.rank = 100 + p;
            stats.leagueId = 2;
            stats.division = 3;
            stats.wins = 40;
            stats.losses = 35;
            state->player_stats[player.name] = stats;
        }
        state->game_snapshot.game_version = "1.36.2.21230";
        state->game_snapshot.launcher = "W3Champions.exe";
        state->game_snapshot.clock_ms = 1530000;
        state->game_snapshot.in_game = true;
        state->ongoing_match = match;
        state->own_ladder_stats = state->player_stats.begin()->second;
        state->battle_tag = "Player1#1234";
        state->h2h = HeadToHeadRecord{"Player1#1234", "Player5#1234", 7, 4};
        state->opponent_form = OpponentForm{"Player5#1234", {true, true, false, true, false, false, true, true, false, true}};
        state->daily = {5, 3, 0, 1};
        state->streak = {2, GameOutcome::win};
        state->race_record = {{1, 20, 18}, {2, 25, 22}, {3, 17, 19}, {4, 30, 21}};
        // Nine rating points from 1500 in steps of 7.5, ending at 1560.
        for (int g = 0; g < 9; ++g) state->mmr_series.push_back(1500.0 + 7.5 * g);
        LastGame last;
        last.game.id = 1234;
        last.game.started_at = 1765000000;
        last.game.ended_at = 1765001534;
        last.game.mode = "4v4";
        last.game.result = "win";
        last.game.realm = "w3champions";
        last.mmr = 1512.5;
        last.mmr_gain = 11.25;
        last.lineup = state->game_snapshot.players;
        state->last_game = last;
        state->overlay_time_ms = 123456;
        std::vector<ChatMessage> messages;
        std::vector<std::string> deleted;
        // Adds a hundred messages with ids ending in 0 to 99 and a hundred deleted ids ending in
        // 100 to 199, so no deletion names a message that is present. The text carries quotes, an
        // em dash and Hangul.
        for (int m = 0; m < 100; ++m) {
            messages.push_back({"ChwKGgoNCMiLz" + std::to_string(m), "@viewer" + std::to_string(m), "#2ba640",
                                "good game, that was a \"close\" one — 좋은 경기 " + std::to_string(m)});
            deleted.push_back("ChwKGgoNCMiLz" + std::to_string(m + 100));
        }
        append_youtube_chat(*state, std::move(messages), std::move(deleted));
        request_fx_preview(*state, true, std::chrono::steady_clock::now());
    }
    auto settings = make_shared_guarded<AppSettings>();
    {
        auto s = settings->lock();
        // Copies the first preset and gives its elements multi-line content: the notes include a
        // line of spaces, and the sounds get both a content and an alternate list.
        Preset preset = s->presets[0];
        preset.elements["notes"].content = "Follow the stream\nTournament on Sunday\n  \nGLHF";
        preset.elements["images"].content = "/media/a.png\n/media/b.gif\n/media/c.webp";
        preset.elements["sounds"].content = "/media/win.ogg";
        preset.elements["sounds"].content_alt = "/media/loss.ogg\n/media/loss2.wav";
        preset.elements["result_fx"].content = "VICTORY";
        // Three identical presets. Only the third is served on `port`; the first two take ports
        // from free_loopback_port.
        s->presets = {preset, preset, preset};
        s->presets[0].port = free_loopback_port();
        s->presets[1].port = free_loopback_port();
        s->presets[2].port = port;
        s->language = Lang::pl;
    }
    // Returns the two shared handles with the port, after both blocks have dropped their locks.
    return OverlayHandlerState{live, settings, port};
}

}  // namespace tarvo::test
