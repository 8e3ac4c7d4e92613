// The four interface languages and their conversions. The index is what the
// settings record holds; the code is what the store writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

enum class Lang : std::uint8_t { en = 0, pl = 1, zh_hans = 2, ko = 3 };

inline constexpr std::size_t LANG_COUNT = 4;

// In index order, for pickers and combo boxes.
inline constexpr std::array<Lang, LANG_COUNT> ALL_LANGS = {Lang::en, Lang::pl, Lang::zh_hans, Lang::ko};

constexpr std::uint8_t lang_index(Lang lang) { return static_cast<std::uint8_t>(lang); }

// None outside 0..3.
constexpr std::optional<Lang> lang_from_index(std::uint8_t index) {
    if (index >= LANG_COUNT) return std::nullopt;
    return static_cast<Lang>(index);
}

// "en", "pl", "zh-Hans", "ko" (the stored form).
constexpr const char* lang_code(Lang lang) {
    switch (lang) {
        case Lang::en: return "en";
        case Lang::pl: return "pl";
        case Lang::zh_hans: return "zh-Hans";
        case Lang::ko: return "ko";
    }
    return "en";
}

// Exact, case-sensitive match of a stored code; none for any other text.
constexpr std::optional<Lang> lang_from_code(std::string_view code) {
    for (Lang lang : ALL_LANGS) {
        if (code == lang_code(lang)) return lang;
    }
    return std::nullopt;
}

// The language's name in its own script, whatever the current language.
constexpr const char* lang_native_name(Lang lang) {
    switch (lang) {
        case Lang::en: return "English";
        case Lang::pl: return "Polski";
        case Lang::zh_hans: return "简体中文";
        case Lang::ko: return "한국어";
    }
    return "English";
}

}  // namespace tarvo
