/*
 * Checks the built-in translation tables and the lookup helpers built on them. Every language
 * table must hold the same keys in the same order as EXPECTED_KEYS, and every text must be
 * non-empty, single-line, trimmed UTF-8 that keeps the English placeholders. Lookups through
 * translate_in, tr and the enumeration and description helpers are checked for local text first,
 * then English, then an empty string. The overlay string map and the mapping between a language,
 * its index, its code and its native name are checked last. Adding a key or an overlay element
 * means updating EXPECTED_KEYS or ELEMENT_IDS here as well as every table.
 */
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "gui/translations/lang.h"
#include "gui/translations/translations.h"

namespace tarvo {
namespace {

// Every key of the window and the overlay, by family, in table order.
const std::vector<std::string_view> EXPECTED_KEYS = {
    "lang.pick", "lang.change_hint",
    "app.elements_title", "app.language", "app.observer_mode", "app.observer_mode.hint", "app.day_start",
    "app.day_start_tip", "app.on", "app.edit", "app.edit_tip", "app.in_game", "app.source", "app.map", "app.mode",
    "app.clock", "app.players", "app.win_probability", "app.this_is_me", "app.tag_label", "app.tag_hint",
    "app.tag_ok", "app.tag_missing", "app.source_observer", "app.source_memory", "app.source_none",
    "meta.version", "meta.update", "meta.changelog",
    "edit.title", "edit.show", "edit.w3c_only", "edit.w3c_only_tip", "edit.accent", "edit.text", "edit.bg_opacity",
    "edit.opacity", "edit.font_scale", "edit.scale", "edit.cyclic", "edit.always_on", "edit.periodically",
    "edit.visible_for", "edit.hidden_for", "edit.animation", "edit.anim_ms", "edit.reset", "edit.close",
    "edit.content_text", "edit.content_images", "edit.drop_hint", "edit.item_ms", "edit.item_gap_ms",
    "edit.item_count", "edit.sounds_win", "edit.sounds_loss", "edit.volume", "edit.drop_into", "edit.fx_win",
    "edit.fx_loss", "edit.fx_ms", "edit.fx_test", "edit.caption",
    "chat.platform", "chat.youtube", "chat.youtube_hint", "chat.channel", "chat.channel_hint", "chat.lifetime",
    "chat.max", "chat.appear", "chat.disappear", "chat.colors", "chat.icons", "chat.icons_off", "chat.icons_color",
    "chat.icons_accent",
    "preset.label", "preset.default", "preset.new", "preset.new_tip", "preset.delete", "preset.delete_confirm",
    "preset.hint",
    "scope.always", "scope.in_match", "scope.out_of_match",
    "anim.none", "anim.fade", "anim.slide_up", "anim.slide_down", "anim.slide_left", "anim.slide_right",
    "anim.slide_in_left", "anim.alternate", "anim.scale",
    "ov.not_in_game", "ov.waiting", "ov.no_players", "ov.computer", "ov.workers", "ov.versus", "ov.your_team",
    "ov.team", "ov.scoreboard", "ov.heroes", "ov.units", "ov.apm", "ov.opponents", "ov.h2h", "ov.today",
    "ov.result", "ov.win_probability", "ov.rank", "ov.league", "ov.division", "ov.no_ladder", "ov.set_tag",
    "ov.no_opponents", "ov.no_heroes", "ov.no_units", "ov.no_apm", "ov.match_running", "ov.no_result",
    "ov.h2h_waiting", "ov.h2h_none", "ov.vs", "ov.of_games", "ov.no_games_today", "ov.unresolved", "ov.draws",
    "ov.since", "ov.opponent_form", "ov.mmr_curve", "ov.race_record", "ov.win_streak", "ov.loss_streak",
    "ov.no_streak", "ov.mmr_waiting", "ov.victory", "ov.defeat",
    "desc.match_panel", "desc.scoreboard", "desc.hero_panel", "desc.units_panel", "desc.apm_panel",
    "desc.win_probability", "desc.scouting", "desc.h2h", "desc.form", "desc.result_screen", "desc.chat",
    "desc.ticker", "desc.clock", "desc.signature", "desc.website", "desc.notes", "desc.images",
    "desc.opponent_form", "desc.mmr_curve", "desc.streak", "desc.race_record", "desc.sounds", "desc.result_fx",
    "history.open", "history.player", "history.player_hint", "history.from", "history.to", "history.date_hint",
    "history.platform", "history.all", "history.bnet", "history.bnet_tip", "history.clear", "history.empty",
    "history.date", "history.duration", "history.you", "history.opponent", "history.mode", "history.result",
    "history.where", "history.running",
    "res.win", "res.loss", "res.draw", "res.unknown",
    "fx.none", "fx.slash", "fx.fireworks", "fx.shockwave", "fx.runes", "fx.blood", "fx.crack", "fx.ashes",
    "fx.dragon", "fx.lanterns", "fx.seal", "fx.crackers", "fx.petals",
};

// Each id, prefixed with "desc.", names a description key: the 23 ids match the 23 desc.* keys in
// EXPECTED_KEYS, in the same order. EveryElementHasADescription walks this list.
const std::vector<std::string_view> ELEMENT_IDS = {
    "match_panel", "scoreboard", "hero_panel", "units_panel", "apm_panel", "win_probability", "scouting", "h2h",
    "form", "result_screen", "chat", "ticker", "clock", "signature", "website", "notes", "images",
    "opponent_form", "mmr_curve", "streak", "race_record", "sounds", "result_fx",
};

// Returns the language code as a std::string, for example "en", so it can be joined with + and
// streamed into failure messages.
std::string lang_label(Lang lang) { return lang_code(lang); }

// The "{...}" placeholders of a text, sorted, so that order may differ between languages.
std::vector<std::string> placeholders(std::string_view text) {
    // Each token keeps its braces, so "of {n} games" yields {"{n}"}.
    std::vector<std::string> found;
    // The search resumes one past each '{', so every '{' starts its own candidate even inside
    // another one.
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        // The closing brace is searched from the opening one, so "{a{b}" yields both "{a{b}" and
        // "{b}".
        std::size_t close = text.find('}', open);
        // An unmatched '{' ends the scan, and anything after it is not examined.
        if (close == std::string_view::npos) break;
        found.emplace_back(text.substr(open, close - open + 1));
    }
    // Sorting lets "{a} {b}" match "{b} {a}". Duplicates are kept, so a placeholder used twice
    // must also appear twice in every translation.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(TranslationTables, EveryTableHoldsTheKeysInTableOrder) {
    // Pins the table length to the library's key count, so a key added only to the tables or only
    // to this list fails here.
    ASSERT_EQ(EXPECTED_KEYS.size(), TRANSLATION_KEY_COUNT);
    std::set<std::string_view> distinct(EXPECTED_KEYS.begin(), EXPECTED_KEYS.end());
    // The set drops repeats, so a smaller set means some key is listed more than once.
    EXPECT_EQ(distinct.size(), EXPECTED_KEYS.size()) << "a key is listed twice";

