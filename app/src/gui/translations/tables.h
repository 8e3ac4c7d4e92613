// The four translation tables, one source file each. Each table is checked at
// compile time to be complete: a missing row would leave an empty entry.
#pragma once

#include <array>

#include "gui/translations/translations.h"

namespace tarvo {

using TranslationTable = std::array<TranslationEntry, TRANSLATION_KEY_COUNT>;

extern const TranslationTable TRANSLATIONS_EN;
extern const TranslationTable TRANSLATIONS_PL;
extern const TranslationTable TRANSLATIONS_ZH_HANS;
extern const TranslationTable TRANSLATIONS_KO;

constexpr bool table_is_filled(const TranslationTable& table) {
    for (const TranslationEntry& entry : table) {
        if (entry.key.empty() || entry.text == nullptr) return false;
    }
    return true;
}

}  // namespace tarvo
