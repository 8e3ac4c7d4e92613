/*
 * Tests the helpers that pull values out of a watch link and a page's HTML. query_value is
 * expected to read one named piece of the query string, and text_between to read the text between
 * a marker and the first terminator after it. Table-driven cases then feed whole pages to
 * extract_initial_data and compare the "n" field of the document found, or expect no result.
 * object_end and parse_youtube_json are also checked directly for string-aware brace matching and
 * for a limit on nesting depth.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "youtube/page_scan.h"

namespace tarvo {
namespace {

TEST(QueryValue, FirstMatchingPieceUpToTheFragment) {
    struct Case {
        const char* text;
        std::optional<std::string> v;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc&t=10s", "abc"},
        {"x?v=abc#frag", "abc"},
        {"x?V=abc", std::nullopt},  // names are case-sensitive
        {"x?v=", ""},
        {"x?t=1&v=first&v=second", "first"},
        {"x?flag&v=abc", "abc"},  // a piece without "=" is skipped
        {"x?vv=abc", std::nullopt},
        {"x?v=a=b", "a=b"},
        {"no query v=abc", std::nullopt},
        {"x?a=1?v=2", std::nullopt},  // only the first "?" opens the query
    };
    // Streaming the input text after the check names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(query_value(c.text, "v"), c.v) << c.text;
}

TEST(TextBetween, FirstMarkerThenFirstTerminatorAfterIt) {
    // Only the first marker is used, so "two" is never reached; a value with no closing quote
    // gives no result rather than the rest of the text.
    EXPECT_EQ(text_between(R"(a "k":"one" "k":"two")", R"("k":")", "\""), "one");
    EXPECT_EQ(text_between(R"("k":"")", R"("k":")", "\""), "");
    EXPECT_EQ(text_between(R"("k":"open)", R"("k":")", "\""), std::nullopt);
    EXPECT_EQ(text_between("nothing here", R"("k":")", "\""), std::nullopt);
}

TEST(InitialData, EachMarkerIsTriedAtItsFirstOccurrence) {
    struct Case {
        const char* name;
        std::string page;
        std::optional<int> found;  // the "n" of the document found
    } cases[] = {
        {"window form", R"(<script>window["ytInitialData"] = {"n":1};</script>)", 1},
        {"var form", R"(var ytInitialData = {"n":2};)", 2},
        {"plain form", R"(ytInitialData = {"n":3};)", 3},
        // The third marker's first occurrence is followed by a quote, not "{";
        // a later good occurrence of it is not looked at, the fourth marker is.
        {"third not an object, fourth used",
         R"(x.ytInitialData = "later"; ytInitialData = {"n":9}; self["ytInitialData"] = {"n":4};)", 4},
        {"first marker's document broken, second used",
         R"(window["ytInitialData"] = {"n":1,}; var ytInitialData = {"n":2};)", 2},
        {"document never closes", R"(var ytInitialData = {"n":{"m":2};)", std::nullopt},
        {"no marker", R"(<html>ytInitialPlayerResponse = {"n":1}</html>)", std::nullopt},
        {"marker at the very end", "var ytInitialData = ", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<nlohmann::json> data = extract_initial_data(c.page);
        // ASSERT ends the whole test at the first mismatch, so the dereference below only runs
        // when both sides hold a value.
        ASSERT_EQ(data.has_value(), c.found.has_value()) << c.name;
        if (data) {
            EXPECT_EQ((*data)["n"], *c.found) << c.name;
        }
    }
}

TEST(InitialData, BracesAndEscapedQuotesInsideStringsDoNotEndTheDocument) {
    // Each string hides a trap: stray braces, escaped quotes around a brace, a lone escaped
    // backslash that does close its string, and an escaped backslash followed by an escaped quote.
    // The trailing "}" inside "other" shows the scan stops at this document's own end.
    std::string document = R"({"a":"}}}","b":"say \"}\" {","c":{"d":"\\"},"e":"\\\"}"})";
    std::string page = "var ytInitialData = " + document + R"(; var other = {"x":"}"};)";
    std::optional<nlohmann::json> data = extract_initial_data(page);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->dump(), nlohmann::json::parse(document).dump());

    std::optional<std::size_t> end = object_end(page, page.find('{'));
    ASSERT_TRUE(end.has_value());
    // The returned index is inclusive: the document's last "}" lies at its opening brace plus its
    // length minus one.
    EXPECT_EQ(*end, page.find('{') + document.size() - 1);
}

TEST(InitialData, RepeatedKeysAndDeepNestingAreReadAsTheSiteWritesThem) {
    std::optional<nlohmann::json> data = extract_initial_data(R"(var ytInitialData = {"k":1,"k":2};)");
    ASSERT_TRUE(data.has_value());
    // With a repeated key, the later value (2) is the one kept.
    EXPECT_EQ((*data)["k"], 2);

    std::string deep = std::string(200, '[') + std::string(200, ']');
    // Two hundred levels of nesting are accepted, while a hundred thousand are rejected with a
    // failed status rather than parsed.
    EXPECT_TRUE(parse_youtube_json("{\"a\":" + deep + "}").ok());
    std::string hostile = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(parse_youtube_json(hostile).ok());
}

}  // namespace
}  // namespace tarvo
