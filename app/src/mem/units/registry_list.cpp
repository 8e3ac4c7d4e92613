#include "mem/units/registry_list.h"

#include <optional>
#include <unordered_set>

#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"

namespace tarvo {

namespace {

constexpr std::size_t kMaxRewindSteps = 4096;
constexpr std::size_t kMaxRegistryNodes = 4096;

// A registry node: +16 link to the previous node, +24 link to the next, +44
// registry id, +160 the first instance node's +8. Links point at a node's +8.
struct RegistryNodeRead {
    std::optional<std::uint64_t> previous_link;
    std::optional<std::uint64_t> next_link;
    std::optional<std::uint32_t> registry_id;
    std::optional<std::uint64_t> first_instance_link;
};

// One read from the node's +8 (where links point) through its +160 pointer.
RegistryNodeRead read_registry_node(const GameClient& client, std::uint64_t node) {
    RegistryNodeRead read;
    auto bytes = read_process_bytes_partial(client, node + 8, 160);
    if (!bytes) return read;
    read.previous_link = pointer_at(*bytes, 16 - 8);
    read.next_link = pointer_at(*bytes, 24 - 8);
    read.registry_id = u32_at(*bytes, 44 - 8);
    read.first_instance_link = pointer_at(*bytes, 160 - 8);
    return read;
}

}  // namespace

std::vector<RegistryEntry> list_registry_nodes(const GameClient& client, std::uint64_t node) {
    // The head is the node whose previous link points at its own +8.
    for (std::size_t step = 0; step < kMaxRewindSteps; ++step) {
        auto previous = read_registry_node(client, node).previous_link;
        if (!previous || *previous == node + 8) break;
        node = *previous - 8;
    }

    std::vector<RegistryEntry> entries;
    std::unordered_set<std::uint64_t> visited;
    while (visited.size() < kMaxRegistryNodes && visited.insert(node).second) {
        RegistryNodeRead read = read_registry_node(client, node);
        if (read.registry_id) {
            std::uint64_t head = read.first_instance_link ? *read.first_instance_link - 8 : 0;
            entries.push_back({node, *read.registry_id, head});
        }
        if (!read.next_link) break;
        node = *read.next_link - 8;
    }
    return entries;
}

}  // namespace tarvo
