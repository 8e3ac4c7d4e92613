/*
 * Tests resolve_anchor, which picks one group of slot records from a list of hit addresses and
 * reports the group's slots, its watched offset and candidates, and the offset of its name
 * pointer. build() lays each GroupSpec into its own region of an in-memory image, applies the
 * patches made by build_slot_group, and returns the client with each group's slot addresses and
 * one sorted list of all hits. The tests then check which group wins, which members stay in it,
 * and which name offset the tally over the slots picks.
 */
#include <gtest/gtest.h>

#include "mem/mod/slot_anchor.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

// Group g is built at kBase + g * kGroupSpacing, so group 1 starts at 0x10100000.
constexpr std::uint64_t kBase = 0x10000000;
constexpr std::uint64_t kGroupSpacing = 0x100000;

// With the defaults, build() makes a tagged pair whose shared pointer lies at offset 0x40.
struct GroupSpec {
    std::size_t slots = 2;
    bool tagged = true;
    std::uint64_t offset = 0x40;
    std::uint64_t pointer = 0;            // 0: the group's own base
    std::vector<std::uint32_t> colors = {};  // empty: 0, 1, 2, ...
    std::vector<std::uint32_t> states = {};  // empty: all 1
};

// image is a raw pointer taken before the image moves into the client, so later writes through it
// change what the client reads, as CarriesWatchCandidatesAndTheNamePointer relies on.
struct Scenario {
    test::MemoryImage* image = nullptr;
    GameClient client;
    std::vector<std::vector<std::uint64_t>> groups;  // slot addresses of each group
    std::vector<std::uint64_t> hits;                 // every slot, ascending
};

Scenario build(const std::vector<GroupSpec>& specs) {
    auto image = std::make_unique<test::MemoryImage>();
    Scenario scenario;
    for (std::size_t g = 0; g < specs.size(); ++g) {
        const GroupSpec& spec = specs[g];
        const std::uint64_t base = kBase + g * kGroupSpacing;
        image->add_region(base, test::slot_group_bytes(spec.slots));
        std::vector<test::ScenarioSlot> slots;
        for (std::size_t i = 0; i < spec.slots; ++i) {
            // Without listed colours, slot i gets colour i, team i % 2 and the third field 1 + i %
            // 4, so a pair is colour 0 team 0 and colour 1 team 1.
            std::uint32_t color = spec.colors.empty() ? static_cast<std::uint32_t>(i) : spec.colors[i];
            test::SlotFields fields = test::player_fields(color, static_cast<std::uint32_t>(i % 2), 1 + i % 4);
            if (!spec.states.empty()) fields.slot_state = spec.states[i];
            // Names carry the group and slot index: slot 2 of group 1 is "Tag#102" when tagged and
            // "Plain102" when not.
            std::string name = (spec.tagged ? "Tag#" : "Plain") + std::to_string(g * 100 + i);
            slots.push_back({fields, name});
        }
        test::SlotGroup group = test::build_slot_group(base, slots, {.shared_offset = spec.offset, .shared_pointer = spec.pointer});
        group.patch.apply(*image);
        scenario.groups.push_back(group.slot_addrs);
        scenario.hits.insert(scenario.hits.end(), group.slot_addrs.begin(), group.slot_addrs.end());
    }
    // resolve_anchor receives every group's slots merged in one ascending list, so it must tell
    // the groups apart by itself.
    std::sort(scenario.hits.begin(), scenario.hits.end());
    scenario.image = image.get();
    scenario.client = test::image_client(std::move(image));
    return scenario;
}

// The cases rank tagged groups over any untagged group, then larger over smaller, then the smaller
// shared offset, then the smaller pointer. They also set limits: offset 504 counts and 512 does
// not, 24 slots are allowed and 25 are not, and a repeated colour drops the whole group.
TEST(SlotAnchor, ChoosesTheGroupByTagThenSizeThenOrderFound) {
    struct Case {
        const char* what;
        std::vector<GroupSpec> groups;
        // winner indexes scenario.groups, so 1 means the second GroupSpec of the case.
        int winner;                          // -1: no anchor
        std::vector<std::size_t> members;    // of the winner; empty: all
    } cases[] = {
        {"a tagged pair beats 12 slots without a tag", {{.slots = 12, .tagged = false}, {.slots = 2}}, 1, {}},
        {"the larger of two tagged groups", {{.slots = 2}, {.slots = 3}}, 1, {}},
        {"the larger of two untagged groups", {{.slots = 3, .tagged = false}, {.slots = 2, .tagged = false}}, 0, {}},
        {"equal groups: the smaller offset", {{.offset = 0x80}, {.offset = 0x40}}, 1, {}},
        {"equal groups at one offset: the smaller pointer",
         {{.pointer = 0x30000000}, {.pointer = 0x2f000000}}, 1, {}},
        {"offsets reach 504", {{.slots = 2, .tagged = false}, {.slots = 3, .offset = 504}}, 1, {}},
        {"offset 512 is beyond", {{.slots = 2, .tagged = false}, {.slots = 3, .offset = 512}}, 0, {}},
        {"a repeated colour rejects the group",
         {{.slots = 4, .colors = {0, 1, 1, 2}}, {.slots = 2, .tagged = false}}, 1, {}},
        {"25 slots are too many", {{.slots = 25}, {.slots = 2, .tagged = false}}, 1, {}},
        {"24 slots are not", {{.slots = 24}, {.slots = 2}}, 0, {}},
        {"slots in state 0 are left out", {{.slots = 4, .states = {1, 0, 2, 0}}}, 0, {0, 2}},
        {"unless fewer than 2 others remain", {{.slots = 3, .states = {0, 3, 0}}}, 0, {}},
        {"equal colours only", {{.slots = 2, .colors = {5, 5}}}, -1, {}},
        {"one slot", {{.slots = 1}}, -1, {}},
    };
    for (const Case& c : cases) {
        Scenario scenario = build(c.groups);
        auto anchor = resolve_anchor(scenario.client, scenario.hits);
        if (c.winner < 0) {
            EXPECT_FALSE(anchor) << c.what;
            continue;
        }
        ASSERT_TRUE(anchor) << c.what;
        // When members are listed, only those slots are expected. With states {1, 0, 2, 0}, for
        // example, slots 0 and 2 remain.
        std::vector<std::uint64_t> expected = scenario.groups[static_cast<std::size_t>(c.winner)];
        if (!c.members.empty()) {
            std::vector<std::uint64_t> chosen;
            for (std::size_t i : c.members) chosen.push_back(expected[i]);
            expected = chosen;
        }
        EXPECT_EQ(anchor->slot_addrs, expected) << c.what;
    }
}

