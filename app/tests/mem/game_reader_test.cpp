// The memory poll against in-memory game images, with a clock moved by hand.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/game_reader.h"
#include "support/fake_game.h"
#include "support/memory_image.h"
#include "support/own_clients.h"
#include "support/slot_scenario.h"
#include "support/unit_clock.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMatchBase = 0x20000000;
constexpr std::uint64_t kMenuHeapBase = 0x30000000;
constexpr std::uint64_t kGrowthBase = 0x40000000;
constexpr std::uint64_t kWatchOffset = 0x20;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr const char* kVersion = "1.36.2.21230";

std::vector<test::ScenarioSlot> four_players(std::string last_name = "Dave#4") {
    return {{test::player_fields(0, 0, 1), "Alice#1"},
            {test::player_fields(1, 1, 2), "Bob#2"},
            {test::player_fields(2, 0, 3), "Carol#3"},
            {test::player_fields(3, 1, 4), std::move(last_name)}};
}

// Hands the reader a fresh client over a newly built image at every listing,
// as a game that was started again would look; keeps a hand on the last image.
struct ImageGames {
    std::function<void(test::MemoryImage&)> build;  // empty: no game is running
    std::optional<std::string> version = kVersion;
    test::MemoryImage* image = nullptr;
    int listings = 0;

    GameClientFinder finder() {
        return [this]() -> Result<std::vector<GameClient>> {
            ++listings;
            if (!build) return make_error("Warcraft III.exe is not running");
            auto owned = std::make_unique<test::MemoryImage>();
            owned->add_region(kMenuHeapBase, kMiB);
            build(*owned);
            image = owned.get();
            std::vector<GameClient> clients;
            clients.push_back(test::image_client(std::move(owned)));
            clients.back().version = version;
            return clients;
        };
    }
};

// The four players' slot group at kMatchBase, its watched value at 60000.
std::vector<std::uint64_t> put_match(test::MemoryImage& image, std::vector<test::ScenarioSlot> slots = four_players()) {
    image.add_region(kMatchBase, test::slot_group_bytes(slots.size()));
    test::SlotGroup group = test::build_slot_group(kMatchBase, slots, {.watch_offset = kWatchOffset});
    group.patch.apply(image);
    return group.slot_addrs;
}

class GameReaderTest : public testing::Test {
protected:
    void SetUp() override { reader = make_game_reader(games.finder(), &clock, [](std::string_view) {}); }

    void set_watch_value(std::uint32_t value) {
        test::watch_value_patch(reader.anchor->slot_addrs, kWatchOffset, value).apply(*games.image);
    }
    // Moves the clock and polls.
    GameSnapshot poll_after(std::chrono::milliseconds step) {
        clock.advance(step);
        return poll_game(reader);
    }
    std::optional<GameReader::TimePoint> now() const { return clock.now(); }

    test::ManualClock clock;
    ImageGames games;
    GameReader reader;
};

TEST_F(GameReaderTest, NoGameGivesTheErrorStatusAndEmptySnapshots) {
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(poll_after(250ms), GameSnapshot{});
        EXPECT_EQ(reader.status, "Warcraft III.exe is not running");
    }
    EXPECT_EQ(games.listings, 3);  // every poll looks for clients again
    EXPECT_EQ(find_observer_tag(reader), std::nullopt);
    EXPECT_FALSE(reader.observer_scanned_at);
}

TEST_F(GameReaderTest, AttachingNamesTheClientCountAndVersion) {
    games.build = [](test::MemoryImage&) {};
    ASSERT_TRUE(refresh_game_clients(reader));
    EXPECT_EQ(reader.status, "attached to 1 Warcraft III client(s) (version 1.36.2.21230)");
    // Attached clients that still run are kept as they are.
    reader.status = "kept";
    EXPECT_TRUE(refresh_game_clients(reader));
    EXPECT_EQ(reader.status, "kept");
    EXPECT_EQ(games.listings, 1);

    games.version.reset();
    games.image->set_running(false);
    ASSERT_TRUE(refresh_game_clients(reader));
    EXPECT_EQ(reader.status, "attached to 1 Warcraft III client(s) (version ?)");
    EXPECT_EQ(games.listings, 2);
}