    for (Lang lang : ALL_LANGS) {
        // lang_index picks the language's row in TRANSLATIONS.
        std::span<const TranslationEntry> table = TRANSLATIONS[lang_index(lang)];
        // ASSERT ends the test on a length mismatch, because the loop below indexes EXPECTED_KEYS
        // by the table's rows.
        ASSERT_EQ(table.size(), EXPECTED_KEYS.size()) << lang_label(lang);
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The comparison is by position, so a table that holds every key but in another order
            // also fails.
            EXPECT_EQ(table[i].key, EXPECTED_KEYS[i]) << lang_label(lang) << " row " << i;
        }
    }
}

TEST(TranslationTables, EveryTextIsNonEmptyTrimmedUtf8) {
    for (Lang lang : ALL_LANGS) {
        for (const TranslationEntry& entry : TRANSLATIONS[lang_index(lang)]) {
            std::string_view text = entry.text;
            std::string where = lang_label(lang) + " " + std::string(entry.key);
            EXPECT_FALSE(text.empty()) << where;
            // An empty text has already failed, and front() or back() on an empty view would be
            // undefined, so the other checks are skipped for it.
            if (text.empty()) continue;
            // Only a text that passes is_valid_utf8 counts here, so a stray byte from a bad
            // encoding fails this check.
            EXPECT_TRUE(is_valid_utf8(text)) << where;
            // The cast to unsigned char matters because UTF-8 bytes above 0x7F are negative in a
            // signed char, and std::isspace is undefined for negative values other than EOF.
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.front()))) << where;
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.back()))) << where;
            // Only '\n' is searched for inside the text; other whitespace is rejected only at the
            // two ends.
            EXPECT_EQ(text.find('\n'), std::string_view::npos) << where;
        }
    }
}

