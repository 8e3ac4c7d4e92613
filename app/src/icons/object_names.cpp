#include "icons/object_names.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "icons/builtin_names.h"

namespace tarvo {

namespace {

// The game's codes are ASCII: lower-case those without ICU (and, at four
// characters, without a heap allocation); anything else gets the full Unicode
// mapping.
std::string lower_case_code(std::string_view code) {
    std::string lowered(code);
    bool ascii = true;
    for (char& c : lowered) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii) return lowered;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(code.data(), static_cast<int32_t>(code.size())));
    unicode.toLower(icu::Locale::getRoot());
    lowered.clear();
    unicode.toUTF8String(lowered);
    return lowered;
}

ObjectNamesHolder& process_names() {
    // Deliberately never destroyed: detached threads may read it during exit.
    static ObjectNamesHolder* holder = new ObjectNamesHolder();
    return *holder;
}

// Loaded name in the language, then in English.
std::optional<std::string_view> loaded_name_or_english(std::uint8_t language, ObjectKind kind, std::string_view code) {
    if (auto name = lookup_loaded_name(language, kind, code)) return name;
    return lookup_loaded_name(english_language, kind, code);
}

}  // namespace

ObjectNamesHolder::~ObjectNamesHolder() { delete names_.load(std::memory_order_acquire); }

bool ObjectNamesHolder::set(ObjectNames names) {
    auto fresh = std::make_unique<const ObjectNames>(std::move(names));
    const ObjectNames* expected = nullptr;
    if (!names_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return false;
    }
    fresh.release();
    return true;
}

const ObjectNames* ObjectNamesHolder::get() const { return names_.load(std::memory_order_acquire); }

bool set_object_names(ObjectNames names) { return process_names().set(std::move(names)); }

const ObjectNames* loaded_object_names() { return process_names().get(); }

std::optional<std::string_view> lookup_loaded_name(std::uint8_t language, ObjectKind kind, std::string_view code) {
    const ObjectNames* names = loaded_object_names();
    if (names == nullptr) return std::nullopt;
    auto table = names->find(NameTableKey{language, kind});
    if (table == names->end() || table->second.empty()) return std::nullopt;
    auto entry = table->second.find(lower_case_code(code));
    if (entry == table->second.end()) return std::nullopt;
    return std::string_view(entry->second);
}

std::optional<std::string_view> unit_name(std::uint8_t language, std::string_view code) {
    if (auto name = loaded_name_or_english(language, ObjectKind::unit, code)) return name;
    return find_builtin_name(UNIT_NAMES_EN, code);
}

std::optional<std::string_view> item_name(std::uint8_t language, std::string_view code) {
    if (auto name = loaded_name_or_english(language, ObjectKind::item, code)) return name;
    return find_builtin_name(ITEM_NAMES_EN, code);
}

std::optional<std::string_view> ability_name(std::uint8_t language, std::string_view code) {
    if (auto name = loaded_name_or_english(language, ObjectKind::ability, code)) return name;
    return find_builtin_name(ABILITY_NAMES_EN, code);
}

std::optional<std::string_view> upgrade_name(std::uint8_t language, std::string_view code) {
    return loaded_name_or_english(language, ObjectKind::upgrade, code);
}

std::optional<std::string_view> find_builtin_name(std::span<const BuiltinName> rows, std::string_view code) {
    for (const BuiltinName& row : rows) {
        if (row.code == code) return row.name;
    }
    return std::nullopt;
}

}  // namespace tarvo