TEST_F(GameReaderTest, AtTheMenusASearchRunsOnceThenAfter5Seconds) {
    games.build = [](test::MemoryImage&) {};
    GameSnapshot first = poll_game(reader);
    EXPECT_EQ(reader.status, "game running, no match in progress");
    EXPECT_EQ(reader.failed_since, now());
    EXPECT_TRUE(first.players.empty());
    EXPECT_EQ(first.clock_ms, std::nullopt);
    EXPECT_EQ(first.game_version, kVersion);
    EXPECT_FALSE(first.in_game);

    // A new reader has no memory baseline: the first check stores it and
    // does not count as growth, so the next search still waits for 5 s.
    const auto searched = reader.failed_since;
    GameSnapshot between = poll_after(250ms);
    EXPECT_EQ(reader.failed_since, searched);
    EXPECT_EQ(reader.private_totals, (std::vector<std::uint64_t>{kMiB}));
    GameSnapshot expected_between;
    expected_between.game_version = kVersion;
    EXPECT_EQ(between, expected_between);  // no players, but the version

    for (int poll = 0; poll < 18; ++poll) poll_after(250ms);  // 4.75 s after the search
    EXPECT_EQ(reader.failed_since, searched);
    poll_after(250ms);
    EXPECT_EQ(reader.failed_since, now());
    EXPECT_EQ(reader.status, "game running, no match in progress");
}

TEST_F(GameReaderTest, MemoryGrowthOf64MiBBetweenTwoChecksSearchesEarly) {
    games.build = [](test::MemoryImage&) {};
    poll_game(reader);
    poll_after(250ms);  // the baseline
    const auto searched = reader.failed_since;

    // Just under 64 MiB more: no early search.
    games.image->add_region(kGrowthBase, 64 * kMiB - 4096);
    poll_after(500ms);  // 500 ms since the last check: none now
    EXPECT_EQ(reader.private_totals, (std::vector<std::uint64_t>{kMiB}));
    poll_after(250ms);
    EXPECT_EQ(reader.private_totals, (std::vector<std::uint64_t>{65 * kMiB - 4096}));
    EXPECT_EQ(reader.failed_since, searched);

    // 64 MiB more since the last check, seen 750 ms later: a search at once.
    games.image->add_region(kGrowthBase + 128 * kMiB, 64 * kMiB);
    poll_after(500ms);
    EXPECT_EQ(reader.failed_since, searched);
    poll_after(250ms);
    EXPECT_EQ(reader.failed_since, now());
    EXPECT_EQ(reader.private_totals, (std::vector<std::uint64_t>{129 * kMiB - 4096}));
}

TEST_F(GameReaderTest, AMatchOfFourPlayersIsDetectedAndReadOnEveryPoll) {
    games.build = [](test::MemoryImage& image) { put_match(image); };
    GameSnapshot snapshot = poll_game(reader);
    EXPECT_EQ(reader.status, "match detected: 4 players");
    ASSERT_EQ(snapshot.players.size(), 4u);
    EXPECT_EQ(snapshot.players[0].name, "Alice#1");
    EXPECT_EQ(snapshot.players[3].name, "Dave#4");
    EXPECT_TRUE(snapshot.in_game);
    EXPECT_EQ(snapshot.clock_ms, 0u);
    EXPECT_EQ(snapshot.game_version, kVersion);
    EXPECT_EQ(snapshot.launcher, std::nullopt);  // the image's process is not in the process list
    EXPECT_TRUE(snapshot.armies.empty());
    ASSERT_TRUE(reader.anchor);
    EXPECT_EQ(reader.remembered_anchor, (RememberedAnchor{0, kMatchBase + test::kSlotInArea}));
    EXPECT_EQ(reader.anchor->watched_offset, kWatchOffset);

    reader.status = "left alone";
    snapshot = poll_after(1500ms);
    EXPECT_EQ(reader.status, "left alone");
    EXPECT_EQ(snapshot.players.size(), 4u);
    EXPECT_EQ(snapshot.clock_ms, 1500u);
}