TEST(TranslationTables, TranslationsKeepTheEnglishPlaceholders) {
    // English row i is the reference for row i of every table, which relies on the shared order
    // checked by the first test.
    std::span<const TranslationEntry> english = TRANSLATIONS[lang_index(Lang::en)];
    std::size_t with_placeholders = 0;
    for (std::size_t i = 0; i < english.size(); ++i) {
        std::vector<std::string> wanted = placeholders(english[i].text);
        if (!wanted.empty()) ++with_placeholders;
        // English is included in the loop and always matches itself. The other languages must
        // match its sorted placeholder list exactly.
        for (Lang lang : ALL_LANGS) {
            // Rows are taken by position, not by key.
            const TranslationEntry& entry = TRANSLATIONS[lang_index(lang)][i];
            EXPECT_EQ(placeholders(entry.text), wanted) << lang_label(lang) << " " << entry.key;
        }
    }
    // The count catches a placeholder that goes missing in English, where every other language
    // would still agree with it. Adding a new text with a placeholder means raising this number.
    EXPECT_EQ(with_placeholders, 2u);  // edit.item_count and ov.of_games
}

// Every English text that the window and overlay descriptions quote, word for word.
TEST(TranslationTables, EnglishTextsAreTheQuotedOnes) {
    // Pairs a key with the exact English text expected for it.
    struct Quoted {
        std::string_view key;
        std::string_view text;
    };
    // Only the keys listed here are pinned. Keys such as app.map or preset.label are left free to
    // change.
    const Quoted quoted[] = {
        {"lang.pick", "Choose your language"},
        {"lang.change_hint", "You can change this later in the settings panel."},
        {"app.elements_title", "Overlay elements (drag to reposition, scroll to fine-tune)"},
        {"app.language", "Language"},
        {"app.observer_mode", "Observing or watching replays"},
        {"app.observer_mode.hint",
         "Show every slot's data. Leave off while you play: a player cannot see an opponent's economy, so neither "
         "should the overlay."},
        {"app.day_start", "Day starts at"},
        {"app.day_start_tip",
         "When the daily record rolls over. Late sessions past midnight stay on the same day until this hour."},
        {"app.on", "on"},
        {"app.edit", "edit…"},
        {"app.edit_tip", "Colours, opacity, animation and timing"},
        {"app.in_game", "In game"},
        {"app.source", "source"},
        {"app.this_is_me", "this is me"},
        {"app.tag_label", "W3Champions tag:"},
        {"app.tag_hint",
         "The name on your slot in game, e.g. Name#1234 — used for MMR and to tell which side is yours."},
        {"app.tag_ok", "matches a slot in this match"},
        {"app.tag_missing",
         "This tag matches no slot in the current match — use \"this is me\" next to your player."},
        {"app.source_observer", "observer API"},
        {"app.source_memory", "game memory"},
        {"app.source_none", "none"},
        {"meta.version", "Version"},
        {"meta.update", "Update available:"},
        {"edit.title", "Edit"},
        {"edit.show", "show"},
        {"edit.w3c_only", "only on W3Champions"},
        {"edit.w3c_only_tip",
         "Hide this panel unless the match is on the W3Champions ladder. Its data only exists there, so in a "
         "custom game it would show nothing."},
        {"edit.accent", "Accent"},
        {"edit.text", "Text"},
        {"edit.bg_opacity", "background opacity"},
        {"edit.opacity", "element opacity"},
        {"edit.font_scale", "text size"},
        {"edit.scale", "scale"},
        {"edit.cyclic", "Cyclic display"},
        {"edit.always_on", "always on"},
        {"edit.periodically", "show periodically"},
        {"edit.visible_for", "visible for (ms)"},
        {"edit.hidden_for", "hidden for (ms)"},
        {"edit.animation", "animation"},
        {"edit.anim_ms", "animation (ms)"},
        {"edit.reset", "Reset to defaults"},
        {"edit.close", "Close"},
        {"edit.content_text", "Lines to show (one per line)"},
        {"edit.content_images", "Image files (one path per line)"},
        {"edit.drop_hint", "Drag image files onto the tarvo window to add them here."},
        {"edit.item_ms", "each shown for (ms)"},
        {"edit.item_gap_ms", "pause between (ms)"},
        {"edit.item_count", "{n} in rotation"},
        {"edit.sounds_win", "Win sounds (one path per line)"},
        {"edit.sounds_loss", "Loss sounds (one path per line)"},
        {"edit.volume", "volume"},
        {"edit.drop_into", "dropped files go to"},
        {"edit.fx_win", "on a win"},
        {"edit.fx_loss", "on a loss"},
        {"edit.fx_ms", "effect lasts (ms)"},
        {"edit.fx_test", "Preview"},
        {"edit.caption", "Words on screen (blank uses the default)"},
        {"chat.platform", "Chat from"},
        {"chat.youtube", "YouTube channel"},
        {"chat.youtube_hint",
         "Channel handle, channel id, video id or a link. Read without any login — but this uses YouTube's "
         "internal endpoints, so it can break when they change them."},
        {"chat.channel", "Twitch channel"},
        {"chat.channel_hint", "Just the channel name. Reading chat needs no login, password or token."},
        {"chat.lifetime", "message lifetime (ms)"},
        {"chat.max", "max on screen"},
        {"chat.appear", "appear"},
        {"chat.disappear", "disappear"},
        {"chat.colors", "use Twitch name colours"},
        {"chat.icons", "platform icons"},
        {"chat.icons_off", "off"},
        {"chat.icons_color", "coloured"},
        {"chat.icons_accent", "accent colour"},
        {"preset.default", "Preset"},
        {"preset.new", "+ copy"},
        {"preset.new_tip", "A new preset, starting as a copy of this one, on the next port."},
        {"preset.delete", "delete…"},
        {"preset.delete_confirm", "Delete this preset for good"},
        {"preset.hint",
         "Every preset runs at the same time on its own port. Point each OBS scene at the URL of its preset."},
        {"scope.always", "always"},
        {"scope.in_match", "only during a match"},
        {"scope.out_of_match", "only between matches"},
        {"anim.none", "none"},
        {"anim.fade", "fade"},
        {"anim.slide_up", "up"},
        {"anim.slide_down", "down"},
        {"anim.slide_left", "left"},
        {"anim.slide_right", "right"},
        {"anim.slide_in_left", "slide in from left"},
        {"anim.alternate", "alternate left / right"},
        {"anim.scale", "scale"},
        {"ov.not_in_game", "Not in a game"},
        {"ov.waiting", "waiting for Warcraft III…"},
        {"ov.computer", "Computer"},
        {"ov.scoreboard", "Scoreboard"},
        {"ov.heroes", "Heroes"},
        {"ov.units", "Units"},
        {"ov.apm", "APM"},
        {"ov.opponents", "Opponents"},
        {"ov.h2h", "Head to head"},
        {"ov.today", "Today"},
        {"ov.result", "Result"},
        {"ov.win_probability", "WIN PROBABILITY"},
        {"ov.no_heroes", "no heroes yet — while you play, only your own slot is shown"},
        {"ov.no_units", "no units yet — while you play, only your own slot is shown"},
        {"ov.no_apm", "no APM yet — it settles a few seconds into the match"},
        {"ov.h2h_waiting", "waiting for a match with two sides"},
        {"ov.of_games", "of {n} games"},
        {"ov.opponent_form", "Form"},
        {"ov.mmr_curve", "MMR"},
        {"ov.race_record", "vs race"},
        {"ov.mmr_waiting", "needs two ladder games today"},
        {"ov.victory", "VICTORY"},
        {"ov.defeat", "DEFEAT"},
        {"desc.match_panel",
         "Compact identity strip: who is playing, their race, colour and team. Meant to stay on screen for the "
         "whole match."},
        {"desc.scoreboard",
         "Detailed per-player card: ladder rank, league, division, season win/loss and MMR. Best used in cyclic "
         "mode between the action."},
        {"desc.hero_panel",
         "Heroes with level, experience, learnt skills and items, per slot. The whole board while observing; your "
         "own slot only while you play."},
        {"desc.units_panel",
         "Each slot's army: unit types and how many of each, most numerous first. The whole board while "
         "observing; your own slot only while you play."},
        {"desc.apm_panel",
         "Actions per minute, from the game's own counters. The whole board while observing; your own slot only "
         "while you play."},
        {"desc.win_probability", "Estimated chance to win, from the MMR gap. Team games average both sides."},
        {"desc.scouting", "The opposing side only: races and MMR of everyone not on your team."},
        {"desc.h2h", "Head-to-head ladder record between the two sides of this match, in the current season."},
        {"desc.form", "Today's win/loss record, counted from the games this app saw you play."},
        {"desc.result_screen",
         "How the last match ended: result, both sides, mode, platform and length, plus the MMR change on "
         "W3Champions once the ladder has the match. Shows between matches."},
        {"desc.chat",
         "Live Twitch chat for the channel set in its editor. Messages fade out after their lifetime; moderator "
         "deletions and bans remove them immediately."},
        {"desc.ticker", "A one-line strip along the edge, currently showing the detected Warcraft III version."},
        {"desc.clock",
         "Match clock: time since the match was detected. Counted by tarvo rather than read from the game, so it "
         "includes the loading screen."},
        {"desc.signature", "Small tarvo credit."},
        {"desc.notes",
         "Your own lines of text, shown one at a time in a loop. Write one per line in this editor; how long each "
         "stays up and the pause between them are set below."},
        {"desc.images",
         "Your own images, shown one at a time in a loop. Add files by dragging them onto the tarvo window, or "
         "paste full paths one per line."},
        {"desc.opponent_form",
         "How your current opponent has been doing lately: their last few ladder results, newest first. Their "
         "own form, not their record against you."},
        {"desc.mmr_curve",
         "Your MMR after each of today's ladder games. Scaled to the day's own range, so a small swing is still "
         "visible."},
        {"desc.streak", "How many games you have won, or lost, in a row. An unresolved game breaks it."},
        {"desc.race_record",
         "Your wins and losses against each race, counted from the matches this app recorded. Grows as you play."},
        {"desc.sounds",
         "Plays a random mp3 when a match ends — one from your win list, one from your loss list. The sound goes "
         "out through the overlay, so OBS captures it and viewers hear it."},
        {"desc.result_fx",
         "A full-screen effect when a match ends: a blademaster's slash, fireworks, blood and so on, chosen "
         "separately for a win and a loss. Position and scale do not apply — it covers the whole canvas."},
        {"history.open", "Match history"},
        {"history.player_hint", "any part of a battle tag, either side"},
        {"history.date_hint", "YYYY-MM-DD"},
        {"history.bnet", "Battle.net"},
        {"history.bnet_tip",
         "Everything the ladder did not confirm — Battle.net and custom games. With a human opponent there is "
         "nothing that tells an ordinary Battle.net match from a ladder one the backend never answered about."},
        {"history.clear", "Clear filters"},
        {"history.empty", "Nothing recorded for these filters."},
        {"history.date", "Date"},
        {"history.duration", "Length"},
        {"history.where", "Where"},
        {"history.running", "in progress"},
        {"res.win", "Win"},
        {"res.loss", "Loss"},
        {"res.draw", "Draw"},
        {"res.unknown", "Unresolved"},
        {"fx.none", "none"},
        {"fx.slash", "blademaster's slash"},
        {"fx.fireworks", "fireworks"},
        {"fx.shockwave", "shockwave"},
        {"fx.runes", "rune circle"},
        {"fx.blood", "blood"},
        {"fx.crack", "cracked screen"},
        {"fx.ashes", "ashes"},
        {"fx.dragon", "Chinese dragon"},
        {"fx.lanterns", "sky lanterns"},
        {"fx.seal", "seal stamp"},
        {"fx.crackers", "firecrackers"},
        {"fx.petals", "blossom petals"},
    };
    // tr returns a C string, so it is wrapped in a string_view to compare contents rather than
    // pointers.
    for (const Quoted& q : quoted) EXPECT_EQ(std::string_view(tr(Lang::en, q.key)), q.text) << q.key;

    // The picker's own texts, each in its own language.
    EXPECT_STREQ(tr(Lang::pl, "lang.pick"), "Wybierz język");
    // EXPECT_STREQ compares bytes, so these non-Latin texts must match as exact UTF-8 sequences.
    EXPECT_STREQ(tr(Lang::zh_hans, "lang.pick"), "选择语言");
    EXPECT_STREQ(tr(Lang::ko, "lang.pick"), "언어를 선택하세요");
}

