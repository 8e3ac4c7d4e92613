/*
 * Tests parse_info_json and parse_changelog_json. Each record is accepted either as an object with
 * named keys or as a positional array. Unknown keys are skipped, and missing fields take their
 * defaults. Wrong types, nulls, duplicate keys, extra positions, trailing text, a byte-order mark
 * and invalid UTF-8 make the parse fail with a Result error that names the record type.
 */
#include <gtest/gtest.h>

#include "meta/meta_records.h"

namespace tarvo {
namespace {

TEST(MetaRecords, InfoDocument) {
    Result<Info> empty = parse_info_json("{}");
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(*empty, Info{});

    Result<Info> info = parse_info_json(
        R"({"message":"Hello","links":[{"url":"https://a"},{"label":"B","url":"https://b","icon":{"x":[1]}}],"extra":[null]})");
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->message, "Hello");
    // A link without a label gets an empty label.
    EXPECT_EQ(info->links, (std::vector<Link>{{"", "https://a"}, {"B", "https://b"}}));

    Result<Info> array_form = parse_info_json(R"(["Hi",[["L","U"],["only label"]]])");
    ASSERT_TRUE(array_form.ok()) << array_form.error();
    // In array form an Info is [message, links] and a link is [label, url]; a one-element link
    // leaves url empty.
    EXPECT_EQ(*array_form, (Info{"Hi", {{"L", "U"}, {"only label", ""}}}));
    // An empty array gives a default Info, the same as "{}".
    EXPECT_EQ(*parse_info_json("[]"), Info{});
}

TEST(MetaRecords, ChangelogTakenAsGiven) {
    Result<Changelog> changelog = parse_changelog_json(R"({
        "latest": " 0.2.0 ",
        "entries": [
            {"version": "0.1.0", "date": "2024-01-02", "changes": ["first", "second"]},
            {"version": "0.3.0"},
            ["0.2.0", "May", ["x"]]
        ]
    }
    )");
    ASSERT_TRUE(changelog.ok()) << changelog.error();
    // latest is kept with its spaces, with no trimming.
    EXPECT_EQ(changelog->latest, " 0.2.0 ");
    // Entries keep document order, with no sorting by version, and may mix object and array forms.
    ASSERT_EQ(changelog->entries.size(), 3u);
    EXPECT_EQ(changelog->entries[0], (ChangelogEntry{"0.1.0", "2024-01-02", {"first", "second"}}));
    // Missing date and changes default to empty.
    EXPECT_EQ(changelog->entries[1], (ChangelogEntry{"0.3.0", "", {}}));
    EXPECT_EQ(changelog->entries[2], (ChangelogEntry{"0.2.0", "May", {"x"}}));
}

TEST(MetaRecords, WhatMakesADocumentUnreadable) {
    struct Case {
        const char* why;
        const char* body;
    };
    const Case info_cases[] = {
        {"message null", R"({"message":null})"},
        {"links null", R"({"links":null})"},
        {"message a number", R"({"message":5})"},
        {"links a string", R"({"links":"x"})"},
        {"label null", R"({"links":[{"label":null}]})"},
        {"link a string", R"({"links":["x"]})"},
        {"duplicate key", R"({"message":"a","message":"b"})"},
        {"duplicate key in a link", R"({"links":[{"url":"a","url":"b"}]})"},
        {"duplicate key in an unknown value", R"({"x":{"a":1,"a":1}})"},
        {"malformed unknown value", R"({"x":[1 2]})"},
        {"too many values", R"(["m",[],"extra"])"},
        {"a link with three values", R"({"links":[["a","b","c"]]})"},
        {"a string", R"("hello")"},
        {"a number", "1"},
        {"null", "null"},
        {"trailing text", "{} x"},
        {"trailing comma", "{},"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"empty body", ""},
        {"white space only", " \r\n"},
        {"invalid UTF-8", "{\"message\":\"\xC3\"}"},
    };
    // null counts as a wrong type, not as an absent field; the array form of Info takes at most
    // two values.
    for (const Case& c : info_cases) EXPECT_FALSE(parse_info_json(c.body).ok()) << c.why;

    const Case changelog_cases[] = {
        {"a number among changes", R"({"entries":[{"changes":["a",1]}]})"},
        {"changes null", R"({"entries":[{"changes":null}]})"},
        {"latest a number", R"({"latest":0.3})"},
        {"entries an object", R"({"entries":{}})"},
        {"version null", R"({"entries":[{"version":null}]})"},
    };
    for (const Case& c : changelog_cases) EXPECT_FALSE(parse_changelog_json(c.body).ok()) << c.why;
}

TEST(MetaRecords, WhiteSpaceAfterTheDocumentIsAccepted) {
    EXPECT_TRUE(parse_info_json("{} \t\r\n").ok());
    // Trailing white space is allowed where trailing text is not; the array form of a changelog
    // may hold just the latest version.
    EXPECT_TRUE(parse_changelog_json(" [\"1.0\"]\n").ok());
}

TEST(MetaRecords, ErrorsNameTheRecord) {
    Result<Info> wrong = parse_info_json("true");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().find("struct Info"), std::string::npos) << wrong.error();
    Result<Changelog> entry = parse_changelog_json(R"({"entries":[5]})");
    ASSERT_FALSE(entry.ok());
    // The error names the nested record that failed, ChangelogEntry, not the outer Changelog.
    EXPECT_NE(entry.error().find("struct ChangelogEntry"), std::string::npos) << entry.error();
}

}  // namespace
}  // namespace tarvo
