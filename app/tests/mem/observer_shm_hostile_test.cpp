// The observer block as a careless or hostile writer leaves it: shrinking
// while it is read, sparse on a tmpfs too small to back it, far larger than
// the block. The reader must give snapshots and "shm: " lines, never a signal.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/observer_shm.h"
#include "support/observer_shm_writer.h"
#include "support/text_lines.h"

namespace tarvo {
namespace {

using test::ObserverShmWriter;

constexpr const char* kGameName = "Local Game (Grubby)";

void write_match(ObserverShmWriter& writer) {
    writer.set_header(7, true, 61000, 2);
    writer.set_game_name(kGameName);
    writer.set_slot(0, "Grubby", 2, 3);
    writer.set_slot(27, "Moon", 4, 3);
}

const ShmSnapshot& match_snapshot() {
    static const ShmSnapshot snapshot{kGameName, "", {{"Grubby", 2, 3}, {"Moon", 4, 3}}, 7, 61000, 2, true};
    return snapshot;
}

TEST(ObserverShmHostile, AWriterThatShrinksTheBlockWhileItIsRead) {
    ObserverShmWriter writer;
    write_match(writer);
    std::atomic<bool> stop{false};
    std::jthread shrinker([&] {
        // Every half millisecond, so that reads meet both sizes and the changes between.
        for (bool small = true; !stop; small = !small) {
            writer.resize(small ? 4096 : kShmBlockSize);  // when small, the header and slot 0 stay
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    int empty = 0;
    for (int read = 0; read < 1000; ++read) {
        ShmSnapshot snapshot = read_observer_shm(writer.name(), diagnostics);
        if (snapshot == ShmSnapshot{}) {
            ++empty;
            continue;
        }
        // The header and slot 0 lie in the first 4096 bytes and stay; slot 27
        // is gone after the first shrink.
        EXPECT_EQ(snapshot.game_name, kGameName);
        EXPECT_EQ(snapshot.clock_ms, 61000u);
        for (const ShmSlot& slot : snapshot.slots) {
            EXPECT_NE(std::find(match_snapshot().slots.begin(), match_snapshot().slots.end(), slot),
                      match_snapshot().slots.end());
        }
    }
    stop = true;
    for (const std::string& line : test::text_lines(log.str())) EXPECT_TRUE(line.starts_with("shm: ")) << line;
    RecordProperty("empty_snapshots", empty);  // of 1000; how the reads met the writer
}

TEST(ObserverShmHostile, AnObjectFarLargerThanTheBlockIsSearchedOnlyToTheBlocksEnd) {
    ObserverShmWriter writer(std::size_t{1} << 30);
    writer.set_slot(3, "Ren", 1, 2);
    writer.bytes()[writer.bytes().size() - 1] = 0x55;  // past the block: never read
    std::ostringstream log;
    ShmDiagnostics diagnostics(log);
    ShmSnapshot snapshot = read_observer_shm(writer.name(), diagnostics);
    EXPECT_EQ(snapshot.slots, (std::vector<ShmSlot>{{"Ren", 1, 2}}));
    std::vector<std::string> lines = test::text_lines(log.str());
    ASSERT_EQ(lines.size(), 2u);
    // Fewer than 16 non-zero bytes: the search ran to the block's end and stopped there.
    EXPECT_EQ(lines[1],
              "shm: first non-zero bytes past offset 4 (index, value): [(125be34, 52), (125be35, 65), "
              "(125be36, 6e), (125be59, 01), (125be63, 02)]");
}

// Runs `body` in a child process whose /dev/shm is a private tmpfs of 64 MiB
// (a container's default). Returns the child's report: empty when the body
// passed, "skip: ..." when no such mount could be made, else what failed.
std::string in_small_shm_mount(const std::function<std::string()>& body) {
    int report[2];
    if (::pipe(report) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(report[0]);
        std::string result;
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        bool own_namespace = ::unshare(CLONE_NEWNS) == 0;
        if (!own_namespace && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // Map this user to root of the new namespace, so that files can be created.
            auto write_file = [](const char* path, const std::string& text) {
                int fd = ::open(path, O_WRONLY);
                bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                if (fd >= 0) ::close(fd);
                return ok;
            };
            own_namespace = write_file("/proc/self/setgroups", "deny") &&
                            write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                            write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (!own_namespace) {
            result = std::string("skip: no mount namespace can be made here: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                   ::mount("tarvo-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "size=64m") != 0) {
            result = std::string("skip: no private tmpfs can be mounted on /dev/shm: ") + std::strerror(errno);
        } else {
            result = body();
        }
        (void)!::write(report[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return result;
}

std::uint64_t used_blocks(const char* path) {
    struct statvfs info {};
    if (::statvfs(path, &info) != 0) return ~std::uint64_t{0};
    return info.f_blocks - info.f_bfree;
}

TEST(ObserverShmHostile, ASparseBlockOnASmallTmpfsIsReadWithoutAllocatingIt) {
    std::string result = in_small_shm_mount([]() -> std::string {
        ObserverShmWriter writer;  // 171 MiB, sparse, on 64 MiB
        write_match(writer);
        const std::uint64_t used = used_blocks("/dev/shm");
        std::ostringstream log;
        ShmDiagnostics diagnostics(log);
        // The 1st and the 21st read also search the whole block for non-zero bytes.
        for (int read = 0; read < 21; ++read) {
            if (read_observer_shm(writer.name(), diagnostics) != match_snapshot()) return "a read gave another snapshot";
        }
        if (used_blocks("/dev/shm") != used) {
            return "reading raised the tmpfs's use from " + std::to_string(used) + " to " +
                   std::to_string(used_blocks("/dev/shm")) + " blocks";
        }
        return "";
    });
    if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
    EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace tarvo
