/*
 * Tests ProcessHandle, which opens a process by pid to read its memory, to ask whether it still
 * runs and to list its maps. The tests read from this process and from forked children, whose
 * static variables sit at the same addresses as in the parent. They check how reads behave at
 * unreadable memory, after the process ends, and inside a Pass.
 */
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "platform/process_handle.h"

namespace tarvo::platform {
namespace {

TEST(ProcessHandle, ReadsStopWhereReadableMemoryStops) {
    int error = 0;
    auto self = ProcessHandle::open(static_cast<std::uint32_t>(::getpid()), error);
    ASSERT_TRUE(self) << error;
    EXPECT_TRUE(self->still_running());

    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 0xAB, 2 * page);
    // The second page is made unreadable, so a read can start in readable memory and run into it.
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    auto address = reinterpret_cast<std::uint64_t>(pages);

    std::uint8_t buffer[16] = {};
    // Sixteen bytes starting eight before the boundary: the read succeeds with only the eight
    // readable bytes, so ok with a short count means a partial read, not a failure.
    ReadOutcome across = self->read(address + page - 8, buffer, sizeof buffer);
    EXPECT_TRUE(across.ok);
    EXPECT_EQ(across.count, 8u);
    EXPECT_EQ(buffer[7], 0xAB);

    EXPECT_FALSE(self->read(address + page, buffer, sizeof buffer).ok);
    EXPECT_FALSE(self->read(0, buffer, sizeof buffer).ok);
    EXPECT_FALSE(self->read(0xFFFFFFFFFFFFFFF0u, buffer, sizeof buffer).ok);
    ::munmap(pages, 2 * page);
}

TEST(ProcessHandle, AnEndedProcessReadsNothing) {
    static std::uint64_t value = 0x1122334455667788u;
    pid_t child = ::fork();
    // The child waits in pause until it is killed, so its memory stays there to be read.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int error = 0;
    auto handle = ProcessHandle::open(static_cast<std::uint32_t>(child), error);
    ASSERT_TRUE(handle) << error;
    std::uint64_t copy = 0;
    ReadOutcome before = handle->read(reinterpret_cast<std::uint64_t>(&value), &copy, sizeof copy);
    EXPECT_TRUE(before.ok);
    EXPECT_EQ(copy, value);
    EXPECT_TRUE(handle->maps());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Once the child is killed and reaped, the handle reports it gone, and both reads and maps
    // give nothing.
    EXPECT_FALSE(handle->still_running());
    EXPECT_FALSE(handle->read(reinterpret_cast<std::uint64_t>(&value), &copy, sizeof copy).ok);
    EXPECT_FALSE(handle->maps());
}

TEST(ProcessHandle, APassChecksTheProcessOnceAfterItsReads) {
    static std::uint64_t value = 0x0102030405060708u;
    pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int error = 0;
    auto handle = ProcessHandle::open(static_cast<std::uint32_t>(child), error);
    ASSERT_TRUE(handle) << error;
    const auto address = reinterpret_cast<std::uint64_t>(&value);
    std::uint64_t copy = 0;
    {
        // Inside a pass, reads on this thread make no liveness check of their own, so the counter
        // taken here is unchanged after three reads.
        ProcessHandle::Pass pass(*handle);
        const std::uint64_t checks = ProcessHandle::liveness_checks_made();
        for (int i = 0; i < 3; ++i) {
            copy = 0;
            EXPECT_TRUE(handle->read(address, &copy, sizeof copy).ok);
            EXPECT_EQ(copy, value);
        }
        EXPECT_EQ(ProcessHandle::liveness_checks_made(), checks);

        // Another thread's reads keep their own check.
        std::thread other([&] { EXPECT_TRUE(handle->read(address, &copy, sizeof copy).ok); });
        other.join();
        // The other thread is not under the pass, so its one read adds exactly one check.
        EXPECT_EQ(ProcessHandle::liveness_checks_made(), checks + 1);

        // The process ends after the pass's reads: the one check says so, and
        // the pass's owner drops what they gave.
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_FALSE(handle->still_running());
        EXPECT_FALSE(handle->read(address, &copy, sizeof copy).ok);
    }
    // After the pass ends, the process is still gone, so plain reads fail too.
    EXPECT_FALSE(handle->read(address, &copy, sizeof copy).ok);
}

TEST(ProcessHandle, OpeningAMissingProcessReportsItsError) {
    int error = 0;
    // pid_max is at most 2^22, so this pid never exists.
    EXPECT_FALSE(ProcessHandle::open(0x7FFFFFF0u, error));
    // ESRCH is the errno for no such process, passed back as it is.
    EXPECT_EQ(error, ESRCH);
}

TEST(OsError, KeepsTheTwoExplainedCodes) {
    // ENOENT maps to not found, EACCES and EPERM both map to access denied, and any other errno,
    // such as EINVAL, is kept as it is.
    EXPECT_EQ(error_code_from_errno(ENOENT), kErrorNotFound);
    EXPECT_EQ(error_code_from_errno(EACCES), kErrorAccessDenied);
    EXPECT_EQ(error_code_from_errno(EPERM), kErrorAccessDenied);
    EXPECT_EQ(error_code_from_errno(EINVAL), EINVAL);
}

}  // namespace
}  // namespace tarvo::platform
