/*
 * Checks the exact text that overlay_data_json writes for numbers and strings by cutting single
 * values out of its compact output with member_text, without parsing it. Each test fills only the
 * fields it looks at in a default OverlayData, writes the document and compares the raw text
 * between a key and the key that follows it. These checks therefore also depend on the writer's
 * key order. Non-finite numbers must come out as null, integers at their type limits in full, and
 * text escaped and made valid UTF-8.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "overlay_http/document/overlay_data_json.h"

namespace tarvo {
namespace {

constexpr float kNan32 = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf32 = std::numeric_limits<float>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The text between `"key":` and the next key of the same record.
std::string member_text(const std::string& json, const std::string& key, const std::string& next_key) {
    // The quoted key with its colon is searched, and only its first occurrence in the document is
    // used.
    std::string open = "\"" + key + "\":";
    std::size_t start = json.find(open);
    // A marker text instead of a failure makes a missing key show up as a readable mismatch in the
    // EXPECT_EQ that compares the result.
    if (start == std::string::npos) return "<no " + key + ">";
    start += open.size();
    // The value ends where a comma and the next key begin. When the key is the last member of its
    // object, the closing brace is part of the returned text.
    std::size_t end = json.find(",\"" + next_key + "\":", start);
    if (end == std::string::npos) return "<no " + next_key + " after " + key + ">";
    return json.substr(start, end - start);
}

// Element fields are 32-bit floats and are written in the shortest text of
// that width: 0.72f is "0.72", not the digits of the nearest double.
TEST(OverlayDocumentNumbers, ElementFloatsUseTheirOwnWidth) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.72f, "0.72"},           {0.1f, "0.1"},         {1.0f, "1.0"},         {1500.0f, "1500.0"},
        {-12.5f, "-12.5"},         {0.0f, "0.0"},         {-0.0f, "-0.0"},       {1e13f, "1e13"},
        {1.5e-7f, "1.5e-7"},       {1e-6f, "0.000001"},   {123456.79f, "123456.79"},
        {16777216.0f, "16777216.0"}, {3.4028235e38f, "3.4028235e38"},          {1e-45f, "1e-45"},
        {kNan32, "null"},          {kInf32, "null"},      {-kInf32, "null"},
    };
    for (const Case& c : cases) {
        OverlayData data;
        OverlayElement e;
        // Both fields get the same value, so one case checks two places in the element record,
        // each ended by the key written after it.
        e.x = c.value;
        e.volume = c.value;
        data.elements = {e};
        std::string json = overlay_data_json(data);
        EXPECT_EQ(member_text(json, "x", "y"), c.text) << c.text;
        EXPECT_EQ(member_text(json, "volume", "fx_win"), c.text) << c.text;
    }
}

TEST(OverlayDocumentNumbers, DoublesAndNonFiniteValuesInArrays) {
    OverlayData data;
    data.mmr_series = {0.1, 1523.9, kNan, kInf, -kInf, 1e16, -2.5e-9, 2201.5, 5e-324};
    data.win_probability = kNan;
    MatchResult result;
    result.mmr_gain = kInf;
    data.result = result;
    std::string json = overlay_data_json(data);
    // A NaN entry keeps its place: the series keeps its length.
    EXPECT_EQ(member_text(json, "mmr_series", "race_record"), "[0.1,1523.9,null,null,null,1e16,-2.5e-9,2201.5,5e-324]");
    EXPECT_EQ(member_text(json, "win_probability", "h2h"), "null");
    // mmr_gain is the last member of its record, so it is found together with the closing brace
    // instead of through member_text.
    EXPECT_NE(json.find("\"mmr_gain\":null}"), std::string::npos);

    // This double is not the same value as 0.64, so all its digits must be written for the value
    // to read back unchanged.
    data.win_probability = 0.6400000000000001;
    EXPECT_EQ(member_text(overlay_data_json(data), "win_probability", "h2h"), "0.6400000000000001");
}

TEST(OverlayDocumentNumbers, IntegersAtTheirLimits) {
    OverlayData data;
    data.clock_ms = std::numeric_limits<std::uint32_t>::max();
    MatchResult result;
    result.duration_s = std::numeric_limits<std::int64_t>::min();
    result.id = std::numeric_limits<std::int64_t>::max();
    data.result = result;
    data.fx_test = FxTest{std::numeric_limits<std::uint64_t>::max(), false, 0};
    HeroInfo hero;
    hero.experience = -5;
    hero.items = {{"ankh", std::nullopt, std::numeric_limits<std::int32_t>::min()}};
    OverlayPlayer player;
    player.army = ArmyStats{};
    player.army->heroes = {hero};
    data.players = {player};
    std::string json = overlay_data_json(data);
    EXPECT_EQ(member_text(json, "clock_ms", "game_name"), "4294967295");
    EXPECT_EQ(member_text(json, "duration_s", "id"), "-9223372036854775808");
    // The leading comma and the following sides key tie this match to the result's id, not to
    // another key named id.
    EXPECT_NE(json.find(",\"id\":9223372036854775807,\"sides\":"), std::string::npos);
    EXPECT_EQ(member_text(json, "token", "won"), "18446744073709551615");
    EXPECT_EQ(member_text(json, "experience", "skills"), "-5");
    // charges ends its item object, so it is matched with the closing brace.
    EXPECT_NE(json.find("\"charges\":-2147483648}"), std::string::npos);
}

TEST(OverlayDocumentNumbers, HeadToHeadTotalIsTheSum) {
    OverlayData data;
    data.h2h = HeadToHead{"a", "b", 7, 5};
    // 7 + 5 = 12, and total is the last member of h2h, so the text up to the next key starts with
    // "12}".
    EXPECT_EQ(member_text(overlay_data_json(data), "total", "daily").substr(0, 3), "12}");
    // Summed wide: the total of two large counts does not wrap.
    data.h2h = HeadToHead{"a", "b", std::numeric_limits<std::uint32_t>::max(), 1};
    // 4294967295 + 1 is 4294967296 here, where 32-bit arithmetic would have given 0.
    EXPECT_EQ(member_text(overlay_data_json(data), "total", "daily"), "4294967296}");
}

// Text from game memory or the chat may be anything: the document stays
// valid JSON and valid UTF-8, one U+FFFD per invalid part.
TEST(OverlayDocumentText, EscapesAndReplacement) {
    // U+FFFD in its three-byte UTF-8 form, the text put in for each invalid part.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"gg\"", "\"say \\\"gg\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"two\nlines\r\ttab", "\"two\\nlines\\r\\ttab\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
        {"\x01\x1f\b\f", "\"\\u0001\\u001f\\b\\f\""},
        {"\x7f/<>", "\"\x7f/<>\""},
        {"승리 胜利 🎉", "\"승리 胜利 🎉\""},
        {"\xFF", "\"" + fffd + "\""},
        {"a\xE2\x82", "\"a" + fffd + "\""},
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
        {"\xF0\x9F\x98!", "\"" + fffd + "!\""},
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
        {"\"\xFF\n", "\"\\\"" + fffd + "\\n\""},
    };
    for (const Case& c : cases) {
        OverlayData data;
        data.me = c.text;
        data.map_name = c.text;
        // The same text goes into a top-level string, a second top-level string and the last
        // member of a chat message, so each of these places is checked.
        OverlayChatMessage message{"id", "user", "", c.text};
        data.chat.messages = {message};
        std::string json = overlay_data_json(data);
        EXPECT_EQ(member_text(json, "me", "game_version"), c.json) << c.json;
        EXPECT_EQ(member_text(json, "map_name", "active_players"), c.json) << c.json;
        // text ends the chat message record, so it is matched with the closing brace.
        EXPECT_NE(json.find("\"text\":" + c.json + "}"), std::string::npos) << c.json;
    }
}

TEST(OverlayDocumentText, MapKeysAreEscapedToo) {
    OverlayData data;
    // The map key holds a quote and an invalid byte, and it must be escaped and repaired just as a
    // value is.
    data.player_stats["we\"ird\xFF"] = LadderStats{1500, std::nullopt, 2, std::nullopt, 10, 0};
    // strings is a list of pairs, but it is written as one JSON object keyed by the first member
    // of each pair.
    data.strings.push_back({"ov.k\\ey", "line\nbreak"});
    std::string json = overlay_data_json(data);
    EXPECT_NE(json.find("\"player_stats\":{\"we\\\"ird\xEF\xBF\xBD\":"
                        "{\"mmr\":1500,\"rank\":null,\"league\":2,\"division\":null,\"wins\":10,\"losses\":0}},"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"strings\":{\"ov.k\\\\ey\":\"line\\nbreak\"},"), std::string::npos) << json;
    // Beyond the pieces matched above, the whole document must be accepted by a full JSON parser.
    EXPECT_TRUE(nlohmann::json::accept(json));
}

TEST(OverlayDocumentText, CompactWithoutTrailingNewline) {
    // Even the default document is a single object with no newline after its closing brace.
    std::string json = overlay_data_json(OverlayData{});
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');
    // No white space between tokens: the only blanks are inside texts.
    EXPECT_EQ(json.find_first_of(" \n\t\r"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
