/*
 * Tests the element rules: when an element is visible at a moment in milliseconds, the default
 * settings and per-id scopes, how default_elements_map fills a map, which port preset_add_copy
 * gives a copy, and how presets_for_json strips the first preset's elements.
 */
#include <gtest/gtest.h>

#include "settings/element_settings.h"

namespace tarvo {
namespace {

ElementMap one_element(const std::string& id, ElementSettings element) { return ElementMap{{id, std::move(element)}}; }

ElementSettings cyclic(std::uint32_t show_ms, std::uint32_t interval_ms) {
    ElementSettings element;
    element.mode = ElementMode::Cyclic;
    element.show_ms = show_ms;
    element.interval_ms = interval_ms;
    return element;
}

// The table fits this rule: the period is show_ms plus interval_ms, and an element is shown while
// t modulo the period is below show_ms. For example, 15000 mod 15000 is 0, so it is shown, and
// 14999 is hidden. 15e9 + 1 leaves 1, so it is shown. A zero show time is never shown, and a zero
// period gives hidden rather than a fault.
TEST(ElementVisibleNow, PeriodicTable) {
    struct Case {
        std::uint32_t show_ms, interval_ms;
        std::uint64_t t;
        bool shown;
    } cases[] = {
        {5000, 10000, 0, true},      {5000, 10000, 4999, true},  {5000, 10000, 5000, false},
        {5000, 10000, 14999, false}, {5000, 10000, 15000, true}, {5000, 10000, 15000ull * 1000000 + 1, true},
        {0, 10000, 0, false},        {0, 0, 0, false},           {0, 0, 12345, false},
        // The period is a 32-bit sum: 0xFFFFFFFF + 2 wraps to 1.
        {0xFFFFFFFFu, 2, 0, true},
    };
    for (const Case& c : cases) {
        ElementMap elements = one_element("clock", cyclic(c.show_ms, c.interval_ms));
        EXPECT_EQ(element_visible_now(elements, "clock", c.t), c.shown)
            << c.show_ms << "/" << c.interval_ms << " at " << c.t;
    }
}

// A default-constructed element is always shown. visible set to false hides it whatever the mode,
// and an id missing from the map counts as hidden.
TEST(ElementVisibleNow, AlwaysHiddenAndMissing) {
    ElementSettings always;
    ElementSettings off = cyclic(5000, 10000);
    off.visible = false;
    ElementSettings off_always;
    off_always.visible = false;
    ElementMap elements{{"a", always}, {"off", off}, {"off_always", off_always}};
    for (std::uint64_t t : {0ull, 4999ull, 5000ull, 99999999999ull}) {
        EXPECT_TRUE(element_visible_now(elements, "a", t));
        EXPECT_FALSE(element_visible_now(elements, "off", t));
        EXPECT_FALSE(element_visible_now(elements, "off_always", t));
        EXPECT_FALSE(element_visible_now(elements, "missing", t));
    }
}

TEST(ElementDefaults, FieldsScopesAndMap) {
    ElementSettings d = default_element_settings();
    EXPECT_TRUE(d.visible);
    EXPECT_EQ(d.scope, ElementScope::Always);
    EXPECT_EQ(d.show_ms, 5000u);
    EXPECT_EQ(d.interval_ms, 10000u);
    EXPECT_EQ(d.bg_opacity, 0.72f);
    EXPECT_EQ(d.volume, 0.8f);
    EXPECT_EQ(d.fx_win, "slash");
    EXPECT_EQ(d.fx_loss, "blood");

    EXPECT_EQ(default_scope_for("clock"), ElementScope::InMatch);
    // Ids are matched case-sensitively: "Clock" is not "clock" and gets Always.
    EXPECT_EQ(default_scope_for("Clock"), ElementScope::Always);
    EXPECT_EQ(default_scope_for("result_screen"), ElementScope::OutOfMatch);
    EXPECT_EQ(default_scope_for("notes"), ElementScope::Always);

    ElementSettings custom_chat;
    custom_chat.x = 500;
    ElementMap elements{{"chat", custom_chat}, {"my_extra", custom_chat}};
    // The map ends with every known id plus the extra one. The known "chat" is reset to its
    // default x of 10, while "my_extra" keeps its 500.
    default_elements_map(elements);
    EXPECT_EQ(elements.size(), ELEMENT_IDS.size() + 1);
    EXPECT_EQ(elements.at("chat").x, 10.0f);
    EXPECT_EQ(elements.at("my_extra").x, 500.0f);
    EXPECT_FALSE(elements.at("apm_panel").visible);
    EXPECT_FALSE(elements.at("units_panel").visible);
    EXPECT_TRUE(elements.at("hero_panel").visible);
    EXPECT_EQ(elements.at("h2h").scope, ElementScope::InMatch);
    EXPECT_EQ(elements.at("result_screen").scope, ElementScope::OutOfMatch);
    EXPECT_EQ(elements.at("website").scope, ElementScope::Always);
}

TEST(PresetAddCopy, TakesThePortAboveTheHighest) {
    std::vector<Preset> presets{default_preset(), Preset{"B", 4142, {}}};
    presets[0].port = 4140;
    presets[0].elements["extra"].x = 3;
    // The copy is appended and its index returned. It takes port 4142 + 1 = 4143 and copies every
    // element of its source, "extra" included.
    std::size_t index = preset_add_copy(presets, 0, "Preset 3");
    EXPECT_EQ(index, 2u);
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[2].name, "Preset 3");
    EXPECT_EQ(presets[2].port, 4143);
    EXPECT_EQ(presets[2].elements, presets[0].elements);
}

TEST(PresetAddCopy, NeverTakesPortZero) {
    // Past 65535 the copy takes the lowest port from 4140 up that is free.
    std::vector<Preset> presets{Preset{"A", 4140, {}}, Preset{"B", 65535, {}}, Preset{"C", 4141, {}}};
    // The highest port is 65535, and 4140 and 4141 are taken, so the copy gets 4142. With only
    // 65535 taken, 4140 is free.
    EXPECT_EQ(presets[preset_add_copy(presets, 1, "D")].port, 4142);
    std::vector<Preset> only_top{Preset{"A", 65535, {}}};
    EXPECT_EQ(only_top[preset_add_copy(only_top, 0, "B")].port, 4140);
}

TEST(PresetsForJson, FirstPresetLosesItsElements) {
    std::vector<Preset> single{default_preset()};
    single[0].name = "Main";
    // Only the first preset loses its elements. Its name and port stay, and any later preset is
    // copied unchanged.
    std::vector<Preset> copy = presets_for_json(single);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].name, "Main");
    EXPECT_EQ(copy[0].port, 4140);
    EXPECT_TRUE(copy[0].elements.empty());

    std::vector<Preset> two{default_preset(), default_preset()};
    two[1].port = 4141;
    copy = presets_for_json(two);
    EXPECT_TRUE(copy[0].elements.empty());
    EXPECT_EQ(copy[1], two[1]);
}

}  // namespace
}  // namespace tarvo
