/*
 * Checks the JSON readers for match, search, game-mode statistics and season records. It covers
 * how absent, null and zero values are kept apart, which key spellings and unknown keys are
 * accepted, and the positional array form of each record. It also covers the strict rules under
 * which any single bad value, duplicate key or extra text rejects the whole body. Each parser
 * returns a Result whose error text names the record that failed.
 */
#include <string>

#include <gtest/gtest.h>

#include "w3c/w3c_records.h"

namespace tarvo {
namespace {

TEST(W3cRecords, AbsentIsKeptApartFromZeroFalseAndEmpty) {
    Result<Match> omitted = parse_match_json(R"({"teams":[{"players":[{}]}]})");
    ASSERT_TRUE(omitted.ok()) << omitted.error();
    EXPECT_EQ(omitted->teams.at(0).players.at(0), MatchPlayer{});

    // Explicit nulls read the same as omitted keys: every field stays unset, so this record must
    // equal the omitted one.
    Result<Match> nulls = parse_match_json(
        R"({"id":null,"mapName":null,"gameMode":null,"durationInSeconds":null,"teams":[{"players":[
            {"battleTag":null,"name":null,"race":null,"oldMmr":null,"currentMmr":null,"mmrGain":null,"won":null}]}]})");
    ASSERT_TRUE(nulls.ok()) << nulls.error();
    EXPECT_EQ(*nulls, *omitted);

    // Empty strings, zeros, minus zero as a double and false are values, not absence, and are kept
    // as set.
    Result<Match> zeros = parse_match_json(
        R"({"id":"","mapName":"","gameMode":0,"durationInSeconds":0,"teams":[{"players":[
            {"battleTag":"","name":"","race":0,"oldMmr":0,"currentMmr":0.0,"mmrGain":-0.0,"won":false}]}]})");
    ASSERT_TRUE(zeros.ok()) << zeros.error();
    EXPECT_EQ(zeros->id, "");
    EXPECT_EQ(zeros->gameMode, 0u);
    EXPECT_EQ(zeros->durationInSeconds, 0u);
    const MatchPlayer& player = zeros->teams[0].players[0];
    EXPECT_EQ(player.battleTag, "");
    EXPECT_EQ(player.race, 0u);
    EXPECT_EQ(player.oldMmr, 0.0);
    EXPECT_EQ(player.won, false);

    // An empty object row equals a default GameModeStats; null race and leagueId stay unset, while
    // rank 0 and wins 0 are set.
    Result<std::vector<GameModeStats>> stats = parse_game_mode_stats_json(
        R"([{}, {"race":null,"gameMode":1,"mmr":1523.5,"rank":0,"leagueId":null,"division":2,"wins":0,"losses":7}])");
    ASSERT_TRUE(stats.ok()) << stats.error();
    ASSERT_EQ(stats->size(), 2u);
    EXPECT_EQ((*stats)[0], GameModeStats{});
    EXPECT_FALSE((*stats)[1].race.has_value());
    EXPECT_EQ((*stats)[1].mmr, 1523.5);
    EXPECT_EQ((*stats)[1].rank, 0u);
    EXPECT_FALSE((*stats)[1].leagueId.has_value());
    EXPECT_EQ((*stats)[1].wins, 0u);
}

TEST(W3cRecords, MatchFieldsAndTheIdAlias) {
    // Unknown keys with nested values of any depth are skipped, and "BattleTag" differs from
    // battleTag only in case and is skipped too, so keys match case-sensitively.
    Result<Match> match = parse_match_json(
        R"({"_id":"m-1","mapName":"Concealed Hill","gameMode":1,"durationInSeconds":5000000000,
            "teams":[{"players":[{"battleTag":"A#1","race":2,"oldMmr":1500,"currentMmr":1510.25,"mmrGain":10.25,"won":true}]},
                     {"players":[]}],
            "unknown":{"deep":[1,[2,{"x":null}],"s"],"more":{}}, "BattleTag":"skipped"})");
    ASSERT_TRUE(match.ok()) << match.error();
    EXPECT_EQ(match->id, "m-1");
    EXPECT_EQ(match->mapName, "Concealed Hill");
    // 5000000000 exceeds 32 bits, so durationInSeconds holds more than gameMode, which rejects
    // 4294967296 below.
    EXPECT_EQ(match->durationInSeconds, 5000000000u);
    ASSERT_EQ(match->teams.size(), 2u);
    EXPECT_TRUE(match->teams[1].players.empty());
    const MatchPlayer& player = match->teams[0].players.at(0);
    EXPECT_EQ(player.battleTag, "A#1");
    EXPECT_EQ(player.oldMmr, 1500.0);
    EXPECT_EQ(player.currentMmr, 1510.25);
    EXPECT_EQ(player.won, true);

    // Plain id works as well as _id; a body with both fails below.
    EXPECT_EQ(parse_match_json(R"({"id":"x"})")->id, "x");
    EXPECT_TRUE(parse_match_json("{}")->teams.empty());
}

