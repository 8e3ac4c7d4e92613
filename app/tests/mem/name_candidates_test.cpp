#include <gtest/gtest.h>

#include "mem/mod/name_candidates.h"
#include "support/memory_image.h"
#include "support/slot_scenario.h"

namespace tarvo {
namespace {

TEST(NameCandidates, NameLikeTexts) {
    struct Case {
        const char* text;
        bool name_like;
    } cases[] = {
        {"ab", true},
        {"a", false},
        {"", false},
        {"abcdefghijklmnopqrstuvwx", true},    // 24 characters
        {"abcdefghijklmnopqrstuvwxy", false},  // 25
        {"x%y1", false},
        {"##", false},
        {"#1", true},
        {"Foo#1234", true},
        {"--", false},
        // 24 two-byte letters (48 bytes) count as 24 characters.
        {"\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82"
         "\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82\xC5\x82",
         true},
        {"\xE7\x8E\xA9\xE5\xAE\xB6", true},          // CJK letters
        {"#\xD9\xA3", true},                         // an Arabic-Indic digit
        {"#\xE2\x85\xA2", true},                     // a Roman numeral (a letter number)
        {"\xE2\x86\x90\xE2\x86\x92", false},         // arrows: neither letters nor digits
    };
    for (const Case& c : cases) EXPECT_EQ(is_name_like_text(c.text), c.name_like) << c.text;
}

constexpr std::uint64_t kBase = 0x10000000;

struct Fixture {
    test::MemoryImage* image = nullptr;
    GameClient client;
};

Fixture image_with(std::uint64_t size) {
    auto image = std::make_unique<test::MemoryImage>();
    image->add_region(kBase, size);
    Fixture fixture;
    fixture.image = image.get();
    fixture.client = test::image_client(std::move(image));
    return fixture;
}

TEST(NameCandidates, DirectAndIndirectWordsNearestFirst) {
    Fixture f = image_with(0x10000);
    const std::uint64_t slot = kBase + 0x4000;
    f.image->write_cstring(kBase + 0x100, "Foo#1234");
    f.image->write_cstring(kBase + 0x200, "x");         // too short for a name
    f.image->write_cstring(kBase + 0x300, "plain");
    f.image->write_u64(kBase + 0x400, kBase + 0x100);   // a pointer cell
    f.image->write_u64(slot - 48, kBase + 0x300);       // direct, the nearest word there can be
    f.image->write_u64(slot - 0x100, kBase + 0x400);    // indirect
    f.image->write_u64(slot - 0x108, kBase + 0x200);    // leads nowhere
    f.image->write_u64(slot - 0x110, 0x7fffffffffff);   // not a pointer
    f.image->write_u64(slot - 2088, kBase + 0x100);     // direct, the farthest word
    f.image->write_u64(slot - 2096, kBase + 0x100);     // out of reach
    f.image->write_u64(slot - 40, kBase + 0x100);       // too near (the record's own words)

    std::vector<NameCandidate> candidates = name_pointer_candidates(f.client, slot);
    EXPECT_EQ(candidates, (std::vector<NameCandidate>{{48, false}, {0x100, true}, {2088, false}}));

    EXPECT_EQ(first_tagged_name(f.client, slot, candidates), "Foo#1234");
    EXPECT_TRUE(any_tagged_name(f.client, slot, candidates));
    EXPECT_FALSE(any_tagged_name(f.client, slot, {{48, false}}));
    EXPECT_EQ(label_string_at_back_offset(f.client, slot, 0x100, true), "-0x100 Foo#1234");
    EXPECT_EQ(label_string_at_back_offset(f.client, slot, 48, false), "-0x30 plain");
    EXPECT_EQ(label_string_at_back_offset(f.client, slot, 0x110, false), std::nullopt);
    EXPECT_EQ(label_string_at_back_offset(f.client, slot, slot + 8, false), std::nullopt);

    // A slot address that is 4 past a multiple of 8 has words at back offsets 44, 52, ...
    const std::uint64_t odd_slot = kBase + 0x8004;
    f.image->write_u64(odd_slot - 44, kBase + 0x100);
    f.image->write_u64(odd_slot - 2084, kBase + 0x300);
    EXPECT_EQ(name_pointer_candidates(f.client, odd_slot), (std::vector<NameCandidate>{{44, false}, {2084, false}}));
}

TEST(NameCandidates, NoneBelow2084OrWhenNothingReads) {
    Fixture f = image_with(0x1000);
    EXPECT_TRUE(name_pointer_candidates(f.client, 2083).empty());
    EXPECT_TRUE(name_pointer_candidates(f.client, kBase - 0x100).empty());

    // The search window reads partly: the words that read still count.
    const std::uint64_t slot = kBase + 0x1000 + 0x400;  // past the region's end
    EXPECT_TRUE(name_pointer_candidates(f.client, slot).empty());
    f.image->write_cstring(kBase + 0x10, "Bar#42");
    f.image->write_u64(kBase + 0xff8, kBase + 0x10);
    EXPECT_EQ(name_pointer_candidates(f.client, slot), (std::vector<NameCandidate>{{slot - (kBase + 0xff8), false}}));
}

TEST(NameCandidates, ObserverSlotTagIsTheFirstTaggedText) {
    Fixture f = image_with(0x2000);
    test::SlotGroup observer = test::build_slot_group(
        kBase, {{test::observer_fields(0, 24), "Watcher#77"}}, {.name_back_offset = 0x300});
    observer.patch.apply(*f.image);
    const std::uint64_t slot = observer.slot_addrs[0];
    EXPECT_EQ(observer_slot_tag(f.client, slot), "Watcher#77");

    // An untagged name nearer to the slot does not hide the tag.
    f.image->write_cstring(kBase + 0x80, "Watcher");
    f.image->write_u64(slot - 0x40, kBase + 0x80);
    EXPECT_EQ(observer_slot_tag(f.client, slot), "Watcher#77");
    f.image->write_cstring(test::name_text_address(slot), "Watcher");
    EXPECT_EQ(observer_slot_tag(f.client, slot), std::nullopt);
}

}  // namespace
}  // namespace tarvo
