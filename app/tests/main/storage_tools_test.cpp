// The storage tools and --casctree run as a user would, over a game storage
// found through a fake client inside the install or through the Wine prefix.
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mem/mod/game_client.h"
#include "support/fake_game.h"
#include "support/game_storage.h"
#include "support/golden_file.h"
#include "support/program_run.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// Runs each command and writes what a terminal would show, with the test's
// folders and the timings replaced by placeholders.
struct Transcript {
    std::string temp;
    bool hide_running = false;  // other fake games may be running beside the test
    std::string text = {};

    void run(const std::vector<std::string>& args) {
        test::ProgramRun run = test::run_program_at(TARVO_PROGRAM, args);
        std::string shown = "$ tarvo";
        for (const std::string& arg : args) shown += " " + arg;
        shown += "\n" + run.out;
        if (!run.err.empty()) shown += "[stderr] " + run.err;
        if (run.exit_code != 0) shown += "[exit " + std::to_string(run.exit_code) + "]\n";
        replace_all(shown, temp, "<temp>");
        shown = std::regex_replace(shown, std::regex(" in [0-9]+ ms"), " in <n> ms");
        if (hide_running) shown = std::regex_replace(shown, std::regex("running : [^\n]*"), "running : <any>");
        text += shown + "\n";
    }
};

// Whether the fake is the only game client running.
bool only_client(std::uint32_t pid) {
    auto clients = find_game_clients();
    return clients && clients->size() == 1 && clients->front().pid == pid;
}

std::string golden(const std::string& name) { return std::string(TARVO_MAIN_GOLDEN_DIR) + "/" + name; }

TEST(StorageTools, ReportsOverAStorageFoundThroughTheRunningClient) {
    test::TempDir temp;
    const fs::path install = fs::path(temp.path()) / "Games" / "Warcraft III";
    test::write_game_storage(install, test::demo_game_files());
    test::ScopedEnv wine("WINEPREFIX", (temp.path() + "/no-prefix").c_str());
    test::FakeGameOptions options;
    options.image_dir = (install / "_retail_" / "x86_64").string();
    test::FakeGame game(options);
    const std::string out = temp.path() + "/out";
    const std::string missing = temp.path() + "/missing";
    fs::create_directories(out);
    test::write_file(out + "/func.txt", std::string(1000, 'x'));  // replaced whole

    // The first client found decides the install: wait while fake clients of
    // other tests on this machine run, and take the transcript again when one
    // started meanwhile.
    Transcript transcript{temp.path()};
    bool alone = false;
    for (int attempt = 0; attempt < 120 && !alone; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!only_client(game.pid())) continue;
        transcript.text.clear();
        transcript.run({"--iconbuild"});
        transcript.run({"--iconbuild", "OBLA", out + "/obla.png"});
        transcript.run({"--iconscan"});
        transcript.run({"--iconscan", "UNITS\\"});
        transcript.run({"--cascget", "WAR3.W3MOD:UI\\README.TXT"});
        transcript.run({"--cascget", "war3.w3mod:ui\\binary.bin"});
        transcript.run({"--cascget", "war3.w3mod:units\\humanunitfunc.txt", out + "/func.txt"});
        transcript.run({"--cascget", "war3.w3mod:units\\humanunitfunc.txt", missing + "/func.txt"});
        transcript.run({"--cascgrep", "FOOTMAN"});
        transcript.run({"--cascgrep", "", "_locales"});
        transcript.run({"--casctree", "vfs-root", out + "/root.bin"});
        alone = only_client(game.pid());
    }
    if (!alone) GTEST_SKIP() << "other game clients kept running on this machine";
    test::expect_golden_file(golden("storage_tools_found_through_client.txt"), transcript.text);

    EXPECT_EQ(fs::file_size(out + "/obla.png"), 122u);
    EXPECT_EQ(fs::file_size(out + "/func.txt"), 182u);
}

TEST(StorageTools, EveryFailureText) {
    test::TempDir temp;
    test::ScopedEnv wine("WINEPREFIX", temp.path().c_str());
    const fs::path install = fs::path(temp.path()) / "drive_c" / "Program Files" / "Warcraft III";
    Transcript transcript{temp.path(), true};

    // No install anywhere.
    for (const char* option : {"--cascget", "--cascgrep", "--iconscan", "--iconbuild"}) transcript.run({option});
    transcript.run({"--cascget", "x"});
    transcript.run({"--cascgrep", "x"});
    transcript.run({"--iconscan", "x", temp.path() + "/elsewhere"});
    transcript.run({"--casctree", "vfs-root", temp.path() + "/root.bin"});

    // An install whose storage does not open.
    fs::create_directories(install);
    test::write_file(install / ".build.info", "Branch!STRING:0\n");
    transcript.run({"--cascget", "x"});
    transcript.run({"--cascgrep", "x"});
    transcript.run({"--iconscan"});
    transcript.run({"--iconbuild"});
    transcript.run({"--casctree", "vfs-root", temp.path() + "/root.bin"});

    // A storage that opens; files and ids that are not there; outputs that cannot be written.
    test::write_game_storage(install, test::demo_game_files());
    transcript.run({"--cascget", "war3.w3mod:missing.txt"});
    transcript.run({"--cascget", "war3.w3mod:ui\\readme.txt", temp.path() + "/no/such/folder/x"});
    transcript.run({"--cascgrep", "no such text anywhere"});
    transcript.run({"--iconbuild", "hkni", temp.path() + "/hkni.png"});
    transcript.run({"--iconbuild", "hfoo", temp.path()});
    transcript.run({"--iconbuild", "hfoo"});
    transcript.run({"--casctree", "vfs-9", temp.path() + "/root.bin"});
    transcript.run({"--casctree", "vfs-root", temp.path()});
    test::expect_golden_file(golden("storage_tools_failures.txt"), transcript.text);
}

}  // namespace
}  // namespace tarvo
