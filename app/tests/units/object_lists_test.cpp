// Registry list and instance list walks over hand-made memory: rewinding,
// caps, loops and wild links; the marker scan's window seams.
#include <gtest/gtest.h>

#include "mem/units/marker_scan.h"
#include "mem/units/object_lists.h"
#include "mem/units/registry_list.h"
#include "support/memory_image.h"

namespace tarvo {
namespace {

using test::MemoryImage;

constexpr std::uint64_t kBase = 0x30000000;

struct Memory {
    Memory(std::size_t size = std::size_t{4} << 20) {
        auto owned = std::make_unique<MemoryImage>();
        owned->add_region(kBase, size);
        image = owned.get();
        client = test::image_client(std::move(owned));
    }
    MemoryImage* image;
    GameClient client;
};

// Registry nodes 0x200 apart, linked in order; node i has id 100 + i.
std::vector<std::uint64_t> registry_chain(MemoryImage& image, std::size_t count) {
    std::vector<std::uint64_t> nodes;
    for (std::size_t i = 0; i < count; ++i) nodes.push_back(kBase + 0x1000 + i * 0x200);
    for (std::size_t i = 0; i < count; ++i) {
        image.write_u64(nodes[i] + 16, (i == 0 ? nodes[0] : nodes[i - 1]) + 8);
        if (i + 1 < count) image.write_u64(nodes[i] + 24, nodes[i + 1] + 8);
        image.write_u32(nodes[i] + 44, static_cast<std::uint32_t>(100 + i));
        image.write_u64(nodes[i] + 160, kBase + 0x100000 + i * 0x1000 + 8);
    }
    return nodes;
}

TEST(RegistryList, RewindsToTheHeadAndWalksEveryNodeOnce) {
    Memory memory;
    auto nodes = registry_chain(*memory.image, 4);
    memory.image->write_u64(nodes[3] + 24, nodes[1] + 8);  // loops back to the second node
    memory.image->write_u64(nodes[2] + 160, 0x20);         // not a pointer: no instance list

    auto entries = list_registry_nodes(memory.client, nodes[2]);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (RegistryEntry{nodes[0], 100, kBase + 0x100000}));
    EXPECT_EQ(entries[2], (RegistryEntry{nodes[2], 102, 0}));
    EXPECT_EQ(entries[3].registry_id, 103u);
}

TEST(RegistryList, AWildLinkEndsTheWalkAndUnreadableIdsArePassedOver) {
    Memory memory;
    auto nodes = registry_chain(*memory.image, 3);
    memory.image->write_u64(nodes[2] + 24, 0x7fff00000000);  // points nowhere
    // The middle node's id is unreadable: the node sits at the region's end.
    Memory edge(0x2000);
    std::uint64_t a = kBase + 0x100, b = kBase + 0x2000 - 40, c = kBase + 0x400;
    edge.image->write_u64(a + 16, a + 8);
    edge.image->write_u64(a + 24, b + 8);
    edge.image->write_u32(a + 44, 1);
    edge.image->write_u64(b + 16, a + 8);
    edge.image->write_u64(b + 24, c + 8);
    edge.image->write_u32(c + 44, 3);

    EXPECT_EQ(list_registry_nodes(memory.client, nodes[0]).size(), 3u);
    auto entries = list_registry_nodes(edge.client, a);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].registry_id, 1u);
    EXPECT_EQ(entries[1].registry_id, 3u);
}

TEST(RegistryList, RewindingStopsAfter4096StepsInARingOfPreviousLinks) {
    Memory memory;
    auto nodes = registry_chain(*memory.image, 3);
    memory.image->write_u64(nodes[0] + 16, nodes[2] + 8);  // no head: the previous links form a ring
    auto entries = list_registry_nodes(memory.client, nodes[0]);
    // 4096 steps back from node 0 in a ring of three end at node 2 (4096 = 3 * 1365 + 1).
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].node, nodes[2]);
}

TEST(ObjectList, WalksStopAtTheCapALoopAndAWildLink) {
    Memory memory;
    // 9000 nodes 0x100 apart, each linking to the next.
    const std::size_t count = 9000;
    for (std::size_t i = 0; i + 1 < count; ++i) memory.image->write_u64(kBase + i * 0x100 + 24, kBase + (i + 1) * 0x100 + 8);
    EXPECT_EQ(walk_object_list(memory.client, kBase).size(), 8192u);
    EXPECT_TRUE(walk_object_list(memory.client, 0).empty());

    memory.image->write_u64(kBase + 4 * 0x100 + 24, kBase + 1 * 0x100 + 8);  // node 4 links back to node 1
    EXPECT_EQ(walk_object_list(memory.client, kBase),
              (std::vector<std::uint64_t>{kBase, kBase + 0x100, kBase + 0x200, kBase + 0x300, kBase + 0x400}));

    memory.image->write_u64(kBase + 1 * 0x100 + 24, 0xffff);  // below the pointer range
    EXPECT_EQ(walk_object_list(memory.client, kBase), (std::vector<std::uint64_t>{kBase, kBase + 0x100}));
    // A first node in unreadable memory is still listed; nothing follows it.
    EXPECT_EQ(walk_object_list(memory.client, 0x7000000).size(), 1u);
}