TEST_F(GameReaderTest, TwoPlayersAreInGame) {
    games.build = [](test::MemoryImage& image) {
        put_match(image, {{test::player_fields(0, 0, 1), "Alice#1"}, {test::player_fields(1, 1, 2), "Bob#2"}});
    };
    GameSnapshot snapshot = poll_game(reader);
    EXPECT_EQ(reader.status, "match detected: 2 players");
    EXPECT_TRUE(snapshot.in_game);
}

TEST_F(GameReaderTest, AWatchedValueThatKeepsChangingKeepsTheAnchor) {
    games.build = [](test::MemoryImage& image) { put_match(image); };
    poll_game(reader);
    const auto searched = reader.failed_since;
    for (std::uint32_t step = 1; step <= 40; ++step) {
        set_watch_value(60000 + step * 1000);
        EXPECT_EQ(poll_after(10s).players.size(), 4u);
    }
    EXPECT_TRUE(reader.anchor);
    EXPECT_EQ(reader.failed_since, searched);  // 400 s without a search
    EXPECT_TRUE(reader.watch_valid);
    EXPECT_EQ(reader.watch_value, 100000u);
}

TEST_F(GameReaderTest, AWatchedValueThatStaysFor90SecondsDropsTheAnchor) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> held;  // none: the value turns unreadable
    } cases[] = {{"the same value", 61000}, {"an unreadable value", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader = make_game_reader(games.finder(), &clock, [](std::string_view) {});
        games.build = [](test::MemoryImage& image) { put_match(image); };
        poll_game(reader);
        set_watch_value(c.held.value_or(1));  // 1 is not a watch value
        poll_after(1s);                       // the change is seen
        for (int poll = 0; poll < 89; ++poll) poll_after(1s);
        EXPECT_TRUE(reader.anchor);  // 89 s unchanged
        EXPECT_EQ(poll_after(1s).players.size(), 4u);
        EXPECT_FALSE(reader.anchor);  // 90 s: dropped after this poll's read
        EXPECT_FALSE(reader.failed_since);

        // The next poll searches at once, although the last search is recent.
        poll_after(250ms);
        EXPECT_TRUE(reader.anchor);
        EXPECT_EQ(reader.failed_since, now());
        EXPECT_EQ(reader.status, "match detected: 4 players");
    }
}

TEST_F(GameReaderTest, AWatchCandidateThatRisesBecomesTheOnlyOneAndFreezes) {
    games.build = [](test::MemoryImage& image) {
        std::vector<std::uint64_t> slots = put_match(image);
        test::watch_value_patch(slots, 0x40 + 8, 5000).apply(image);  // a second candidate that stays
    };
    poll_game(reader);
    ASSERT_EQ(reader.anchor->watch_candidates.size(), 2u);
    EXPECT_EQ(reader.anchor->watched_offset, kWatchOffset);

    // The first candidate stays, the second rises: only the second is left.
    test::watch_value_patch(reader.anchor->slot_addrs, 0x48, 6000).apply(*games.image);
    poll_after(5s);
    EXPECT_EQ(reader.anchor->watch_candidates, (std::vector<WatchCandidate>{{0x48, 6000}}));
    EXPECT_EQ(reader.anchor->watched_offset, 0x48u);
    EXPECT_TRUE(reader.anchor->watch_frozen);

    // Frozen: later re-validations change nothing, even when the value falls.
    test::watch_value_patch(reader.anchor->slot_addrs, 0x48, 2000).apply(*games.image);
    poll_after(5s);
    EXPECT_EQ(reader.anchor->watch_candidates, (std::vector<WatchCandidate>{{0x48, 6000}}));
}

