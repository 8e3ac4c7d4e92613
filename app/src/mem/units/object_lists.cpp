/*
 * Reads the game's instance lists and the objects their nodes name, and confirms a node when its
 * object repeats the node's key. walk_instance_lists follows many lists at once, reading one node
 * per list per step in a batch. ReadPass caches each walked list by its first node and each
 * object's bytes by address, so confirm_lists, confirmed_instances, confirm and object_bytes share
 * reads within a pass. The free functions either build a one-off ReadPass or take the caller's;
 * the registry searches prefetch all lists and objects in batches before looking at them one by
 * one.
 */
#include "mem/units/object_lists.h"

#include <algorithm>
#include <unordered_set>

#include "mem/mod/batch_read.h"
#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"

namespace tarvo {

namespace {

// A link at +24 points at the next node's +8, which is why 8 is subtracted when following it.
constexpr std::size_t kNextLinkOffset = 24;
constexpr std::size_t kKeyOffset = 40;
constexpr std::size_t kObjectOffset = 152;

// The address is kept even when nothing was read, so a failed read still yields an entry with
// every field empty.
InstanceNode instance_node_from(std::uint64_t node, std::span<const std::uint8_t> bytes) {
    InstanceNode read;
    read.address = node;
    // Fields beyond a short read stay unknown.
    if (bytes.empty()) return read;
    read.first_word = u64_at(bytes, 0);
    read.next_link = pointer_at(bytes, kNextLinkOffset);
    read.key = u64_at(bytes, kKeyOffset);
    read.object = pointer_at(bytes, kObjectOffset);
    return read;
}

// Walks the lists from all heads side by side: each step reads the next node
// of every list still going in one batch. Each list follows the links at +24
// (node = link - 8) until a link is unreadable, a node repeats or 8192 nodes
// are held.
std::vector<std::vector<InstanceNode>> walk_instance_lists(const GameClient& client,
                                                           std::span<const std::uint64_t> heads) {
    // Per list: the node to read next, whether the walk goes on, and every node already read,
    // which both stops loops and counts toward the 8192 cap.
    struct Walk {
        std::uint64_t node = 0;
        bool going = false;
        std::unordered_set<std::uint64_t> seen;
    };
    std::vector<std::vector<InstanceNode>> lists(heads.size());
    std::vector<Walk> walks(heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i) {
        walks[i].node = heads[i];
        // A zero head never starts, so its list stays empty.
        walks[i].going = heads[i] != 0;
    }
    std::vector<std::size_t> going;
    for (;;) {
        going.clear();
        for (std::size_t i = 0; i < walks.size(); ++i) {
            if (walks[i].going) going.push_back(i);
        }
        if (going.empty()) break;
        // A single list goes on with plain reads.
        ReadBatch batch;
        // Batch entry k belongs to going[k], so bytes(k) below is taken in the same order.
        if (going.size() > 1) {
            for (std::size_t i : going) batch.add(walks[i].node, kInstanceNodeBytes);
            batch.read(memory_of(client));
        }
        for (std::size_t k = 0; k < going.size(); ++k) {
            Walk& walk = walks[going[k]];
            InstanceNode read = going.size() > 1 ? instance_node_from(walk.node, batch.bytes(k))
                                                 : read_instance_node(client, walk.node);
            walk.seen.insert(walk.node);
            std::optional<std::uint64_t> link = read.next_link;
            lists[going[k]].push_back(std::move(read));
            walk.going = false;
            // A node is kept even when its link is missing, and the walk ends after it. Example:
            // with 8191 nodes seen, inserting this one makes 8192 and the link is not followed.
            if (!link || walk.seen.size() >= kMaxInstanceNodes) continue;
            std::uint64_t next = *link - 8;
            // A link back to a node already read ends the list instead of repeating it.
            if (walk.seen.contains(next)) continue;
            walk.node = next;
            walk.going = true;
        }
    }
    return lists;
}

}  // namespace

std::vector<std::uint64_t> list_heads(const std::vector<RegistryEntry>& entries) {
    std::vector<std::uint64_t> heads;
    for (const RegistryEntry& entry : entries) {
        if (entry.instance_list_head != 0) heads.push_back(entry.instance_list_head);
    }
    return heads;
}

// A partial read may give fewer than 160 bytes; a failed read gives an empty span, so only the
// address is set.
InstanceNode read_instance_node(const GameClient& client, std::uint64_t node) {
    // One read of the whole node.
    auto bytes = read_process_bytes_partial(client, node, kInstanceNodeBytes);
    return instance_node_from(node, bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>{});
}

const std::vector<InstanceNode>& ReadPass::instances(std::uint64_t first_node) {
    walk_lists({&first_node, 1});
    return lists_.at(first_node);
}

void ReadPass::walk_lists(std::span<const std::uint64_t> first_nodes) {
    std::vector<std::uint64_t> heads;
    std::unordered_set<std::uint64_t> taken;
    for (std::uint64_t head : first_nodes) {
        // Skips heads already walked in this pass and repeats within the call, so each list is
        // walked once.
        if (!lists_.contains(head) && taken.insert(head).second) heads.push_back(head);
    }
    if (heads.empty()) return;
    std::vector<std::vector<InstanceNode>> walked = walk_instance_lists(client_, heads);
    for (std::size_t i = 0; i < heads.size(); ++i) lists_.emplace(heads[i], std::move(walked[i]));
}

void ReadPass::read_objects(std::span<const std::uint64_t> objects, std::size_t n) {
    // Reads at least min_object_read_ bytes so that later, shorter requests come from the cache.
    // Example: with the default 264 and n = 32, 264 bytes are asked.
    const std::size_t want = std::max(n, min_object_read_);
    ReadBatch batch;
    std::vector<std::uint64_t> asked;
    std::unordered_set<std::uint64_t> taken;
    for (std::uint64_t object : objects) {
        auto found = objects_.find(object);
        // No read is needed when enough bytes are held or an earlier read stopped short, since
        // memory does not change within a pass and a reread could not give more.
        if (found != objects_.end() && (found->second.bytes.size() >= n || found->second.ended)) continue;
        if (!taken.insert(object).second) continue;
        asked.push_back(object);
        batch.add(object, want);
    }
    if (asked.empty()) return;
    batch.read(memory_of(client_));
    for (std::size_t i = 0; i < asked.size(); ++i) {
        std::span<const std::uint8_t> bytes = batch.bytes(i);
        ObjectRead& known = objects_[asked[i]];
        known.bytes.assign(bytes.begin(), bytes.end());
        // Example: want 264 and 200 bytes read marks the object ended, so a later ask for 300
        // bytes returns none without rereading.
        known.ended = known.bytes.size() < want;
    }
}

void ReadPass::read_objects_to_confirm(std::span<const InstanceNode> nodes) {
    std::vector<std::uint64_t> objects;
    for (const InstanceNode& node : nodes) {
        if (node.key && *node.key != 0 && node.object) objects.push_back(*node.object);
    }
    // Asks for the 32 bytes up to the key copy; read_objects widens that to min_object_read_.
    read_objects(objects, kObjectKeyOffset + 8);
}

// Walks every list first, then reads the objects of all their nodes in one batch, so later
// confirmed_instances() calls find everything cached.
void ReadPass::confirm_lists(std::span<const std::uint64_t> first_nodes) {
    walk_lists(first_nodes);
    std::vector<InstanceNode> nodes;
    for (std::uint64_t head : first_nodes) {
        const std::vector<InstanceNode>& list = lists_.at(head);
        nodes.insert(nodes.end(), list.begin(), list.end());
    }
    read_objects_to_confirm(nodes);
}

std::optional<std::span<const std::uint8_t>> ReadPass::object_bytes(std::uint64_t object, std::size_t n) {
    read_objects({&object, 1}, n);
    const ObjectRead& known = objects_[object];
    // After read_objects the entry exists; an object that ended before n bytes, or an n of 0,
    // gives none.
    if (n == 0 || known.bytes.size() < n) return std::nullopt;
    return std::span<const std::uint8_t>(known.bytes.data(), n);
}

std::optional<ConfirmedInstance> ReadPass::confirm(const InstanceNode& node) {
    if (!node.key || *node.key == 0 || !node.object) return std::nullopt;
    auto head = object_bytes(*node.object, kObjectKeyOffset + 8);
    // The object's word at +24 must equal the node's key; the span holds exactly 32 bytes, so that
    // word is in range.
    if (!head || u64_at(*head, kObjectKeyOffset) != node.key) return std::nullopt;
    return ConfirmedInstance{node.address, *node.key, *node.object};
}

std::vector<ConfirmedInstance> ReadPass::confirmed_instances(std::uint64_t first_node) {
    std::vector<ConfirmedInstance> confirmed;
    const std::vector<InstanceNode>& nodes = instances(first_node);
    // Prefetches all objects of the list in one batch; each confirm() below then reads from the
    // cache.
    read_objects_to_confirm(nodes);
    for (const InstanceNode& node : nodes) {
        if (auto instance = confirm(node)) confirmed.push_back(*instance);
    }
    return confirmed;
}

std::vector<std::uint64_t> walk_object_list(const GameClient& client, std::uint64_t first_node) {
    // Walks without a ReadPass, so nothing is cached; only the node addresses are returned.
    std::vector<std::vector<InstanceNode>> lists = walk_instance_lists(client, {&first_node, 1});
    std::vector<std::uint64_t> nodes;
    for (const InstanceNode& node : lists.front()) nodes.push_back(node.address);
    return nodes;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> read_node_object(const GameClient& client,
                                                                         std::uint64_t node) {
    ReadPass pass(client);
    auto instance = pass.confirm(read_instance_node(client, node));
    if (!instance) return std::nullopt;
    return std::pair{instance->key, instance->object};
}

std::optional<std::vector<std::uint8_t>> read_unit_snapshot(ReadPass& pass, const InstanceNode& node) {
    auto instance = pass.confirm(node);
    if (!instance) return std::nullopt;
    // Needs 2304 bytes, more than confirm() read, so the object is read again unless its earlier
    // read already ended; a short object gives none.
    auto bytes = pass.object_bytes(instance->object, kUnitSnapshotBytes);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> read_unit_snapshot(const GameClient& client, std::uint64_t node) {
    ReadPass pass(client);
    return read_unit_snapshot(pass, read_instance_node(client, node));
}

std::vector<RegistryHolder> collect_validated_holders(const std::vector<RegistryEntry>& entries, ReadPass& pass) {
    // Walks all lists and reads all their objects in batches first; the loop then works from the
    // pass's cache.
    pass.confirm_lists(list_heads(entries));
    std::vector<RegistryHolder> holders;
    for (const RegistryEntry& entry : entries) {
        if (entry.instance_list_head == 0) continue;
        std::size_t confirmed = pass.confirmed_instances(entry.instance_list_head).size();
        // Entries whose list has no confirmed instance are left out; entries sharing a head each
        // count it.
        if (confirmed > 0) holders.push_back({entry.node, entry.instance_list_head, entry.registry_id, confirmed});
    }
    return holders;
}

std::vector<RegistryHolder> collect_validated_holders(const std::vector<RegistryEntry>& entries,
                                                      const GameClient& client) {
    ReadPass pass(client);
    return collect_validated_holders(entries, pass);
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> find_unit_registry_by_workers(
    ReadPass& pass, const std::vector<RegistryHolder>& holders) {
    for (const RegistryHolder& holder : holders) {
        for (const ConfirmedInstance& instance : pass.confirmed_instances(holder.instance_list_head)) {
            // 116 bytes, already held from the confirmation read when the pass reads at least 264.
            auto bytes = pass.object_bytes(instance.object, kUnitTypeIdOffset + 4);
            if (!bytes) continue;
            // bytes holds at least 116, so the word at +112 is present; fourcc_text must turn it
            // into text and is_worker_code must accept that text.
            auto text = fourcc_text(*u32_at(*bytes, kUnitTypeIdOffset));
            if (text && is_worker_code(*text)) return std::pair{holder.registry_id, holder.instance_list_head};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> find_unit_registry_by_workers(
    const GameClient& client, const std::vector<RegistryHolder>& holders) {
    ReadPass pass(client);
    return find_unit_registry_by_workers(pass, holders);
}

}  // namespace tarvo
