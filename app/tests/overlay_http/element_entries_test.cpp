/*
 * Checks overlay_element_texts, which turns the element settings map into the list of
 * OverlayElement entries. It also checks content_lines, which splits an element's content text
 * into trimmed, non-empty lines. single_entry converts a one-element map and expects exactly one
 * entry; with_content starts from default_element_settings so that only the content fields differ.
 * The tests cover copied fields and enum names, cyclic visibility by the overlay clock, per-id
 * lists and captions, bounds on item time and volume, and the order of the entries.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/translations/translations.h"
#include "overlay_http/element_entries.h"

namespace tarvo {
namespace {

using Lines = std::vector<std::string>;

// Throws when no entry has the id, so a missing entry fails the test instead of returning a
// reference to nothing.
const OverlayElement& entry_of(const std::vector<OverlayElement>& entries, const std::string& id) {
    for (const OverlayElement& entry : entries) {
        if (entry.id == id) return entry;
    }
    throw std::runtime_error("no entry " + id);
}

OverlayElement single_entry(const std::string& id, const ElementSettings& element, std::uint64_t clock = 0,
                            Lang lang = Lang::en) {
    ElementMap map{{id, element}};
    // The entries come from the map together with the overlay clock and the language, which the
    // cyclic and description checks depend on.
    std::vector<OverlayElement> entries = overlay_element_texts(map, clock, lang);
    EXPECT_EQ(entries.size(), 1u);
    return entries.at(0);
}

ElementSettings with_content(std::string content, std::string content_alt = {}) {
    ElementSettings element = default_element_settings();
    element.content = std::move(content);
    element.content_alt = std::move(content_alt);
    return element;
}

TEST(ContentLines, SplitsTrimsAndDropsEmptyLines) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // Non-breaking and ideographic spaces count as blanks at the ends of a line, while spaces
    // inside a line, as in "x y", are kept.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"  a.png  \n\nb.GIF", {"a.png", "b.GIF"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"   \n\t\n \u3000 ", {}},  // blanks, tabs and an ideographic space only
        {"\u00a0x y\u00a0\n", {"x y"}},
        {"\n\nlast", {"last"}},
    };
    for (const Case& c : cases) EXPECT_EQ(content_lines(c.text), c.lines) << c.text;
}

TEST(ElementEntries, CopiesSettingsAndNamesTheEnumerations) {
    ElementSettings element = default_element_settings();
    element.x = 120.5f;
    element.y = -4.0f;
    element.scale = 1.5f;
    element.accent = "#112233";
    element.text = "#ffffff";
    element.bg_opacity = 0.25f;
    element.opacity = 0.5f;
    element.animation = AnimationKind::SlideDown;
    element.anim_exit = AnimationKind::Scale;
    element.anim_ms = 777;
    element.font_scale = 1.25f;
    element.scope = ElementScope::OutOfMatch;
    element.w3c_only = true;
    element.item_gap_ms = 250;
    element.fx_win = "confetti";
    element.fx_loss = "rain";
    // Polish is used so that the description is checked against that language's tr_desc text and
    // not against a fallback.
    OverlayElement entry = single_entry("clock", element, 0, Lang::pl);
    EXPECT_EQ(entry.id, "clock");
    EXPECT_TRUE(entry.shown);
    EXPECT_EQ(entry.x, 120.5f);
    EXPECT_EQ(entry.y, -4.0f);
    EXPECT_EQ(entry.scale, 1.5f);
    EXPECT_EQ(entry.accent, "#112233");
    EXPECT_EQ(entry.text, "#ffffff");
    EXPECT_EQ(entry.bg_opacity, 0.25f);
    EXPECT_EQ(entry.opacity, 0.5f);
    // Enumerations are written as lower-case names joined by underscores, such as slide_down and
    // out_of_match.
    EXPECT_EQ(entry.animation, "slide_down");
    EXPECT_EQ(entry.anim_exit, "scale");
    EXPECT_EQ(entry.anim_ms, 777u);
    EXPECT_EQ(entry.font_scale, 1.25f);
    EXPECT_EQ(entry.description, tr_desc(Lang::pl, "clock"));
    EXPECT_FALSE(entry.description.empty());
    EXPECT_EQ(entry.scope, "out_of_match");
    EXPECT_TRUE(entry.w3c_only);
    EXPECT_EQ(entry.item_gap_ms, 250u);
    EXPECT_EQ(entry.fx_win, "confetti");
    EXPECT_EQ(entry.fx_loss, "rain");
    // clock is not one of the ids that get lists or captions, so these fields stay empty.
    EXPECT_TRUE(entry.items.empty());
    EXPECT_TRUE(entry.items_alt.empty());
    EXPECT_EQ(entry.caption_win, "");
}

TEST(ElementEntries, CyclicVisibilityFollowsTheOverlayClock) {
    ElementSettings cyclic = default_element_settings();
    cyclic.mode = ElementMode::Cyclic;
    cyclic.show_ms = 5000;
    cyclic.interval_ms = 10000;
    // The cases fit a cycle of show_ms + interval_ms = 15000. The element is shown while the clock
    // modulo 15000 is below 5000: 19999 gives 4999 (shown), and 20000 gives 5000 (hidden).
    for (std::uint64_t clock : {0u, 4999u, 15000u, 19999u}) EXPECT_TRUE(single_entry("ticker", cyclic, clock).shown) << clock;
    for (std::uint64_t clock : {5000u, 14999u, 20000u}) EXPECT_FALSE(single_entry("ticker", cyclic, clock).shown) << clock;

    cyclic.show_ms = 0;
    cyclic.interval_ms = 0;
    // With both times zero the cyclic element is hidden at every clock value tried.
    for (std::uint64_t clock : {0u, 1u, 12345u}) EXPECT_FALSE(single_entry("ticker", cyclic, clock).shown) << clock;

    ElementSettings off = default_element_settings();
    off.visible = false;
    EXPECT_FALSE(single_entry("clock", off).shown);  // still listed
}

TEST(ElementEntries, ListsAndCaptionsByElementId) {
    OverlayElement images = single_entry("images", with_content("/a/one.png\n\n/a/two.png\n  /a/three.gif  "));
    // Items are server paths by index, not the file paths. The empty line is dropped, so three
    // files give indexes 0 to 2.
    EXPECT_EQ(images.items, (Lines{"/overlay/image/0", "/overlay/image/1", "/overlay/image/2"}));
    EXPECT_TRUE(images.items_alt.empty());

    EXPECT_TRUE(single_entry("notes", with_content("   \n\n  ")).items.empty());
    EXPECT_EQ(single_entry("notes", with_content(" first note \nsecond")).items, (Lines{"first note", "second"}));

    OverlayElement sounds = single_entry("sounds", with_content("win1.ogg\nwin2.mp3", ""));
    // For sounds, content is the win list and content_alt the loss list. An empty content_alt
    // gives no loss items.
    EXPECT_EQ(sounds.items, (Lines{"/overlay/sound/win/0", "/overlay/sound/win/1"}));
    EXPECT_TRUE(sounds.items_alt.empty());
    OverlayElement both = single_entry("sounds", with_content("w.ogg", "l1.wav\nl2.wav"));
    EXPECT_EQ(both.items_alt, (Lines{"/overlay/sound/loss/0", "/overlay/sound/loss/1"}));

    OverlayElement fx = single_entry("result_fx", with_content("   VICTORY!\n", "\tdefeat \r\n"));
    // Captions are the trimmed content and content_alt of result_fx, and result_fx gets no item
    // list.
    EXPECT_EQ(fx.caption_win, "VICTORY!");
    EXPECT_EQ(fx.caption_loss, "defeat");
    EXPECT_TRUE(fx.items.empty());

    // Ids are compared exactly: other ids have no lists and no captions.
    OverlayElement other_case = single_entry("Notes", with_content("a\nb", "c"));
    EXPECT_TRUE(other_case.items.empty());
    EXPECT_EQ(single_entry("clock", with_content("VICTORY", "x")).caption_win, "");
}

TEST(ElementEntries, ItemTimeAndVolumeAreBounded) {
    ElementSettings element = default_element_settings();
    // Stored times below 500 are written as 500, and 8000 passes unchanged.
    const std::pair<std::uint32_t, std::uint32_t> item_ms[] = {{0, 500}, {100, 500}, {500, 500}, {8000, 8000}};
    for (auto [stored, written] : item_ms) {
        element.item_ms = stored;
        EXPECT_EQ(single_entry("notes", element).item_ms, written) << stored;
    }
    // Volume is clamped into 0 to 1.
    const std::pair<float, float> volumes[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.8f, 0.8f}};
    for (auto [stored, written] : volumes) {
        element.volume = stored;
        EXPECT_EQ(single_entry("sounds", element).volume, written) << stored;
    }
}

TEST(ElementEntries, OneEntryPerElementSortedById) {
    ElementMap map;
    default_elements_map(map);
    // An id outside ELEMENT_IDS still gets its entry, which accounts for the + 1 below.
    map["custom"] = default_element_settings();
    map["result_screen"].visible = false;
    std::vector<OverlayElement> entries = overlay_element_texts(map, 0, Lang::en);
    ASSERT_EQ(entries.size(), ELEMENT_IDS.size() + 1);
    // Strictly increasing ids also show that no id is listed twice.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].id, entries[i].id);
    EXPECT_FALSE(entry_of(entries, "result_screen").shown);
    EXPECT_TRUE(entry_of(entries, "custom").shown);
}

}  // namespace
}  // namespace tarvo
