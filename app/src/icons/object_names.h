// Display names of the game's objects by their four-character code ("hfoo",
// "Obla", "stwp", "AOwk", "Rorb").
//
// The names read from the installed game are published once for the whole
// process; until then, and for codes the game's files lack, the lookups fall
// back to the English names of the game and then to built-in English tables.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

enum class ObjectKind : std::uint8_t {
    unit = 0,  // units, heroes and buildings
    item = 1,
    ability = 2,
    upgrade = 3,
};

// Interface language index: 0 "en", 1 "pl", 2 "zh-Hans", 3 "ko".
inline constexpr std::uint8_t english_language = 0;

struct NameTableKey {
    std::uint8_t language = english_language;
    ObjectKind kind = ObjectKind::unit;

    auto operator<=>(const NameTableKey&) const = default;
};

// Lower-cased object code -> name. Transparent, so a lookup needs no key copy.
using NameTable = std::map<std::string, std::string, std::less<>>;

// The names read from the game: one table per (language, kind) that has names.
using ObjectNames = std::map<NameTableKey, NameTable>;

// A set-once cell for `ObjectNames`: the first successful set wins and is never
// changed or freed while the cell lives, so readers on any thread see either
// nothing or the complete names and may keep references into them.
class ObjectNamesHolder {
public:
    ObjectNamesHolder() = default;
    ~ObjectNamesHolder();
    ObjectNamesHolder(const ObjectNamesHolder&) = delete;
    ObjectNamesHolder& operator=(const ObjectNamesHolder&) = delete;

    // Stores the names unless some are stored already; true when these were stored.
    bool set(ObjectNames names);

    // The stored names, or nullptr while none are.
    const ObjectNames* get() const;

private:
    std::atomic<const ObjectNames*> names_{nullptr};
};

// The process-wide names, set once by the icon-preload thread. Never destroyed,
// so threads still running at exit can keep reading it.
ObjectNamesHolder& process_object_names();
bool set_object_names(ObjectNames names);
const ObjectNames* loaded_object_names();

// The name the game's files gave this code in this language and kind; none while
// the names are not loaded, or when that table lacks the code. The code is
// lower-cased before the search.
std::optional<std::string_view> lookup_loaded_name(std::uint8_t language, ObjectKind kind, std::string_view code);

// The loaded name in the language, else the loaded English name, else the
// built-in English name (matched on the exact code, case included).
std::optional<std::string_view> unit_name(std::uint8_t language, std::string_view code);
std::optional<std::string_view> item_name(std::uint8_t language, std::string_view code);
std::optional<std::string_view> ability_name(std::uint8_t language, std::string_view code);

// The loaded name in the language, else the loaded English name; there is no
// built-in table of upgrades.
std::optional<std::string_view> upgrade_name(std::uint8_t language, std::string_view code);

}  // namespace tarvo