TEST(Translate, FindsTheLanguageTextThenEnglishThenNothing) {
    // Stands in for the English table: it has a key the local table lacks and shares one key with
    // it.
    const TranslationEntry fallback[] = {{"a.both", "english both"}, {"a.fallback_only", "english only"}};
    // The local table deliberately holds an empty text and a key that appears twice.
    const TranslationEntry table[] = {
        {"a.both", "local both"}, {"a.empty", ""}, {"a.twice", "first"}, {"a.twice", "second"}};

    // A key present in both tables takes the local text.
    EXPECT_STREQ(translate_in(table, fallback, "a.both"), "local both");
    // A key missing from the local table falls through to the fallback table.
    EXPECT_STREQ(translate_in(table, fallback, "a.fallback_only"), "english only");
    // A key found in neither table gives a non-null empty string; EXPECT_STREQ would fail on a
    // null pointer.
    EXPECT_STREQ(translate_in(table, fallback, "a.missing"), "");
    EXPECT_STREQ(translate_in(table, fallback, "a.empty"), "");  // an empty text is still a match
    // With a duplicated key, the first row wins.
    EXPECT_STREQ(translate_in(table, fallback, "a.twice"), "first");
    // Two empty spans give the empty string instead of failing.
    EXPECT_STREQ(translate_in({}, {}, "a.both"), "");
    // Exact bytes and length: case, a trailing blank or a prefix never match.
    EXPECT_STREQ(translate_in(table, fallback, "A.both"), "");
    EXPECT_STREQ(translate_in(table, fallback, "a.both "), "");
    EXPECT_STREQ(translate_in(table, fallback, "a.bot"), "");
}

