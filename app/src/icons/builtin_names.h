// English names built into the program, used until the game's own names are
// loaded and for codes the game's files lack.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// The rows of one table in code order, for lookups by binary search: the
// overlay names every unit, hero, skill and item of eight armies on each poll.
// Finds what find_builtin_name finds; the rows must outlive the index.
class BuiltinNameIndex {
public:
    explicit BuiltinNameIndex(std::span<const BuiltinName> rows);
    std::optional<std::string_view> find(std::string_view code) const;

private:
    // A four-byte code as one number whose order is the codes' byte order.
    struct PackedRow {
        std::uint32_t code = 0;
        std::string_view name;
    };
    std::vector<PackedRow> four_byte_codes_;  // by code
    std::vector<BuiltinName> other_codes_;    // every other length, scanned
};

}  // namespace tarvo