TEST(ObjectList, AnInstanceIsConfirmedWhenItsObjectRepeatsTheKey) {
    Memory memory;
    const std::uint64_t node = kBase + 0x100, object = kBase + 0x1000;
    memory.image->write_u64(node + 40, 0xABC0);
    memory.image->write_u64(node + 152, object);
    memory.image->write_u64(object + 24, 0xABC0);
    EXPECT_EQ(read_node_object(memory.client, node), (std::pair<std::uint64_t, std::uint64_t>{0xABC0, object}));
    EXPECT_EQ(read_unit_snapshot(memory.client, node)->size(), 2304u);

    memory.image->write_u64(object + 24, 0xABC1);
    EXPECT_FALSE(read_node_object(memory.client, node));
    memory.image->write_u64(object + 24, 0);
    memory.image->write_u64(node + 40, 0);  // a zero key confirms nothing, even when repeated
    EXPECT_FALSE(read_node_object(memory.client, node));

    // An object too close to the end of readable memory has no snapshot.
    Memory small(0x1000);
    const std::uint64_t near_end = kBase + 0x800;
    small.image->write_u64(kBase + 40, 5);
    small.image->write_u64(kBase + 152, near_end);
    small.image->write_u64(near_end + 24, 5);
    EXPECT_TRUE(read_node_object(small.client, kBase));
    EXPECT_FALSE(read_unit_snapshot(small.client, kBase));
}

TEST(RegistryHolders, ConfirmedInstancesAreCountedAndEmptyListsLeftOut) {
    Memory memory;
    auto instance = [&](std::uint64_t node, std::uint64_t object, std::uint64_t key, std::uint64_t next) {
        memory.image->write_u64(node + 40, key);
        memory.image->write_u64(node + 152, object);
        memory.image->write_u64(object + 24, key);
        if (next) memory.image->write_u64(node + 24, next + 8);
    };
    const std::uint64_t n1 = kBase + 0x100, n2 = kBase + 0x200, n3 = kBase + 0x300;
    instance(n1, kBase + 0x10000, 11, n2);
    instance(n2, kBase + 0x11000, 12, 0);
    memory.image->write_u32(kBase + 0x11000 + 112, 0x68706561);  // "hpea"
    instance(n3, kBase + 0x12000, 13, 0);
    memory.image->write_u64(kBase + 0x12000 + 24, 99);  // not confirmed

    std::vector<RegistryEntry> entries = {{0x1, 1, n3}, {0x2, 2, 0}, {0x3, 3, n1}};
    auto holders = collect_validated_holders(entries, memory.client);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0], (RegistryHolder{0x3, n1, 3, 2}));
    EXPECT_EQ(find_unit_registry_by_workers(memory.client, holders), (std::pair<std::uint32_t, std::uint64_t>{3, n1}));
    memory.image->write_u32(kBase + 0x11000 + 112, 0x68666F6F);  // "hfoo": no worker
    EXPECT_FALSE(find_unit_registry_by_workers(memory.client, holders));
}

TEST(MarkerScan, FindsMarkersAcrossWindowSeamsOnceAndDropsLowAddresses) {
    auto owned = std::make_unique<MemoryImage>();
    owned->add_region(0, 0x1000);
    owned->add_region(kBase, std::size_t{3} << 20);
    owned->add_region(0x50000000, 0x1000, platform::RegionKind::image);
    MemoryImage& image = *owned;
    GameClient client = test::image_client(std::move(owned));
    auto put = [&](std::uint64_t at) { image.write(at, kRegistryMarker); };
    put(8);                              // below 32: dropped
    put(kBase + 0x100000 - 4);           // across the first window seam
    put(kBase + 0x100000 - 16);          // inside the overlap: seen by two windows, listed once
    put(kBase + 0x300000 - 8);           // the last 8 bytes of the region
    put(0x50000000 + 0x100);             // not private memory
    image.write(kBase + 0x2000, std::vector<std::uint8_t>{0x66, 0x64, 0x61, 0x5E, 0x66, 0x64, 0x61, 0x5E, 0x66, 0x64, 0x61, 0x5E});

    EXPECT_EQ(scan_registry_markers(client),
              (std::vector<std::uint64_t>{kBase + 0x2000, kBase + 0x2004, kBase + 0x100000 - 16, kBase + 0x100000 - 4,
                                          kBase + 0x300000 - 8}));
}

}  // namespace
}  // namespace tarvo