TEST(W3cRecords, SearchAndSeasons) {
    // An empty object gives an empty page with count 0.
    Result<MatchSearch> empty = parse_match_search_json("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->matches.empty());
    EXPECT_EQ(empty->count, 0u);

    Result<MatchSearch> page = parse_match_search_json(R"({"count":42,"matches":[{"id":"a"},{"id":"b"}]})");
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->count, 42u);
    ASSERT_EQ(page->matches.size(), 2u);
    EXPECT_EQ(page->matches[1].id, "b");

    EXPECT_TRUE(parse_seasons_json("[]")->empty());
    // Unknown keys in a season are ignored, a one-element array form [7] reads as season 7, and
    // list order is kept.
    Result<std::vector<Season>> seasons = parse_seasons_json(R"([{"id":3,"name":"extra"},{"id":21},[7]])");
    ASSERT_TRUE(seasons.ok()) << seasons.error();
    EXPECT_EQ(*seasons, (std::vector<Season>{{3}, {21}, {7}}));
}

TEST(W3cRecords, WhatFailsTheWholeBody) {
    struct Case {
        const char* why;
        const char* body;
    };
    // Any one bad value fails the whole body: duplicate keys even inside skipped objects, null
    // where teams or players lists belong, a wrong JSON type, integers written with a fraction,
    // exponent or minus sign (even -0), out-of-range numbers, or anything but exactly one JSON
    // value.
    const Case match_cases[] = {
        {"id and _id", R"({"id":"a","_id":"b"})"},
        {"duplicate key", R"({"mapName":"a","mapName":"b"})"},
        {"duplicate key in a skipped object", R"({"x":{"k":1,"k":2}})"},
        {"teams null", R"({"teams":null})"},
        {"players null", R"({"teams":[{"players":null}]})"},
        {"won as a number", R"({"teams":[{"players":[{"won":1}]}]})"},
        {"race as a string", R"({"teams":[{"players":[{"race":"2"}]}]})"},
        {"battleTag as a number", R"({"teams":[{"players":[{"battleTag":5}]}]})"},
        {"gameMode above 32 bits", R"({"gameMode":4294967296})"},
        {"gameMode negative", R"({"gameMode":-1})"},
        {"gameMode minus zero", R"({"gameMode":-0})"},
        {"gameMode 1.0", R"({"gameMode":1.0})"},
        {"gameMode 1e0", R"({"gameMode":1e0})"},
        {"duration above 64 bits", R"({"durationInSeconds":18446744073709551616})"},
        {"mmr beyond a double", R"({"teams":[{"players":[{"oldMmr":1e400}]}]})"},
        {"malformed skipped value", R"({"x":[1,}})"},
        {"a list where a match belongs", R"([])"},
        {"a string", R"("match")"},
        {"null", "null"},
        {"trailing text", "{} x"},
        {"second value", "{} {}"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"empty body", ""},
        {"white space only", " \n"},
        {"invalid UTF-8 in a string", "{\"mapName\":\"\xFF\"}"},
        {"array form too short", R"(["id","map",1])"},
        {"array form too long", R"(["id","map",1,2,[],"extra"])"},
    };
    // The byte-order-mark case is rejected here, which is why the client strips the mark before
    // calling this parser.
    for (const Case& c : match_cases) EXPECT_FALSE(parse_match_json(c.body).ok()) << c.why;

    // One bad row fails the whole list even after a good row: 12.0 is rejected where 12 would
    // pass.
    const Case stats_cases[] = {
        {"rank 12.0", R"([{"rank":1},{"rank":12.0}])"},
        {"wins minus one", R"([{"wins":-1}])"},
        {"wins 1e3", R"([{"wins":1e3}])"},
        {"an object where a list belongs", R"({"race":1})"},
        {"a row that is a number", R"([1])"},
    };
    for (const Case& c : stats_cases) EXPECT_FALSE(parse_game_mode_stats_json(c.body).ok()) << c.why;

    // A season's id must be present and a number, unlike the Match fields above, which may be
    // absent or null.
    const Case season_cases[] = {
        {"season without id", R"([{}])"},
        {"id null", R"([{"id":null}])"},
        {"id as text", R"([{"id":"21"}])"},
        {"array form empty", R"([[]])"},
        {"an object where a list belongs", R"({"id":1})"},
    };
    for (const Case& c : season_cases) EXPECT_FALSE(parse_seasons_json(c.body).ok()) << c.why;

    // Here count and matches reject null, though missing keys default, and one invalid match fails
    // the page.
    const Case search_cases[] = {
        {"count null", R"({"count":null})"},
        {"matches null", R"({"matches":null})"},
        {"count negative", R"({"count":-3})"},
        {"one bad match", R"({"matches":[{},{"teams":5}]})"},
    };
    for (const Case& c : search_cases) EXPECT_FALSE(parse_match_search_json(c.body).ok()) << c.why;
}

