// Built-in texts of the window and the overlay page, looked up by key.
//
// Every language's table holds the same keys in the same order (the English
// one defines them). A lookup walks the language's table, then the English
// one, and gives the empty text when neither has the key. Texts may carry the
// placeholder "{n}"; the code that shows them replaces it, `tr` never formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gui/translations/lang.h"

namespace tarvo {

struct TranslationEntry {
    std::string_view key;
    const char* text;  // a static, NUL-terminated literal
};

inline constexpr std::size_t TRANSLATION_KEY_COUNT = 201;

// Indexed by `lang_index`.
extern const std::array<std::span<const TranslationEntry>, LANG_COUNT> TRANSLATIONS;

// The text of `key` in `lang`, else in English, else "". Keys are compared
// exactly (bytes and length). Allocates nothing; the result is static.
const char* tr(Lang lang, std::string_view key);

// The lookup rule of `tr` over any table and its fallback table.
const char* translate_in(std::span<const TranslationEntry> table, std::span<const TranslationEntry> fallback,
                         std::string_view key);

// Labels of stored enumeration values, which are plain indices here so that
// this library needs nothing from the settings. A value without a name gives "".
//   element animation: 0 none, 1 fade, 2 slide_up, 3 slide_down, 4 slide_left, 5 slide_right, 6 scale
//   chat animation:    0 none, 1 fade, 2 slide_in_left, 3 slide_right, 4 alternate, 5 slide_up, 6 scale
//   scope:             0 always, 1 in_match, 2 out_of_match
const char* tr_anim(std::uint8_t animation, Lang lang);
const char* tr_chat_anim(std::uint8_t chat_animation, Lang lang);
const char* tr_scope(std::uint8_t scope, Lang lang);

// The description of an overlay element: the text of "desc." followed by its id.
const char* tr_desc(Lang lang, std::string_view element_id);

// The keys whose texts the overlay page receives in its data document.
inline constexpr std::size_t OVERLAY_STRING_KEY_COUNT = 49;
extern const std::array<std::string_view, OVERLAY_STRING_KEY_COUNT> OVERLAY_STRING_KEYS;

// One entry per overlay key: the key mapped to its text in `lang`.
std::unordered_map<std::string, std::string> overlay_strings(Lang lang);

}  // namespace tarvo
