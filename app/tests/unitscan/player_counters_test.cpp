// --apmscan: the player objects sampled three times, 3 s apart on a stepping
// clock, and the three lists of rising words and handle values.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mem/unitscan/player_counters.h"
#include "support/army_scenarios.h"
#include "support/golden_file.h"
#include "support/manual_wait_clock.h"
#include "support/unit_world.h"

namespace tarvo {
namespace {

// The world at sample `step` (0, 1, 2): the registry list at the lowest
// registry marker, and the counters as `counters` sets them.
using Counters = std::function<void(test::UnitWorld& world, std::uint32_t step)>;

test::UnitWorld world_at(std::uint32_t step, const Counters& counters) {
    test::UnitWorld world = test::two_player_world();
    world.lone_registry_node = false;
    if (counters) counters(world, step);
    return world;
}

// A client whose world moves one step on every sleep of the clock.
struct CounterRun {
    explicit CounterRun(Counters counters, test::WorldPlace where = {})
        : counters(std::move(counters)), place(where) {
        built = test::build_unit_world(world_at(0, this->counters), place);
        image = test::world_image(place);
        test::write_world(*image, built);
    }

    void step() {
        built = test::build_unit_world(world_at(++steps, counters), place);
        test::write_world(*image, built);
    }

    Counters counters;
    test::WorldPlace place;
    test::BuiltWorld built;
    std::unique_ptr<test::MemoryImage> image;
    std::uint32_t steps = 0;
};

std::string run_clients(std::vector<CounterRun*> runs, test::ManualWaitClock& clock,
                        std::vector<MemPlayer> lineup = {}) {
    std::vector<GameClient> clients;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        clients.push_back(test::image_client_view(*runs[i]->image, static_cast<std::uint32_t>(40 + i)));
    }
    // Each client's world moves while the probe samples it.
    std::size_t sleeps = 0;
    clock.on_sleep([&](std::chrono::milliseconds) { runs[sleeps++ / 2]->step(); });
    ProbeContext context{{}, &clock, {}, [](std::string_view) {}};
    if (lineup.empty()) lineup = runs[0]->built.lineup;
    return scan_counter_clients(context, clients, lineup);
}

std::string run_one(const Counters& counters, test::ManualWaitClock& clock) {
    CounterRun run(counters);
    return run_clients({&run}, clock);
}

void set_word(test::UnitWorld& world, std::size_t player, std::size_t offset, std::uint32_t value) {
    world.player_words.push_back({player, offset, value});
}

// Actions rise in both players, the time handle rises, a word rises in one
// player only, one stalls once in one player, one wraps in one player.
void match_counters(test::UnitWorld& world, std::uint32_t step) {
    world.players[0].actions = 300 + 18 * step;
    world.players[1].actions = 450 + 36 * step;
    for (test::WorldPlayer& player : world.players) player.time = 6000 + 3000 * step;
    set_word(world, 0, 0x300, 5 * step);
    set_word(world, 1, 0x300, 7);
    set_word(world, 0, 0x304, 1 + step);
    set_word(world, 1, 0x304, step == 2 ? 2 : 1);
    set_word(world, 0, 0x308, 0xFFFFFFFF + step);
    set_word(world, 1, 0x308, 1 + step);
}

TEST(PlayerCounters, GoldenReportOfARisingMatch) {
    test::ManualWaitClock clock;
    std::string report = run_one(match_counters, clock);
    test::expect_golden_file(std::string(TARVO_UNITSCAN_GOLDEN_DIR) + "/apmscan_two_player_world.txt", report);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3000),
                                                                      std::chrono::milliseconds(3000)}));
}

