/*
 * Table tests of the path parsers of the overlay routes: which index texts parse to a u64, the
 * message of a rejection, and which kind and text parts are accepted.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "overlay_http/route_params.h"

namespace tarvo {
namespace {

struct IndexCase {
    std::string text;
    std::optional<std::uint64_t> value;  // none: rejected
};

// Only ASCII digits are accepted, with leading zeros and at most one leading plus, up to
// UINT64_MAX. A minus sign, spaces, an exponent, hex, a point or overflow is rejected.
TEST(RouteParams, IndexIsPlainDecimalWithOptionalPlus) {
    const IndexCase cases[] = {
        {"0", 0},
        {"7", 7},
        {"+2", 2},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},  // overflows
        {"99999999999999999999", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is not ASCII
    };
    for (const IndexCase& c : cases) {
        Result<std::uint64_t> parsed = parse_index_path(c.text);
        if (c.value) {
            // ASSERT stops this case before a failed result is dereferenced.
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, *c.value) << c.text;
        } else {
            EXPECT_FALSE(parsed) << c.text;
        }
    }
}

TEST(RouteParams, RejectionNamesTheTextAndTheType) {
    EXPECT_EQ(parse_index_path("abc").error(), "Invalid URL: Cannot parse `abc` to a `u64`");
    EXPECT_EQ(parse_kind_index_path("win", "-3").error(), "Invalid URL: Cannot parse `-3` to a `u64`");
}

TEST(RouteParams, KindIsAnyValidText) {
    Result<KindIndex> parsed = parse_kind_index_path("Loss", "+1");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, "Loss");
    EXPECT_EQ(parsed->index, 1u);
    // Any valid text is a kind, non-ASCII letters included; only bytes that are not valid text are
    // rejected.
    EXPECT_TRUE(parse_kind_index_path("übel", "0"));

    Result<KindIndex> invalid = parse_kind_index_path("\xff", "0");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().rfind("Invalid URL: ", 0), 0u);
    EXPECT_FALSE(parse_text_path("ab\xc3"));
    // The text comes back with its case kept.
    EXPECT_EQ(*parse_text_path("HFOO"), "HFOO");
}

}  // namespace
}  // namespace tarvo