// A default tagged group of 4 yields a single watch candidate at 0x20 holding 60000, and a direct
// name pointer 0x208 bytes before each record.
TEST(SlotAnchor, CarriesWatchCandidatesAndTheNamePointer) {
    Scenario scenario = build({{.slots = 4}});
    auto anchor = resolve_anchor(scenario.client, scenario.hits);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->watch_candidates, (std::vector<WatchCandidate>{{0x20, 60000}}));
    EXPECT_EQ(anchor->watched_offset, 0x20u);
    EXPECT_EQ(anchor->name_offset, 0x208u);
    EXPECT_FALSE(anchor->name_indirect);
    EXPECT_FALSE(anchor->watch_frozen);
    EXPECT_EQ(anchor->client_index, 0u);

    // No watched value, no name pointer.
    for (std::uint64_t slot : scenario.groups[0]) {
        // Zeroing the u32 at +0x20 and the u64 at -0x208 in every slot removes both signals. The
        // group still resolves, with no watched offset, no candidates and name offset 0.
        scenario.image->write_u32(slot + 0x20, 0);
        scenario.image->write_u64(slot - 0x208, 0);
    }
    anchor = resolve_anchor(scenario.client, scenario.hits);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->watched_offset, std::nullopt);
    EXPECT_TRUE(anchor->watch_candidates.empty());
    EXPECT_EQ(anchor->name_offset, 0u);
    EXPECT_FALSE(anchor->name_indirect);
}

// The name offset is chosen by a tally over the group's slots. More tagged texts win over more
// texts of any kind, then a higher count wins. On equal counts the later offset in tally order
// wins, which is 0x300 over 0x208 but 0x208 over 0x100.
TEST(SlotAnchor, NamePointerTally) {
    // Every slot of a tagged group of 4 gets a second word before its record.
    struct Case {
        const char* what;
        std::uint64_t second_back_offset;
        bool second_tagged;        // the second word leads to the same tagged name, else to an untagged one
        std::size_t second_slots;  // how many slots get it
        std::uint64_t expected;
    } cases[] = {
        {"equal counts: the later in tally order (farther)", 0x300, true, 4, 0x300},
        {"equal counts: the later in tally order (nearer)", 0x100, true, 4, 0x208},
        {"more tagged texts beat more texts", 0x100, false, 4, 0x208},
        {"a higher count among equally tagged", 0x300, true, 3, 0x208},
    };
    for (const Case& c : cases) {
        Scenario scenario = build({{.slots = 4}});
        for (std::size_t i = 0; i < c.second_slots; ++i) {
            std::uint64_t slot = scenario.groups[0][i];
            // The second text sits 0x40 past the slot's own name text, so the original name at
            // 0x208 stays readable.
            std::uint64_t text = test::name_text_address(slot) + 0x40;
            scenario.image->write_cstring(text, c.second_tagged ? "Tag#" + std::to_string(i) : "Plain");
            scenario.image->write_u64(slot - c.second_back_offset, text);
        }
        auto anchor = resolve_anchor(scenario.client, scenario.hits);
        ASSERT_TRUE(anchor) << c.what;
        EXPECT_EQ(anchor->name_offset, c.expected) << c.what;
    }
}

// Two computer slots point to their names through 0x300. Without the rule in this test's name,
// they would outvote the one human at 0x208. The three share one shared pointer, so all three form
// the anchor's group.
TEST(SlotAnchor, ComputerSlotsDoNotVoteForTheNamePointer) {
    auto owned = std::make_unique<test::MemoryImage>();
    owned->add_region(kBase, test::slot_group_bytes(3));
    test::MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));
    // Two computers whose tagged names lie behind indirect words at 0x300,
    // one human whose name lies at 0x208.
    test::GroupLayout layout{.shared_pointer = 0x40000000};
    test::SlotGroup human = test::build_slot_group(kBase, {{test::player_fields(0, 0, 1), "Human#1"}}, layout);
    layout.name_back_offset = 0x300;
    test::SlotGroup computers =
        test::build_slot_group(kBase + test::kSlotAreaBytes,
                               {{test::player_fields(1, 1, 2, true), "Computer#2", true},
                                {test::player_fields(2, 1, 3, true), "Computer#3", true}},
                               layout);
    human.patch.apply(image);
    computers.patch.apply(image);

    // The hits keep build order, human first, and the anchor is expected to report its slots in
    // that same order.
    std::vector<std::uint64_t> hits = human.slot_addrs;
    hits.insert(hits.end(), computers.slot_addrs.begin(), computers.slot_addrs.end());
    auto anchor = resolve_anchor(client, hits);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->slot_addrs, hits);
    EXPECT_EQ(anchor->name_offset, 0x208u);
    EXPECT_FALSE(anchor->name_indirect);
}

}  // namespace
}  // namespace tarvo
