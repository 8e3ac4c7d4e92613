// Registry and instance lists laid out by hand in a memory image, for the
// --unitscan tests: registry nodes carry the marker at +0x20, link back at
// +0x10 and forward at +0x18 (to a node's +8), the id at +0x2c and the
// instance list at +0xa0; instance nodes link at +0x18, hold the handle at
// +0x28 and the object at +0x98; objects repeat the handle at +0x18 and hold
// the type id at +0x70.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/unitscan/unit_scan.h"
#include "support/manual_wait_clock.h"
#include "support/memory_image.h"
#include "support/unit_world.h"

namespace tarvo::test {

class RegistryFixture {
public:
    static constexpr std::uint64_t kHeap = 0x10000000;
    static constexpr std::size_t kObjectBytes = 0x900;

    RegistryFixture() { image.add_region(kHeap, std::size_t{8} << 20); }

    std::uint64_t alloc(std::size_t bytes) {
        std::uint64_t at = next_;
        next_ += (bytes + 0xff) & ~std::uint64_t{0xff};
        return at;
    }

    // One registry list; the node addresses in list order.
    std::vector<std::uint64_t> registry_list(const std::vector<std::uint32_t>& ids) {
        std::vector<std::uint64_t> nodes;
        for (std::size_t i = 0; i < ids.size(); ++i) nodes.push_back(alloc(0xa8));
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            image.write(nodes[i] + 0x20, marker());
            image.write_u64(nodes[i] + 0x10, i == 0 ? nodes[i] + 8 : nodes[i - 1] + 8);
            if (i + 1 < nodes.size()) image.write_u64(nodes[i] + 0x18, nodes[i + 1] + 8);
            image.write_u32(nodes[i] + 0x2c, ids[i]);
        }
        return nodes;
    }

    // An instance list of objects with these type codes (anything but four
    // characters: no FourCC); the object addresses, and the head node.
    std::uint64_t instance_list(const std::vector<std::string>& types, std::vector<std::uint64_t>* objects = nullptr) {
        std::vector<std::uint64_t> nodes;
        for (const std::string& type : types) {
            std::uint64_t node = alloc(0xa0);
            std::uint64_t object = alloc(kObjectBytes);
            // Handles whose low word is no small number and no FourCC.
            std::uint64_t handle = 0x5EED000000000000 + (++handles_ << 16);
            image.write_u64(node + 0x28, handle);
            image.write_u64(node + 0x98, object);
            image.write_u64(object + 0x18, handle);
            image.write_u32(object + 0x70, world_code(type));
            if (!nodes.empty()) image.write_u64(nodes.back() + 0x18, node + 8);
            nodes.push_back(node);
            if (objects) objects->push_back(object);
        }
        return nodes.empty() ? 0 : nodes.front();
    }

    void attach(std::uint64_t registry_node, std::uint64_t head) { image.write_u64(registry_node + 0xa0, head + 8); }

    // The --unitscan walk of the image as client pid 7, on a stepping clock,
    // with a two-player lineup (colours 0 and 1).
    std::string walk(std::optional<std::uint32_t> human_colour = 0) const {
        std::vector<MemPlayer> lineup(2);
        lineup[0].name = "Alice#1234";
        lineup[1].name = "Bob#5678";
        lineup[1].color = 1;
        ManualWaitClock clock;
        ProbeContext context{{}, &clock, {}, [](std::string_view) {}};
        GameClient client = image_client_view(image, 7);
        std::string report;
        walk_unit_registry(report, context, client, lineup, human_colour);
        return report;
    }

    MemoryImage image;

private:
    static std::vector<std::uint8_t> marker() { return {0x66, 0x64, 0x61, 0x5E, 0x66, 0x64, 0x61, 0x5E}; }

    std::uint64_t next_ = kHeap + 0x1000;
    std::uint64_t handles_ = 0;
};

}  // namespace tarvo::test
