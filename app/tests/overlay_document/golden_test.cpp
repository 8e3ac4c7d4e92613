/*
 * Serialises the sample document and an empty OverlayData with overlay_data_json and compares each
 * to a golden file under TARVO_OVERLAY_GOLDEN_DIR. It then parses the output again with nlohmann
 * ordered_json, which keeps key order, to check every record's keys and their order against lists
 * written out here. Finally it checks that an empty document still writes all 24 top-level keys,
 * with empty lists, nulls for absent records and zeroed counters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "overlay_http/document/overlay_data_json.h"
#include "sample_document.h"
#include "support/golden_file.h"

namespace tarvo {
namespace {

void expect_golden(const std::string& text, const std::string& name) {
    // The path is the golden directory joined with the file name; the comparison itself is done by
    // expect_golden_file.
    test::expect_golden_file(std::string(TARVO_OVERLAY_GOLDEN_DIR) + "/" + name, text);
}

TEST(OverlayDocument, FullDocumentMatchesGolden) {
    expect_golden(overlay_data_json(sample_overlay_document()), "full.json");
}

TEST(OverlayDocument, EmptyDocumentMatchesGolden) {
    expect_golden(overlay_data_json(OverlayData{}), "empty.json");
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    // Iterating an ordered_json follows document order, so the list shows the writer's order,
    // where plain nlohmann::json would sort the keys.
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

using Keys = std::vector<std::string>;

// The key lists are written out here on their own, so that a golden file
// regenerated from a wrong writer still fails.
TEST(OverlayDocument, EveryRecordHasItsKeysInOrder) {
    auto doc = nlohmann::ordered_json::parse(overlay_data_json(sample_overlay_document()));
    EXPECT_EQ(keys_of(doc), (Keys{"in_game", "mode", "realm", "me", "game_version", "clock_ms", "game_name",
                                  "map_name", "active_players", "players", "player_stats", "win_probability", "h2h",
                                  "daily", "result", "fx_test", "opponent_form", "opponent_name", "mmr_series",
                                  "race_record", "streak", "chat", "strings", "elements"}));
    // The same player key list is checked for both players and for players inside result sides.
    const Keys player{"name", "race", "mmr", "army", "team", "color", "is_ai"};
    // Units, upgrades and hero skills share this id, name and count shape.
    const Keys count{"id", "name", "count"};
    const auto& first = doc["players"][0];
    EXPECT_EQ(keys_of(first), player);
    EXPECT_EQ(keys_of(doc["players"][1]), player);
    const auto& army = first["army"];
    EXPECT_EQ(keys_of(army), (Keys{"apm", "workers", "units", "heroes", "upgrades", "gold", "lumber", "food_used",
                                   "food_cap"}));
    EXPECT_EQ(keys_of(army["units"][0]), count);
    EXPECT_EQ(keys_of(army["upgrades"][0]), count);
    EXPECT_EQ(keys_of(army["heroes"][0]), (Keys{"id", "name", "level", "experience", "skills", "items"}));
    EXPECT_EQ(keys_of(army["heroes"][0]["skills"][0]), count);
    EXPECT_EQ(keys_of(army["heroes"][0]["items"][0]), (Keys{"id", "name", "charges"}));
    // player_stats is an object keyed by the name strings the sample uses.
    EXPECT_EQ(keys_of(doc["player_stats"]["grubby#1278"]),
              (Keys{"mmr", "rank", "league", "division", "wins", "losses"}));
    EXPECT_EQ(keys_of(doc["h2h"]), (Keys{"player", "opponent", "wins", "losses", "total"}));
    EXPECT_EQ(keys_of(doc["daily"]), (Keys{"wins", "losses", "draws", "unknown", "since"}));
    EXPECT_EQ(keys_of(doc["result"]),
              (Keys{"outcome", "mode", "realm", "duration_s", "id", "sides", "mmr", "mmr_gain"}));
    EXPECT_EQ(keys_of(doc["result"]["sides"][0]), (Keys{"team", "mine", "players"}));
    EXPECT_EQ(keys_of(doc["result"]["sides"][0]["players"][0]), player);
    EXPECT_EQ(keys_of(doc["fx_test"]), (Keys{"token", "won", "age_ms"}));
    EXPECT_EQ(keys_of(doc["chat"]), (Keys{"twitch_on", "youtube_on", "channel", "messages", "deleted", "message_ms",
                                          "max_messages", "enter", "exit", "anim_ms", "use_twitch_colors", "icons"}));
    EXPECT_EQ(keys_of(doc["chat"]["messages"][0]), (Keys{"id", "user", "color", "text"}));
    EXPECT_EQ(keys_of(doc["elements"][0]),
              (Keys{"id", "shown", "x", "y", "scale", "accent", "text", "bg_opacity", "opacity", "animation",
                    "anim_exit", "anim_ms", "font_scale", "description", "scope", "w3c_only", "items", "item_ms",
                    "item_gap_ms", "items_alt", "volume", "fx_win", "fx_loss", "caption_win", "caption_loss"}));
    // race_record rows and streak are written as positional arrays, not objects.
    EXPECT_EQ(doc["race_record"][1], nlohmann::ordered_json::parse(R"(["Night Elf",3,7])"));
    EXPECT_EQ(doc["streak"], nlohmann::ordered_json::parse(R"(["win",3])"));
}

TEST(OverlayDocument, EmptyDocumentKeepsEveryKey) {
    auto doc = nlohmann::ordered_json::parse(overlay_data_json(OverlayData{}));
    // 24 is the length of the top-level key list in the test above.
    EXPECT_EQ(doc.size(), 24u);
    for (const char* list : {"players", "opponent_form", "mmr_series", "race_record", "elements"}) {
        EXPECT_EQ(doc[list], nlohmann::ordered_json::array()) << list;
    }
    EXPECT_EQ(doc["chat"]["messages"], nlohmann::ordered_json::array());
    EXPECT_EQ(doc["chat"]["deleted"], nlohmann::ordered_json::array());
    // Absent optional records are written as null, not left out.
    for (const char* absent : {"h2h", "result", "fx_test", "win_probability", "game_version"}) {
        EXPECT_TRUE(doc[absent].is_null()) << absent;
    }
    EXPECT_EQ(doc["streak"], nlohmann::ordered_json::parse(R"(["unknown",0])"));
    std::string text = overlay_data_json(OverlayData{});
    // These are checked on the raw text, which also pins empty maps as "{}" and compact output
    // with no spaces after colons or commas.
    EXPECT_NE(text.find("\"player_stats\":{},"), std::string::npos);
    EXPECT_NE(text.find("\"strings\":{},"), std::string::npos);
    EXPECT_NE(text.find("\"daily\":{\"wins\":0,\"losses\":0,\"draws\":0,\"unknown\":0,"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