TEST_F(GameReaderTest, CandidatesThatFallOrDisagreeAreDroppedAndSoughtAfresh) {
    games.build = [](test::MemoryImage& image) { put_match(image); };
    poll_game(reader);
    const std::vector<std::uint64_t> slots = reader.anchor->slot_addrs;
    // The watched value falls; another offset now holds a common value.
    test::watch_value_patch(slots, kWatchOffset, 59000).apply(*games.image);
    test::watch_value_patch(slots, 0x60, 3000).apply(*games.image);
    poll_after(5s);
    EXPECT_EQ(reader.anchor->watch_candidates, (std::vector<WatchCandidate>{{kWatchOffset, 59000}, {0x60, 3000}}));
    EXPECT_FALSE(reader.anchor->watch_frozen);

    // No candidate left at all: no watched offset.
    test::watch_value_patch(slots, kWatchOffset, 7).apply(*games.image);
    games.image->write_u32(slots[0] + 0x60, 4000);
    poll_after(5s);
    EXPECT_TRUE(reader.anchor->watch_candidates.empty());
    EXPECT_EQ(reader.anchor->watched_offset, std::nullopt);
}

TEST_F(GameReaderTest, ANewLineupRestartsTheClockAndAGapWithoutPlayersDoesNot) {
    games.build = [](test::MemoryImage& image) { put_match(image); };
    EXPECT_EQ(poll_game(reader).clock_ms, 0u);
    EXPECT_EQ(reader.match_identity, "Alice#1|Bob#2|Carol#3|Dave#4");
    EXPECT_EQ(poll_after(3s).clock_ms, 3000u);

    // Another player in the last slot.
    const std::uint64_t last = reader.anchor->slot_addrs[3];
    games.image->write_cstring(test::name_text_address(last), "Aaron#9");
    EXPECT_EQ(poll_after(250ms).clock_ms, 0u);
    EXPECT_EQ(reader.match_identity, "Aaron#9|Alice#1|Bob#2|Carol#3");
    EXPECT_EQ(poll_after(2s).clock_ms, 2000u);

    // The slots stop reading: no players and no clock, the identity stays.
    const std::vector<std::uint64_t> slots = reader.anchor->slot_addrs;
    for (std::uint64_t slot : slots) games.image->write_u32(slot, 0);
    GameSnapshot gap = poll_after(250ms);
    EXPECT_TRUE(gap.players.empty());
    EXPECT_EQ(gap.clock_ms, std::nullopt);
    EXPECT_EQ(reader.status, "game running, no match in progress");
    EXPECT_EQ(reader.match_identity, "Aaron#9|Alice#1|Bob#2|Carol#3");
    for (std::size_t i = 0; i < slots.size(); ++i) games.image->write_u32(slots[i], four_players()[i].fields.race);
    poll_after(4s);
    EXPECT_FALSE(reader.anchor);  // found again only by the search 5 s later
    GameSnapshot back = poll_after(1s);
    EXPECT_EQ(back.players.size(), 4u);
    EXPECT_EQ(back.clock_ms, 7250u);
}

TEST_F(GameReaderTest, TheClockSaturatesAfterAbout49Days) {
    games.build = [](test::MemoryImage& image) { put_match(image); };
    poll_game(reader);
    EXPECT_EQ(poll_after(std::chrono::milliseconds(0xFFFFFFFEll)).clock_ms, 0xFFFFFFFEu);
    EXPECT_EQ(poll_after(std::chrono::hours(24 * 60)).clock_ms, 0xFFFFFFFFu);
}

TEST_F(GameReaderTest, AnExitedClientIsRediscoveredAndTheRememberedRegionSearchedFirst) {
    games.build = [](test::MemoryImage& image) { put_match(image); };
    poll_game(reader);
    ASSERT_TRUE(reader.anchor);
    poll_after(6s);  // the last search is more than 5 s old

    // The game is started again: its new memory also holds a larger tagged
    // group at a lower address, which a search of all memory would prefer.
    games.build = [](test::MemoryImage& image) {
        put_match(image);
        constexpr std::uint64_t kDecoyBase = 0x10000000;
        std::vector<test::ScenarioSlot> six;
        for (std::uint32_t i = 0; i < 6; ++i) six.push_back({test::player_fields(i, i % 2, 1), "Other#" + std::to_string(i)});
        image.add_region(kDecoyBase, test::slot_group_bytes(six.size()));
        test::build_slot_group(kDecoyBase, six).patch.apply(image);
    };
    games.image->set_running(false);
    GameSnapshot snapshot = poll_after(250ms);
    EXPECT_EQ(games.listings, 2);
    EXPECT_EQ(reader.status, "match detected: 4 players");
    ASSERT_EQ(snapshot.players.size(), 4u);
    EXPECT_EQ(snapshot.players[0].name, "Alice#1");
    EXPECT_EQ(snapshot.clock_ms, 6250u);  // the same lineup: its clock goes on

    // Without the remembered region, the search of all memory takes the larger group.
    games.image->set_running(false);
    reader.remembered_anchor.reset();
    snapshot = poll_after(5s);
    EXPECT_EQ(snapshot.players.size(), 6u);
    EXPECT_EQ(reader.status, "match detected: 6 players");
}

