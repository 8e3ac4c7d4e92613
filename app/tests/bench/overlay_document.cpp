// Cost of writing the overlay data document: every browser source polls it
// twice a second. The document is a 4v4 match with full armies (400 unit
// entries, 12 heroes with skills and items, upgrades), ladder statistics for
// every player, a finished match, 100 chat messages and a full preset.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "overlay_http/document/overlay_data_json.h"

namespace tarvo {
namespace {

// Name texts live for the whole run, as the object names do.
const std::string kUnitNames[] = {"Footman", "Rifleman", "Knight", "Priest", "Sorceress", "Spell Breaker",
                                  "Gryphon Rider", "Mortar Team", "Siege Engine", "Flying Machine"};
// Like kUnitNames, these are shared by every skill, item and upgrade that full_army builds.
const std::string kSkillName = "Summon Water Elemental";
const std::string kItemName = "Potion of Greater Healing";
const std::string kUpgradeName = "Iron Forged Swords";

// Each player gets 50 unit entries with ids h100 to h149, names cycling through the ten unit names
// and counts 1 to 7. Over 8 players that makes 400 unit entries. Each player also gets 10 upgrades
// at levels 1 to 3 and fixed resources.
ArmyStats full_army(int player) {
    ArmyStats army;
    army.apm = 180 + player;
    army.workers = 24;
    for (int i = 0; i < 50; ++i) {
        army.units.push_back({"h" + std::to_string(100 + i), kUnitNames[i % 10], static_cast<std::uint32_t>(1 + i % 7)});
    }
    int heroes = player % 2 == 0 ? 2 : 1;  // 12 heroes over 8 players
    for (int h = 0; h < heroes; ++h) {
        HeroInfo hero;
        hero.id = "Hamg";
        hero.name = kUnitNames[h];
        hero.level = 5 + h;
        hero.experience = 2100 + 300 * h;
        // Each hero carries 4 skills and 6 items, so the 12 heroes write 48 skills and 72 items.
        for (int s = 0; s < 4; ++s) hero.skills.push_back({"AHw" + std::to_string(s), kSkillName, 2});
        for (int i = 0; i < 6; ++i) hero.items.push_back({"phe" + std::to_string(i), kItemName, i % 3});
        army.heroes.push_back(std::move(hero));
    }
    for (int u = 0; u < 10; ++u) army.upgrades.push_back({"Rhm" + std::to_string(u), kUpgradeName, static_cast<std::uint32_t>(1 + u % 3)});
    army.gold = 1250;
    army.lumber = 480;
    army.food_used = 98;
    army.food_cap = 100;
    return army;
}

// Fills every section of the document, so the writer runs through all of its parts rather than
// only the player list.
OverlayData four_v_four_document() {
    OverlayData d;
    d.in_game = true;
    d.mode = "4v4";
    d.realm = "w3champions";
    d.me = "Player1#1234";
    d.game_version = "1.36.2.21230";
    d.clock_ms = 1534250;
    d.game_name = "W3C 4v4";
    d.map_name = "(8)Twilight Ruins";
    d.active_players = 8;
    // Players 0 to 3 form team 0 and players 4 to 7 form team 1. Races alternate between Human and
    // Night Elf, and MMR rises by 25 from 1800 to 1975.
    for (int p = 0; p < 8; ++p) {
        OverlayPlayer player;
        player.name = "Player" + std::to_string(p + 1) + "#1234";
        player.race = p % 2 == 0 ? "Human" : "Night Elf";
        player.mmr = 1800 + 25 * p;
        player.army = full_army(p);
        player.team = p / 4;
        player.color = p;
        d.players.push_back(std::move(player));
        d.player_stats["player" + std::to_string(p + 1) + "#1234"] = LadderStats{1800u + p, 40u + p, 1, 2, 120, 80};
    }
    d.win_probability = 0.5287356321839081;
    d.h2h = HeadToHead{"Player1#1234", "Player5#1234", 11, 9};
    d.daily = DailyRecord{5, 3, 0, 1, "06:00"};
    MatchResult result;
    result.outcome = "win";
    result.mode = "4v4";
    result.realm = "w3champions";
    result.duration_s = 1804;
    result.id = 4211;
    // There are two sides of four players each, and only side 0 (team == 0) is marked as the
    // winner.
    for (std::uint32_t team = 0; team < 2; ++team) {
        ResultSide side{team, team == 0, {}};
        for (int p = 0; p < 4; ++p) side.players.push_back({"Player#1234", "Orc", std::nullopt, std::nullopt, team, 0, false});
        result.sides.push_back(std::move(side));
    }
    result.mmr = 1812;
    result.mmr_gain = 12.75;
    d.result = std::move(result);
    d.fx_test = FxTest{4, true, 1250};
    d.opponent_form = {true, false, true, true, false};
    d.opponent_name = "Player5#1234";
    // The series has 12 points, from 1790.0 up to 1790 + 2.25 × 11 = 1814.75.
    for (int i = 0; i < 12; ++i) d.mmr_series.push_back(1790.0 + 2.25 * i);
    d.race_record = {{"Human", 40, 31}, {"Orc", 22, 25}, {"Undead", 30, 28}, {"Night Elf", 18, 21}, {"Other", 1, 0}};
    d.streak = {"win", 3};
    d.chat.twitch_on = true;
    d.chat.youtube_on = true;
    d.chat.channel = "streamer";
    // Each text holds double quotes that must be escaped in JSON, plus an em dash and Hangul, so
    // the writer's escaping and its multibyte UTF-8 output are both exercised.
    for (int m = 0; m < 100; ++m) {
        d.chat.messages.push_back({"ChwKGgoNCMiLz" + std::to_string(m), "@viewer" + std::to_string(m), "#2ba640",
                                   "good game, that was a \"close\" one — 좋은 경기 " + std::to_string(m)});
    }
    // The deleted ids are the ids of the first 20 messages above.
    for (int m = 0; m < 20; ++m) d.chat.deleted.push_back("ChwKGgoNCMiLz" + std::to_string(m));
    d.chat.message_ms = 30000;
    d.chat.max_messages = 8;
    d.chat.enter = "slide_left";
    d.chat.exit = "fade";
    d.chat.anim_ms = 300;
    d.chat.icons = "color";
    // The texts of the translation tables, which live for the whole run.
    static const std::vector<std::pair<std::string, std::string>> kStrings = [] {
        std::vector<std::pair<std::string, std::string>> strings;
        for (int s = 0; s < 49; ++s) strings.emplace_back("ov.key_" + std::to_string(s), "Overlay text number " + std::to_string(s));
        return strings;
    }();
    for (const auto& [key, text] : kStrings) d.strings.push_back({key, text});
    // There are 24 elements, and an element is hidden when e % 3 == 0: 8 are hidden (e = 0, 3, …,
    // 21) and 16 are shown. y falls by 10 per element, from 860 to 630.
    for (int e = 0; e < 24; ++e) {
        OverlayElement element;
        element.id = "element_" + std::to_string(e);
        element.shown = e % 3 != 0;
        element.x = 24.5f + e;
        element.y = 860.0f - 10 * e;
        element.scale = 1.25f;
        element.accent = "#f5a623";
        element.text = "#ffffff";
        element.bg_opacity = 0.72f;
        element.opacity = 0.95f;
        element.animation = "fade";
        element.anim_exit = "slide_down";
        element.anim_ms = 400;
        element.font_scale = 0.9f;
        element.description = "What this element shows on the overlay";
        element.item_ms = 8000;
        element.item_gap_ms = 1000;
        // Only element 0 carries an item list, with three image paths.
        if (e == 0) element.items = {"/overlay/image/0", "/overlay/image/1", "/overlay/image/2"};
        element.volume = 0.8f;
        element.fx_win = "confetti";
        element.fx_loss = "rain";
        d.elements.push_back(std::move(element));
    }
    return d;
}

// A new string is written on every iteration. `bytes` keeps the size of the last one, which is the
// same each time because `data` does not change.
void write_document(benchmark::State& state, const OverlayData& data) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string json = overlay_data_json(data);
        bytes = json.size();
        // Passing the buffer pointer keeps the compiler from dropping a string that is never read.
        benchmark::DoNotOptimize(json.data());
    }
    // The rate counter divides iterations by time to give documents per second, and the byte total
    // adds a throughput figure.
    state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The document is built as the call's argument, before write_document's loop, so its construction
// is never timed.
void BM_OverlayDocument4v4(benchmark::State& state) { write_document(state, four_v_four_document()); }

// A default OverlayData measures the writer's fixed cost with no players, chat or elements.
void BM_OverlayDocumentEmpty(benchmark::State& state) { write_document(state, OverlayData{}); }

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    // A brief run for the test script: a few iterations prove it works.
    bool quick = std::getenv("TARVO_BENCH_QUICK") != nullptr;
    auto* full = benchmark::RegisterBenchmark("BM_OverlayDocument4v4", tarvo::BM_OverlayDocument4v4);
    auto* empty = benchmark::RegisterBenchmark("BM_OverlayDocumentEmpty", tarvo::BM_OverlayDocumentEmpty);
    // The quick run gives the empty document ten times the iterations of the full one.
    if (quick) {
        full->Iterations(200);
        empty->Iterations(2000);
    }
    // Initialize comes after both registrations, so command-line flags apply to them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
