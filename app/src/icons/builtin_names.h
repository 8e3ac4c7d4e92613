// English names built into the program, used until the game's own names are
// loaded and for codes the game's files lack.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tarvo {

struct BuiltinName {
    std::string_view code;
    std::string_view name;
};

// Units, heroes and buildings.
extern const std::array<BuiltinName, 192> UNIT_NAMES_EN;
extern const std::array<BuiltinName, 276> ITEM_NAMES_EN;
// Hero abilities.
extern const std::array<BuiltinName, 114> ABILITY_NAMES_EN;

// The name of the first row whose code equals `code` exactly (case included).
std::optional<std::string_view> find_builtin_name(std::span<const BuiltinName> rows, std::string_view code);

}  // namespace tarvo