TEST(Translate, LooksUpTheBuiltInTables) {
    // tr reads the built-in tables for the given language.
    EXPECT_STREQ(tr(Lang::en, "history.empty"), "Nothing recorded for these filters.");
    EXPECT_STREQ(tr(Lang::pl, "history.empty"), "Brak zapisanych meczów dla tych filtrów.");
    for (Lang lang : ALL_LANGS) {
        // Unknown keys, keys with a different case and keys with a trailing blank all give "" in
        // every language.
        EXPECT_STREQ(tr(lang, "no.such_key"), "") << lang_label(lang);
        EXPECT_STREQ(tr(lang, "History.empty"), "") << lang_label(lang);
        EXPECT_STREQ(tr(lang, "history.empty "), "") << lang_label(lang);
        // Fixed words that every language keeps as they are.
        EXPECT_STREQ(tr(lang, "ov.apm"), "APM") << lang_label(lang);
    }
    // A value outside the enumeration reads English rather than past the tables.
    EXPECT_STREQ(tr(static_cast<Lang>(7), "history.empty"), "Nothing recorded for these filters.");
}

// Each helper maps a small numeric value to the text of a fixed key. Values past the known range
// give "".
TEST(TranslateHelpers, EnumerationLabelsUseTheirKeys) {
    // For the element helper, value v maps to anim_keys[v], so value 2 reads as "anim.slide_up".
    const std::string_view anim_keys[] = {"anim.none", "anim.fade", "anim.slide_up", "anim.slide_down",
                                          "anim.slide_left", "anim.slide_right", "anim.scale"};
    // The chat helper uses a different key order over the same anim.* family: value 2 is
    // "anim.slide_in_left" and value 4 is "anim.alternate".
    const std::string_view chat_keys[] = {"anim.none", "anim.fade", "anim.slide_in_left", "anim.slide_right",
                                          "anim.alternate", "anim.slide_up", "anim.scale"};
    const std::string_view scope_keys[] = {"scope.always", "scope.in_match", "scope.out_of_match"};
    for (Lang lang : ALL_LANGS) {
        // Values 0 to 6 are valid for both animation helpers, and 7 is the first value out of
        // range.
        for (std::uint8_t v = 0; v < 7; ++v) {
            EXPECT_STREQ(tr_anim(v, lang), tr(lang, anim_keys[v])) << lang_label(lang) << " " << int(v);
            EXPECT_STREQ(tr_chat_anim(v, lang), tr(lang, chat_keys[v])) << lang_label(lang) << " " << int(v);
        }
        // Scope values run from 0 to 2, and 3 is the first value out of range.
        for (std::uint8_t v = 0; v < 3; ++v) EXPECT_STREQ(tr_scope(v, lang), tr(lang, scope_keys[v]));
        // Values just past the range, and 255 for the chat helper, return the empty string.
        EXPECT_STREQ(tr_anim(7, lang), "");
        EXPECT_STREQ(tr_chat_anim(255, lang), "");
        EXPECT_STREQ(tr_scope(3, lang), "");
    }

    // The English combo lists as the editor shows them.
    EXPECT_STREQ(tr_anim(2, Lang::en), "up");
    // Traced: chat value 2 reads chat_keys[2], "anim.slide_in_left", which is "slide in from left"
    // in English.
    EXPECT_STREQ(tr_chat_anim(2, Lang::en), "slide in from left");
    std::vector<std::string> element_list, chat_list, scope_list;
    // The element combo lists values in the order 0, 1, 4, 5, 2, 3, 6, so left and right come
    // before up and down. For example, value 4 gives "left".
    for (std::uint8_t v : {0, 1, 4, 5, 2, 3, 6}) element_list.push_back(tr_anim(v, Lang::en));
    // The chat combo is listed in plain value order from 0 to 6.
    for (std::uint8_t v = 0; v < 7; ++v) chat_list.push_back(tr_chat_anim(v, Lang::en));
    for (std::uint8_t v = 0; v < 3; ++v) scope_list.push_back(tr_scope(v, Lang::en));
    EXPECT_EQ(element_list, (std::vector<std::string>{"none", "fade", "left", "right", "up", "down", "scale"}));
    EXPECT_EQ(chat_list, (std::vector<std::string>{"none", "fade", "slide in from left", "right",
                                                   "alternate left / right", "up", "scale"}));
    EXPECT_EQ(scope_list, (std::vector<std::string>{"always", "only during a match", "only between matches"}));
}

