/*
 * Sorting rules for army lists: unit counts, upgrade levels and armies by colour; stable sorts
 * keep the input order of equal keys.
 */
#include "mem/units/army.h"

#include <algorithm>

namespace tarvo {

void sort_unit_counts(std::vector<CodeCount>& units) {
    // E.g. (bbbb 3), (aaaa 3), (cccc 5) become cccc, aaaa, bbbb.
    std::stable_sort(units.begin(), units.end(), [](const CodeCount& a, const CodeCount& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.code < b.code;
    });
}

void sort_upgrade_levels(std::vector<CodeCount>& upgrades) {
    std::stable_sort(upgrades.begin(), upgrades.end(), [](const CodeCount& a, const CodeCount& b) {
        if (a.code != b.code) return a.code < b.code;
        return a.count < b.count;
    });
}

void sort_armies_by_color(std::vector<PlayerArmy>& armies) {
    std::stable_sort(armies.begin(), armies.end(),
                     [](const PlayerArmy& a, const PlayerArmy& b) { return a.color < b.color; });
}

}  // namespace tarvo
