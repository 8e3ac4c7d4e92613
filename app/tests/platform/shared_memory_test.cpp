/*
 * Tests SharedMemoryFile reading a named shared memory object made by the test writer, including
 * reads that meet or pass the object's end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/observer_shm_writer.h"
#include "platform/os_error.h"
#include "platform/shared_memory.h"

namespace tarvo::platform {
namespace {

TEST(SharedMemory, ReadsAnObjectAsItIsNow) {
    test::ObserverShmWriter writer(8192);
    writer.bytes()[0] = 0x5A;
    writer.bytes()[4095] = 0xA5;
    SharedMemoryFile file;
    ASSERT_EQ(file.open(writer.name()), 0);
    std::uint64_t size = 0;
    ASSERT_EQ(file.size(size), 0);
    EXPECT_EQ(size, 8192u);
    std::vector<std::uint8_t> bytes(4);
    // This reads bytes 4092 to 4095, so only the last one holds the value written at 4095.
    ASSERT_EQ(file.read(4092, bytes), 4u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0xA5}));
    // Each read sees what the writer wrote last.
    writer.bytes()[4093] = 0x77;
    ASSERT_EQ(file.read(4092, bytes), 4u);
    EXPECT_EQ(bytes[1], 0x77);

    // Past the end, and across an end that moved: short reads, no signal.
    EXPECT_EQ(file.read(8190, bytes), 2u);
    EXPECT_EQ(file.read(9000, bytes), 0u);
    writer.resize(4094);
    EXPECT_EQ(file.read(4092, bytes), 2u);
    ASSERT_EQ(file.size(size), 0);
    EXPECT_EQ(size, 4094u);
}

TEST(SharedMemory, MissingOrBadNamesAreNotFound) {
    SharedMemoryFile missing;
    EXPECT_EQ(missing.open("tarvo-test-no-such-object"), kErrorNotFound);
    SharedMemoryFile slash;
    EXPECT_EQ(slash.open("a/b"), kErrorNotFound);
    SharedMemoryFile empty;
    EXPECT_EQ(empty.open(""), kErrorNotFound);
}

}  // namespace
}  // namespace tarvo::platform
