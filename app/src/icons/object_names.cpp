/*
 * Holds the process-wide table of localized object names and answers name lookups from it, falling
 * back to built-in English lists. The holder's pointer is set once by compare-and-swap and then
 * only read, so lookups take no lock. Until it is set, lookups go straight to the built-in lists.
 * Unit, item and ability names are tried in order: loaded name in the asked language, loaded
 * English name, then a built-in index. Upgrades have no built-in list. Built-in indexes sort
 * four-byte codes by a packed value for binary search and scan codes of other lengths in row
 * order.
 */
#include "icons/object_names.h"

#include <algorithm>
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
    // The copy is lowered in place while it stays ASCII. At the first byte of 0x80 or above the
    // loop stops, and the ICU path starts again from `code`.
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
    // The buffer is cleared because toUTF8String appends to it.
    lowered.clear();
    unicode.toUTF8String(lowered);
    return lowered;
}

const BuiltinNameIndex& unit_index() {
    // A function-local static: the index is built and sorted once, on first use.
    static const BuiltinNameIndex index(UNIT_NAMES_EN);
    return index;
}

const BuiltinNameIndex& item_index() {
    static const BuiltinNameIndex index(ITEM_NAMES_EN);
    return index;
}

const BuiltinNameIndex& ability_index() {
    static const BuiltinNameIndex index(ABILITY_NAMES_EN);
    return index;
}

// Loaded name in the language, then in English.
std::optional<std::string_view> loaded_name_or_english(std::uint8_t language, ObjectKind kind, std::string_view code) {
    if (auto name = lookup_loaded_name(language, kind, code)) return name;
    return lookup_loaded_name(english_language, kind, code);
}

}  // namespace

// Frees the names that set() stored, if any.
ObjectNamesHolder::~ObjectNamesHolder() { delete names_.load(std::memory_order_acquire); }

bool ObjectNamesHolder::set(ObjectNames names) {
    auto fresh = std::make_unique<const ObjectNames>(std::move(names));
    const ObjectNames* expected = nullptr;
    // Only the first set() succeeds. A later one finds a non-null pointer and returns false, and
    // the unique_ptr frees its names.
    if (!names_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return false;
    }
    // Ownership passes to names_ only once the swap has succeeded.
    fresh.release();
    return true;
}

// The acquire load pairs with set()'s release, so a reader that sees the pointer also sees the
// filled map.
const ObjectNames* ObjectNamesHolder::get() const { return names_.load(std::memory_order_acquire); }

ObjectNamesHolder& process_object_names() {
    // Deliberately never destroyed: detached threads may read it during exit.
    static ObjectNamesHolder* holder = new ObjectNamesHolder();
    return *holder;
}

bool set_object_names(ObjectNames names) { return process_object_names().set(std::move(names)); }

const ObjectNames* loaded_object_names() { return process_object_names().get(); }

std::optional<std::string_view> lookup_loaded_name(std::uint8_t language, ObjectKind kind, std::string_view code) {
    const ObjectNames* names = loaded_object_names();
    if (names == nullptr) return std::nullopt;
    // For example, language 0, ObjectKind::unit and "Hpea" look up the table {0, unit}, then the
    // key "hpea".
    auto table = names->find(NameTableKey{language, kind});
    if (table == names->end() || table->second.empty()) return std::nullopt;
    // The code is lower-cased before the search, so a table key only matches if it is lower-case.
    auto entry = table->second.find(lower_case_code(code));
    if (entry == table->second.end()) return std::nullopt;
    // The view points into the stored map, which set() never replaces once it holds a value.
    return std::string_view(entry->second);
}

std::optional<std::string_view> unit_name(std::uint8_t language, std::string_view code) {
    if (auto name = loaded_name_or_english(language, ObjectKind::unit, code)) return name;
    // The built-in lookup uses the code as given, without lower-casing, so it is case-sensitive.
    return unit_index().find(code);
}

std::optional<std::string_view> item_name(std::uint8_t language, std::string_view code) {
    if (auto name = loaded_name_or_english(language, ObjectKind::item, code)) return name;
    return item_index().find(code);
}

std::optional<std::string_view> ability_name(std::uint8_t language, std::string_view code) {
    if (auto name = loaded_name_or_english(language, ObjectKind::ability, code)) return name;
    return ability_index().find(code);
}

std::optional<std::string_view> upgrade_name(std::uint8_t language, std::string_view code) {
    // There is no built-in upgrade index, so without loaded names the result is nothing.
    return loaded_name_or_english(language, ObjectKind::upgrade, code);
}

std::optional<std::string_view> find_builtin_name(std::span<const BuiltinName> rows, std::string_view code) {
    for (const BuiltinName& row : rows) {
        if (row.code == code) return row.name;
    }
    return std::nullopt;
}

namespace {

// Needs at least four bytes. Packing them big-endian makes numeric order match byte-wise string
// order.
std::uint32_t packed_code(std::string_view code) {
    auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(code[i])}; };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

}  // namespace

BuiltinNameIndex::BuiltinNameIndex(std::span<const BuiltinName> rows) {
    for (const BuiltinName& row : rows) {
        // Codes of any other length go to a list that find() scans linearly.
        if (row.code.size() == 4) four_byte_codes_.push_back({packed_code(row.code), row.name});
        else other_codes_.push_back(row);
    }
    // Stable, so that of equal codes the first row is found, as by the scan.
    std::stable_sort(four_byte_codes_.begin(), four_byte_codes_.end(),
                     [](const PackedRow& a, const PackedRow& b) { return a.code < b.code; });
}

std::optional<std::string_view> BuiltinNameIndex::find(std::string_view code) const {
    // Checking the size first keeps packed_code from reading past a shorter code.
    if (code.size() != 4) return find_builtin_name(other_codes_, code);
    std::uint32_t wanted = packed_code(code);
    // lower_bound returns the first row not below the wanted code. Thanks to the stable sort,
    // among equal codes that is the earliest row.
    auto row = std::lower_bound(four_byte_codes_.begin(), four_byte_codes_.end(), wanted,
                                [](const PackedRow& entry, std::uint32_t key) { return entry.code < key; });
    if (row == four_byte_codes_.end() || row->code != wanted) return std::nullopt;
    return row->name;
}

}  // namespace tarvo
