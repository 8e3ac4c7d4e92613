/*
 * Holds the per-language table list, the overlay key list and the lookups built on them. Every
 * lookup ends in translate_in: a linear scan of the language's table by key, then of the English
 * table, then the empty text. tr chooses the table by index; the enumeration helpers turn a stored
 * index into a key first; overlay_strings runs tr over every overlay key.
 */
#include "gui/translations/translations.h"

#include "gui/translations/tables.h"

namespace tarvo {

// Built at compile time, so the list is usable before any dynamic initialization calls tr. Its
// order must match Lang's values because tr indexes it by lang_index, and slot 0 (English) is the
// fallback.
constinit const std::array<std::span<const TranslationEntry>, LANG_COUNT> TRANSLATIONS = {
    std::span<const TranslationEntry>(TRANSLATIONS_EN),
    std::span<const TranslationEntry>(TRANSLATIONS_PL),
    std::span<const TranslationEntry>(TRANSLATIONS_ZH_HANS),
    std::span<const TranslationEntry>(TRANSLATIONS_KO),
};

// overlay_strings looks up each key with tr, so a key absent from both tables reaches the page as
// an empty text.
const std::array<std::string_view, OVERLAY_STRING_KEY_COUNT> OVERLAY_STRING_KEYS = {
    "ov.not_in_game", "ov.waiting",     "ov.no_players",    "ov.computer",       "ov.workers",
    "ov.versus",      "ov.your_team",   "ov.team",          "ov.scoreboard",     "ov.heroes",
    "ov.opponents",   "ov.h2h",         "ov.today",         "ov.result",         "ov.win_probability",
    "ov.rank",        "ov.league",      "ov.division",      "ov.no_ladder",      "ov.set_tag",
    "ov.no_opponents", "ov.no_heroes",  "ov.units",         "ov.no_units",       "ov.apm",
    "ov.no_apm",      "ov.match_running", "ov.no_result",   "ov.h2h_waiting",    "ov.h2h_none",
    "ov.vs",          "ov.of_games",    "ov.no_games_today", "ov.unresolved",    "ov.draws",
    "ov.opponent_form", "ov.mmr_curve", "ov.race_record",   "ov.win_streak",     "ov.loss_streak",
    "ov.no_streak",   "ov.mmr_waiting", "ov.since",         "res.win",           "res.loss",
    "res.unknown",    "history.bnet",   "ov.victory",       "ov.defeat",
};

namespace {

// Keys of the enumeration values, by stored index. The chat animations share
// the element animation texts except index 2, which has its own label.
constexpr std::array<std::string_view, 7> ANIM_KEYS = {
    "anim.none", "anim.fade", "anim.slide_up", "anim.slide_down", "anim.slide_left", "anim.slide_right", "anim.scale",
};
// Example: stored chat value 2 reads "anim.slide_in_left", while element value 2 reads
// "anim.slide_up".
constexpr std::array<std::string_view, 7> CHAT_ANIM_KEYS = {
    "anim.none", "anim.fade", "anim.slide_in_left", "anim.slide_right", "anim.alternate", "anim.slide_up", "anim.scale",
};
constexpr std::array<std::string_view, 3> SCOPE_KEYS = {"scope.always", "scope.in_match", "scope.out_of_match"};

// The first matching entry wins; nullptr marks a missing key so that translate_in can fall through
// to the next table.
const char* find_text(std::span<const TranslationEntry> table, std::string_view key) {
    for (const TranslationEntry& entry : table) {
        if (entry.key == key) return entry.text;
    }
    return nullptr;
}

template <std::size_t N>
const char* tr_indexed(const std::array<std::string_view, N>& keys, std::uint8_t value, Lang lang) {
    // Example: tr_scope(3, lang) gives "" because SCOPE_KEYS has three entries.
    if (value >= keys.size()) return "";
    return tr(lang, keys[value]);
}

}  // namespace

const char* translate_in(std::span<const TranslationEntry> table, std::span<const TranslationEntry> fallback,
                         std::string_view key) {
    // An entry that exists is returned even when its text is empty; only a missing key falls
    // through.
    if (const char* text = find_text(table, key)) return text;
    if (const char* text = find_text(fallback, key)) return text;
    return "";
}

const char* tr(Lang lang, std::string_view key) {
    std::uint8_t index = lang_index(lang);
    // A value outside the enumeration reads the English table alone.
    std::span<const TranslationEntry> table = index < LANG_COUNT ? TRANSLATIONS[index] : TRANSLATIONS[0];
    // For English the fallback is the same table, so a second scan finds nothing new and the
    // result is "".
    return translate_in(table, TRANSLATIONS[0], key);
}

const char* tr_anim(std::uint8_t animation, Lang lang) { return tr_indexed(ANIM_KEYS, animation, lang); }

const char* tr_chat_anim(std::uint8_t chat_animation, Lang lang) {
    return tr_indexed(CHAT_ANIM_KEYS, chat_animation, lang);
}

const char* tr_scope(std::uint8_t scope, Lang lang) { return tr_indexed(SCOPE_KEYS, scope, lang); }

const char* tr_desc(Lang lang, std::string_view element_id) {
    // Example: id "timer" looks up "desc.timer". The result points into the tables, not into
    // `key`, so it outlives this local string.
    std::string key = "desc.";
    key += element_id;
    return tr(lang, key);
}

std::unordered_map<std::string, std::string> overlay_strings(Lang lang) {
    std::unordered_map<std::string, std::string> strings;
    // Reserves for the 49 keys; each text is copied into an owned string.
    strings.reserve(OVERLAY_STRING_KEYS.size());
    for (std::string_view key : OVERLAY_STRING_KEYS) {
        strings.emplace(std::string(key), tr(lang, key));
    }
    return strings;
}

}  // namespace tarvo