TEST(PlayerCounters, ThirtyRisingWordsShowTwentyFour) {
    test::ManualWaitClock clock;
    std::string report = run_one(
        [](test::UnitWorld& world, std::uint32_t step) {
            for (std::size_t i = 0; i < 30; ++i) {
                set_word(world, 0, 0x400 + 4 * i, step);
                set_word(world, 1, 0x400 + 4 * i, 2 * step);
            }
        },
        clock);
    const std::string every = report.substr(report.find("every sample:\n"), report.find("\nhandle values"));
    EXPECT_NE(every.find("  +0x45c  2@0.33/s   4@0.67/s\n  ... and 6 more\n"), std::string::npos) << every;
    EXPECT_EQ(every.find("+0x460"), std::string::npos);
    EXPECT_NE(report.find("handle values that rose the same way:\n  none\n"), std::string::npos) << report;
}

TEST(PlayerCounters, ClientsWithoutTwoPlayerObjectsOrALayout) {
    // One player object mapped: no sampling.
    test::ManualWaitClock clock;
    CounterRun run(match_counters);
    std::vector<MemPlayer> lineup = run.built.lineup;
    lineup[1].addr = 0x10;
    EXPECT_EQ(run_clients({&run}, clock, lineup), "only 1 player object(s) mapped\n");
    EXPECT_TRUE(clock.sleeps().empty());

    // No handle table: the raw fields only.
    test::ManualWaitClock other;
    std::string report = run_one(
        [](test::UnitWorld& world, std::uint32_t step) {
            match_counters(world, step);
            world.with_handle_table = false;
        },
        other);
    EXPECT_NE(report.find("colours [0, 1]\nhandle chain not resolved \xE2\x80\x94 only raw fields below\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  +0x1f0  336@6.00/s   522@12.00/s\n\nhandle values that rose the same way:\n  none\n"),
              std::string::npos)
        << report;

    // No match in progress.
    std::vector<GameClient> none;
    ProbeContext context{{}, &other, {}, {}};
    EXPECT_EQ(scan_counter_clients(context, none, {}), "no match in progress\n");
}

TEST(PlayerCounters, AFailedObjectReadEmptiesTheWordLists) {
    test::ManualWaitClock clock;
    CounterRun run(match_counters);
    std::vector<GameClient> clients;
    clients.push_back(test::image_client_view(*run.image, 40));
    clock.on_sleep([&](std::chrono::milliseconds) {
        run.step();
        if (run.steps == 1) run.image->limit_read(run.built.player_objects[1], 0x7f0);
    });
    ProbeContext context{{}, &clock, {}, {}};
    std::string report = scan_counter_clients(context, clients, run.built.lineup);
    EXPECT_NE(report.find("every sample:\n  none\n"), std::string::npos) << report;
    EXPECT_NE(report.find("but not all:\n  none\n"), std::string::npos) << report;
    // The handle values are read apart from the object's bytes.
    EXPECT_NE(report.find("  +0x048  12000@1000.00/s"), std::string::npos) << report;
}

TEST(PlayerCounters, TwoClientsOneAfterTheOther) {
    test::ManualWaitClock clock;
    CounterRun first(match_counters);
    test::WorldPlace elsewhere;
    elsewhere.heap_base = 0x30000000;
    elsewhere.image_base = 0x150000000;
    CounterRun second(match_counters, elsewhere);
    std::string report = run_clients({&first, &second}, clock);
    // The lineup is the first client's: its objects are not in the second.
    EXPECT_TRUE(report.starts_with("pid 40  2 player objects, colours [0, 1]\n")) << report;
    EXPECT_TRUE(report.ends_with("  +0x300  10@1.67/s   7@0.00/s\nonly 0 player object(s) mapped\n")) << report;
}

TEST(PlayerCounters, RiseTexts) {
    RiseRecord record{0x10, {{7, 1.005}, {4000000000u, 0}}};
    EXPECT_EQ(format_rise_entries(record), (std::vector<std::string>{"7@1.00/s", "4000000000@0.00/s"}));
    std::string report;
    write_rise_section(report, {});
    write_rise_section(report, {record});
    EXPECT_EQ(report, "  none\n  +0x010  7@1.00/s   4000000000@0.00/s\n");
}

}  // namespace
}  // namespace tarvo
