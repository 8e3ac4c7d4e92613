/*
 * Writes the overlay data document as JSON text into a buffer the caller gives. The top writer
 * puts every member of OverlayData in a fixed order, with one helper per nested record. Any of
 * players, chat, strings and elements that the caller passes already written is copied in as raw
 * text instead. The single-member wrappers write those members alone with the same helpers, so
 * their text matches what the top writer would produce. Absent optional values are written as
 * null, so every key is present in every document.
 */
#include "overlay_http/document/overlay_data_json.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/json_writer.h"

namespace tarvo {

namespace {

// The buffer grows from here as the document needs.
constexpr std::size_t kInitialCapacity = 128;

// The overloads pick the writer call by type: the unsigned value widens to u64 and the signed one
// to i64, so no value is cut short.
void write_optional(JsonWriter& w, const std::optional<std::string_view>& text) {
    if (text) w.string(*text);
    else w.null();
}

void write_optional(JsonWriter& w, std::optional<std::uint32_t> value) {
    if (value) w.u64(*value);
    else w.null();
}

void write_optional(JsonWriter& w, std::optional<std::int32_t> value) {
    if (value) w.i64(*value);
    else w.null();
}

void write_strings(JsonWriter& w, const std::vector<std::string>& texts) {
    w.begin_array();
    for (const std::string& text : texts) w.string(text);
    w.end_array();
}

// Writes units, upgrades and hero skills alike, one object per entry in vector order.
void write_counts(JsonWriter& w, const std::vector<UnitCount>& counts) {
    w.begin_array();
    for (const UnitCount& c : counts) {
        w.begin_object();
        w.key("id");
        w.string(c.id);
        w.key("name");
        write_optional(w, c.name);
        w.key("count");
        w.u64(c.count);
        w.end_object();
    }
    w.end_array();
}

void write_item(JsonWriter& w, const ItemInfo& item) {
    w.begin_object();
    w.key("id");
    w.string(item.id);
    w.key("name");
    write_optional(w, item.name);
    w.key("charges");
    w.i64(item.charges);
    w.end_object();
}

// Skills go through the count writer; items are written one object each, with their signed charge
// count.
void write_hero(JsonWriter& w, const HeroInfo& hero) {
    w.begin_object();
    w.key("id");
    w.string(hero.id);
    w.key("name");
    write_optional(w, hero.name);
    w.key("level");
    write_optional(w, hero.level);
    w.key("experience");
    write_optional(w, hero.experience);
    w.key("skills");
    write_counts(w, hero.skills);
    w.key("items");
    w.begin_array();
    for (const ItemInfo& item : hero.items) write_item(w, item);
    w.end_array();
    w.end_object();
}

void write_army(JsonWriter& w, const ArmyStats& army) {
    w.begin_object();
    w.key("apm");
    write_optional(w, army.apm);
    w.key("workers");
    w.u64(army.workers);
    w.key("units");
    write_counts(w, army.units);
    w.key("heroes");
    w.begin_array();
    for (const HeroInfo& hero : army.heroes) write_hero(w, hero);
    w.end_array();
    w.key("upgrades");
    write_counts(w, army.upgrades);
    w.key("gold");
    write_optional(w, army.gold);
    w.key("lumber");
    write_optional(w, army.lumber);
    w.key("food_used");
    write_optional(w, army.food_used);
    w.key("food_cap");
    write_optional(w, army.food_cap);
    w.end_object();
}

// Key order follows OverlayPlayer's declaration. Result sides write their players through here
// too, so their mmr and army come out as null.
void write_player(JsonWriter& w, const OverlayPlayer& player) {
    w.begin_object();
    w.key("name");
    w.string(player.name);
    w.key("race");
    w.string(player.race);
    w.key("mmr");
    write_optional(w, player.mmr);
    w.key("army");
    if (player.army) write_army(w, *player.army);
    else w.null();
    w.key("team");
    w.u64(player.team);
    w.key("color");
    w.u64(player.color);
    w.key("is_ai");
    w.boolean(player.is_ai);
    w.end_object();
}

// Used for the live players and for each result side's players alike.
void write_players(JsonWriter& w, const std::vector<OverlayPlayer>& players) {
    w.begin_array();
    for (const OverlayPlayer& player : players) write_player(w, player);
    w.end_array();
}

// Any of the six ladder values may be absent, and each absent one is written as null.
void write_ladder_stats(JsonWriter& w, const LadderStats& stats) {
    w.begin_object();
    w.key("mmr");
    write_optional(w, stats.mmr);
    w.key("rank");
    write_optional(w, stats.rank);
    w.key("league");
    write_optional(w, stats.league);
    w.key("division");
    write_optional(w, stats.division);
    w.key("wins");
    write_optional(w, stats.wins);
    w.key("losses");
    write_optional(w, stats.losses);
    w.end_object();
}

void write_h2h(JsonWriter& w, const HeadToHead& h2h) {
    w.begin_object();
    w.key("player");
    w.string(h2h.player);
    w.key("opponent");
    w.string(h2h.opponent);
    w.key("wins");
    w.u64(h2h.wins);
    w.key("losses");
    w.u64(h2h.losses);
    // For example, wins 4294967295 and losses 1 give 4294967296, where a 32-bit sum would wrap to
    // 0.
    w.key("total");
    // Summed in 64 bits: always exactly wins + losses.
    w.u64(std::uint64_t{h2h.wins} + h2h.losses);
    w.end_object();
}

void write_daily(JsonWriter& w, const DailyRecord& daily) {
    w.begin_object();
    w.key("wins");
    w.u64(daily.wins);
    w.key("losses");
    w.u64(daily.losses);
    w.key("draws");
    w.u64(daily.draws);
    w.key("unknown");
    w.u64(daily.unknown);
    w.key("since");
    w.string(daily.since);
    w.end_object();
}

// duration_s and id are signed 64-bit and written with i64; mmr_gain uses the writer's optional
// double and is null when absent.
void write_result(JsonWriter& w, const MatchResult& result) {
    w.begin_object();
    w.key("outcome");
    w.string(result.outcome);
    w.key("mode");
    w.string(result.mode);
    w.key("realm");
    w.string(result.realm);
    w.key("duration_s");
    w.i64(result.duration_s);
    w.key("id");
    w.i64(result.id);
    w.key("sides");
    w.begin_array();
    // Each side is an object with its team, whether it is the user's, and its players.
    for (const ResultSide& side : result.sides) {
        w.begin_object();
        w.key("team");
        w.u64(side.team);
        w.key("mine");
        w.boolean(side.mine);
        w.key("players");
        write_players(w, side.players);
        w.end_object();
    }
    w.end_array();
    w.key("mmr");
    write_optional(w, result.mmr);
    w.key("mmr_gain");
    w.optional_f64(result.mmr_gain);
    w.end_object();
}

// token and age_ms are full 64-bit unsigned values.
void write_fx_test(JsonWriter& w, const FxTest& fx) {
    w.begin_object();
    w.key("token");
    w.u64(fx.token);
    w.key("won");
    w.boolean(fx.won);
    w.key("age_ms");
    w.u64(fx.age_ms);
    w.end_object();
}

// Messages keep their vector order, oldest first; the deleted entries are written as given,
// message ids and author markers alike.
void write_chat(JsonWriter& w, const ChatState& chat) {
    w.begin_object();
    w.key("twitch_on");
    w.boolean(chat.twitch_on);
    w.key("youtube_on");
    w.boolean(chat.youtube_on);
    w.key("channel");
    w.string(chat.channel);
    w.key("messages");
    w.begin_array();
    for (const OverlayChatMessage& m : chat.messages) {
        w.begin_object();
        w.key("id");
        w.string(m.id);
        w.key("user");
        w.string(m.user);
        w.key("color");
        w.string(m.color);
        w.key("text");
        w.string(m.text);
        w.end_object();
    }
    w.end_array();
    w.key("deleted");
    write_strings(w, chat.deleted);
    w.key("message_ms");
    w.u64(chat.message_ms);
    w.key("max_messages");
    w.u64(chat.max_messages);
    w.key("enter");
    w.string(chat.enter);
    w.key("exit");
    w.string(chat.exit);
    w.key("anim_ms");
    w.u64(chat.anim_ms);
    w.key("use_twitch_colors");
    w.boolean(chat.use_twitch_colors);
    w.key("icons");
    w.string(chat.icons);
    w.end_object();
}

// Every member is written for every element, in declaration order; description is a view into
// translation text and is copied into the output here.
void write_element(JsonWriter& w, const OverlayElement& e) {
    w.begin_object();
    w.key("id");
    w.string(e.id);
    w.key("shown");
    w.boolean(e.shown);
    w.key("x");
    w.f32(e.x);
    w.key("y");
    w.f32(e.y);
    w.key("scale");
    w.f32(e.scale);
    w.key("accent");
    w.string(e.accent);
    w.key("text");
    w.string(e.text);
    w.key("bg_opacity");
    w.f32(e.bg_opacity);
    w.key("opacity");
    w.f32(e.opacity);
    w.key("animation");
    w.string(e.animation);
    w.key("anim_exit");
    w.string(e.anim_exit);
    w.key("anim_ms");
    w.u64(e.anim_ms);
    w.key("font_scale");
    w.f32(e.font_scale);
    w.key("description");
    w.string(e.description);
    w.key("scope");
    w.string(e.scope);
    w.key("w3c_only");
    w.boolean(e.w3c_only);
    w.key("items");
    write_strings(w, e.items);
    w.key("item_ms");
    w.u64(e.item_ms);
    w.key("item_gap_ms");
    w.u64(e.item_gap_ms);
    w.key("items_alt");
    write_strings(w, e.items_alt);
    w.key("volume");
    w.f32(e.volume);
    w.key("fx_win");
    w.string(e.fx_win);
    w.key("fx_loss");
    w.string(e.fx_loss);
    w.key("caption_win");
    w.string(e.caption_win);
    w.key("caption_loss");
    w.string(e.caption_loss);
    w.end_object();
}

// One member's value alone, as overlay_data_json writes it.
template <class Write>
std::string member_json(std::string buffer, Write&& write) {
    // The buffer is moved into the writer and handed back by take(), so a caller can pass in a
    // kept buffer and reuse its capacity.
    JsonWriter w(std::move(buffer));
    write(w);
    return w.take();
}

void write_strings_member(JsonWriter& w, const std::vector<OverlayString>& strings) {
    w.begin_object();
    // Keys are written in vector order with no check for repeats, so the vector has to hold each
    // key only once.
    for (const OverlayString& member : strings) {
        w.key(member.key);
        w.string(member.text);
    }
    w.end_object();
}

void write_elements(JsonWriter& w, const std::vector<OverlayElement>& elements) {
    w.begin_array();
    for (const OverlayElement& element : elements) write_element(w, element);
    w.end_array();
}

}  // namespace

// These wrappers each write one member alone with the helper the full document uses, so their text
// can be passed back as a pre-written member.
std::string overlay_player_json(const OverlayPlayer& player, std::string buffer) {
    return member_json(std::move(buffer), [&](JsonWriter& w) { write_player(w, player); });
}

// Each value is inserted as raw text, so each has to be one complete JSON value already; an empty
// vector gives [].
std::string json_array_of(const std::vector<std::string_view>& values, std::string buffer) {
    return member_json(std::move(buffer), [&](JsonWriter& w) {
        w.begin_array();
        for (std::string_view value : values) w.raw_value(value);
        w.end_array();
    });
}

std::string overlay_chat_json(const ChatState& chat, std::string buffer) {
    return member_json(std::move(buffer), [&](JsonWriter& w) { write_chat(w, chat); });
}

std::string overlay_strings_json(const std::vector<OverlayString>& strings, std::string buffer) {
    return member_json(std::move(buffer), [&](JsonWriter& w) { write_strings_member(w, strings); });
}

std::string overlay_elements_json(const std::vector<OverlayElement>& elements, std::string buffer) {
    return member_json(std::move(buffer), [&](JsonWriter& w) { write_elements(w, elements); });
}

// Writes the whole document from data by way of the other overload.
std::string overlay_data_json(const OverlayData& data, std::string buffer) {
    return overlay_data_json(data, WrittenMembers{}, std::move(buffer));
}

std::string overlay_data_json(const OverlayData& data, const WrittenMembers& written, std::string buffer) {
    JsonWriter w(std::move(buffer));
    w.reserve(kInitialCapacity);
    w.begin_object();
    w.key("in_game");
    w.boolean(data.in_game);
    w.key("mode");
    w.string(data.mode);
    w.key("realm");
    w.string(data.realm);
    w.key("me");
    w.string(data.me);
    w.key("game_version");
    // game_version is null when absent, through the writer's optional string.
    w.optional_string(data.game_version);
    w.key("clock_ms");
    w.u64(data.clock_ms);
    w.key("game_name");
    w.string(data.game_name);
    w.key("map_name");
    w.string(data.map_name);
    w.key("active_players");
    w.u64(data.active_players);
    w.key("players");
    // A non-empty pre-written text is copied in as is in place of data.players, so it has to be
    // one complete JSON value; an empty one means the member is written from data.
    if (!written.players.empty()) w.raw_value(written.players);
    else write_players(w, data.players);
    w.key("player_stats");
    w.begin_object();
    // player_stats is a std::map, so its keys come out in ascending string order, not in player
    // order.
    for (const auto& [player, stats] : data.player_stats) {
        w.key(player);
        write_ladder_stats(w, stats);
    }
    w.end_object();
    w.key("win_probability");
    w.optional_f64(data.win_probability);
    w.key("h2h");
    if (data.h2h) write_h2h(w, *data.h2h);
    else w.null();
    w.key("daily");
    write_daily(w, data.daily);
    w.key("result");
    if (data.result) write_result(w, *data.result);
    else w.null();
    w.key("fx_test");
    if (data.fx_test) write_fx_test(w, *data.fx_test);
    else w.null();
    w.key("opponent_form");
    w.begin_array();
    // The form stays newest first, one boolean per match as stored.
    for (bool won : data.opponent_form) w.boolean(won);
    w.end_array();
    w.key("opponent_name");
    w.string(data.opponent_name);
    w.key("mmr_series");
    w.begin_array();
    for (double mmr : data.mmr_series) w.f64(mmr);
    w.end_array();
    w.key("race_record");
    w.begin_array();
    // Each race row is a three-element array [race, wins, losses] rather than an object.
    for (const RaceRecordEntry& row : data.race_record) {
        w.begin_array();
        w.string(row.race);
        w.u64(row.wins);
        w.u64(row.losses);
        w.end_array();
    }
    w.end_array();
    w.key("streak");
    // The streak is likewise a two-element array, for example ["win", 3].
    w.begin_array();
    w.string(data.streak.kind);
    w.u64(data.streak.length);
    w.end_array();
    w.key("chat");
    // The same rule as for players holds here: non-empty text for chat, strings or elements is
    // copied in whole, otherwise the member is written from data.
    if (!written.chat.empty()) w.raw_value(written.chat);
    else write_chat(w, data.chat);
    w.key("strings");
    if (!written.strings.empty()) w.raw_value(written.strings);
    else write_strings_member(w, data.strings);
    w.key("elements");
    if (!written.elements.empty()) w.raw_value(written.elements);
    else write_elements(w, data.elements);
    w.end_object();
    // take() hands back the buffer holding the finished document.
    return w.take();
}

}  // namespace tarvo
