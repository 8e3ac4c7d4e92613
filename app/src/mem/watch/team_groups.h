// Grouping a lineup into its sides by team number.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvo {

template <class Entry>
struct TeamGroup {
    std::uint32_t team = 0;
    std::vector<const Entry*> members;  // in lineup order
};

// One group per team id, in the order given (ascending and distinct), each
// with the lineup entries of that team; an id without players gives an empty
// group. The groups point into the lineup.
template <class Entry>
std::vector<TeamGroup<Entry>> collect_team_groups(std::vector<std::uint32_t> team_ids,
                                                  const std::vector<Entry>& lineup) {
    std::vector<TeamGroup<Entry>> groups;
    groups.reserve(team_ids.size());
    for (std::uint32_t team : team_ids) {
        TeamGroup<Entry> group{team, {}};
        for (const Entry& entry : lineup) {
            if (entry.team == team) group.members.push_back(&entry);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace tarvo
