#include "mem/units/object_lists.h"

#include <algorithm>
#include <unordered_set>

#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"

namespace tarvo {

namespace {

constexpr std::size_t kNextLinkOffset = 24;
constexpr std::size_t kKeyOffset = 40;
constexpr std::size_t kObjectOffset = 152;

template <class Visit>
void walk_instance_nodes(const GameClient& client, std::uint64_t first_node, Visit visit) {
    if (first_node == 0) return;
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t node = first_node;
    for (;;) {
        InstanceNode read = read_instance_node(client, node);
        seen.insert(node);
        std::optional<std::uint64_t> link = read.next_link;
        visit(std::move(read));
        if (!link || seen.size() >= kMaxInstanceNodes) break;
        std::uint64_t next = *link - 8;
        if (seen.contains(next)) break;
        node = next;
    }
}

}  // namespace

InstanceNode read_instance_node(const GameClient& client, std::uint64_t node) {
    InstanceNode read;
    read.address = node;
    // One read of the whole node; fields beyond a short read stay unknown.
    auto bytes = read_process_bytes_partial(client, node, kInstanceNodeBytes);
    if (!bytes) return read;
    read.first_word = u64_at(*bytes, 0);
    read.next_link = pointer_at(*bytes, kNextLinkOffset);
    read.key = u64_at(*bytes, kKeyOffset);
    read.object = pointer_at(*bytes, kObjectOffset);
    return read;
}

const std::vector<InstanceNode>& ReadPass::instances(std::uint64_t first_node) {
    auto found = lists_.find(first_node);
    if (found != lists_.end()) return found->second;
    std::vector<InstanceNode> nodes;
    walk_instance_nodes(client_, first_node, [&](InstanceNode node) { nodes.push_back(std::move(node)); });
    return lists_.emplace(first_node, std::move(nodes)).first->second;
}

std::optional<std::span<const std::uint8_t>> ReadPass::object_bytes(std::uint64_t object, std::size_t n) {
    ObjectRead& known = objects_[object];
    if (known.bytes.size() < n && !known.ended) {
        std::size_t want = std::max(n, min_object_read_);
        auto bytes = read_process_bytes_partial(client_, object, want);
        known.bytes = bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
        known.ended = known.bytes.size() < want;
    }
    if (n == 0 || known.bytes.size() < n) return std::nullopt;
    return std::span<const std::uint8_t>(known.bytes.data(), n);
}

std::optional<ConfirmedInstance> ReadPass::confirm(const InstanceNode& node) {
    if (!node.key || *node.key == 0 || !node.object) return std::nullopt;
    auto head = object_bytes(*node.object, kObjectKeyOffset + 8);
    if (!head || u64_at(*head, kObjectKeyOffset) != node.key) return std::nullopt;
    return ConfirmedInstance{node.address, *node.key, *node.object};
}

std::vector<ConfirmedInstance> ReadPass::confirmed_instances(std::uint64_t first_node) {
    std::vector<ConfirmedInstance> confirmed;
    for (const InstanceNode& node : instances(first_node)) {
        if (auto instance = confirm(node)) confirmed.push_back(*instance);
    }
    return confirmed;
}

std::vector<std::uint64_t> walk_object_list(const GameClient& client, std::uint64_t first_node) {
    std::vector<std::uint64_t> nodes;
    walk_instance_nodes(client, first_node, [&](const InstanceNode& node) { nodes.push_back(node.address); });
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
    auto bytes = pass.object_bytes(instance->object, kUnitSnapshotBytes);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> read_unit_snapshot(const GameClient& client, std::uint64_t node) {
    ReadPass pass(client);
    return read_unit_snapshot(pass, read_instance_node(client, node));
}

std::vector<RegistryHolder> collect_validated_holders(const std::vector<RegistryEntry>& entries, ReadPass& pass) {
    std::vector<RegistryHolder> holders;
    for (const RegistryEntry& entry : entries) {
        if (entry.instance_list_head == 0) continue;
        std::size_t confirmed = pass.confirmed_instances(entry.instance_list_head).size();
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
            auto bytes = pass.object_bytes(instance.object, kUnitTypeIdOffset + 4);
            if (!bytes) continue;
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
