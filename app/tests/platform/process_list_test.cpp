/*
 * Tests the helpers that read Linux /proc entries into a process list: the program name from a
 * cmdline, the name and parent pid from a stat line, and a snapshot of all processes.
 */
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/process_list.h"

namespace tarvo::platform {
namespace {

using namespace std::string_literals;

// cmdline holds NUL-separated arguments; only argv[0] is used, cut at its last slash or backslash.
// A trailing separator gives an empty name, text with no NUL is taken whole, and a byte that is
// not valid UTF-8 becomes the replacement character.
TEST(ProcessList, ExeNameIsTheLastComponentOfArgv0) {
    struct Case {
        std::string cmdline;
        std::string name;
    } cases[] = {
        {"/usr/games/Warcraft III.exe\0--flag\0"s, "Warcraft III.exe"},
        {"C:\\Program Files\\Warcraft III\\_retail_\\x86_64\\Warcraft III.exe\0\0\0\0"s, "Warcraft III.exe"},
        {"C:/mixed\\path/Game.exe\0"s, "Game.exe"},
        {"plain\0"s, "plain"},
        {"no-terminator"s, "no-terminator"},
        {"/dir/ends/with/\0"s, ""},
        {""s, ""},
        {"/x/caf\xC3\xA9\0"s, "caf\xC3\xA9"},
        {"/x/bad\xFF\0"s, "bad\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(exe_name_from_cmdline(c.cmdline), c.name) << c.cmdline;
}

TEST(ProcessList, StatFieldsAreReadAfterTheLastParenthesis) {
    auto plain = parse_proc_stat("1234 (bash) S 99 1234 1234 0 -1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->comm, "bash");
    EXPECT_EQ(plain->parent_pid, 99u);

    // The name may hold parentheses, so it runs to the last closing one, and the fields after it
    // are read from there.
    auto tricky = parse_proc_stat("77 (a) b) (c) R 5 77 77");
    ASSERT_TRUE(tricky);
    EXPECT_EQ(tricky->comm, "a) b) (c");
    EXPECT_EQ(tricky->parent_pid, 5u);

    EXPECT_FALSE(parse_proc_stat(""));
    EXPECT_FALSE(parse_proc_stat("12 (x"));
    EXPECT_FALSE(parse_proc_stat("12 (x) S"));
    EXPECT_FALSE(parse_proc_stat("12 (x) S notanumber 1"));
}

TEST(ProcessList, SnapshotHoldsThisProcessInPidOrder) {
    std::vector<ProcessEntry> entries = snapshot_processes();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; }));
    auto self = std::find_if(entries.begin(), entries.end(),
                             [](const ProcessEntry& e) { return e.pid == static_cast<std::uint32_t>(::getpid()); });
    ASSERT_NE(self, entries.end());
    EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(::getppid()));
    // Holds only while the test binary keeps this name.
    EXPECT_EQ(self->exe_name, "tarvo_platform_tests");
}

}  // namespace
}  // namespace tarvo::platform