TEST_F(GameReaderTest, TheObserverTagIsSearchedAtMostOnceIn5Seconds) {
    std::uint64_t observer_slot = 0;
    games.build = [&observer_slot](test::MemoryImage& image) {
        test::SlotGroup group = test::build_slot_group(kMatchBase, {{test::observer_fields(0, 24), "Watcher#77"}});
        image.add_region(kMatchBase, test::slot_group_bytes(1));
        group.patch.apply(image);
        observer_slot = group.slot_addrs[0];
    };
    EXPECT_EQ(find_observer_tag(reader), "Watcher#77");

    // The slot changes, but within 5 s the last result is answered.
    games.image->write_cstring(test::name_text_address(observer_slot), "Plain");
    clock.advance(4999ms);
    EXPECT_EQ(find_observer_tag(reader), "Watcher#77");
    clock.advance(1ms);
    EXPECT_EQ(find_observer_tag(reader), std::nullopt);

    // A tag of none is kept the same way.
    games.image->write_cstring(test::name_text_address(observer_slot), "Back#1");
    clock.advance(1s);
    EXPECT_EQ(find_observer_tag(reader), std::nullopt);
    clock.advance(4s);
    EXPECT_EQ(find_observer_tag(reader), "Back#1");
}

TEST(GameReaderFakeGame, AMatchInARunningGameThenTheGameEnds) {
    test::FakeGame game;
    const std::uint64_t block = game.allocate(test::slot_group_bytes(4));
    test::SlotGroup match = test::build_slot_group(block, four_players());
    match.patch.apply(game);
    test::ManualClock clock;
    GameReader reader = make_game_reader(test::find_own_clients, &clock, [](std::string_view) {});

    GameSnapshot snapshot = poll_game(reader);
    EXPECT_EQ(reader.status, "match detected: 4 players");
    ASSERT_EQ(snapshot.players.size(), 4u);
    EXPECT_EQ(snapshot.players[2].name, "Carol#3");
    EXPECT_EQ(snapshot.game_version, "1.36.2.21179");
    EXPECT_EQ(snapshot.launcher, "tarvo_mem_tests");
    EXPECT_EQ(snapshot.clock_ms, 0u);
    clock.advance(250ms);
    EXPECT_EQ(poll_game(reader).clock_ms, 250u);

    game.exit_and_wait();
    clock.advance(250ms);
    EXPECT_EQ(poll_game(reader), GameSnapshot{});
    EXPECT_EQ(reader.status, "Warcraft III.exe is not running");
    EXPECT_TRUE(reader.clients.empty());
    EXPECT_FALSE(reader.anchor);
    EXPECT_TRUE(reader.remembered_anchor);
}

TEST(PrivateMemoryTotals, SumPrivateRegionsOnlyPerClient) {
    auto first = std::make_unique<test::MemoryImage>();
    first->add_region(0x10000, 0x3000);
    first->add_region(0x20000, 0x1000, test::RegionKind::image);
    first->add_region(0x30000, 0x2000);
    first->add_region(0x40000, 0x1000, test::RegionKind::private_memory, test::RegionAccess::no_access);
    std::vector<GameClient> clients;
    clients.push_back(test::image_client(std::move(first)));
    clients.push_back(test::image_client(std::make_unique<test::MemoryImage>()));
    EXPECT_EQ(private_memory_totals(clients), (std::vector<std::uint64_t>{0x5000, 0}));
}

}  // namespace
}  // namespace tarvo
