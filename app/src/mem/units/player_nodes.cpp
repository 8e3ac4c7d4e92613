/*
 * Finds the lineup players' objects in a registry's instance list, then locates their actions
 * count and time handle by comparing samples of those objects. map_player_nodes gives the nodes,
 * and take_apm_sample is called on them repeatedly. Each sample goes, with the same stored
 * optional, to watch_apm_source, which keeps a baseline sample until some pair of fields gives
 * plausible values for every player.
 */
#include "mem/units/player_nodes.h"

#include <algorithm>

#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/handle_table.h"

namespace tarvo {

namespace {

// A player's slot address must lie in [object, object + 1536).
constexpr std::uint64_t kSlotAddressWindow = 1536;
// Action words are tried at every 4-byte offset from 0 to 1784, each inside a 1792-byte snapshot.
constexpr std::size_t kLastActionsOffset = 1784;

struct Candidate {
    std::size_t offset = 0;
    std::vector<std::uint32_t> values;  // each player's new value
};

std::vector<Candidate> handle_candidates(const ApmWatchSample& old_sample, const ApmWatchSample& new_sample) {
    std::vector<Candidate> candidates;
    for (std::size_t slot = 0; slot < kHandleSlotCount; ++slot) {
        // Slot s sits at byte offset s * 8.
        Candidate candidate{slot * 8, {}};
        std::uint32_t smallest_rise = UINT32_MAX;
        std::uint32_t largest_rise = 0;
        bool rose = true;
        for (std::size_t p = 0; p < new_sample.size() && rose; ++p) {
            auto before = old_sample[p].slot_values[slot];
            auto after = new_sample[p].slot_values[slot];
            // A slot counts only when every player's value reads in both samples and rose.
            rose = before && after && *after > *before;
            if (!rose) break;
            smallest_rise = std::min(smallest_rise, *after - *before);
            largest_rise = std::max(largest_rise, *after - *before);
            candidate.values.push_back(*after);
        }
        if (!rose) continue;
        // The game time rises alike for everyone.
        if (new_sample.size() >= 2 &&
            10 * std::uint64_t{largest_rise - smallest_rise} > std::uint64_t{largest_rise}) {
            continue;
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::vector<Candidate> action_candidates(const ApmWatchSample& old_sample, const ApmWatchSample& new_sample) {
    std::vector<Candidate> candidates;
    for (std::size_t offset = 0; offset <= kLastActionsOffset; offset += 4) {
        Candidate candidate{offset, {}};
        bool rose = true;
        for (std::size_t p = 0; p < new_sample.size() && rose; ++p) {
            const auto& before_bytes = old_sample[p].snapshot;
            const auto& after_bytes = new_sample[p].snapshot;
            auto before = before_bytes ? u32_at(*before_bytes, offset) : std::nullopt;
            auto after = after_bytes ? u32_at(*after_bytes, offset) : std::nullopt;
            rose = before && after && *after > *before;
            if (rose) candidate.values.push_back(*after);
        }
        if (rose) candidates.push_back(std::move(candidate));
    }
    return candidates;
}

bool plausible_apm(const Candidate& handle, const Candidate& actions) {
    for (std::size_t p = 0; p < handle.values.size(); ++p) {
        std::uint64_t time = handle.values[p];
        if (time == 0) return false;
        // Example: 300 actions over a time value of 6000 give 300 * 6000 / 6000 = 300, inside
        // 5..600. Both candidates hold one value per player, indexed alike.
        std::uint64_t apm = std::uint64_t{actions.values[p]} * 6000 / time;
        if (apm < 5 || apm > 600) return false;
    }
    return true;
}

}  // namespace

std::vector<PlayerNode> map_player_nodes(ReadPass& pass, const std::vector<RegistryEntry>& entries,
                                         const std::vector<MemPlayer>& lineup) {
    std::vector<PlayerNode> best;
    for (const RegistryEntry& entry : entries) {
        if (entry.instance_list_head == 0) continue;
        std::vector<PlayerNode> found;
        for (const InstanceNode& node : pass.instances(entry.instance_list_head)) {
            if (!node.object) continue;
            const std::uint64_t object = *node.object;
            auto player = std::find_if(lineup.begin(), lineup.end(), [&](const MemPlayer& p) {
                // Tested with >= before subtracting, so the unsigned difference cannot wrap.
                return p.addr >= object && p.addr - object < kSlotAddressWindow;
            });
            if (player == lineup.end()) continue;
            bool color_taken = std::any_of(found.begin(), found.end(),
                                           [&](const PlayerNode& n) { return n.color == player->color; });
            // The node's +8 is stored, the point that list links aim at.
            if (!color_taken) found.push_back({node.address + 8, player->color, object});
        }
        // Strictly greater, so an earlier registry keeps the lead on a tie.
        if (found.size() > best.size()) best = std::move(found);
    }
    return best;
}

std::vector<PlayerNode> map_player_nodes(const GameClient& client, const std::vector<RegistryEntry>& entries,
                                         const std::vector<MemPlayer>& lineup) {
    ReadPass pass(client);
    return map_player_nodes(pass, entries, lineup);
}

ApmWatchSample take_apm_sample(const GameClient& client, const std::vector<PlayerNode>& nodes,
                               const UnitLayout& layout) {
    ApmWatchSample sample;
    for (const PlayerNode& node : nodes) {
        ApmPlayerSample player;
        player.snapshot = read_process_bytes(client, node.object, kPlayerSnapshotBytes);
        // Entries follow the node order, so samples taken from the same nodes line up by player
        // index.
        player.slot_values = read_handle_slots(client, node.object, layout);
        sample.push_back(std::move(player));
    }
    return sample;
}

std::optional<ApmSource> watch_apm_source(std::optional<ApmWatchSample>& stored, ApmWatchSample sample) {
    // Samples of different player sets cannot be compared: start over.
    if (!stored || stored->size() != sample.size()) {
        stored = std::move(sample);
        return std::nullopt;
    }
    std::vector<Candidate> handles = handle_candidates(*stored, sample);
    std::vector<Candidate> actions = action_candidates(*stored, sample);
    for (const Candidate& handle : handles) {
        for (const Candidate& action : actions) {
            // A pair at the same offset is skipped, so the count and the time never come from one
            // word.
            if (handle.offset == action.offset || !plausible_apm(handle, action)) continue;
            // Once found, the baseline is dropped, so a later call starts a new search.
            stored.reset();
            return ApmSource{action.offset, handle.offset};
        }
    }
    // With no candidate at all the newer sample becomes the baseline; otherwise the old one is
    // kept, so the next sample is measured over a longer interval.
    if (handles.empty() && actions.empty()) stored = std::move(sample);
    return std::nullopt;
}

}  // namespace tarvo
