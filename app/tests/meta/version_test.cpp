/*
 * version_parts splits text on dots and trims each part, Unicode spaces included. It accepts a
 * leading '+' and leading zeros, and yields nullopt for any part that is not a number fitting in
 * 64 bits. newer_version compares the changelog's latest against BUILD_VERSION and returns the
 * untrimmed text only when it is newer. version_is_newer applies the comparison to any two texts.
 */
#include <gtest/gtest.h>

#include "meta/version.h"

namespace tarvo {
namespace {

MetaFeed feed_with_latest(std::string latest) {
    MetaFeed feed;
    feed.changelog = Changelog{std::move(latest), {}};
    return feed;
}

// Pins the build version, since the newer-than table below is read against 0.3.0.
TEST(Version, BuildVersion) { EXPECT_EQ(BUILD_VERSION, "0.3.0"); }

TEST(Version, Parts) {
    using Parts = std::vector<VersionPart>;
    EXPECT_EQ(version_parts("0.3.0"), (Parts{0, 3, 0}));
    // Empty text yields one unreadable part, not an empty list.
    EXPECT_EQ(version_parts(""), (Parts{std::nullopt}));
    EXPECT_EQ(version_parts("7"), (Parts{7}));
    // A trailing dot adds a final empty part, which reads as nullopt.
    EXPECT_EQ(version_parts("1."), (Parts{1, std::nullopt}));
    EXPECT_EQ(version_parts(" +01 .\xE2\x80\x83" "2\t"), (Parts{1, 2}));  // an em space trims too
    // The largest u64 parses, and one more overflows to nullopt.
    EXPECT_EQ(version_parts("18446744073709551615.18446744073709551616"),
              (Parts{18446744073709551615u, std::nullopt}));
    // A lone sign, a doubled sign, a minus, an inner space, a trailing letter and a leading letter
    // each leave their part unreadable.
    EXPECT_EQ(version_parts("+.++1.-1.1 2.1a.v1"),
              (Parts{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(Version, NewerThanTheBuild) {
    struct Case {
        const char* offered;
        bool newer;
    } cases[] = {
        {"0.3.1", true},
        {"0.4", true},
        {"1", true},
        {"1.0.0-beta", true},
        {"0.3.0", false},
        {"0.03.0", false},
        {"+0.3.+0", false},
        {" 0 . 3 . 0 ", false},
        {"0.3", false},
        {"0.3.0.1", true},
        {"0.3.0.", true},
        {"0.3.0.beta", true},
        {"0.3.1-beta", false},
        {"0.4.0-beta", true},
        {"v0.4.0", false},
        {"", false},
        {"0.2.9", false},
        {"0.3.18446744073709551616", false},
        {"0.3.18446744073709551615", true},
    };
    for (const Case& c : cases) {
        // "0.3.1-beta" and "v0.4.0" lose because a part that is not a number does not beat the
        // build's number there, while "0.4.0-beta" wins on its 4 before reaching one. The
        // overflowing third part also loses, but the largest u64 wins.
        EXPECT_EQ(newer_version(feed_with_latest(c.offered)).has_value(), c.newer) << '"' << c.offered << '"';
    }
}

// The first argument stands for the build, so these rows can give it parts that are not numbers,
// which BUILD_VERSION lacks.
TEST(Version, RowsThatNeedABuildPartThatIsNotANumber) {
    EXPECT_TRUE(version_is_newer("1.0", "1.0.rc"));   // a number against a non-number
    EXPECT_FALSE(version_is_newer("1.0.rc", "1.0.1"));
    EXPECT_FALSE(version_is_newer("1.0.rc", "1.0.beta.2"));  // non-numbers go on; absent against a number
    EXPECT_TRUE(version_is_newer("1.0.rc.x", "1.0.beta"));   // non-number against absent, texts differ
    EXPECT_TRUE(version_is_newer("1.x", "1.x.y"));    // absent against a non-number, texts differ
    EXPECT_FALSE(version_is_newer("1.x", "1.x"));
}

TEST(Version, TheOfferedTextIsReturnedUntrimmed) {
    EXPECT_EQ(newer_version(feed_with_latest(" 0.4.0 ")), " 0.4.0 ");
    // Only the changelog's latest is consulted, so a feed without a changelog, with only info, or
    // with an empty latest offers nothing.
    EXPECT_FALSE(newer_version(MetaFeed{}).has_value());
    MetaFeed info_only;
    info_only.info = Info{"0.9.9", {}};
    EXPECT_FALSE(newer_version(info_only).has_value());
    MetaFeed no_latest;
    no_latest.changelog = Changelog{};
    EXPECT_FALSE(newer_version(no_latest).has_value());
}

}  // namespace
}  // namespace tarvo