// tr_desc takes an element id without the "desc." prefix.
TEST(TranslateHelpers, EveryElementHasADescription) {
    for (Lang lang : ALL_LANGS) {
        for (std::string_view id : ELEMENT_IDS) {
            // The key is rebuilt here so the description can be compared with a plain tr lookup.
            std::string key = "desc." + std::string(id);
            // Every listed element must have a real description in every language, not the empty
            // not-found result.
            EXPECT_STRNE(tr_desc(lang, id), "") << lang_label(lang) << " " << id;
            // EXPECT_STREQ compares contents, so tr_desc only needs to return the same text, not
            // the same pointer.
            EXPECT_STREQ(tr_desc(lang, id), tr(lang, key)) << lang_label(lang) << " " << id;
        }
        // An unknown id or an empty id gives "".
        EXPECT_STREQ(tr_desc(lang, "no_such_element"), "");
        EXPECT_STREQ(tr_desc(lang, ""), "");
    }
    EXPECT_STREQ(tr_desc(Lang::en, "signature"), "Small tarvo credit.");
}

// OVERLAY_STRING_KEYS is the fixed list of keys that overlay_strings exports.
TEST(OverlayStrings, HoldsEveryOverlayKeyInTheLanguage) {
    // The count is pinned, so adding or removing an overlay key means updating the 49 here and
    // below.
    ASSERT_EQ(OVERLAY_STRING_KEYS.size(), 49u);
    std::set<std::string_view> distinct(OVERLAY_STRING_KEYS.begin(), OVERLAY_STRING_KEYS.end());
    // The list must not repeat a key, since a map would silently merge the repeats.
    EXPECT_EQ(distinct.size(), OVERLAY_STRING_KEYS.size());
    for (std::string_view key : OVERLAY_STRING_KEYS) {
        // Every overlay key must be a real table key.
        EXPECT_NE(std::find(EXPECTED_KEYS.begin(), EXPECTED_KEYS.end(), key), EXPECTED_KEYS.end()) << key;
    }
    EXPECT_EQ(OVERLAY_STRING_KEYS.front(), "ov.not_in_game");
    EXPECT_EQ(OVERLAY_STRING_KEYS.back(), "ov.defeat");

    for (Lang lang : ALL_LANGS) {
        // The result is a map keyed by std::string, so lookups below convert each key.
        auto strings = overlay_strings(lang);
        EXPECT_EQ(strings.size(), 49u) << lang_label(lang);
        // A table key outside the overlay list, such as res.draw, is not exported.
        EXPECT_EQ(strings.count("res.draw"), 0u) << lang_label(lang);
        for (std::string_view key : OVERLAY_STRING_KEYS) {
            auto it = strings.find(std::string(key));
            ASSERT_NE(it, strings.end()) << lang_label(lang) << " " << key;
            // Each value is the same text tr gives for that language.
            EXPECT_EQ(it->second, tr(lang, key)) << lang_label(lang) << " " << key;
            // Every overlay text is non-empty in every language.
            EXPECT_FALSE(it->second.empty()) << lang_label(lang) << " " << key;
        }
    }
    EXPECT_EQ(overlay_strings(Lang::ko).at("ov.victory"), "승리");
    // Placeholders reach the overlay unsubstituted.
    EXPECT_EQ(overlay_strings(Lang::en).at("ov.of_games"), "of {n} games");
}

