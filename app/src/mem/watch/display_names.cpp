/*
 * Turns an army's object codes into display entries. Each hero, skill, item or counted code gets
 * the name its lookup gives in the chosen language, next to the code itself. Inputs are taken by
 * value and their codes moved into the results, so callers hand over copies or temporaries.
 */
#include "mem/watch/display_names.h"

#include <utility>

#include "icons/object_names.h"

namespace tarvo {

std::vector<HeroInfo> build_hero_infos(std::vector<ArmyHero> heroes, std::uint8_t language) {
    std::vector<HeroInfo> infos;
    infos.reserve(heroes.size());
    for (ArmyHero& hero : heroes) {
        HeroInfo info;
        // The name is looked up before the code is moved into id; the same order holds for items
        // and counts, since a lookup after the move would see a moved-from string.
        info.name = unit_name(language, hero.code);
        info.id = std::move(hero.code);
        info.level = hero.level;
        info.experience = hero.experience;
        info.skills = collect_named_counts(std::move(hero.skills), ability_name, language);
        info.items = name_hero_items(std::move(hero.items), language);
        infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<ItemInfo> name_hero_items(std::vector<HeroItem> items, std::uint8_t language) {
    std::vector<ItemInfo> infos;
    infos.reserve(items.size());
    for (HeroItem& item : items) {
        ItemInfo info;
        info.name = item_name(language, item.code);
        info.id = std::move(item.code);
        info.charges = item.charges;
        infos.push_back(std::move(info));
    }
    return infos;
}

void name_id_counts(std::vector<CodeCount> counts, NameLookup lookup, std::uint8_t language,
                    std::vector<UnitCount>& out) {
    // Appends to out without clearing it; entries keep the order of counts, and duplicates stay
    // separate.
    for (CodeCount& entry : counts) {
        UnitCount named;
        named.name = lookup(language, entry.code);
        named.id = std::move(entry.code);
        named.count = entry.count;
        out.push_back(std::move(named));
    }
}

std::vector<UnitCount> collect_named_counts(std::vector<CodeCount> counts, NameLookup lookup, std::uint8_t language) {
    std::vector<UnitCount> out;
    out.reserve(counts.size());
    // Reserving first lets name_id_counts append without reallocating.
    name_id_counts(std::move(counts), lookup, language, out);
    return out;
}

std::vector<std::string> collect_owned_strings(const std::vector<std::string_view>& texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace tarvo