TEST(W3cRecords, WhiteSpaceAroundTheValueIsAccepted) {
    // White space of any of the four JSON kinds may surround the value and sit around colons.
    EXPECT_TRUE(parse_match_json(" \t\r\n{ \"id\" : \"a\" }\n").ok());
    EXPECT_TRUE(parse_seasons_json("[ { \"id\" : 1 } ]\r\n").ok());
}

TEST(W3cRecords, ArrayFormOfARecord) {
    // Array-form values are read by position: id, mapName, gameMode, then durationInSeconds (60);
    // with four elements, teams stays empty.
    Result<Match> match = parse_match_json(R"(["m","map",1,60])");
    ASSERT_TRUE(match.ok()) << match.error();
    EXPECT_EQ(match->id, "m");
    EXPECT_EQ(match->durationInSeconds, 60u);
    EXPECT_TRUE(match->teams.empty());

    // The fifth element is teams; each team here is an array holding its players list, and each
    // player is an array beginning with battleTag and ending with won.
    Result<Match> with_players = parse_match_json(R"([null,null,null,null,[[[["A#1",null,1,null,null,null,false]]]]])");
    ASSERT_TRUE(with_players.ok()) << with_players.error();
    EXPECT_EQ(with_players->teams.at(0).players.at(0).battleTag, "A#1");
    EXPECT_EQ(with_players->teams[0].players[0].won, false);

    Result<Match> short_form = parse_match_json(R"(["m"])");
    ASSERT_FALSE(short_form.ok());
    // The error names the record and the element count its array form expects.
    EXPECT_NE(short_form.error().find("struct Match with 5 elements"), std::string::npos) << short_form.error();

    Result<std::vector<GameModeStats>> short_stats = parse_game_mode_stats_json("[[1,1]]");
    ASSERT_FALSE(short_stats.ok());
    EXPECT_NE(short_stats.error().find("struct GameModeStats with 8 elements"), std::string::npos);

    Result<Match> short_player = parse_match_json(R"({"teams":[{"players":[["A#1"]]}]})");
    ASSERT_FALSE(short_player.ok());
    EXPECT_NE(short_player.error().find("struct MatchPlayer with 7 elements"), std::string::npos);

    Result<std::vector<Season>> short_season = parse_seasons_json("[[]]");
    ASSERT_FALSE(short_season.ok());
    EXPECT_NE(short_season.error().find("struct Season with 1 element"), std::string::npos);

    // For a search, [[]] is accepted and leaves count at 0.
    Result<MatchSearch> search = parse_match_search_json(R"([[]])");
    ASSERT_TRUE(search.ok()) << search.error();
    EXPECT_EQ(search->count, 0u);
}

TEST(W3cRecords, ErrorsNameTheRecord) {
    // Errors name the struct where reading failed, the innermost one for a nested fault.
    Result<Match> wrong = parse_match_json("5");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().find("struct Match"), std::string::npos) << wrong.error();
    Result<Match> deep = parse_match_json(R"({"teams":[{"players":[{"won":1}]}]})");
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().find("struct MatchPlayer"), std::string::npos) << deep.error();
}

}  // namespace
}  // namespace tarvo