// Each case gives a language, its table index, its code and its native name.
TEST(Languages, IndexCodeAndNativeName) {
    struct Case {
        Lang lang;
        std::uint8_t index;
        std::string_view code;
        std::string_view native_name;
    } cases[] = {
        {Lang::en, 0, "en", "English"},
        {Lang::pl, 1, "pl", "Polski"},
        {Lang::zh_hans, 2, "zh-Hans", "简体中文"},
        {Lang::ko, 3, "ko", "한국어"},
    };
    // The cases follow ALL_LANGS order, so ALL_LANGS[i] must be the language whose index is i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ALL_LANGS[i], c.lang);
        EXPECT_EQ(lang_index(c.lang), c.index);
        // The index and the code must each map back to the same language.
        EXPECT_EQ(lang_from_index(c.index), c.lang);
        EXPECT_EQ(lang_code(c.lang), c.code);
        EXPECT_EQ(lang_from_code(c.code), c.lang);
        EXPECT_EQ(lang_native_name(c.lang), c.native_name);
    }
    // Indexes 4 and above have no language, and return nullopt rather than a default.
    EXPECT_EQ(lang_from_index(4), std::nullopt);
    EXPECT_EQ(lang_from_index(255), std::nullopt);
    // Codes match exactly: case matters ("EN", "zh-hans"), nothing is trimmed ("ko "), and neither
    // a prefix ("zh") nor a region form ("pl-PL") is accepted.
    for (std::string_view code : {"de", "", "EN", "zh-hans", "zh", "ko ", "pl-PL"}) {
        EXPECT_EQ(lang_from_code(code), std::nullopt) << code;
    }
}

}  // namespace
}  // namespace tarvo
