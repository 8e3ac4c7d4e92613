#include <gtest/gtest.h>

#include "support/observer_shm_writer.h"
#include "platform/os_error.h"
#include "platform/shared_memory.h"

namespace tarvo::platform {
namespace {

TEST(SharedMemory, MapsAnObjectReadOnly) {
    test::ObserverShmWriter writer(4096);
    writer.bytes()[0] = 0x5A;
    writer.bytes()[4095] = 0xA5;
    SharedMemoryView view;
    ASSERT_EQ(view.open(writer.name()), 0);
    ASSERT_EQ(view.map(), 0);
    ASSERT_EQ(view.bytes().size(), 4096u);
    EXPECT_EQ(view.bytes()[0], 0x5A);
    EXPECT_EQ(view.bytes()[4095], 0xA5);
    // The view follows the writer: it is the same memory.
    writer.bytes()[1] = 0x77;
    EXPECT_EQ(view.bytes()[1], 0x77);
}

TEST(SharedMemory, MissingOrBadNamesAreNotFound) {
    SharedMemoryView missing;
    EXPECT_EQ(missing.open("tarvo-test-no-such-object"), kErrorNotFound);
    SharedMemoryView slash;
    EXPECT_EQ(slash.open("a/b"), kErrorNotFound);
    SharedMemoryView empty;
    EXPECT_EQ(empty.open(""), kErrorNotFound);
}

}  // namespace
}  // namespace tarvo::platform
