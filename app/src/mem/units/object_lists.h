// The game's object lists: instance nodes of a registry, the objects they
// name, and their confirmation. Every walk is bounded and stops at a node it
// has seen, so a list that loops or points into nowhere always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/units/unit_reader_state.h"

namespace tarvo {

// Instance node: +0 the unit's ability list, +24 link to the next node's +8,
// +40 instance key, +152 the object. The object repeats the key at +24.
inline constexpr std::size_t kInstanceNodeBytes = 160;
inline constexpr std::size_t kObjectKeyOffset = 24;
inline constexpr std::size_t kMaxInstanceNodes = 8192;
inline constexpr std::size_t kUnitSnapshotBytes = 2304;
// Where the unit type id usually lies in unit objects.
inline constexpr std::size_t kUnitTypeIdOffset = 112;
// Objects are read at least this far in one go: enough for every field that
// the reader takes from ability, item and research objects.
inline constexpr std::size_t kMinObjectRead = 264;

// One instance node as a single read of its first 160 bytes sees it.
struct InstanceNode {
    std::uint64_t address = 0;
    std::optional<std::uint64_t> first_word;  // +0, plain word
    std::optional<std::uint64_t> next_link;   // +24, pointer
    std::optional<std::uint64_t> key;         // +40, plain word
    std::optional<std::uint64_t> object;      // +152, pointer
};

InstanceNode read_instance_node(const GameClient& client, std::uint64_t node);

struct ConfirmedInstance {
    std::uint64_t node = 0;
    std::uint64_t key = 0;
    std::uint64_t object = 0;
};

// The reads of one pass over the game's lists (one army read, one discovery):
// each list is walked once and each object read once, however many steps of
// the pass look at them. Game memory changes between passes, never within one.
class ReadPass {
public:
    // Objects are read `min_object_read` bytes at a time (or as far as they are
    // readable), so that most fields come out of one read.
    explicit ReadPass(const GameClient& client, std::size_t min_object_read = kMinObjectRead)
        : client_(client), min_object_read_(min_object_read) {}
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

    const GameClient& client() const { return client_; }

    // The nodes of the instance list starting at `first_node`, as
    // walk_object_list gives them (empty for 0).
    const std::vector<InstanceNode>& instances(std::uint64_t first_node);

    // Walks the lists from these first nodes side by side (one read call per
    // step for all of them), so that instances() of each is known.
    void walk_lists(std::span<const std::uint64_t> first_nodes);

    // Reads, in one batch, the objects whose first n bytes are not yet known,
    // as object_bytes() would read each.
    void read_objects(std::span<const std::uint64_t> objects, std::size_t n);

    // Reads in one batch what confirm() reads of each of these nodes.
    void read_objects_to_confirm(std::span<const InstanceNode> nodes);

    // walk_lists(), then read_objects_to_confirm() of all their nodes.
    void confirm_lists(std::span<const std::uint64_t> first_nodes);

    // The first n bytes of the object, or none when fewer are readable. The
    // bytes stay valid until the next call.
    std::optional<std::span<const std::uint8_t>> object_bytes(std::uint64_t object, std::size_t n);

    // The node's key and object when the key is not zero, the object is
    // readable and repeats the key at +24.
    std::optional<ConfirmedInstance> confirm(const InstanceNode& node);

    // The confirmed instances of a list, in list order.
    std::vector<ConfirmedInstance> confirmed_instances(std::uint64_t first_node);

private:
    struct ObjectRead {
        std::vector<std::uint8_t> bytes;
        bool ended = false;  // the read stopped early: nothing more is readable
    };

    const GameClient& client_;
    std::size_t min_object_read_;
    std::unordered_map<std::uint64_t, std::vector<InstanceNode>> lists_;
    std::unordered_map<std::uint64_t, ObjectRead> objects_;
};

// The instance list heads of the entries that have one, in entry order.
std::vector<std::uint64_t> list_heads(const std::vector<RegistryEntry>& entries);

// The instance node addresses from `first_node`: following the links at +24
// (node = link - 8) until a link is unreadable, a node repeats or 8192 nodes
// are held. A first node of 0 gives an empty list.
std::vector<std::uint64_t> walk_object_list(const GameClient& client, std::uint64_t first_node);

// The confirmation step: (instance key, object).
std::optional<std::pair<std::uint64_t, std::uint64_t>> read_node_object(const GameClient& client,
                                                                         std::uint64_t node);

// The first 2304 bytes of the confirmed object, read in full or not at all.
std::optional<std::vector<std::uint8_t>> read_unit_snapshot(const GameClient& client, std::uint64_t node);
std::optional<std::vector<std::uint8_t>> read_unit_snapshot(ReadPass& pass, const InstanceNode& node);

// The entries, in entry order, whose instance list holds at least one confirmed
// instance, with the number of confirmed instances.
std::vector<RegistryHolder> collect_validated_holders(const std::vector<RegistryEntry>& entries,
                                                      const GameClient& client);
std::vector<RegistryHolder> collect_validated_holders(const std::vector<RegistryEntry>& entries, ReadPass& pass);

// The first holder, in the given order, with a confirmed instance whose type id
// at +112 is a worker's: (registry id, instance list head).
std::optional<std::pair<std::uint32_t, std::uint64_t>> find_unit_registry_by_workers(
    const GameClient& client, const std::vector<RegistryHolder>& holders);
std::optional<std::pair<std::uint32_t, std::uint64_t>> find_unit_registry_by_workers(
    ReadPass& pass, const std::vector<RegistryHolder>& holders);

}  // namespace tarvo
