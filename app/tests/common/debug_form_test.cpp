/*
 * Checks the debug text forms: debug_quoted turns a string into a double-quoted literal with
 * escapes, and debug_form renders scalars, optionals, pairs, tuples and vectors. DebugRecord
 * builds records field by field, and the local Slot type shows how a type joins in by giving its
 * own debug_form overload. Nested containers combine these forms, as the vector of optional pairs
 * shows.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/debug_form.h"

namespace tarvo {
namespace {

TEST(DebugForm, QuotedTextEscapes) {
    struct Case {
        std::string text;
        const char* quoted;
    } cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"\\", R"("say \"hi\"\\")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("nul\0", 4), R"("nul\0")"},
        {"it's", R"("it's")"},                                 // single quotes stay
        {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},                  // other control characters
        {"\xC5\x82\xC3\xB3\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xC5\x82\xC3\xB3\xE4\xB8\xAD\xF0\x9F\x98\x80\""},  // printable stays
        {"a\xC2\xA0" "b", R"("a\u{a0}b")"},                       // no-break space (Zs, not the blank)
        {"\xE2\x80\x8B\xC2\xAD", R"("\u{200b}\u{ad}")"},          // format characters
        {"e\xCC\x81", R"("e\u{301}")"},                           // combining mark
        {"\xE2\x80\xA8", R"("\u{2028}")"},                        // line separator
        {"\xEE\x80\x80", R"("\u{e000}")"},                        // private use
        {"\xF3\xA0\x80\x81", R"("\u{e0001}")"},                   // language tag (format)
        {"\xFF", "\"\xEF\xBF\xBD\""},                             // invalid bytes show as U+FFFD
        {"", R"("")"},
    };
    // The expected literal is streamed on failure because the input may hold raw control bytes.
    for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.quoted;
}

// A record's overload in a nested namespace hides the general ones there.
using tarvo::debug_form;

// The optional addr lets one record show both the Some(...) and the None form of a field.
struct Slot {
    std::string name;
    std::uint32_t race = 0;
    std::optional<std::uint64_t> addr;
};

// Each field call appends "name: form" using that field's own debug_form, and text() closes the
// record as "Slot { ... }"; a record with no fields prints as its bare name, as the Empty case
// below shows.
std::string debug_form(const Slot& slot) {
    return DebugRecord("Slot").field("name", slot.name).field("race", slot.race).field("addr", slot.addr).text();
}

TEST(DebugForm, ValuesOptionalsRecordsTuplesLists) {
    // Optionals print as None or Some(inner form). Whole doubles keep ".0" but switch to exponent
    // form at large magnitudes such as 1e16, and 8-bit integers print as numbers, not characters.
    EXPECT_EQ(debug_form(std::optional<std::string>()), "None");
    EXPECT_EQ(debug_form(std::optional<std::string>("x")), R"(Some("x"))");
    EXPECT_EQ(debug_form(std::optional<std::uint32_t>(5)), "Some(5)");
    EXPECT_EQ(debug_form(std::optional<double>(1523.0)), "Some(1523.0)");
    EXPECT_EQ(debug_form(std::optional<double>(1e16)), "Some(1e16)");
    EXPECT_EQ(debug_form(std::int8_t{-3}), "-3");
    EXPECT_EQ(debug_form(std::uint8_t{200}), "200");
    EXPECT_EQ(debug_form(true), "true");
    EXPECT_EQ(debug_form(0.72f), "0.72");

    EXPECT_EQ(debug_form(Slot{"Grubby#1278", 2, 0x1000}), R"(Slot { name: "Grubby#1278", race: 2, addr: Some(4096) })");
    EXPECT_EQ(DebugRecord("Empty").text(), "Empty");
    // raw_field inserts its text unquoted, whereas field would give a string its quoted debug
    // form.
    EXPECT_EQ(DebugRecord("Kind").raw_field("mode", "Cyclic").text(), "Kind { mode: Cyclic }");

    EXPECT_EQ(debug_form(std::make_pair(std::string("a"), 1)), R"(("a", 1))");
    EXPECT_EQ(debug_form(std::make_tuple(1, 2.5, std::string("b"))), R"((1, 2.5, "b"))");
    // A one-element tuple keeps a trailing comma, so it reads differently from a parenthesised
    // value.
    EXPECT_EQ(debug_form(std::make_tuple(7)), "(7,)");

    EXPECT_EQ(debug_form(std::vector<int>{}), "[]");
    EXPECT_EQ(debug_form(std::vector<std::string>{"a", "b"}), R"(["a", "b"])");
    std::vector<std::optional<std::pair<int, int>>> nested = {std::make_pair(1, 2), std::nullopt};
    EXPECT_EQ(debug_form(nested), "[Some((1, 2)), None]");
    EXPECT_EQ(debug_form(std::vector<Slot>{Slot{"", 0, std::nullopt}}), R"([Slot { name: "", race: 0, addr: None }])");
}

}  // namespace
}  // namespace tarvo
