// Names in the interface language for the object codes of an army: heroes,
// their skills and items, units and upgrades. The names are references to
// texts that live for the whole run (the loaded names or the built-in
// tables); nothing here copies them, reads anything or fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mem/units/army.h"
#include "overlay_http/document/overlay_data.h"

namespace tarvo {

// The name of a code in a language (unit_name, ability_name, upgrade_name ...).
using NameLookup = std::optional<std::string_view> (*)(std::uint8_t language, std::string_view code);

// Each hero named as a unit, its skills as abilities and its items as items;
// level and experience as they are.
std::vector<HeroInfo> build_hero_infos(std::vector<ArmyHero> heroes, std::uint8_t language);

// Each item named as an item, its charges as they are.
std::vector<ItemInfo> name_hero_items(std::vector<HeroItem> items, std::uint8_t language);

// Each entry with the name `lookup` gives its code, the count as it is.
void name_id_counts(std::vector<CodeCount> counts, NameLookup lookup, std::uint8_t language,
                    std::vector<UnitCount>& out);
std::vector<UnitCount> collect_named_counts(std::vector<CodeCount> counts, NameLookup lookup, std::uint8_t language);

// Owned copies of the texts, in order.
std::vector<std::string> collect_owned_strings(const std::vector<std::string_view>& texts);

}  // namespace tarvo
